#pragma once

#include "platform/dialogs/DialogHost.h"

#include <array>
#include <map>
#include <memory>
#include <string_view>

typedef struct _GtkBuilder GtkBuilder;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;

namespace dialogs
{
// A dialog on the desktop: a GTK top-level window (not a GtkDialog) built
// from a GtkBuilder template. Escape sends IDCANCEL, Enter presses the
// default button (IDOK when the template names none) unless a push button
// has the focus, and the close box sends SC_CLOSE. A user's combo box choice
// sends CBN_SELCHANGE then CBN_SELENDOK. Sliders draw no value; the user
// moving one sends WM_HSCROLL. While the dialog runs, the dialog it belongs
// to is insensitive. A multi-line edit box shows "\n" line breaks and gives
// and takes Win32's "\r\n". The dialog opens whole on its monitor's work
// area; content that cannot shrink to it scrolls. When the program is told
// to quit (a quit signal) while the dialog runs, or before it shows, the
// dialog gets SC_CLOSE, and is ended with -1 if it stays.
class GtkDialogHost : public DialogHost
{
public:
    // Null, with the reason in `error`, when the template does not build.
    static std::unique_ptr<GtkDialogHost> create(std::string_view templateText, GtkDialogHost* parent,
                                                 std::string* error);
    ~GtkDialogHost() override;
    GtkDialogHost(const GtkDialogHost&) = delete;
    GtkDialogHost& operator=(const GtkDialogHost&) = delete;

    intptr_t runDialog(DialogProc proc, intptr_t param) override;
    void end(intptr_t result) override;

    void setCaption(const char* text) override;
    void show(bool show) override;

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
    void setBusy(bool busy) override;
    void acceptFiles(bool accept) override;
    void setStyleSheet(const char* css) override;

    // Runs the dialog as a part of another window (a picker's extra part):
    // WM_INITDIALOG with `param`, then the user's commands until
    // `endEmbedded`. Returns the window's content, taken out of the window,
    // with a reference for the caller; null when the dialog cannot run.
    GtkWidget* startEmbedded(DialogProc proc, intptr_t param);
    void endEmbedded();
    // Sends a message from around the dialog while it runs.
    void notify(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) { dispatch(message, wParam, lParam); }

    // The window while the dialog exists (null once it has ended), and a control's widget.
    GtkWidget* window() const { return m_window; }
    GtkWidget* item(int id) const;
    bool isRunning() const { return m_running && !m_ended; }

private:
    struct Control
    {
        GtkDialogHost* host;
        int id;
        ControlKind kind;
        GtkWidget* widget;
    };
    struct Signals;
    // Changes the program makes run inside one, so that GTK's signals for them are not passed on.
    class Quiet;

    GtkDialogHost() = default;
    const Control* find(int id, ControlKind kind) const;
    void connect(Control& control);
    void dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam = 0);
    void buildTimePicker(Control& control);
    void pressDefault();
    // The program was told to quit while the dialog ran.
    void endForQuit();
    void destroyWindow();

    GtkBuilder* m_builder = nullptr;
    GtkWidget* m_window = nullptr;
    std::map<int, Control> m_controls;
    std::map<int, std::array<GtkWidget*, 3>> m_timeFields;  // hours, minutes, seconds
    GtkDialogHost* m_parent = nullptr;
    GtkCssProvider* m_style = nullptr;
    int m_defaultId = IDOK;
    int m_quiet = 0;
    bool m_acceptFiles = false;
    DialogProc m_proc = nullptr;
    bool m_running = false;
    bool m_ended = false;
    intptr_t m_result = -1;
};
}
