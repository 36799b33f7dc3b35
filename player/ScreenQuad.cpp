/*
 * Draws a quad of four ready screen-space vertices through the fixed-function path, textured or
 * plain.
 */
#include "player/ScreenQuad.h"

#include "platform/gfx/Device.h"
#include "render/textures/Texture.h"

void drawScreenFan(gfx::Device& device, const ScreenVertex (&vertices)[4], Texture* texture)
{
    if (texture)
    {
        device.setTexture(0, texture->getTexture(0.0));
        device.setSamplerState(0, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
        device.setSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
        device.setSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
    }
    else
        device.setTexture(0, nullptr);
    device.setFVF(SCREEN_VERTEX_FVF);
    device.setProgram(nullptr);
    device.beginScene();
    // The 2 counts triangles, not vertices: a fan of 2 takes 2 + 2 = 4 vertices, so the corners
    // must follow the quad's outline.
    device.drawPrimitiveUP(gfx::PT_TRIANGLEFAN, 2, vertices, sizeof(ScreenVertex));
    device.endScene();
}
