#pragma once
#include <QString>

#include <functional>
#include <utility>

class QWidget;

namespace quorvel {

// Message boxes with an OK button only. show returns once the box got its OK; events keep
// running meanwhile, so more messages may be asked for while one is open.
class MessageBoxes {
public:
    enum class Icon { None, Information, Exclamation, Critical };
    virtual ~MessageBoxes() = default;
    void show(const QString& title, const QString& text, Icon icon);
    void setOwner(QWidget* owner) { owner_ = owner; }
    // Boxes shown and not yet closed.
    int openBoxes() const { return open_; }
    // Runs each time the last open box is closed: what waited for it may be shown then.
    void onAllClosed(std::function<void()> closed) { allClosed_ = std::move(closed); }

protected:
    virtual void present(const QString& title, const QString& text, Icon icon) = 0;
    QWidget* owner_ = nullptr;

private:
    int open_ = 0;
    std::function<void()> allClosed_;
};

class QtMessageBoxes : public MessageBoxes {
protected:
    void present(const QString& title, const QString& text, Icon icon) override;
};

} // namespace quorvel
