#include "player/gui/StatisticsText.h"

#include "player/LocalizedString.h"
#include "player/gui/GuiStrings.h"

#include <charconv>
#include <cmath>

namespace
{
// "%.8g" without the locale: to_chars in the general format with a
// precision gives printf's digits in the "C" locale.
void appendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 8);
    out.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

template <typename Integer>
void appendInteger(std::string& out, Integer value)
{
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void appendLabel(std::string& out, const char* separator, uint16_t id, uint16_t language)
{
    out += separator;
    out += localizedString(id, language);
    out += ": ";
}
}

void formatStatistics(const StatisticsValues& values, uint16_t language, std::string& out)
{
    // Room for any frame's text at once, so that the next frames, whose
    // numbers may have more digits, need no larger buffer.
    constexpr size_t TYPICAL_LENGTH = 256;
    out.clear();
    if (out.capacity() < TYPICAL_LENGTH)
        out.reserve(TYPICAL_LENGTH);
    switch (values.view)
    {
    case StatisticsValues::View::Examine: out += localizedString(STR_STATISTICS_EXAMINE_MODE, language); break;
    case StatisticsValues::View::FreeFlight: out += localizedString(STR_STATISTICS_FREE_FLIGHT, language); break;
    case StatisticsValues::View::SceneCamera:
        out += localizedString(STR_STATISTICS_CAMERA, language);
        if (values.cameraName)
        {
            out += ' ';
            appendInteger(out, values.cameraNumber);
            out += ": ";
            out += values.cameraName;
        }
        else
        {
            out += " \xE2\x80\x93";  // an en dash: no camera to show
        }
        break;
    }
    appendLabel(out, "\n\n", STR_STATISTICS_TIME, language);
    appendNumber(out, values.time);
    appendLabel(out, "\n", STR_STATISTICS_POLYGONS, language);
    appendInteger(out, values.polygons);
    appendLabel(out, "\n", STR_STATISTICS_FPS, language);
    appendNumber(out, values.fps);
    if (language == LANGUAGE_GERMAN && values.frameStart)
    {
        appendLabel(out, "\n", STR_STATISTICS_FRAME, language);
        appendNumber(out, (values.time - *values.frameStart) * 30.0);
    }
}
