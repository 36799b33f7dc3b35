#pragma once

#include <cstdint>

class Gui;
class GuiControlStatic;
class GuiDialog;

// The player's windows of the GUI overlay, built into `gui` at start-up in
// the user's language (LANGUAGE_GERMAN or LANGUAGE_ENGLISH). All start
// hidden except the overlay text; the player shows them by key.

// The key help: a dialog with a title bar at (10, 30), 530 pixels high, two
// columns of 33 lines (the keys, then what they do) from the string
// tables. The columns are as wide as their widest line in the GUI's font,
// and the panel as wide as both.
GuiDialog* createHelpWindow(Gui& gui, uint16_t language);

// The statistics: a dialog "Info" with a title bar, 400 × 100 at (400, 30),
// or just right of `beside` (the help window) when that reaches further.
// `text` receives its one static control, whose caption is the statistics
// text (formatStatistics).
GuiDialog* createInfoWindow(Gui& gui, uint16_t language, GuiControlStatic** text, const GuiDialog* beside);

// The project's overlay text, right- and bottom-aligned in the back buffer
// less 10 pixels on each of those sides, as a top-level window; null (and
// nothing added) for an empty or null text.
GuiControlStatic* createOverlayText(Gui& gui, const char* text, int32_t backBufferWidth, int32_t backBufferHeight);
