#include "frontend/Dialog.h"

#include "foundation/Log.h"
#include "platform/dialogs/DialogTemplate.h"
#include "player/LocalizedString.h"

#include <charconv>
#include <memory>
#include <utility>

using namespace dialogs;

Dialog::Dialog(TemplateName templateId, Toolkit* toolkit)
    : toolkit(toolkit), templateId(std::move(templateId)), dialogTemplate(findTemplate(this->templateId, g_language))
{
}

int Dialog::doModal(DialogHost* parent)
{
    if (!dialogTemplate || !toolkit)
        return -1;
    std::string error;
    std::unique_ptr<DialogHost> host = toolkit->createHost(*dialogTemplate, parent, &error);
    if (!host)
    {
        logStream << "dialog " << templateId << " cannot be created: " << error << std::endl;
        return -1;
    }
    const intptr_t result = host->runDialog(&Dialog::staticDialogProc, reinterpret_cast<intptr_t>(this));
    window = nullptr;
    return int(result);
}

intptr_t Dialog::staticDialogProc(DialogHost* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG)
    {
        auto* dialog = reinterpret_cast<Dialog*>(lParam);
        window->setUserData(dialog);
        dialog->window = window;
    }
    auto* dialog = static_cast<Dialog*>(window->userData());
    return dialog ? dialog->handleMessage(message, wParam, lParam) : 0;
}

intptr_t Dialog::handleMessage(uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message)
    {
    case WM_INITDIALOG:
        return onInitDialog() ? 1 : 0;
    case WM_COMMAND:
        return onCommand(uint16_t(wParam & 0xFFFF), uint16_t(wParam >> 16 & 0xFFFF)) ? 1 : 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE)
            return 0;
        onClose();
        return 1;
    default:
        return 0;
    }
}

bool Dialog::onInitDialog()
{
    return true;
}

bool Dialog::onCommand(uint16_t id, uint16_t)
{
    switch (id)
    {
    case IDOK:
        end(0);
        return true;
    case IDCANCEL:
    case IDABORT:
    case IDYES:
    case IDNO:
        end(id);
        return true;
    default:
        return false;
    }
}

void Dialog::onClose()
{
    end(-1);
}

void Dialog::setText(const char* text)
{
    if (window)
        window->setCaption(text);
}

void Dialog::setMenuItemState(bool checked, int commandId)
{
    if (window && window->itemKind(commandId) == ControlKind::MenuItem)
        window->setItemChecked(commandId, checked);
}

int Dialog::getSliderPos(int id) const
{
    return window ? window->sliderPos(id) : 0;
}

void Dialog::setSliderPos(int id, int position)
{
    if (window)
        window->setSliderPos(id, position);
}

void Dialog::setSliderRange(int id, int minimum, int maximum)
{
    if (window)
        window->setSliderRange(id, minimum, maximum);
}

std::string Dialog::getComboItemText(int id, int index) const
{
    return window ? window->comboItemText(id, index) : std::string();
}

int Dialog::getComboSelection(int id) const
{
    const int selection = window ? window->comboSelection(id) : 0;
    return selection < 0 ? 0 : selection;
}

int Dialog::getComboCount(int id) const
{
    return window ? window->comboCount(id) : 0;
}

void Dialog::setComboSelection(int id, int index)
{
    if (window)
        window->setComboSelection(id, index);
}

void Dialog::addComboString(int id, const char* text)
{
    if (window)
        window->addComboString(id, text);
}

void Dialog::clearCombo(int id)
{
    if (window)
        window->clearCombo(id);
}

bool Dialog::isItemChecked(int id) const
{
    return window && window->isItemChecked(id);
}

void Dialog::setItemChecked(int id, bool flag)
{
    if (window)
        window->setItemChecked(id, flag);
}

uint32_t Dialog::getItemInt(int id) const
{
    // The whole text, blanks around it aside, must be an unsigned number that fits.
    const std::string text = getItemText(id);
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    uint32_t value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && stop == end ? value : 0;
}

std::string Dialog::getItemText(int id) const
{
    return window ? window->itemText(id) : std::string();
}

void Dialog::setItemInt(int id, uint32_t value)
{
    setItemText(id, std::to_string(value).c_str());
}

void Dialog::setItemText(int id, const char* text)
{
    if (window)
        window->setItemText(id, text);
}

void Dialog::showItem(int id, bool show)
{
    if (window)
        window->showItem(id, show);
}

bool Dialog::isItemEnabled(int id) const
{
    return window && window->isItemEnabled(id);
}

void Dialog::enableItem(int id, bool flag)
{
    if (window)
        window->enableItem(id, flag);
}

void Dialog::show(bool show)
{
    if (window)
        window->show(show);
}

void Dialog::end(int result)
{
    if (window)
        window->end(result);
}
