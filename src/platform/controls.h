#pragma once
#include <QPushButton>
#include <QString>

namespace quorvel {

// A command button that is never shown: code and picture buttons press it with click().
inline QPushButton* hiddenButton(QWidget* parent, const char* name, const QString& caption = {})
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->hide();
    return button;
}

} // namespace quorvel
