#pragma once

#include <cstdint>

// The DrawText format flags the program passes, with their Win32 values.
// Horizontal and vertical alignment apply to every line of a text (the
// lines as a block vertically); text is clipped to its rectangle unless
// DT_NOCLIP is given. With both DT_CENTER and DT_RIGHT the text is
// centred, with both DT_VCENTER and DT_BOTTOM centred vertically. Other
// flags are ignored.
namespace text
{
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_NOCLIP = 0x100;
}
