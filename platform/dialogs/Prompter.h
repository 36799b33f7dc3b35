#pragma once

#include "platform/dialogs/DialogHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialogs
{

// Message box types: buttons in the low bits, an icon above them.
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

// One entry of a file picker's type list: a name shown to the user and its
// patterns separated by ';' ("*.jpg;*.jpeg"). Patterns ignore case; "*."
// matches names without a dot.
struct FileFilter
{
    std::string name;
    std::string patterns;
};

// What a file picker asks for. Paths have no length limit.
struct FileRequest
{
    enum class Kind
    {
        Open,
        Save,
    };
    Kind kind = Kind::Open;
    std::string title;
    std::vector<FileFilter> filters;
    std::string defaultExtension;  // without the dot; appended to a chosen name without one, before the overwrite question
    std::string folder;            // where the picker starts; empty for the current folder
    std::string name;              // the proposed file name
    bool mustExist = false;        // open: only an existing file can be chosen
    bool overwritePrompt = false;  // save: ask before an existing file is replaced
    // An extra part below the picker's own controls: the dialog template
    // `extraTemplate`, driven by `extraProc` as a dialog (WM_INITDIALOG with
    // `extraParam`, then the user's commands). With `helpButton` the picker
    // has a Help button, which sends the extra part WM_COMMAND (IDHELP).
    std::string_view extraTemplate;
    DialogProc extraProc = nullptr;
    intptr_t extraParam = 0;
    bool helpButton = false;
};

// True when `name` matches one of the ';'-separated `patterns`, ignoring case
// ('*' any run, '?' one character; "*." a name without a dot).
bool matchesFilter(const std::string& name, const std::string& patterns);
// `path` with ".ext" appended when its last component has no extension.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

// What the program asks of the user outside its own dialogs: message boxes,
// file and folder pickers, and opening addresses in the desktop's browser.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a modal message box over `owner` (may be null) and waits. Returns
    // the button pressed (IDOK, IDCANCEL, IDYES or IDNO); closing the box
    // answers IDCANCEL, or IDOK or IDNO where there is no Cancel button.
    // 0 when the box cannot be shown.
    virtual int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) = 0;

    // A modal file picker over `owner`. The chosen path (UTF-8 as the file
    // system gives it), or nothing when the user cancels or no picker can be
    // shown.
    virtual std::optional<std::string> chooseFile(DialogHost* owner, const FileRequest& request) = 0;
    // A modal folder picker. The chosen folder, always ending in '/' ("/"
    // stays "/"), or nothing on cancel.
    virtual std::optional<std::string> chooseFolder(DialogHost* owner, const std::string& title) = 0;
    // Opens an address (a file:// page, a web link) in the desktop's handler.
    // False when it could not be opened.
    virtual bool openUri(DialogHost* owner, const std::string& uri) = 0;
};

// The buttons of a message box type, in the order shown (the first is the default).
int messageBoxButtons(uint32_t type, int buttons[3]);
// What closing a message box of that type answers.
int messageBoxCloseAnswer(uint32_t type);
}
