#pragma once
#include <QString>
#include <vector>

class QWidget;

namespace quorvel {

// Message boxes with an OK button only.
class MessageBoxes {
public:
    enum class Icon { None, Information, Exclamation, Critical };
    virtual ~MessageBoxes() = default;
    virtual void show(const QString& title, const QString& text, Icon icon) = 0;
    void setOwner(QWidget* owner) { owner_ = owner; }

protected:
    QWidget* owner_ = nullptr;
};

class QtMessageBoxes : public MessageBoxes {
public:
    void show(const QString& title, const QString& text, Icon icon) override;
};

class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString title;
        QString text;
        Icon icon;
    };
    void show(const QString& title, const QString& text, Icon icon) override { shown.push_back({title, text, icon}); }
    std::vector<Shown> shown;
};

} // namespace quorvel
