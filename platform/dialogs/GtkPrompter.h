#pragma once

#include "platform/dialogs/Prompter.h"

namespace dialogs
{
// Message boxes on the desktop through GTK (started on first use). Button
// labels follow the given language (1031 German, else English), since GTK
// runs without the user's locale.
class GtkPrompter : public Prompter
{
public:
    explicit GtkPrompter(uint16_t language) : m_language(language) {}

    // Without a display the message goes to stderr and the answer is 0.
    int messageBox(DialogHost* owner, const char* text, const char* caption, uint32_t type) override;

private:
    uint16_t m_language;
};
}
