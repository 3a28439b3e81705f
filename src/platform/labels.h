#pragma once
#include "platform/twips.h"

#include <QColor>
#include <QFont>
#include <QLabel>

namespace quorvel {

// A label placed in twips. Captions are plain text: some come from the user or from files.
// A transparent background lets the picture behind show through.
template <class Label = QLabel>
Label* placedLabel(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                   int height, const QFont& font, const QColor& text, const QColor& background)
{
    auto* label = new Label(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, text);
    if (background.alpha() == 0) {
        label->setAttribute(Qt::WA_TranslucentBackground);
    } else {
        pal.setColor(QPalette::Window, background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(pal);
    placeTwips(label, left, top, width, height);
    return label;
}

inline void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

} // namespace quorvel
