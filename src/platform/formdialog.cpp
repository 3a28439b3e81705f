/*
 * A fixed-size, white, modal dialog sized in twips. Its placement helper keeps it on screen, and
 * its reject runs the subclass's cancel first.
 */
#include "platform/formdialog.h"

#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

FormDialog::FormDialog(QWidget* owner, const char* name, const QString& caption, int widthTwips, int heightTwips)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
}

void FormDialog::placeBeside(const QWidget& window, int dxTwips, int dyTwips)
{
    QRect frame(window.pos() + QPoint(twipsToPixels(dxTwips), twipsToPixels(dyTwips)), size());
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Right and bottom are clamped first and left and top last, so a dialog larger than the
        // free screen area ends up with its top-left corner on screen.
        frame.moveRight(std::min(frame.right(), room.right()));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        frame.moveLeft(std::max(frame.left(), room.left()));
        frame.moveTop(std::max(frame.top(), room.top()));
    }
    move(frame.topLeft());
}

void FormDialog::reject()
{
    // cancel runs while the dialog is still shown, before the base reject hides it and ends exec.
    cancel();
    QDialog::reject();
}

} // namespace quorvel
