/*
 * Runs a dialog in its own event loop until it is hidden.
 */
#include "platform/dialogs.h"

#include <QDialog>

namespace quorvel {

void ModalDialogRunner::run(QDialog& dialog)
{
    dialog.exec();
}

} // namespace quorvel
