#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/DialogText.h"
#include "platform/dialogs/MemoryDialogHost.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Any text read as a dialog template, and the in-memory dialog built from it
// answering for every id it names; any bytes read as a dialog text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    dialogs::toUtf8(text.c_str());
    dialogs::mnemonicFromGtk(dialogs::mnemonicToGtk(text));
    dialogs::TemplateDescription description;
    std::string error;
    if (!description.parse(text, &error))
        return 0;
    dialogs::MemoryDialogHost host(description, nullptr, {});
    for (const dialogs::TemplateControl& c : description.controls)
    {
        host.itemText(c.id);
        host.isItemVisible(c.id);
        host.setItemChecked(c.id, true);
        host.comboItemText(c.id, c.selection);
    }
    return 0;
}
