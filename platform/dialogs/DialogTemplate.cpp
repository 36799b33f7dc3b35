/*
 * Finds a dialog template among the resources and reads its GtkBuilder XML into plain
 * descriptions, without making a widget. GLib's markup parser calls startElement, textOf and
 * endElement, which share one Reader and turn the nested XML into a flat list of objects that know
 * their parent by index. parse then picks the window, gathers the top-level adjustments and runs
 * the objects inside the window through describe. Radio groups are settled last, because a button
 * may name a group leader that comes later in the text.
 */
#include "platform/dialogs/DialogTemplate.h"

#include "platform/dialogs/DialogText.h"
#include "platform/resources/Resources.h"

#include <glib.h>

#include <charconv>
#include <cstring>
#include <map>

namespace dialogs
{
std::optional<std::string_view> findTemplate(const TemplateName& name, uint16_t language)
{
    // Language 1031 is looked up under the type "DIALOG1031" first, and under plain "DIALOG" when
    // that finds nothing.
    const std::string localized = "DIALOG" + std::to_string(language);
    auto find = [&](const char* type, resources::Blob* blob) {
        // A number above 0xFFFF is refused before the cast, which would otherwise wrap it: 65537
        // would find template 1.
        if (name.isNumber())
            return name.number() <= 0xFFFF && resources::find(type, uint16_t(name.number()), blob);
        return !name.empty() && resources::find(type, name.text().c_str(), blob);
    };
    resources::Blob blob{};
    if (!find(localized.c_str(), &blob) && !find("DIALOG", &blob))
        return std::nullopt;
    // The result is a view of the resource's bytes, not a copy, so it is good for as long as those
    // bytes stay in place.
    return std::string_view(reinterpret_cast<const char*>(blob.data), blob.size);
}

namespace
{
// One <object> of the file as written.
struct Object
{
    std::string className, id;
    int parent = -1;  // index of the enclosing object
    std::map<std::string, std::string> properties;
    std::vector<std::string> items;
};

struct Reader
{
    // In document order, so a parent stands before its children. Objects refer to each other by
    // index because a pointer would dangle as soon as the vector grows.
    std::vector<Object> objects;
    std::vector<int> open;     // the objects being read, innermost last
    std::string property;      // the property being read, or empty
    bool inItem = false;
    // GMarkup may deliver the text of one element in several pieces, so it is gathered here until
    // the closing tag stores it.
    std::string text;
};

// GtkBuilder accepts "-" and "_" alike in property names.
std::string propertyName(const char* name)
{
    // "use_underline" becomes "use-underline", so lookups in describe need just the spelling with
    // dashes.
    std::string s = name;
    for (char& c : s)
        if (c == '_')
            c = '-';
    return s;
}

// The two arrays run in parallel and the name array ends with a null pointer. The result is null
// when the attribute is missing, which callers must check before making a string of it.
const char* attribute(const char* name, const char** names, const char** values)
{
    for (; *names; ++names, ++values)
        if (std::strcmp(*names, name) == 0)
            return *values;
    return nullptr;
}

void startElement(GMarkupParseContext*, const char* element, const char** names, const char** values, void* data,
                  GError**)
{
    Reader& r = *static_cast<Reader*>(data);
    if (std::strcmp(element, "object") == 0)
    {
        Object o;
        const char* className = attribute("class", names, values);
        const char* id = attribute("id", names, values);
        o.className = className ? className : "";
        o.id = id ? id : "";
        // The innermost open object is the parent. It has to be read before this object goes onto
        // the stack itself, or the object would become its own parent.
        o.parent = r.open.empty() ? -1 : r.open.back();
        r.objects.push_back(std::move(o));
        r.open.push_back(int(r.objects.size()) - 1);
    }
    else if (std::strcmp(element, "property") == 0 && !r.open.empty())
    {
        const char* name = attribute("name", names, values);
        // A property without a name leaves r.property empty, and then textOf and endElement pass
        // over its text.
        r.property = name ? propertyName(name) : "";
        r.text.clear();
    }
    else if (std::strcmp(element, "item") == 0 && !r.open.empty())
    {
        r.inItem = true;
        r.text.clear();
    }
}

void endElement(GMarkupParseContext*, const char* element, void* data, GError**)
{
    // GMarkup rejects tags that do not nest, so a property or item that closes here still has an
    // open object around it and back() is valid.
    Reader& r = *static_cast<Reader*>(data);
    if (std::strcmp(element, "object") == 0 && !r.open.empty())
        r.open.pop_back();
    else if (std::strcmp(element, "property") == 0 && !r.property.empty())
    {
        // A property written twice keeps its last text.
        r.objects[size_t(r.open.back())].properties[r.property] = r.text;
        r.property.clear();
    }
    else if (std::strcmp(element, "item") == 0 && r.inItem)
    {
        r.objects[size_t(r.open.back())].items.push_back(r.text);
        r.inItem = false;
    }
}

void textOf(GMarkupParseContext*, const char* text, gsize length, void* data, GError**)
{
    Reader& r = *static_cast<Reader*>(data);
    // Text outside a property or an item, such as the indentation between tags, is dropped.
    // GMarkup does not end the text with a zero byte, so the length has to be used.
    if (!r.property.empty() || r.inItem)
        r.text.append(text, length);
}

// The numeric id of an object, 0 when it has none.
int numericId(const std::string& id)
{
    int value = 0;
    // The number must use up the whole id, so "12a" gives 0. Comparing with to_string also refuses
    // "007", which reads as 7 but would not be found later under "7". Values outside 1 to 65535
    // give 0 too.
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Only the plain spelling: GtkBuilder looks objects up by the text of the id.
    const bool whole = ec == std::errc() && end == id.data() + id.size() && id == std::to_string(value);
    return whole && value > 0 && value <= 0xFFFF ? value : 0;
}

// GtkBuilder's reading of a boolean.
bool isTrue(const std::string& value)
{
    // Just the first character counts: "True", "yes" and "1" are true, "on" is false. The test for
    // empty is needed because strchr also finds the terminating zero, which would make an empty
    // value true.
    return !value.empty() && std::strchr("tTyY1", value[0]) != nullptr;
}

// The fraction is cut off toward zero, so "10.9" gives 10, and text that is no number gives 0.
// g_ascii_strtod expects a point whatever the user's locale says.
int toInt(const std::string& value)
{
    // Adjustment values may be written as reals ("10.0").
    return int(g_ascii_strtod(value.c_str(), nullptr));
}

// Looks up the exact class name; a class that is not in the table, such as GtkBox, gives
// NoControl. A plain GtkToggleButton counts as a check box.
ControlKind kindOf(const std::string& className)
{
    static const std::map<std::string, ControlKind> kinds = {
        {"GtkButton", ControlKind::PushButton},       {"GtkToggleButton", ControlKind::CheckBox},
        {"GtkCheckButton", ControlKind::CheckBox},    {"GtkRadioButton", ControlKind::RadioButton},
        {"GtkComboBoxText", ControlKind::ComboBox},   {"GtkEntry", ControlKind::Edit},
        {"GtkSpinButton", ControlKind::Edit},         {"GtkLabel", ControlKind::Static},
        {"GtkScale", ControlKind::Slider},            {"GtkFrame", ControlKind::GroupBox},
        {"GtkMenuItem", ControlKind::MenuItem},       {"GtkCheckMenuItem", ControlKind::MenuItem},
        {"GtkRadioMenuItem", ControlKind::MenuItem},   {"GtkTextView", ControlKind::Edit},
    };
    const auto it = kinds.find(className);
    return it == kinds.end() ? ControlKind::NoControl : it->second;
}

// A missing property and an empty one look the same in the result. Where the difference matters,
// as for a combo box's "active", the caller has to look into the map itself.
std::string property(const Object& o, const char* name)
{
    const auto it = o.properties.find(name);
    return it == o.properties.end() ? std::string() : it->second;
}

// The caller passes the value that holds when the template does not mention the property; a
// property that is present but empty reads as false.
bool flag(const Object& o, const char* name, bool otherwise)
{
    const auto it = o.properties.find(name);
    return it == o.properties.end() ? otherwise : isTrue(it->second);
}

TemplateControl describe(const Object& o, const std::map<std::string, const Object*>& adjustments)
{
    TemplateControl c;
    c.id = numericId(o.id);
    c.kind = kindOf(o.className);
    // The class alone cannot tell a time picker from a box used for layout, so the widget name
    // decides.
    if (o.className == "GtkBox" && property(o, "name") == "time-picker")
        c.kind = ControlKind::TimePicker;
    c.multiLine = o.className == "GtkTextView";
    c.visible = flag(o, "visible", false);
    c.enabled = flag(o, "sensitive", true);
    c.checked = flag(o, "active", false);
    c.isDefault = flag(o, "has-default", false);
    const std::string label = property(o, "label");
    switch (c.kind)
    {
    case ControlKind::GroupBox:
        // The label of a frame is taken literally, so its '&' is doubled: "Sound & Music" becomes
        // "Sound && Music".
        c.text = plainToMnemonic(label);
        break;
    case ControlKind::Edit:
        c.text = property(o, "text");
        break;
    case ControlKind::ComboBox:
        c.hasEntry = flag(o, "has-entry", false);
        c.items = o.items;
        // Here "active" is an item's index and not a boolean. Without it nothing is selected,
        // while toInt of a missing value would have selected item 0.
        c.selection = o.properties.count("active") ? toInt(property(o, "active")) : -1;
        // An index past the end selects nothing: with three items, 3 becomes -1.
        if (c.selection >= int(c.items.size()))
            c.selection = -1;
        // The general reading above took "active" for a boolean, so a combo box with index 1 would
        // otherwise count as checked.
        c.checked = false;
        break;
    case ControlKind::Slider:
        // The slider names its adjustment by id. When no top-level adjustment has that id, range
        // and position stay 0.
        if (const auto it = adjustments.find(property(o, "adjustment")); it != adjustments.end())
        {
            c.minimum = toInt(property(*it->second, "lower"));
            c.maximum = toInt(property(*it->second, "upper"));
            c.position = toInt(property(*it->second, "value"));
        }
        break;
    default:
        // With use-underline "_Open" becomes "&Open"; without it an underscore is plain text and
        // just '&' needs doubling.
        c.text = flag(o, "use-underline", false) ? mnemonicFromGtk(label) : plainToMnemonic(label);
        break;
    }
    return c;
}

// A radio group as GtkBuilder makes it: the member that the others join is
// checked unless a member is set active; the last one set active wins.
void settleRadioGroups(std::vector<TemplateControl>& controls, const std::vector<std::string>& groupNames,
                       const std::vector<std::string>& objectIds)
{
    // The three vectors run in parallel: entry i of each describes the same object.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (controls[i].kind != ControlKind::RadioButton)
            continue;
        // Follow "group" references to the member that names none.
        size_t leader = i;
        // The number of hops is bounded so that references in a circle, such as A naming B and B
        // naming A, come to an end.
        for (size_t hops = 0; hops < controls.size() && !groupNames[leader].empty(); ++hops)
        {
            size_t next = leader;
            for (size_t j = 0; j < controls.size(); ++j)
                if (objectIds[j] == groupNames[leader] && controls[j].kind == ControlKind::RadioButton)
                    next = j;
            // The name leads to no other radio button, so the search stops and the button reached
            // so far is the leader.
            if (next == leader)
                break;
            leader = next;
        }
        controls[i].group = int(leader);
    }
    std::map<int, int> checked;  // group -> member
    // Each group starts with its leader as the checked member, which stays so if the next loop
    // finds no active one.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == ControlKind::RadioButton)
            checked.emplace(controls[i].group, controls[i].group);
    // Going in document order lets a later member replace an earlier one: if 4 and 6 of group 4
    // are both active, 6 stays.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].kind == ControlKind::RadioButton && controls[i].checked)
            checked[controls[i].group] = int(i);
    // The flags are cleared first, so exactly one button of a group is checked in the end.
    for (TemplateControl& c : controls)
        if (c.kind == ControlKind::RadioButton)
            c.checked = false;
    for (const auto& [group, member] : checked)
        controls[size_t(member)].checked = true;
}
}

// Both failures return before a member is written, so a failed call leaves the earlier description
// as it was.
bool TemplateDescription::parse(std::string_view text, std::string* error)
{
    Reader reader;
    GMarkupParser parser{};
    parser.start_element = startElement;
    parser.end_element = endElement;
    parser.text = textOf;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &reader, nullptr);
    GError* failure = nullptr;
    // The second call reports text that stops too soon, such as an element left open, which the
    // first call accepts as unfinished input.
    const bool parsed = g_markup_parse_context_parse(context, text.data(), gssize(text.size()), &failure) &&
                        g_markup_parse_context_end_parse(context, &failure);
    g_markup_parse_context_free(context);
    if (!parsed)
    {
        // The message belongs to the GError, so it is copied before the error is cleared.
        if (error)
            *error = failure ? failure->message : "the template cannot be read";
        g_clear_error(&failure);
        return false;
    }

    // The dialog is the first top-level window; other top-level objects may be adjustments.
    int window = -1;
    // These pointers lead into reader.objects, which no longer grows once parsing is done.
    std::map<std::string, const Object*> adjustments;
    for (size_t i = 0; i < reader.objects.size(); ++i)
    {
        const Object& o = reader.objects[i];
        if (o.parent != -1)
            continue;
        if (o.className == "GtkAdjustment")
            adjustments[o.id] = &o;
        else if (o.className == "GtkWindow" && window == -1)
            window = int(i);
    }
    const TemplateName name = window == -1 ? TemplateName() : TemplateName::fromWindowId(reader.objects[size_t(window)].id);
    if (name.empty())
    {
        if (error)
            *error = "the template has no window with a number or a name as its id";
        return false;
    }
    id = name;
    caption = property(reader.objects[size_t(window)], "title");

    // Every object inside the window, parents before children.
    std::vector<int> index(reader.objects.size(), -1);
    // Filled in step with controls, as settleRadioGroups needs it.
    std::vector<std::string> groupNames, objectIds;
    controls.clear();
    for (size_t i = 0; i < reader.objects.size(); ++i)
    {
        const Object& o = reader.objects[i];
        if (o.parent == -1)
            continue;
        // A parent comes before its children, so its entry in index is already settled here. An
        // object whose parent was skipped is skipped as well, which leaves out the whole subtree.
        if (o.parent != window && index[size_t(o.parent)] == -1)
            continue;  // inside another top-level object
        TemplateControl c = describe(o, adjustments);
        // Indices into the object list become indices into controls. If the window is object 2, a
        // box in it object 3 and a button in the box object 4, the box becomes control 0 with
        // parent -1 and the button control 1 with parent 0.
        c.parent = o.parent == window ? -1 : index[size_t(o.parent)];
        index[i] = int(controls.size());
        controls.push_back(std::move(c));
        groupNames.push_back(property(o, "group"));
        objectIds.push_back(o.id);
    }
    settleRadioGroups(controls, groupNames, objectIds);
    return true;
}
}
