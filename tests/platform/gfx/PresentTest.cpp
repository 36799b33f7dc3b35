#include "GfxFixture.h"

#include "platform/gfx/GlContext.h"

#include <epoxy/gl.h>

using namespace gfx;

// What the window shows: its GL front buffer, whose rows run bottom-up.
TEST_F(GfxFixture, PresentShowsThePictureUprightInTheWindow)
{
    clearAll(0xFF000000);
    drawRect(0, 0, WIDTH, 8, 0xFFFF0000);  // a red band along the top
    ASSERT_EQ(device->present(), OK);
    ASSERT_TRUE(glcontext::makeCurrentOn(win));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_FRONT);
    uint8_t top[4] = {}, bottom[4] = {};
    glReadPixels(4, GLint(HEIGHT) - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glReadPixels(4, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    glcontext::makeCurrentHidden();
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(bottom[0], 0);
}
