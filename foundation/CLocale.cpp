#include "foundation/CLocale.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace
{
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
}

CLocale::CLocale() : m_previous(uselocale(cLocale()))
{
}

CLocale::~CLocale()
{
    uselocale(static_cast<locale_t>(m_previous));
}

double parseDouble(const char* text, char** end)
{
    return strtod_l(text, end, cLocale());
}

long parseLong(const char* text, char** end, int base)
{
    return strtol_l(text, end, base, cLocale());
}
