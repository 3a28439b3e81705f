#pragma once
#include "platform/messages.h"

#include <QString>

#include <functional>
#include <vector>

namespace quorvel {

// Records every box and closes it at once; `whileOpen` runs before it closes, as the events that
// come while a real box waits for its OK.
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString title;
        QString text;
        Icon icon;
        int overOthers = 0; // boxes already open when it was shown
    };
    std::vector<Shown> shown;
    std::function<void(const Shown&)> whileOpen;

protected:
    void present(const QString& title, const QString& text, Icon icon) override
    {
        shown.push_back({title, text, icon, openBoxes() - 1});
        if (whileOpen)
            whileOpen(Shown(shown.back())); // a copy: what it shows grows the list
    }
};

} // namespace quorvel
