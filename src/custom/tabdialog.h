#pragma once
#include "platform/formdialog.h"
#include "platform/perstring.h"

#include <functional>
#include <string>

class QLineEdit;

namespace quorvel {

// "Add chord from TAB": one box per string, low E first. "Ok" and "Cancel" only hide it, so the
// boxes keep their texts for the next opening; the close box counts as "Cancel".
class TabDialog : public FormDialog {
    Q_OBJECT
public:
    // `ok` runs for "Ok"; it hides the dialog once the texts are taken.
    TabDialog(QWidget* owner, std::function<void()> ok);

    // The six texts exactly as typed, string 1 first.
    PerString<std::string> boxes() const;

private:
    PerString<QLineEdit*> boxes_{nullptr};
};

} // namespace quorvel
