#pragma once

#include "platform/dialogs/DialogHost.h"

#include <memory>
#include <string>
#include <string_view>

namespace dialogs
{
// Makes dialog hosts from GtkBuilder templates: the GTK toolkit shows them on
// the desktop, the in-memory one runs them without a display.
class Toolkit
{
public:
    virtual ~Toolkit() = default;

    // Builds a dialog from a template; `parent` (may be null) is the dialog
    // it belongs to. Null with the reason in `error` when it cannot be built.
    virtual std::unique_ptr<DialogHost> createHost(std::string_view templateText, DialogHost* parent,
                                                   std::string* error) = 0;
};
}
