/*
 * Forwards link requests to the dialog host, and does nothing for a null dialog.
 */
#include "frontend/Hyperlink.h"

#include "platform/dialogs/DialogHost.h"

bool makeHyperlink(dialogs::DialogHost* dialog, int id)
{
    if (dialog)
        dialog->makeLink(id);
    return true;
}

bool makeHyperlinkItem(dialogs::DialogHost* dialog, int id)
{
    return makeHyperlink(dialog, id);
}
