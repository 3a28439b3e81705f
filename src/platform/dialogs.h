#pragma once

class QDialog;

namespace quorvel {

// Shows a dialog modally and returns once it is hidden.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    virtual void run(QDialog& dialog) = 0;
};

class ModalDialogRunner : public DialogRunner {
public:
    void run(QDialog& dialog) override;
};

} // namespace quorvel
