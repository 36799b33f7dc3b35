#include "player/Demo.h"

// Placeholders until the fader and logos land.

void Demo::drawScreenQuad(Texture*, const Color4f&, float, float, float, float)
{
}

void Demo::drawFadeQuad(Texture*, const Color4f&, float)
{
}

void Demo::drawPictureFade()
{
}

float Demo::fadeOpacity() const
{
    return 0.0f;
}

void Demo::drawLogos()
{
}

void Demo::logoRectangles(int32_t, int32_t, float logo[4], float url[4])
{
    for (int i = 0; i < 4; ++i)
        logo[i] = url[i] = 0.0f;
}
