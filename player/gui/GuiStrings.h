#pragma once

#include <cstdint>

// Ids of the GUI overlay's texts in the string tables (resources/strings/).
enum GuiStringId : uint16_t
{
    STR_HELP_TITLE = 300,
    STR_INFO_TITLE = 301,
    STR_STATISTICS_CAMERA = 302,
    STR_STATISTICS_EXAMINE_MODE = 303,
    STR_STATISTICS_FREE_FLIGHT = 304,
    STR_STATISTICS_TIME = 305,
    STR_STATISTICS_POLYGONS = 306,
    STR_STATISTICS_FPS = 307,
    STR_STATISTICS_FRAME = 308,
    // The help panel's lines: key i's name at STR_HELP_KEY_FIRST + i, what
    // it does at STR_HELP_TEXT_FIRST + i.
    STR_HELP_KEY_FIRST = 310,
    STR_HELP_TEXT_FIRST = 350,
};
constexpr int HELP_LINE_COUNT = 33;
