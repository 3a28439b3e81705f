#include "platform/firstframe.h"

#include <QEvent>
#include <QWidget>

namespace quorvel {

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then))
    {
        window.installEventFilter(this);
    }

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
                    then();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
    bool queued_ = false;
};

} // namespace

void afterFirstFrame(QWidget& window, std::function<void()> then)
{
    new FirstFrameWatch(window, std::move(then));
}

} // namespace quorvel
