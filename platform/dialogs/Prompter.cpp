#include "platform/dialogs/Prompter.h"

#include "platform/dialogs/DialogHost.h"

namespace dialogs
{
int messageBoxButtons(uint32_t type, int buttons[3])
{
    switch (type & 0x0F)
    {
    case MB_OKCANCEL:
        buttons[0] = IDOK;
        buttons[1] = IDCANCEL;
        return 2;
    case MB_YESNOCANCEL:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        buttons[2] = IDCANCEL;
        return 3;
    case MB_YESNO:
        buttons[0] = IDYES;
        buttons[1] = IDNO;
        return 2;
    default:
        buttons[0] = IDOK;
        return 1;
    }
}

int messageBoxCloseAnswer(uint32_t type)
{
    int buttons[3];
    const int count = messageBoxButtons(type, buttons);
    for (int i = 0; i < count; ++i)
        if (buttons[i] == IDCANCEL)
            return IDCANCEL;
    return buttons[count - 1];
}
}
