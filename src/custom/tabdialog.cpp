/*
 * Builds the "Add chord from TAB" dialog: six labelled text boxes, one per string, placed in twips
 * from a fixed table, plus Ok and Cancel buttons. Ok runs the caller's callback, which can read
 * the texts back through boxes(); Cancel rejects the dialog.
 */
#include "custom/tabdialog.h"

#include "custom/dialogcontrols.h"
#include "platform/fonts.h"
#include "platform/labels.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace quorvel {

namespace {

// One string's column: the edit box's object name, the caption above it, the text the box starts
// with, and the left edge in twips shared by caption and box.
struct StringBox {
    const char* box;
    const char* label;
    const char* designText;
    int left;
};

// Strings 1 (low E) to 6 (high e).
constexpr std::array<StringBox, kStrings> kBoxes = {{
    {"txtE", "E", "x", 345},
    {"txtA", "A", "3", 705},
    {"txtD", "D", "2", 1065},
    {"txtG", "G", "0", 1425},
    {"txtB", "B", "1", 1785},
    {"txtEhigh", "e", "0", 2145},
}};

// Width in twips of each caption and each box; columns start 360 twips apart (345, 705, ...),
// which leaves 75 twips between neighbours.
constexpr int kBoxWidth = 285;
constexpr int kLabelTop = 120;
constexpr int kBoxTop = 435;

} // namespace

TabDialog::TabDialog(QWidget* owner, std::function<void()> ok)
    : FormDialog(owner, "frmTab", QStringLiteral("Add chord from TAB"), 2775, 1215)
{
    // Strings are numbered from 1, so kBoxes entry s - 1 describes string s, while boxes_ is
    // indexed by the string number itself.
    for (int s = 1; s <= kStrings; ++s) {
        const StringBox& b = kBoxes[static_cast<size_t>(s - 1)];
        auto* label = placedLabel(this, "", QString::fromLatin1(b.label), b.left, kLabelTop, kBoxWidth, 255,
                                  verdana(9.75, true), Qt::black, Qt::white);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        boxes_[s] = new QLineEdit(QString::fromLatin1(b.designText), this);
        boxes_[s]->setObjectName(b.box);
        placeTwips(boxes_[s], b.left, kBoxTop, kBoxWidth, 330);
    }
    QPushButton* okButton = custom::commandButton(this, "cmdMakechord", QStringLiteral("Ok"), 330, 840, 1050, 315);
    QPushButton* cancel = custom::commandButton(this, "cmdCancel", QStringLiteral("Cancel"), 1410, 840, 1050, 315);
    okButton->setDefault(true);
    // The callback is moved into the lambda, so the connection owns it from here on.
    connect(okButton, &QPushButton::clicked, this, [ok = std::move(ok)] { ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

PerString<std::string> TabDialog::boxes() const
{
    PerString<std::string> texts;
    for (int s = 1; s <= kStrings; ++s)
        texts[s] = boxes_[s]->text().toStdString();
    return texts;
}

} // namespace quorvel
