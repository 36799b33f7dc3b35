#pragma once

#include "platform/dialogs/DialogHost.h"
#include "platform/dialogs/DialogTemplate.h"

#include <functional>

namespace dialogs
{
// A dialog without a display, built from the same template as the GTK one
// and behaving as it does (radio groups, combo boxes, notifications), so the
// dialog logic runs in tests. The user's part is played by a script that runs
// once the dialog has been initialised; a dialog the script leaves open is
// closed as by the close box.
class MemoryDialogHost : public DialogHost
{
public:
    using Script = std::function<void(MemoryDialogHost&)>;

    MemoryDialogHost(TemplateDescription description, DialogHost* parent, Script script);

    intptr_t runDialog(DialogProc proc, intptr_t param) override;
    void end(intptr_t result) override;

    void setCaption(const char* text) override;
    void show(bool show) override { m_shown = show; }

    ControlKind itemKind(int id) const override;
    std::string itemText(int id) const override;
    void setItemText(int id, const char* text) override;
    bool isItemEnabled(int id) const override;
    void enableItem(int id, bool enable) override;
    bool isItemVisible(int id) const override;
    void showItem(int id, bool show) override;
    bool isItemChecked(int id) const override;
    void setItemChecked(int id, bool checked) override;

    int comboCount(int id) const override;
    int comboSelection(int id) const override;
    void setComboSelection(int id, int index) override;
    int addComboString(int id, const char* text) override;
    std::string comboItemText(int id, int index) const override;
    void clearCombo(int id) override;

    int sliderPos(int id) const override;
    void setSliderPos(int id, int position) override;
    void setSliderRange(int id, int minimum, int maximum) override;

    int timeValue(int id) const override;
    void setTimeValue(int id, int seconds) override;
    void makeLink(int id) override;
    bool isLink(int id) const override;
    void setBusy(bool busy) override { m_busy = busy; }
    void acceptFiles(bool accept) override { m_acceptsFiles = accept; }
    void setStyleSheet(const char* css) override { m_styleSheet = css ? css : ""; }

    // What the user does. Each acts only while the dialog runs, on a shown
    // and enabled control of its kind, and returns whether it did.
    bool click(int id);                     // buttons, check boxes, radio buttons, menu items, links
    bool slide(int id, int position);       // a slider: moved and notified (WM_HSCROLL)
    bool setTime(int id, int seconds);      // a time picker
    bool dropFile(const char* path);        // a file dropped on the dialog (when it accepts files)
    bool select(int id, int index);         // a combo box item; choosing the selected one changes nothing
    bool type(int id, const char* text);    // a text field or an editable combo box
    void pressEnter();                      // the default button
    void pressEscape();
    void close();                           // the close box
    // A message from around the dialog (a picker that holds it as its extra part).
    void notify(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) { send(message, wParam, lParam); }

    const TemplateName& dialogId() const { return m_description.id; }
    const std::string& caption() const { return m_description.caption; }
    DialogHost* parent() const { return m_parent; }
    bool isShown() const { return m_shown; }
    bool isRunning() const { return m_running && !m_ended; }
    // False while a dialog over it runs: the user cannot reach it then.
    bool isWindowEnabled() const { return m_windowEnabled; }
    bool isBusy() const { return m_busy; }
    bool acceptsFiles() const { return m_acceptsFiles; }
    const std::string& styleSheet() const { return m_styleSheet; }

private:
    TemplateControl* find(int id);
    const TemplateControl* find(int id) const;
    TemplateControl* find(int id, ControlKind kind);
    bool usable(const TemplateControl& c) const;
    void send(uint32_t message, uintptr_t wParam, intptr_t lParam = 0);
    void check(TemplateControl& c);

    TemplateDescription m_description;
    DialogHost* m_parent;
    Script m_script;
    DialogProc m_proc = nullptr;
    bool m_running = false;
    bool m_ended = false;
    bool m_shown = false;
    bool m_windowEnabled = true;
    bool m_busy = false;
    bool m_acceptsFiles = false;
    std::string m_styleSheet;
    intptr_t m_result = -1;
};
}
