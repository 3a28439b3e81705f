/*
 * show counts a box as open while present runs, so boxes asked for from the event loop meanwhile
 * nest inside it; when the count falls back to zero the all-closed callback runs, if one is set.
 */
#include "platform/messages.h"

#include <QMessageBox>

namespace quorvel {

void MessageBoxes::show(const QString& title, const QString& text, Icon icon)
{
    ++open_;
    present(title, text, icon);
    if (--open_ == 0 && allClosed_)
        allClosed_();
}

void QtMessageBoxes::present(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(owner_);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText); // texts may carry user or file input
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case Icon::None: break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    // exec runs a nested event loop, which is how further show calls can arrive before this one
    // returns.
    box.exec();
}

} // namespace quorvel
