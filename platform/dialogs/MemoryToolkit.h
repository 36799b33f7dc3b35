#pragma once

#include "platform/dialogs/MemoryDialogHost.h"
#include "platform/dialogs/Toolkit.h"

#include <deque>
#include <map>
#include <vector>

namespace dialogs
{
// Makes in-memory dialogs; tests queue what the user does in each.
class MemoryToolkit : public Toolkit
{
public:
    // The script of the next run of dialog `dialogId`; scripts of one dialog run in the order queued.
    void onRun(const TemplateName& dialogId, MemoryDialogHost::Script script);

    std::unique_ptr<DialogHost> createHost(std::string_view templateText, DialogHost* parent,
                                           std::string* error) override;

    std::vector<TemplateName> built;  // names of the dialogs made, in order

private:
    std::map<TemplateName, std::deque<MemoryDialogHost::Script>> m_scripts;
};
}
