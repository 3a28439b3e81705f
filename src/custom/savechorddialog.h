#pragma once
#include "platform/formdialog.h"

#include <QPointer>

#include <functional>
#include <string>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

// "Save custom chord": keep the chord's TAB name or type a name of its own. The buttons and the
// close box only hide it, so the choice and the typed name stay for the next opening.
class SaveChordDialog : public FormDialog {
    Q_OBJECT
public:
    // `save` runs for "Save Chord"; it hides the dialog once the chord is saved. `cancelled` runs
    // for Cancel and the close box, which also end a save's wait.
    SaveChordDialog(QWidget* owner, std::function<void()> save, std::function<void()> cancelled);

    void setTabname(const std::string& tabname);
    // While a save waits for another window's: a line says why, and "Save Chord", the name box
    // and the options are off, as the save took them at the press. Return keeps waiting; only
    // Cancel, Escape and the close box end the wait.
    void setWaiting(bool waiting);
    bool customChosen() const;
    std::string typedName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void cancel() override;

private:
    QRadioButton* optTab_ = nullptr;
    QLabel* lblTabname_ = nullptr;
    QRadioButton* optCust_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* lblWaiting_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::function<void()> cancelled_;
    bool waiting_ = false;
    QPointer<QWidget> focusBeforeWait_; // given the focus back when the wait ends
};

} // namespace quorvel
