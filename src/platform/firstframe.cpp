#include "platform/firstframe.h"

#include <QEvent>
#include <QWidget>

#include <utility>
#include <vector>

namespace quorvel {

namespace {

// One per window and frame to come, holding every callback asked for until that frame.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

    void add(std::function<void()> then) { then_.push_back(std::move(then)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            watched->removeEventFilter(this);
            // The window is painted first; its children and the flush follow in the same pass,
            // before a queued call runs.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const auto then = std::move(then_);
                    deleteLater();
                    for (const auto& f : then)
                        f();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    bool queued() const { return queued_; }

private:
    std::vector<std::function<void()>> then_;
    bool queued_ = false;
};

} // namespace

void afterFirstFrame(QWidget& window, std::function<void()> then)
{
    FirstFrameWatch* watch = nullptr;
    for (QObject* child : window.children())
        if (auto* w = dynamic_cast<FirstFrameWatch*>(child); w && !w->queued())
            watch = w;
    if (!watch)
        watch = new FirstFrameWatch(window);
    watch->add(std::move(then));
}

} // namespace quorvel
