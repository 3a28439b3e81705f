#pragma once
#include "platform/formdialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

// "Name Chord": names a progression entry and takes its beat count. Its two buttons only hide it,
// so it keeps the typed name, the beat count and the chosen option for the next opening.
class NameChordDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kNameLength = 18; // characters the user may type into Text1

    explicit NameChordDialog(QWidget* owner);

    QLabel* lblTabname() const { return lblTabname_; }
    QRadioButton* optTab() const { return optTab_; }
    QRadioButton* optCust() const { return optCust_; }
    QLineEdit* text1() const { return text1_; }
    QLineEdit* txtBeats() const { return txtBeats_; }
    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* command1() const { return command1_; }

    // Selects or clears "Custom:"; clearing it selects nothing else.
    void setCustomChosen(bool on);

    // "Cancel", the close box and Escape all run this.
    std::function<void()> onCancel;

protected:
    void cancel() override;

private:
    QLabel* lblTabname_ = nullptr;
    QRadioButton* optTab_ = nullptr;
    QRadioButton* optCust_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* txtBeats_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* command1_ = nullptr;
};

} // namespace quorvel
