#include "player/LogoLayout.h"

ScreenRect logoRect(int32_t width, int32_t height)
{
    return {width - width / 8 - 5, 5, width - 5, height / 12 + 5};
}

ScreenRect addressRect(int32_t width, int32_t height)
{
    return {width - width / 4, height - height / 24, width, height};
}
