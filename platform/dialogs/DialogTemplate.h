#pragma once

#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/TemplateName.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Dialog templates are GtkBuilder files compiled into the program (resource
// type "DIALOG<language>", or "DIALOG" for a template that serves every
// language). The template's top-level window has the dialog's name (a
// number, or a string such as "SETUP") as its id, its controls have their
// control ids as object ids; objects without a numeric id (labels, frames,
// boxes) are not addressed by the program. A time picker is a GtkBox named
// "time-picker" (its widget name) that the host fills; a multi-line edit box
// is a GtkTextView; a link is a GtkLabel, which the GTK host wants inside a
// GtkEventBox to get the pointer's events.
namespace dialogs
{
// The template `name` in `language` (1031, 1033), else the language-neutral
// one; nothing when neither exists.
std::optional<std::string_view> findTemplate(const TemplateName& name, uint16_t language);

// What a template says about one control, read without GTK.
struct TemplateControl
{
    int id = 0;
    ControlKind kind = ControlKind::NoControl;
    int parent = -1;                  // index of the enclosing object's description, -1 for the window
    std::string text;                 // Win32 form: '&' marks the mnemonic
    bool visible = false;             // its own flag (GtkBuilder widgets start hidden)
    bool enabled = true;
    bool checked = false;
    bool isDefault = false;           // the button Enter presses
    bool hasEntry = false;            // a combo box the user can type into
    bool multiLine = false;           // an edit box of several lines (Win32 "\r\n" line breaks)
    bool link = false;                // a static made a link
    int group = -1;                   // radio buttons: index of the group's first member
    int selection = -1;               // combo boxes
    std::vector<std::string> items;   // combo boxes
    int minimum = 0, maximum = 0, position = 0;  // sliders; a time picker's seconds in `position`
};

// A template read into descriptions: the dialog, then every object in
// document order, with or without an id (frames matter for visibility).
struct TemplateDescription
{
    TemplateName id;  // the window's id
    std::string caption;
    std::vector<TemplateControl> controls;

    // False with `error` set when the text is not a template with a window
    // whose id names it.
    bool parse(std::string_view text, std::string* error);
};
}
