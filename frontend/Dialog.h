#pragma once

#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/TemplateName.h"
#include "platform/dialogs/Toolkit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The base of the front end's dialogs: binds an object to a modal dialog
// built from a template of the program in the user's language, routes the
// dialog's messages to virtual operations and offers one-line operations on
// its controls, which act on the running dialog (and do nothing outside it).
class Dialog
{
public:
    // Finds the template `templateId` (a number or a name) in the language
    // `g_language`; the dialogs are shown through `toolkit`.
    Dialog(dialogs::TemplateName templateId, dialogs::Toolkit* toolkit);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog over `parent` (may be null) and returns what `end` was
    // given, or -1 when the dialog cannot be made.
    virtual int doModal(dialogs::DialogHost* parent);
    virtual intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    virtual bool onInitDialog();
    // IDOK ends the dialog with 0; IDCANCEL, IDABORT, IDYES and IDNO with their own id.
    virtual bool onCommand(uint16_t id, uint16_t code);
    // The close box ends the dialog with -1.
    virtual void onClose();

    // The dialog procedure shared by all dialogs: WM_INITDIALOG carries the
    // object, which the window keeps; messages before it reach no object.
    static intptr_t staticDialogProc(dialogs::DialogHost* window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

    void setText(const char* text);
    void setMenuItemState(bool checked, int commandId);
    int getSliderPos(int id) const;
    void setSliderPos(int id, int position);
    void setSliderRange(int id, int minimum, int maximum);
    std::string getComboItemText(int id, int index) const;
    int getComboSelection(int id) const;  // 0 when nothing is selected
    int getComboCount(int id) const;
    void setComboSelection(int id, int index);
    void addComboString(int id, const char* text);
    void clearCombo(int id);
    bool isItemChecked(int id) const;
    void setItemChecked(int id, bool flag);
    uint32_t getItemInt(int id) const;    // 0 unless the text is an unsigned number
    std::string getItemText(int id) const;
    void setItemInt(int id, uint32_t value);
    void setItemText(int id, const char* text);
    void showItem(int id, bool show);
    bool isItemEnabled(int id) const;
    void enableItem(int id, bool flag);
    void show(bool show);
    void end(int result);

    dialogs::DialogHost* window = nullptr;          // the running dialog, null outside `doModal`
    dialogs::Toolkit* toolkit;
    dialogs::TemplateName templateId;
    std::optional<std::string_view> dialogTemplate;  // none when the program has no such template
};
