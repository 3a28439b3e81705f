#pragma once
#include "platform/perstring.h"

#include <QLabel>
#include <QRectF>

#include <string>
#include <utility>

namespace quorvel {

// The TAB line. Its caption is the six TAB texts joined by single blanks, but each text is drawn
// in its own column under its string's letter: a text of two or more characters ("10", "05",
// "3.5") moves no other, and one too wide for its column is drawn smaller, or cut short with the
// whole line in the tooltip.
class TabLineLabel : public QLabel {
    Q_OBJECT
public:
    TabLineLabel(const QString& caption, QWidget* parent);

    // Shows six TAB texts, string 1 first.
    void showTexts(const PerString<std::string>& tabfret);

    // The box string s's text is drawn in, in the label's pixels: centred under its letter and
    // as wide as the narrowest space between two letters allows.
    QRectF column(int s) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // String s's text in the font it fits its column with, cut short when even the smallest is too wide.
    std::pair<QFont, QString> fitted(int s) const;

    PerString<QString> texts_; // without blanks
};

} // namespace quorvel
