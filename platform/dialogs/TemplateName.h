#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace dialogs
{
// What a dialog template is called, as a resource is: a number (120) or a
// string name ("SETUP"). Its text is the GtkBuilder id of the template's
// window: the number in decimal, or the name as written.
class TemplateName
{
public:
    TemplateName() = default;
    TemplateName(int number) : m_number(number), m_text(std::to_string(number)) {}
    TemplateName(const char* name) : TemplateName(std::string_view(name ? name : "")) {}
    TemplateName(std::string_view name) : m_text(name) {}
    TemplateName(const std::string& name) : TemplateName(std::string_view(name)) {}

    // The template's name from a window id: a plain decimal number from 1 to
    // 65535, or a string name (a letter or '_' first, then letters, digits
    // and '_'). Empty for any other text.
    static TemplateName fromWindowId(std::string_view id);

    bool isNumber() const { return m_number > 0; }
    int number() const { return m_number; }     // 0 for a string name
    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    bool operator==(const TemplateName& other) const { return m_text == other.m_text; }
    bool operator<(const TemplateName& other) const { return m_text < other.m_text; }

private:
    int m_number = 0;
    std::string m_text;
};

std::ostream& operator<<(std::ostream& out, const TemplateName& name);
}
