/*
 * Lets a test run a dialog and afterwards read back, in order, the messages that reached its
 * procedure. run() passes the recorder's own address as the init parameter; proc() takes it from
 * WM_INITDIALOG, keeps it as the host's user data and finds it there for later messages. The
 * recorder must therefore outlive the run.
 */
#pragma once

#include "platform/dialogs/DialogHost.h"

#include <functional>
#include <utility>
#include <vector>

// A dialog procedure that records what reaches it. IDOK ends the dialog with
// 1 and the close box with -1; everything else is only recorded.
struct RecordingProc
{
    struct Message
    {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Message> messages;
    std::function<void(dialogs::DialogHost&)> onInit;

    static intptr_t proc(dialogs::DialogHost* host, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        if (message == dialogs::WM_INITDIALOG)
            host->setUserData(reinterpret_cast<RecordingProc*>(lParam));
        auto* self = static_cast<RecordingProc*>(host->userData());
        // Recorded before onInit runs, so that messages onInit causes come after WM_INITDIALOG in
        // the list.
        self->messages.push_back({message, wParam, lParam});
        if (message == dialogs::WM_INITDIALOG && self->onInit)
            self->onInit(*host);
        if (message == dialogs::WM_COMMAND && (wParam & 0xFFFF) == uintptr_t(dialogs::IDOK))
            host->end(1);
        if (message == dialogs::WM_SYSCOMMAND && wParam == dialogs::SC_CLOSE)
            host->end(-1);
        return 0;
    }

    intptr_t run(dialogs::DialogHost& host) { return host.runDialog(&RecordingProc::proc, reinterpret_cast<intptr_t>(this)); }

    // The WM_COMMAND messages as (control id, notification code).
    std::vector<std::pair<int, int>> commands() const
    {
        std::vector<std::pair<int, int>> out;
        // A wParam of 0x0001000C comes out as {12, 1}.
        for (const Message& m : messages)
            if (m.message == dialogs::WM_COMMAND)
                out.emplace_back(int(m.wParam & 0xFFFF), int(m.wParam >> 16));
        return out;
    }
    void clear() { messages.clear(); }
};

using Commands = std::vector<std::pair<int, int>>;
