#include "player/FadeStep.h"
#include "player/Demo.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST(FadeStep, OpacityTable)
{
    using M = Demo::FadeMode;
    const struct
    {
        int32_t mode;
        double time, start, duration;
        float blurMin;
        int32_t after;
        bool draw;
        float opacity;
    } cases[] = {
        // A 2-second flash started at 10 s: full at 11 s, gone after 12 s.
        {M::FADE_FLASH_IN, 10.0, 10.0, 2.0, 0.0f, M::FADE_FLASH_IN, true, 0.0f},
        {M::FADE_FLASH_IN, 10.5, 10.0, 2.0, 0.0f, M::FADE_FLASH_IN, true, 0.5f},
        {M::FADE_FLASH_IN, 11.0, 10.0, 2.0, 0.0f, M::FADE_FLASH_IN, true, 1.0f},
        {M::FADE_FLASH_IN, 11.5, 10.0, 2.0, 0.0f, M::FADE_FLASH_OUT, true, 0.5f},
        {M::FADE_FLASH_OUT, 11.5, 10.0, 2.0, 0.0f, M::FADE_FLASH_OUT, true, 0.5f},
        {M::FADE_FLASH_OUT, 12.0, 10.0, 2.0, 0.0f, M::FADE_FLASH_OUT, true, 0.0f},
        {M::FADE_FLASH_OUT, 12.1, 10.0, 2.0, 0.0f, M::FADE_NONE, false, 0.0f},
        // A frame that jumps over the whole flash ends it at once.
        {M::FADE_FLASH_IN, 12.5, 10.0, 2.0, 0.0f, M::FADE_NONE, false, 0.0f},
        // Fade in: the cover shrinks, then the fader stops.
        {M::FADE_IN, 3.0, 3.0, 1.0, 0.0f, M::FADE_IN, true, 1.0f},
        {M::FADE_IN, 3.25, 3.0, 1.0, 0.0f, M::FADE_IN, true, 0.75f},
        {M::FADE_IN, 4.01, 3.0, 1.0, 0.0f, M::FADE_NONE, false, 0.0f},
        // Fade out: grows and stays covered.
        {M::FADE_OUT, 3.5, 3.0, 1.0, 0.0f, M::FADE_OUT, true, 0.5f},
        {M::FADE_OUT, 4.0, 3.0, 1.0, 0.0f, M::FADE_OUT, true, 1.0f},
        {M::FADE_OUT, 60.0, 3.0, 1.0, 0.0f, M::FADE_OUT, true, 1.0f},
        // Cross-fade: grows, then ends.
        {M::FADE_CROSS, 1.5, 1.0, 2.0, 0.0f, M::FADE_CROSS, true, 0.25f},
        // The pass that ends it shows the faded-to scene whole.
        {M::FADE_CROSS, 3.5, 1.0, 2.0, 0.0f, M::FADE_NONE, true, 1.0f},
        {M::FADE_CROSS, 2.0, 2.0, 0.0, 0.0f, M::FADE_CROSS, true, 1.0f},
        {M::FADE_CROSS, 2.1, 2.0, 0.0, 0.0f, M::FADE_NONE, true, 1.0f},
        // Blur: shrinks to its minimum and stays there.
        {M::FADE_BLUR, 0.0, 0.0, 4.0, 0.3f, M::FADE_BLUR, true, 1.0f},
        {M::FADE_BLUR, 1.0, 0.0, 4.0, 0.3f, M::FADE_BLUR, true, 0.75f},
        {M::FADE_BLUR, 3.0, 0.0, 4.0, 0.3f, M::FADE_BLUR, true, 0.3f},
        {M::FADE_BLUR, 100.0, 0.0, 4.0, 0.3f, M::FADE_BLUR, true, 0.3f},
        // Nothing, and modes the fader does not know.
        {M::FADE_NONE, 5.0, 0.0, 1.0, 0.0f, M::FADE_NONE, false, 0.0f},
        {9, 5.0, 0.0, 1.0, 0.0f, 9, false, 0.0f},
        // No length: over at once, without dividing by zero.
        {M::FADE_OUT, 2.0, 2.0, 0.0, 0.0f, M::FADE_OUT, true, 1.0f},
        {M::FADE_IN, 2.0, 2.0, 0.0, 0.0f, M::FADE_IN, true, 0.0f},
        {M::FADE_IN, 2.1, 2.0, 0.0, 0.0f, M::FADE_NONE, false, 0.0f},
        {M::FADE_FLASH_IN, 2.0, 2.0, -1.0, 0.0f, M::FADE_NONE, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        const FadeStep step = fadeStep(c.mode, c.time, c.start, c.duration, c.blurMin);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.time);
        EXPECT_EQ(step.mode, c.after);
        EXPECT_EQ(step.draw, c.draw);
        EXPECT_NEAR(step.opacity, c.opacity, 1e-6f);
        EXPECT_EQ(step.crossFadeEnded, c.mode == M::FADE_CROSS && c.after == M::FADE_NONE);
    }
}

TEST(FadeStep, ColourPacking)
{
    EXPECT_EQ(packColourComponent(1.0f), 255u);
    EXPECT_EQ(packColourComponent(2.0f), 255u);
    EXPECT_EQ(packColourComponent(0.0f), 0u);
    EXPECT_EQ(packColourComponent(-1.0f), 0u);
    EXPECT_EQ(packColourComponent(0.5f), 128u);
    EXPECT_EQ(packColourComponent(0.4f), 102u);
    EXPECT_EQ(packColourComponent(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(packColour(1.0f, 0.0f, 0.5f, 0.4f), 0x66FF0080u);
}

TEST(FadeStep, LogoRectanglesOn800By600)
{
    float logo[4], url[4];
    Demo::logoRectangles(800, 600, logo, url);
    EXPECT_EQ(std::vector<float>(logo, logo + 4), (std::vector<float>{695, 5, 795, 55}));
    EXPECT_EQ(std::vector<float>(url, url + 4), (std::vector<float>{600, 575, 800, 600}));
    // Divisions truncate.
    Demo::logoRectangles(641, 481, logo, url);
    EXPECT_EQ(std::vector<float>(logo, logo + 4), (std::vector<float>{641 - 80 - 5, 5, 636, 45}));
    EXPECT_EQ(std::vector<float>(url, url + 4), (std::vector<float>{641 - 160, 481 - 20, 641, 481}));
}
