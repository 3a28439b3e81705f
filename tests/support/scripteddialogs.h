#pragma once
#include "platform/dialogs.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {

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
