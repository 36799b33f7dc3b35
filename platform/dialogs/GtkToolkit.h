#pragma once

#include "platform/dialogs/Toolkit.h"

#include <string>

namespace dialogs
{
// Starts GTK for the process, once, with its texts in the user's language
// (the locale's messages, a UTF-8 character set) and every other part of
// the process locale, numbers first of all, left "C". False, with the
// reason for a person to read, when no display can be opened; it may be
// tried again later.
bool startGtk(std::string* reason);
bool gtkStarted();

// Shows dialogs on the desktop through GTK; `startGtk` must have succeeded.
class GtkToolkit : public Toolkit
{
public:
    std::unique_ptr<DialogHost> createHost(std::string_view templateText, DialogHost* parent,
                                           std::string* error) override;
};
}
