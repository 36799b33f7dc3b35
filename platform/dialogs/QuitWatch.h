#pragma once

#include <functional>

namespace dialogs
{
// While it exists, calls `onQuit` once from GTK's main loop when the
// program is told to quit (a quit signal: see `window::catchQuitSignals`),
// so that a modal loop sleeping in poll wakes and ends its dialog. A modal
// loop looks at `window::quitRequested` itself before it shows anything
// and after every event; the watch only wakes it.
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
