#pragma once
#include <QDialog>

namespace quorvel {

// A modal dialog of the main window, sized in twips. Its buttons hide it, so it keeps its input
// for the next opening; the close box and Escape count as its Cancel.
class FormDialog : public QDialog {
    Q_OBJECT
public:
    FormDialog(QWidget* owner, const char* name, const QString& caption, int widthTwips, int heightTwips);

    // Places the dialog at the owner's top-left corner plus an offset in twips, moved inside the
    // screen where the offset would put it partly off.
    void placeBeside(const QWidget& window, int dxTwips, int dyTwips);

protected:
    virtual void cancel() {}
    void reject() override;
};

} // namespace quorvel
