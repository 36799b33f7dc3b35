/*
 * Builds each host from its template and gives it the oldest script queued for that dialog's id;
 * with none queued, the host gets an empty script and closes right after initialising.
 */
#include "platform/dialogs/MemoryToolkit.h"

namespace dialogs
{
void MemoryToolkit::onRun(const TemplateName& dialogId, MemoryDialogHost::Script script)
{
    m_scripts[dialogId].push_back(std::move(script));
}

std::unique_ptr<DialogHost> MemoryToolkit::createHost(std::string_view templateText, DialogHost* parent,
                                                      std::string* error)
{
    TemplateDescription description;
    if (!description.parse(templateText, error))
        return nullptr;
    // The id must be read before the description is moved away below.
    built.push_back(description.id);
    MemoryDialogHost::Script script;
    auto& queue = m_scripts[description.id];
    if (!queue.empty())
    {
        script = std::move(queue.front());
        queue.pop_front();
    }
    return std::make_unique<MemoryDialogHost>(std::move(description), parent, std::move(script));
}
}
