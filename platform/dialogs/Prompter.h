#pragma once

#include <cstdint>

namespace dialogs
{
class DialogHost;

// Message box types: buttons in the low bits, an icon above them.
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

// What the program asks of the user outside its own dialogs: message boxes.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a modal message box over `owner` (may be null) and waits. Returns
    // the button pressed (IDOK, IDCANCEL, IDYES or IDNO); closing the box
    // answers IDCANCEL, or IDOK or IDNO where there is no Cancel button.
    // 0 when the box cannot be shown.
    virtual int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) = 0;
};

// The buttons of a message box type, in the order shown (the first is the default).
int messageBoxButtons(uint32_t type, int buttons[3]);
// What closing a message box of that type answers.
int messageBoxCloseAnswer(uint32_t type);
}
