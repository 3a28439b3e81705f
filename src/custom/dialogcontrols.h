#pragma once
#include "platform/fonts.h"
#include "platform/twips.h"

#include <QPushButton>

namespace quorvel::custom {

// The two dialogs' controls stand on white.
inline void whiteBackground(QWidget* widget)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// A dialog's command button: bold "MS Sans Serif" 8.25 on white, placed in twips.
inline QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                                  int width, int height)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(msSansSerif(8.25, true));
    whiteBackground(button);
    placeTwips(button, left, top, width, height);
    return button;
}

} // namespace quorvel::custom
