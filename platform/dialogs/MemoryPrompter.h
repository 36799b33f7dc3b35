#pragma once

#include "platform/dialogs/Prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace dialogs
{
// Records the message boxes asked for and answers them from a queue; with
// none queued a box answers with its first (default) button.
class MemoryPrompter : public Prompter
{
public:
    struct Message
    {
        std::string text, caption;
        uint32_t type;
        DialogHost* owner;
    };

    int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) override;

    std::vector<Message> shown;
    std::deque<int> answers;
};
}
