#pragma once

#include "frontend/Dialog.h"

namespace dialogs
{
class Prompter;
}

// The about box (template 142): the version and four links, to the
// maker's, the distributor's and the product's web sites and to the support
// address, each opened in the desktop's handler.
class AboutDialog : public Dialog
{
public:
    static constexpr uint16_t TEMPLATE = 142;
    static constexpr uint16_t ID_MAKER = 1148;
    static constexpr uint16_t ID_DISTRIBUTOR = 1149;
    static constexpr uint16_t ID_PRODUCT = 1150;
    static constexpr uint16_t ID_SUPPORT = 1151;

    AboutDialog(dialogs::Toolkit* toolkit, dialogs::Prompter* prompter, uint16_t templateId = TEMPLATE);

    bool onInitDialog() override;
    bool onCommand(uint16_t id, uint16_t code) override;

    // The address of a link of the box, or null for another id.
    static const char* linkAddress(uint16_t id);

    dialogs::Prompter* prompter;
};
