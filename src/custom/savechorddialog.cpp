#include "custom/savechorddialog.h"

#include "custom/customrules.h"
#include "custom/dialogcontrols.h"
#include "platform/clicklabel.h"
#include "platform/fonts.h"
#include "platform/labels.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

namespace quorvel {

namespace {

// Takes at most `limit` characters, counted as the name rules count them (code points), so a
// name of 18 characters outside the Basic Multilingual Plane still fits.
class CharacterLimit : public QValidator {
public:
    CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override
    {
        return input.toUcs4().size() <= limit_ ? Acceptable : Invalid;
    }

private:
    qsizetype limit_;
};

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    button->setFont(verdana(8.25));
    custom::whiteBackground(button);
    placeTwips(button, left, top, width, 255);
    return button;
}

} // namespace

SaveChordDialog::SaveChordDialog(QWidget* owner, std::function<void()> save, std::function<void()> cancelled)
    : FormDialog(owner, "frmSavechord", QStringLiteral("Save custom chord"), 3660, 1860), cancelled_(std::move(cancelled))
{
    label1_ = placedLabel(this, "Label1", QStringLiteral("Please name this chord:"), 600, 120, 2415, 255,
                          verdana(8.25, true), Qt::black, Qt::white);
    // Stands in Label1's place while a save waits.
    lblWaiting_ = placedLabel(this, "lblWaiting", QStringLiteral("Waiting for another window to finish saving…"), 120,
                              60, 3420, 480, verdana(8.25), Qt::black, Qt::white);
    lblWaiting_->setWordWrap(true);
    lblWaiting_->setAlignment(Qt::AlignCenter);
    lblWaiting_->hide();
    optTab_ = option(this, "optTab", QStringLiteral("TAB name:"), 360, 600, 1335);
    auto* tabname = placedLabel<ClickLabel>(this, "lblTabname", QStringLiteral("x.0.0.2.3.2"), 1725, 600, 1725, 255,
                                            verdana(8.25, true), Qt::black, Qt::white);
    lblTabname_ = tabname;
    optCust_ = option(this, "optCust", QStringLiteral("Custom:"), 360, 960, 1215);
    auto* group = new QButtonGroup(this);
    group->addButton(optTab_);
    group->addButton(optCust_);
    optTab_->setChecked(true);

    text1_ = new QLineEdit(this);
    text1_->setObjectName("Text1");
    text1_->setFont(verdana(8.25));
    // Room for 18 characters of two UTF-16 units each; the validator counts characters.
    text1_->setMaxLength(2 * custom::kNameBoxLength);
    text1_->setValidator(new CharacterLimit(custom::kNameBoxLength, text1_));
    placeTwips(text1_, 1680, 960, 1575, 285);
    text1_->installEventFilter(this);

    cmdSave_ = custom::commandButton(this, "cmdSave", QStringLiteral("Save Chord"), 480, 1440, 1335, 315);
    cancel_ = custom::commandButton(this, "Command1", QStringLiteral("Cancel"), 1920, 1440, 1335, 315);
    // Return on a focused button presses it; during a wait that may only be Cancel.
    cancel_->installEventFilter(this);

    connect(tabname, &ClickLabel::clicked, optTab_, [this] { optTab_->setChecked(true); });
    connect(cmdSave_, &QPushButton::clicked, this, [save = std::move(save)] { save(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void SaveChordDialog::setTabname(const std::string& tabname)
{
    lblTabname_->setText(QString::fromStdString(tabname));
}

void SaveChordDialog::setWaiting(bool waiting)
{
    if (waiting == waiting_)
        return;
    waiting_ = waiting;
    if (waiting)
        focusBeforeWait_ = focusWidget();
    // Disabling the focused control moves the focus on, at last to Cancel, which Return would
    // then press; the focus goes back once the wait is over.
    for (QWidget* input : std::initializer_list<QWidget*>{cmdSave_, optTab_, lblTabname_, optCust_, text1_})
        input->setEnabled(!waiting);
    lblWaiting_->setVisible(waiting);
    label1_->setVisible(!waiting);
    if (!waiting && focusBeforeWait_)
        focusBeforeWait_->setFocus(Qt::OtherFocusReason);
}

namespace {
bool isReturn(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

void SaveChordDialog::keyPressEvent(QKeyEvent* event)
{
    // With "Save Chord" off, Return would press whichever button is the default.
    if (waiting_ && isReturn(event))
        return;
    FormDialog::keyPressEvent(event);
}

void SaveChordDialog::cancel()
{
    cancelled_();
}

bool SaveChordDialog::customChosen() const
{
    return optCust_->isChecked();
}

std::string SaveChordDialog::typedName() const
{
    return text1_->text().toStdString();
}

bool SaveChordDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the name box chooses "Custom:"; typing alone does not.
    if (watched == text1_ && event->type() == QEvent::MouseButtonPress)
        optCust_->setChecked(true);
    if (watched == cancel_ && waiting_ && isReturn(event))
        return true;
    return FormDialog::eventFilter(watched, event);
}

} // namespace quorvel
