#pragma once

#include <functional>

namespace dialogs
{
// While it exists, calls `onQuit` once from GTK's main loop when the
// program is told to quit (a quit signal: see `window::catchQuitSignals`),
// so that a modal loop sleeping in poll wakes and ends its dialog. A modal
// loop looks at `window::quitRequested` itself before it shows anything
// and after every event; the watch only wakes it.
//
// GTK runs dialogs of its own in loops nested in ours (a picker's error
// box, for one), which no loop of ours can end. When the watch fires it
// answers every GTK dialog on the screen as closed, and from then on, while
// the request stands, any GTK dialog is answered so as soon as it shows.
class QuitWatch
{
public:
    explicit QuitWatch(std::function<void()> onQuit = {});
    ~QuitWatch();
    QuitWatch(const QuitWatch&) = delete;
    QuitWatch& operator=(const QuitWatch&) = delete;

private:
    friend struct QuitWatchSource;

    std::function<void()> m_onQuit;
    unsigned m_source = 0;
};
}
