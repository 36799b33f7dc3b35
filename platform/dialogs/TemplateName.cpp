#include "platform/dialogs/TemplateName.h"

#include <charconv>
#include <ostream>

namespace dialogs
{
namespace
{
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
}

TemplateName TemplateName::fromWindowId(std::string_view id)
{
    if (id.empty())
        return {};
    if (isLetter(id[0]))
    {
        for (char c : id)
            if (!isLetter(c) && !(c >= '0' && c <= '9'))
                return {};
        return TemplateName(id);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Only the plain spelling: GtkBuilder looks objects up by the text of the id.
    const bool whole = ec == std::errc() && end == id.data() + id.size() && id == std::to_string(value);
    return whole && value > 0 && value <= 0xFFFF ? TemplateName(value) : TemplateName();
}

std::ostream& operator<<(std::ostream& out, const TemplateName& name)
{
    return out << name.text();
}
}
