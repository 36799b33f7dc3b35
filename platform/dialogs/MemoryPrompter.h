#pragma once

#include "platform/dialogs/MemoryDialogHost.h"
#include "platform/dialogs/Prompter.h"

#include <deque>
#include <string>
#include <vector>

namespace dialogs
{
// Records the message boxes, pickers and addresses asked for and answers
// them from queues: with none queued a box answers with its first (default)
// button, a picker is cancelled and an address opens.
class MemoryPrompter : public Prompter
{
public:
    struct Message
    {
        std::string text, caption;
        uint32_t type;
        DialogHost* owner;
    };

    int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) override;
    std::optional<std::string> chooseFile(DialogHost* owner, const FileRequest& request) override;
    std::optional<std::string> chooseFolder(DialogHost* owner, const std::string& title) override;
    bool openUri(DialogHost* owner, const std::string& uri) override;

    std::vector<Message> shown;
    std::deque<int> answers;

    // Pickers: each request asked, and the answers given in turn (nothing
    // means the user cancelled). A file answer gets the request's default
    // extension as a real picker gives it.
    std::vector<FileRequest> fileRequests;
    std::vector<std::string> folderRequests;  // their titles
    std::deque<std::optional<std::string>> pickerAnswers;
    // What the user does in a picker's extra part, one script per picker
    // that has one, before the picker answers.
    std::deque<MemoryDialogHost::Script> extraScripts;

    // Addresses asked to be opened, and whether each opens (true when none is queued).
    std::vector<std::string> openedUris;
    std::deque<bool> uriAnswers;
};
}
