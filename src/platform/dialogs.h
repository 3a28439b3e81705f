#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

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

// Tests queue one script per expected dialog; each script fills fields and presses buttons.
class ScriptedDialogRunner : public DialogRunner {
public:
    using Script = std::function<void(QDialog&)>;
    void run(QDialog& dialog) override;
    void queue(Script script) { scripts_.push_back(std::move(script)); }
    size_t pending() const { return scripts_.size(); }
    std::vector<std::string> ran; // object names of the dialogs shown, in order

private:
    std::deque<Script> scripts_;
};

} // namespace quorvel
