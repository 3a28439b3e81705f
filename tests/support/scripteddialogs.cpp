#include "support/scripteddialogs.h"

#include <QDialog>

namespace quorvel {

void ScriptedDialogRunner::run(QDialog& dialog)
{
    ran.push_back(dialog.objectName().toStdString());
    if (scripts_.empty())
        return; // as if the dialog was closed at once
    Script script = std::move(scripts_.front());
    scripts_.pop_front();
    script(dialog);
}

} // namespace quorvel
