#include "platform/dialogs/MemoryPrompter.h"

#include "platform/dialogs/DialogText.h"

namespace dialogs
{
int MemoryPrompter::messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type)
{
    shown.push_back({toUtf8(text), toUtf8(caption), type, owner});
    if (!answers.empty())
    {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int buttons[3];
    messageBoxButtons(type, buttons);
    return buttons[0];
}
}
