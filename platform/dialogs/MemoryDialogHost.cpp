/*
 * Runs a dialog procedure to completion inside one call, without an event loop: runDialog sends
 * the initialising message, hands control to the script and closes what the script leaves open.
 * The script plays the user through click, type, select and the like, which change the parsed
 * controls in m_description first and, setTime apart, then send the matching message, so the
 * procedure reads the new state. The setters the procedure calls change the same controls but send
 * nothing, so they cannot loop back into it. Ending only records a result; from then on send drops
 * every message.
 */
#include "platform/dialogs/MemoryDialogHost.h"

#include "platform/dialogs/DialogText.h"

#include <algorithm>

namespace dialogs
{
MemoryDialogHost::MemoryDialogHost(TemplateDescription description, DialogHost* parent, Script script)
    : m_description(std::move(description)), m_parent(parent), m_script(std::move(script))
{
}

intptr_t MemoryDialogHost::runDialog(DialogProc proc, intptr_t param)
{
    // A missing procedure, or a second run while this host is still running, is refused before any
    // state changes.
    if (!proc || m_running)
        return -1;
    m_proc = proc;
    m_running = true;
    // The dialog under this one cannot be used while this one runs.
    auto* under = dynamic_cast<MemoryDialogHost*>(m_parent);
    // The parent's earlier state is kept for the end of the run, since it may have been disabled
    // already. With no parent, or one of another class, `under` is null and nothing is disabled.
    const bool underEnabled = under && under->m_windowEnabled;
    if (under)
        under->m_windowEnabled = false;
    // m_shown is still false here, so during initialisation the dialog counts as hidden unless the
    // procedure calls show itself.
    send(WM_INITDIALOG, 0, param);
    m_shown = true;
    // A procedure that ends the dialog while initialising keeps the script from running at all.
    if (!m_ended && m_script)
        m_script(*this);
    // The procedure decides what closing means. If it does not call end in answer, the run stops
    // here all the same and returns -1.
    if (!m_ended)
        close();
    m_shown = false;
    m_running = false;
    if (under)
        under->m_windowEnabled = underEnabled;
    const intptr_t result = m_ended ? m_result : -1;
    // Set even when the procedure never called end, so that later messages to this host are
    // dropped.
    m_ended = true;
    return result;
}

void MemoryDialogHost::end(intptr_t result)
{
    // The first result wins: a second call, or one outside a run, is ignored. The script is not
    // interrupted by this, but its further actions find isRunning false and do nothing.
    if (!m_running || m_ended)
        return;
    m_ended = true;
    m_result = result;
}

void MemoryDialogHost::send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // m_ended is checked for each message, so when two are sent in a row and the first ends the
    // dialog, the second is not delivered.
    if (m_proc && !m_ended)
        m_proc(this, message, wParam, lParam);
}

const TemplateControl* MemoryDialogHost::find(int id) const
{
    // Ids of zero or below never name a control here, even if a control carries one. Among equal
    // positive ids the first in the list is found.
    if (id <= 0)
        return nullptr;
    for (const TemplateControl& c : m_description.controls)
        if (c.id == id && c.kind != ControlKind::NoControl)
            return &c;
    return nullptr;
}

TemplateControl* MemoryDialogHost::find(int id)
{
    if (id <= 0)
        return nullptr;
    for (TemplateControl& c : m_description.controls)
        if (c.id == id && c.kind != ControlKind::NoControl)
            return &c;
    return nullptr;
}

// Gives null for a control of another kind, which lets the callers treat a wrong kind like a
// missing control.
TemplateControl* MemoryDialogHost::find(int id, ControlKind kind)
{
    TemplateControl* c = find(id);
    return c && c->kind == kind ? c : nullptr;
}

void MemoryDialogHost::setCaption(const char* text)
{
    m_description.caption = toUtf8(text);
}

ControlKind MemoryDialogHost::itemKind(int id) const
{
    const TemplateControl* c = find(id);
    return c ? c->kind : ControlKind::NoControl;
}

std::string MemoryDialogHost::itemText(int id) const
{
    const TemplateControl* c = find(id);
    if (!c)
        return {};
    // A drop-down list has no text of its own: it reads as its selected item, or as empty when the
    // selection is -1.
    if (c->kind == ControlKind::ComboBox && !c->hasEntry)
        return c->selection >= 0 ? c->items[size_t(c->selection)] : std::string();
    return c->text;
}

void MemoryDialogHost::setItemText(int id, const char* text)
{
    TemplateControl* found = find(id);
    if (!found)
        return;
    TemplateControl& c = *found;
    const std::string utf8 = toUtf8(text);
    if (c.kind == ControlKind::ComboBox)
    {
        // An editable combo box takes the text (and loses its selection); a
        // drop-down list selects the item that has it.
        if (c.hasEntry)
        {
            c.text = utf8;
            c.selection = -1;
        }
        else
        {
            // The comparison is exact, case included. Text that no item has clears the selection
            // instead of adding an item.
            const auto it = std::find(c.items.begin(), c.items.end(), utf8);
            c.selection = it == c.items.end() ? -1 : int(it - c.items.begin());
        }
    }
    else if (c.kind == ControlKind::GroupBox)
        c.text = plainToMnemonic(mnemonicToPlain(utf8));  // a frame shows no mnemonic
    else if (c.kind != ControlKind::Slider)
        c.text = utf8;
}

bool MemoryDialogHost::isItemEnabled(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->enabled;
}

void MemoryDialogHost::enableItem(int id, bool enable)
{
    if (TemplateControl* c = find(id))
        c->enabled = enable;
}

bool MemoryDialogHost::isItemVisible(int id) const
{
    const TemplateControl* c = find(id);
    if (!c)
        return false;
    // Walks up through the containers, whose `parent` is an index into the controls and negative
    // at the top. A control whose own flag is set still counts as hidden inside a hidden
    // container.
    for (; c; c = c->parent < 0 ? nullptr : &m_description.controls[size_t(c->parent)])
        if (!c->visible)
            return false;
    return true;
}

void MemoryDialogHost::showItem(int id, bool show)
{
    if (TemplateControl* c = find(id))
        c->visible = show;
}

bool MemoryDialogHost::isItemChecked(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->checked;
}

void MemoryDialogHost::check(TemplateControl& c)
{
    // Clears the whole group, `c` included, before setting `c`, so exactly one member ends up
    // checked whatever the state was before.
    for (TemplateControl& other : m_description.controls)
        if (other.kind == ControlKind::RadioButton && other.group == c.group)
            other.checked = false;
    c.checked = true;
}

void MemoryDialogHost::setItemChecked(int id, bool checked)
{
    TemplateControl* found = find(id);
    if (!found)
        return;
    TemplateControl& c = *found;
    if (c.kind == ControlKind::RadioButton)
    {
        // The checked member of a group stays checked until another is checked.
        if (checked)
            check(c);
    }
    else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::MenuItem)
        c.checked = checked;
}

int MemoryDialogHost::comboCount(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->kind == ControlKind::ComboBox ? int(c->items.size()) : 0;
}

int MemoryDialogHost::comboSelection(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->kind == ControlKind::ComboBox ? c->selection : -1;
}

void MemoryDialogHost::setComboSelection(int id, int index)
{
    if (TemplateControl* c = find(id, ControlKind::ComboBox))
    {
        // An index out of range deselects: with three items, 3 becomes -1. An editable combo box
        // then also loses its text, as text and selection are kept in step here.
        c->selection = index >= 0 && index < int(c->items.size()) ? index : -1;
        if (c->hasEntry)
            c->text = c->selection >= 0 ? c->items[size_t(c->selection)] : std::string();
    }
}

int MemoryDialogHost::addComboString(int id, const char* text)
{
    TemplateControl* c = find(id, ControlKind::ComboBox);
    if (!c)
        return -1;
    c->items.push_back(toUtf8(text));
    // The index of the new item, so the third string added gives 2. The selection stays as it was.
    return int(c->items.size()) - 1;
}

std::string MemoryDialogHost::comboItemText(int id, int index) const
{
    const TemplateControl* c = find(id);
    if (!c || c->kind != ControlKind::ComboBox || index < 0 || index >= int(c->items.size()))
        return {};
    return c->items[size_t(index)];
}

void MemoryDialogHost::clearCombo(int id)
{
    if (TemplateControl* c = find(id, ControlKind::ComboBox))
    {
        c->items.clear();
        // The old index would point past the emptied list, and itemText uses a selection of 0 or
        // more without checking it against the size.
        c->selection = -1;
        if (c->hasEntry)
            c->text.clear();
    }
}

int MemoryDialogHost::sliderPos(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->kind == ControlKind::Slider ? c->position : 0;
}

void MemoryDialogHost::setSliderPos(int id, int position)
{
    // std::clamp needs its lower bound not to exceed the upper one; the inner max guarantees that
    // even for a range not set through setSliderRange.
    if (TemplateControl* c = find(id, ControlKind::Slider))
        c->position = std::clamp(position, c->minimum, std::max(c->minimum, c->maximum));
}

void MemoryDialogHost::setSliderRange(int id, int minimum, int maximum)
{
    if (TemplateControl* c = find(id, ControlKind::Slider))
    {
        c->minimum = minimum;
        // A reversed range shrinks to its minimum: 10 to 5 becomes 10 to 10, and the position is
        // then pulled to 10 as well.
        c->maximum = std::max(minimum, maximum);
        c->position = std::clamp(c->position, c->minimum, c->maximum);
    }
}

int MemoryDialogHost::timeValue(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->kind == ControlKind::TimePicker ? c->position : 0;
}

void MemoryDialogHost::setTimeValue(int id, int seconds)
{
    // Seconds since midnight, at most 23:59:59, which is 82800 + 3540 + 59 = 86399.
    if (TemplateControl* c = find(id, ControlKind::TimePicker))
        c->position = std::clamp(seconds, 0, 86399);
}

void MemoryDialogHost::makeLink(int id)
{
    if (TemplateControl* c = find(id, ControlKind::Static))
        c->link = true;
}

bool MemoryDialogHost::isLink(int id) const
{
    const TemplateControl* c = find(id);
    return c && c->link;
}

bool MemoryDialogHost::usable(const TemplateControl& c) const
{
    // Visibility is looked up by id so that hidden containers count too; the enabled flag is the
    // control's own only.
    return isRunning() && m_windowEnabled && c.enabled && isItemVisible(c.id);
}

bool MemoryDialogHost::slide(int id, int position)
{
    TemplateControl* c = find(id, ControlKind::Slider);
    if (!c || !usable(*c))
        return false;
    setSliderPos(id, position);
    // Sent even when the position did not change. The message carries the control's id, not the
    // position, which may have been clamped: in a range of 0 to 10, sliding to 15 leaves 10.
    send(WM_HSCROLL, 0, id);
    return true;
}

bool MemoryDialogHost::setTime(int id, int seconds)
{
    TemplateControl* c = find(id, ControlKind::TimePicker);
    if (!c || !usable(*c))
        return false;
    // No message follows, so the procedure learns the new time only by asking timeValue.
    setTimeValue(id, seconds);
    return true;
}

bool MemoryDialogHost::dropFile(const char* path)
{
    if (!isRunning() || !m_windowEnabled || !m_acceptsFiles || !path)
        return false;
    // The message carries the caller's pointer itself, which is valid for the procedure only as
    // long as the caller keeps the string.
    send(WM_DROPFILES, 0, reinterpret_cast<intptr_t>(path));
    return true;
}

bool MemoryDialogHost::click(int id)
{
    TemplateControl* found = find(id);
    if (!found || !usable(*found))
        return false;
    TemplateControl& c = *found;
    switch (c.kind)
    {
    case ControlKind::CheckBox:
        c.checked = !c.checked;
        break;
    case ControlKind::RadioButton:
        check(c);
        break;
    case ControlKind::PushButton:
    case ControlKind::MenuItem:
        break;
    // Static text takes a click only after makeLink has marked it, and then reports it as a button
    // does.
    case ControlKind::Static:
        if (!c.link)
            return false;
        break;
    default:
        return false;
    }
    send(WM_COMMAND, makeCommand(id, BN_CLICKED));
    return true;
}

bool MemoryDialogHost::select(int id, int index)
{
    TemplateControl* c = find(id, ControlKind::ComboBox);
    if (!c || !usable(*c) || index < 0 || index >= int(c->items.size()))
        return false;
    // Counts as done but sends nothing, so a script cannot rely on a notification for an item
    // already selected.
    if (index == c->selection)
        return true;
    setComboSelection(id, index);
    // The selection, and an editable box's text, are already updated when these two arrive, in
    // this order.
    send(WM_COMMAND, makeCommand(id, CBN_SELCHANGE));
    send(WM_COMMAND, makeCommand(id, CBN_SELENDOK));
    return true;
}

bool MemoryDialogHost::type(int id, const char* text)
{
    TemplateControl* found = find(id);
    if (!found || !usable(*found))
        return false;
    TemplateControl& c = *found;
    const std::string utf8 = toUtf8(text);
    if (c.kind == ControlKind::Edit)
    {
        // Typing the text already there succeeds without a notification.
        if (c.text == utf8)
            return true;
        c.text = utf8;
        send(WM_COMMAND, makeCommand(id, EN_CHANGE));
        return true;
    }
    if (c.kind == ControlKind::ComboBox && c.hasEntry)
    {
        if (c.text == utf8)
            return true;
        c.text = utf8;
        // Typed text drops the selection even when it equals one of the items.
        c.selection = -1;
        send(WM_COMMAND, makeCommand(id, CBN_EDITCHANGE));
        return true;
    }
    return false;
}

void MemoryDialogHost::pressEnter()
{
    if (!isRunning())
        return;
    int id = IDOK;
    // The last control marked default with a nonzero id wins; IDOK stands in when there is none.
    for (const TemplateControl& c : m_description.controls)
        if (c.isDefault && c.id)
            id = c.id;
    const TemplateControl* button = find(id);
    // A disabled or hidden default button swallows the key, but an id without any control still
    // sends its command.
    if (!button || usable(*button))
        send(WM_COMMAND, makeCommand(id, BN_CLICKED));
}

void MemoryDialogHost::pressEscape()
{
    // Sent whether or not the dialog has a cancel button, and without checking that such a button
    // is enabled.
    if (isRunning())
        send(WM_COMMAND, makeCommand(IDCANCEL, BN_CLICKED));
}

void MemoryDialogHost::close()
{
    if (isRunning())
        send(WM_SYSCOMMAND, SC_CLOSE);
}
}
