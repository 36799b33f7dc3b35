#include "frontend/AboutDialog.h"

#include "frontend/FilePickers.h"
#include "frontend/Hyperlink.h"
#include "frontend/Links.h"

AboutDialog::AboutDialog(dialogs::Toolkit* toolkit, dialogs::Prompter* prompter, uint16_t templateId)
    : Dialog(templateId, toolkit), prompter(prompter)
{
}

const char* AboutDialog::linkAddress(uint16_t id)
{
    switch (id)
    {
    case ID_MAKER:
        return MAKER_WEB_SITE;
    case ID_DISTRIBUTOR:
        return DISTRIBUTOR_WEB_SITE;
    case ID_PRODUCT:
        return PRODUCT_WEB_SITE;
    case ID_SUPPORT:
        return SUPPORT_MAIL;
    default:
        return nullptr;
    }
}

bool AboutDialog::onInitDialog()
{
    for (uint16_t id : {ID_MAKER, ID_DISTRIBUTOR, ID_PRODUCT, ID_SUPPORT})
        makeHyperlinkItem(window, id);
    return true;
}

bool AboutDialog::onCommand(uint16_t id, uint16_t code)
{
    if (const char* address = linkAddress(id))
    {
        if (prompter)
            openLink(*prompter, window, address);
        return false;
    }
    return Dialog::onCommand(id, code);
}
