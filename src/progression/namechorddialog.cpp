/*
 * Builds the Name Chord form from fixed twip positions, 15 to the pixel, and puts a typing limit
 * on the custom name. Cancel rejects the dialog, and the cancel hook passes on to onCancel when
 * one is set. Clearing the custom option has to work around radio-button exclusivity.
 */
#include "progression/namechorddialog.h"

#include "platform/fonts.h"
#include "platform/labels.h"
#include "platform/twips.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

namespace quorvel {

namespace {

// Limits what the user types, not what the program puts in: a suggested name longer than the
// limit stays whole, and the user may still shorten it.
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* box, int limit) : QValidator(box), limit_(limit)
    {
        // textChanged fires after each accepted change, so when validate runs, length_ still holds
        // the text's length from before the edit.
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { length_ = text.size(); });
    }
    State validate(QString& input, int&) const override
    {
        // Only an edit that leaves the text both over the limit and longer than it was is refused.
        // With 18 allowed and a 22-character suggestion, typing a 23rd character is Invalid, while
        // deleting down to 21 is Acceptable.
        return input.size() > limit_ && input.size() > length_ ? Invalid : Acceptable;
    }

private:
    int limit_;
    qsizetype length_ = 0;
};

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* opt = new QRadioButton(caption, parent);
    opt->setObjectName(name);
    opt->setFont(verdana(8.25));
    placeTwips(opt, left, top, width, 255);
    return opt;
}

QLineEdit* textBox(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    placeTwips(box, left, top, width, 285);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFont(namedFont(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), 8.25, true));
    b->setAutoDefault(false); // Enter in a box presses nothing
    // All buttons share one row, 1920 twips down, 1335 wide and 315 (21 pixels) high; callers
    // choose only the left edge.
    placeTwips(b, left, 1920, 1335, 315);
    return b;
}

} // namespace

// 3915 by 2415 twips makes a 261 by 161 pixel form.
NameChordDialog::NameChordDialog(QWidget* owner) : FormDialog(owner, "frmNamechord", QStringLiteral("Name Chord"), 3915, 2415)
{
    placedLabel(this, "Label1", QStringLiteral("Please name this chord:"), 720, 120, 2415, 255, verdana(8.25, true),
                Qt::black, Qt::white);
    optTab_ = option(this, "optTab", QStringLiteral("TAB name:"), 480, 600, 1335);
    lblTabname_ = placedLabel(this, "lblTabname", QStringLiteral("x.0.0.2.3.2"), 1845, 600, 1725, 255,
                              verdana(8.25, true), Qt::black, Qt::white);
    optCust_ = option(this, "optCust", QStringLiteral("Custom:"), 480, 960, 1215);
    text1_ = textBox(this, "Text1", QString(), 1800, 960, 1575);
    // The validator is parented to the box, so Qt deletes it along with the box.
    text1_->setValidator(new TypingLimit(text1_, kNameLength));
    placedLabel(this, "Label2", QStringLiteral("Play chord for      beats"), 540, 1410, 2415, 255, verdana(8.25),
                Qt::black, Qt::white);
    txtBeats_ = textBox(this, "txtBeats", QStringLiteral("4"), 1800, 1365, 255);
    txtBeats_->raise(); // the box sits in the gap of the caption behind it
    cmdSave_ = button(this, "cmdSave", QStringLiteral("Add Chord"), 600);
    command1_ = button(this, "Command1", QStringLiteral("Cancel"), 2040);
    connect(command1_, &QPushButton::clicked, this, &QDialog::reject);
    optTab_->setChecked(true);
}

void NameChordDialog::setCustomChosen(bool on)
{
    if (on) {
        optCust_->setChecked(true);
        return;
    }
    // A checked radio button refuses to clear itself while it is exclusive.
    optCust_->setAutoExclusive(false);
    // With exclusivity off, setChecked(false) takes effect; turning exclusivity back on restores
    // the group's behaviour for later clicks.
    optCust_->setChecked(false);
    optCust_->setAutoExclusive(true);
}

void NameChordDialog::cancel()
{
    if (onCancel)
        onCancel();
}

} // namespace quorvel
