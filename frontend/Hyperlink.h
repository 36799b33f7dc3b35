#pragma once

namespace dialogs
{
class DialogHost;
}

// Turns the static text `id` of a dialog into a link: dark blue (#00005C),
// underlined while the pointer is over it, a hand cursor; a click sends the
// dialog WM_COMMAND (id, STN_CLICKED), which the dialog acts on (opening an
// address, say). True.
bool makeHyperlink(dialogs::DialogHost* dialog, int id);
// The same for a control named by the dialog and its id, as dialogs call it.
bool makeHyperlinkItem(dialogs::DialogHost* dialog, int id);
