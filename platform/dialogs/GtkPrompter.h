#pragma once

#include "platform/dialogs/Prompter.h"

namespace dialogs
{
// Message boxes, pickers and links on the desktop through GTK (started on first use). Button
// labels follow the given language (1031 German, else English), since GTK
// runs without the user's locale. Each opens whole on its monitor's work
// area. When the program is told to quit (a quit signal) while one is open,
// or before it shows, a message box answers as closed and a picker chooses
// nothing.
class GtkPrompter : public Prompter
{
public:
    explicit GtkPrompter(uint16_t language) : m_language(language) {}

    // Without a display the message goes to stderr and the answer is 0.
    int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) override;
    // Without a display the pickers answer nothing and no address opens.
    std::optional<std::string> chooseFile(DialogHost* owner, const FileRequest& request) override;
    std::optional<std::string> chooseFolder(DialogHost* owner, const std::string& title) override;
    bool openUri(DialogHost* owner, const std::string& uri) override;

private:
    uint16_t m_language;
};
}
