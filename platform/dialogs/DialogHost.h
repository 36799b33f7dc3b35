#pragma once

#include <cstdint>
#include <string>

// Dialogs by control id, shaped like Win32 dialogs: a dialog procedure gets
// WM_INITDIALOG, WM_COMMAND (control id in the low word of wParam, the
// notification code in the high word) and WM_SYSCOMMAND SC_CLOSE, and the
// dialog ends with the result given to `end`. Changes the program makes to a
// control never come back as notifications; only the user's do.
namespace dialogs
{
// Messages sent to a dialog procedure.
inline constexpr uint32_t WM_INITDIALOG = 0x0110;  // lParam: the value given to `runDialog`
inline constexpr uint32_t WM_COMMAND = 0x0111;     // wParam: control id | notification << 16
inline constexpr uint32_t WM_SYSCOMMAND = 0x0112;  // wParam: SC_CLOSE when the window is closed
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t WM_HSCROLL = 0x0114;     // the user moved a slider: lParam is its control id
inline constexpr uint32_t WM_DROPFILES = 0x0233;   // files dropped: lParam is the first local file's whole path (const char*)

// Command ids of the standard buttons (Escape sends IDCANCEL).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;  // a picker's Help button, sent to its extra part

// Notification codes.
inline constexpr uint16_t BN_CLICKED = 0;        // push, check and radio buttons, menu items
inline constexpr uint16_t STN_CLICKED = 0;       // a link
inline constexpr uint16_t CBN_SELCHANGE = 1;     // the user changed a combo box's selection...
inline constexpr uint16_t CBN_EDITCHANGE = 5;    // ...or typed into an editable combo box
inline constexpr uint16_t CBN_SELENDOK = 9;      // sent after CBN_SELCHANGE: the selection is final
inline constexpr uint16_t EN_CHANGE = 0x0300;    // the user edited a text field

inline constexpr uintptr_t makeCommand(int id, uint16_t code)
{
    return uintptr_t(uint16_t(id)) | uintptr_t(code) << 16;
}

enum class ControlKind
{
    NoControl,
    Static,
    PushButton,
    CheckBox,
    RadioButton,
    ComboBox,
    Edit,
    Slider,
    TimePicker,  // hours, minutes and seconds of one day
    GroupBox,
    MenuItem,
};

class DialogHost;
using DialogProc = intptr_t (*)(DialogHost* dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One dialog built from a template; controls are addressed by their ids.
// Texts go in and come out as UTF-8 (text that is not UTF-8 is read as
// Windows-1252); '&' marks a mnemonic as in Win32 ("&&" is a plain '&').
// Operations on a control that does not exist, or of another kind, do nothing
// and read as empty.
class DialogHost
{
public:
    virtual ~DialogHost() = default;

    // Runs the dialog modally: WM_INITDIALOG with `param` before it shows,
    // then the user's commands until `end` is called. Returns the result
    // given to `end`, or -1 when the dialog cannot run. The window is gone
    // when this returns.
    virtual intptr_t runDialog(DialogProc proc, intptr_t param) = 0;
    virtual void end(intptr_t result) = 0;

    // A value kept for the dialog procedure (the window's user data).
    void setUserData(void* data) { m_userData = data; }
    void* userData() const { return m_userData; }

    virtual void setCaption(const char* text) = 0;
    virtual void show(bool show) = 0;

    virtual ControlKind itemKind(int id) const = 0;
    virtual std::string itemText(int id) const = 0;  // a combo box: its edit text, or the selected item's
    virtual void setItemText(int id, const char* text) = 0;
    virtual bool isItemEnabled(int id) const = 0;
    virtual void enableItem(int id, bool enable) = 0;
    virtual bool isItemVisible(int id) const = 0;     // shown, and every frame around it shown
    virtual void showItem(int id, bool show) = 0;

    // Check boxes, radio buttons and check menu items. A radio group always
    // has one member checked: checking one unchecks the others, and the
    // checked one cannot be unchecked on its own.
    virtual bool isItemChecked(int id) const = 0;
    virtual void setItemChecked(int id, bool checked) = 0;

    // Combo boxes; a selection is an item index, -1 for none.
    virtual int comboCount(int id) const = 0;
    virtual int comboSelection(int id) const = 0;
    virtual void setComboSelection(int id, int index) = 0;  // an index out of range clears the selection
    virtual int addComboString(int id, const char* text) = 0;  // appends; the new index, or -1
    virtual std::string comboItemText(int id, int index) const = 0;
    virtual void clearCombo(int id) = 0;

    // Sliders (trackbars).
    virtual int sliderPos(int id) const = 0;
    virtual void setSliderPos(int id, int position) = 0;
    virtual void setSliderRange(int id, int minimum, int maximum) = 0;

    // Time pickers: seconds since midnight (0 to 86399).
    virtual int timeValue(int id) const = 0;
    virtual void setTimeValue(int id, int seconds) = 0;

    // Turns a static text into a link: dark blue (#00005C), underlined while
    // the pointer is over it, a hand cursor, reachable with Tab; a click or
    // Enter on it sends WM_COMMAND (id, STN_CLICKED).
    virtual void makeLink(int id) = 0;
    virtual bool isLink(int id) const = 0;

    // The busy cursor over the dialog while a long operation runs.
    virtual void setBusy(bool busy) = 0;
    // Whether files dropped on the dialog reach it as WM_DROPFILES.
    virtual void acceptFiles(bool accept) = 0;
    // Colours of the dialog as CSS (selectors by widget name and type).
    virtual void setStyleSheet(const char* css) = 0;

private:
    void* m_userData = nullptr;
};

// The busy cursor over a dialog for the lifetime of the object.
class BusyCursor
{
public:
    explicit BusyCursor(DialogHost* host) : m_host(host)
    {
        if (m_host)
            m_host->setBusy(true);
    }
    ~BusyCursor()
    {
        if (m_host)
            m_host->setBusy(false);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    DialogHost* m_host;
};
}
