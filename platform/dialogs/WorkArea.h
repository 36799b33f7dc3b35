#pragma once

typedef struct _GtkWindow GtkWindow;

namespace dialogs
{
// Keeps a window whole on the monitor it opens on (its parent's, else the
// primary one): never larger than that monitor's work area, whatever size
// GTK or the window would choose, and centred over its parent, which GTK
// then keeps on the monitor, or without a parent centred on the work area.
// Call it before the window shows; its content must be able to shrink to
// the work area (see `scrollWhereItMust`).
void fitToWorkArea(GtkWindow* window);

// Puts the window's content into a scrolled window when even the smallest
// size the content takes does not fit the work area; true when it did.
bool scrollWhereItMust(GtkWindow* window);
}
