#include "player/LoadingScreen.h"

#include "HeadlessEngine.h"
#include "PushedEvents.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/window/EventHook.h"
#include "player/ProjectSettings.h"
#include "render/textures/TextureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr uint32_t BAR = 0xFF600000, BLACK = 0xFF000000, GREY = 0xFF808080, FRAME = 0xFFEEEEEE;
// The bar's full extent in pixels: x 64..575 (pixel centres), y 192..287.
// Its sides slant from the shortened top edge (3.2 pixels in at each end) to
// the full bottom edge, so the middle row starts 1.6 pixels in, at x 66.
constexpr float LEFT = 0.1f, TOP = 0.4f, RIGHT = 0.9f, BOTTOM = 0.6f;

int64_t g_now = 0;
int64_t testClock()
{
    return g_now;
}

// What a head shows, as ARGB words, top row first.
struct Shown
{
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * WIDTH + size_t(x)]; }
    // Pixels of row y in `colour`.
    int countInRow(int y, uint32_t colour) const
    {
        int n = 0;
        for (int x = 0; x < WIDTH; ++x)
            n += at(x, y) == colour;
        return n;
    }
    struct Probe
    {
        int x, y;
        uint32_t colour;
    };
    void expect(std::initializer_list<Probe> probes) const
    {
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    }
    int countOtherThan(uint32_t colour) const
    {
        int n = 0;
        for (uint32_t p : pixels)
            n += p != colour;
        return n;
    }
};

struct LoadingScreenTest : ::testing::Test
{
    TempDir dir;
    DiskFile files;
    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;

    void SetUp() override
    {
        build(1);
        window::clearQuitRequest();
        g_now = 0;
    }
    void TearDown() override
    {
        window::clearQuitRequest();
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }

    void build(int heads)
    {
        headless.reset();
        headless = std::make_unique<HeadlessEngine>(heads, WIDTH, HEIGHT);
        engine = headless->engine.get();
        ASSERT_TRUE(headless->ready()) << window::lastError();
        ASSERT_EQ(engine->backBufferWidth, WIDTH);
    }

    std::unique_ptr<LoadingScreen> screen(const char* picture = nullptr, bool plain = true)
    {
        return std::make_unique<LoadingScreen>(engine, &files, picture, LEFT, TOP, RIGHT, BOTTOM, BAR, plain,
                                               testClock);
    }

    std::string greyPicture() { return dir.write("loading.bmp", makeGreyBmp(16, 16, [](int, int) { return 128; })); }

    Shown shown(int head = 0)
    {
        Shown s;
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(engine->devices[size_t(head)]->readFrontBuffer(bgra, &w, &h), gfx::OK);
        EXPECT_EQ(w, uint32_t(WIDTH));
        for (size_t i = 0; i + 3 < bgra.size(); i += 4)
            s.pixels.push_back(uint32_t(bgra[i + 3]) << 24 | bgra[i + 2] << 16 | bgra[i + 1] << 8 | bgra[i]);
        return s;
    }
};
}

TEST_F(LoadingScreenTest, TheBarGrowsWithTheProgressFromNothing)
{
    auto s = screen();
    struct Case
    {
        float progress;
        int barPixels;  // in a middle row of the bar
    } cases[] = {{0.0f, 0}, {0.5f, 253}, {1.0f, 509}, {0.25f, 125}};
    for (const Case& c : cases)
    {
        g_now += LoadingScreen::REDRAW_INTERVAL;
        s->update(c.progress);
        const Shown now = shown();
        EXPECT_EQ(now.countInRow(240, BAR), c.barPixels) << c.progress;
        if (c.progress == 0.0f)
            EXPECT_EQ(now.countOtherThan(BLACK), 0) << "no bar, not even a sliver of its top edge";
        else
            now.expect({{66, 240, BAR}, {65, 240, BLACK}, {67, 192, BLACK}, {68, 192, BAR}, {65, 287, BAR},
                        {65, 288, BLACK}});
    }
}

// A bar narrower than its two bevels is a triangle that comes to a point at
// the top, never a crossed wedge wider at the top than at the bottom.
TEST_F(LoadingScreenTest, ANarrowBarIsNeverWiderAtTheTop)
{
    auto s = screen();
    s->update(0.004f);  // 2 pixels wide
    const Shown now = shown();
    const int bottom = now.countInRow(286, BAR), top = now.countInRow(193, BAR);
    EXPECT_GE(bottom, 1);
    EXPECT_LE(top, bottom);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
        {
            if (now.at(x, y) == BAR)
            {
                ASSERT_TRUE(x >= 64 && x <= 66 && y >= 192 && y <= 287) << x << "," << y;
            }
        }
}

TEST_F(LoadingScreenTest, ThePictureFillsTheScreenAndAMissingOneIsBlack)
{
    const std::string picture = greyPicture();
    auto withPicture = screen(picture.c_str());
    withPicture->update(0.5f);
    shown().expect({{0, 0, GREY}, {WIDTH - 1, HEIGHT - 1, GREY}, {400, 240, GREY}, {200, 240, BAR}});

    ReportCapture reports(REPORT_LOAD);
    const std::string broken = dir.write("broken.jpg", "not a picture at all");
    for (const char* name : {"", "absent.jpg", broken.c_str()})
    {
        auto without = screen(name);
        without->update(0.5f);
        SCOPED_TRACE(name);
        shown().expect({{0, 0, BLACK}, {400, 240, BLACK}, {200, 240, BAR}});
    }
    // The absent picture is named, the broken one reported by its reader;
    // no picture named at all is no error.
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "Missing loading image \"absent.jpg\" !!!\n");
    auto noArchive = std::make_unique<LoadingScreen>(engine, nullptr, picture.c_str(), LEFT, TOP, RIGHT, BOTTOM, BAR,
                                                     true, testClock);
    EXPECT_EQ(noArchive->pictures[0], nullptr);
}

// The progress comes from the loaders' arithmetic; whatever it is, the one
// picture is chosen (converting such a value to an index would be undefined).
TEST_F(LoadingScreenTest, AnyProgressChoosesThePicture)
{
    const std::string picture = greyPicture();
    auto s = screen(picture.c_str());
    for (float progress : {NAN, -NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 7.0f})
    {
        g_now += LoadingScreen::REDRAW_INTERVAL;
        s->update(progress);
        EXPECT_EQ(shown().at(10, 10), GREY) << progress;
    }
}

TEST_F(LoadingScreenTest, AFramedBarSitsInALightFrame)
{
    auto s = screen(nullptr, false);
    s->update(0.5f);
    const Shown now = shown();
    // Frame from x 60, its black inside from 61, the bar from 64 to 319; no bevel.
    now.expect({{59, 240, BLACK}, {60, 240, FRAME}, {61, 240, BLACK}, {64, 192, BAR}, {319, 240, BAR},
                {320, 240, BLACK}, {579, 240, FRAME}, {300, 189, FRAME}, {300, 190, BLACK}});
}

TEST_F(LoadingScreenTest, EveryHeadShowsTheScreen)
{
    build(2);
    auto s = screen();
    s->update(1.0f);
    for (int head : {0, 1})
        EXPECT_EQ(shown(head).countInRow(240, BAR), 509) << head;
    EXPECT_EQ(engine->currentDevice, 0) << "the engine's device is given back";
}

TEST_F(LoadingScreenTest, TheProjectChoosesPictureAndBar)
{
    ProjectSettings project;
    auto standard = LoadingScreen::forProject(engine, &files, nullptr, project, testClock);
    EXPECT_EQ(standard->barColor, 0xFF600000u);
    EXPECT_TRUE(standard->plainBar);
    EXPECT_FLOAT_EQ(standard->barTop, 0.455f);

    project.LoadingImageActivated = true;
    project.LoadingImage = greyPicture();
    auto own = LoadingScreen::forProject(engine, nullptr, &files, project, testClock);
    EXPECT_EQ(own->barColor, 0xFFEEEEEEu);
    EXPECT_FALSE(own->plainBar);
    EXPECT_FLOAT_EQ(own->barBottom, 0.87f);
    ASSERT_NE(own->pictures[0], nullptr);
    own->update(0.0f);
    EXPECT_EQ(shown().at(10, 10), GREY);
}

// The loaders report per object; the screen keeps to the display's pace.
TEST_F(LoadingScreenTest, TenThousandUpdatesInASecondRedrawAboutSixtyTimes)
{
    auto s = screen();
    for (int i = 0; i < 10000; ++i)
    {
        g_now += 100'000;
        s->update(0.1f + 0.8f * float(i) / 10000.0f);
    }
    EXPECT_LE(s->redrawCount, 64);
    EXPECT_GE(s->redrawCount, 60);

    // The start and the end are always shown.
    const int64_t before = s->redrawCount;
    s->update(0.0f);
    s->update(1.0f);
    s->update(0.5f);
    EXPECT_EQ(s->redrawCount, before + 2);
    EXPECT_EQ(shown().countInRow(240, BAR), 509);
}

TEST_F(LoadingScreenTest, EveryUpdateEmptiesTheEventQueue)
{
    auto s = screen();
    s->update(0.0f);
    pushed::key(true, SDL_SCANCODE_A);
    pushed::motion(1, 1, 2, 2);
    s->update(0.3f);  // not due for a redraw
    EXPECT_EQ(s->redrawCount, 1);
    EXPECT_EQ(pushed::queued(), 0);
}

TEST_F(LoadingScreenTest, QuittingDuringLoadingAbortsIt)
{
    window::Window* output = engine->devices[0]->window();
    const auto closeWindow = [output] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = SDL_GetWindowID(window::sdlWindow(output));
        SDL_PushEvent(&e);
    };
    const auto sessionQuit = [] {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    };
    const auto interrupt = [] {
        window::catchQuitSignals();
        raise(SIGINT);
    };
    const auto terminate = [] {
        window::catchQuitSignals();
        raise(SIGTERM);
    };
    struct Case
    {
        const char* what;
        std::function<void()> quit;
    } cases[] = {{"window closed", closeWindow}, {"SDL_QUIT", sessionQuit}, {"SIGINT", interrupt},
                 {"SIGTERM", terminate}};
    for (const Case& c : cases)
    {
        window::clearQuitRequest();
        auto s = screen();
        s->update(0.0f);
        c.quit();
        EXPECT_THROW(s->update(0.2f), LoadingAbortedException) << c.what;
        EXPECT_EQ(s->redrawCount, 1) << c.what << ": nothing is drawn after the request";
    }
}

// Loading can start in the middle of a presentation: what its last frame
// left set does not show on the screen, and is there again afterwards.
TEST_F(LoadingScreenTest, ThePresentationsStatesNeitherShowNorGetLost)
{
    gfx::Device& device = *engine->devices[0];
    const std::pair<uint32_t, uint32_t> states[] = {
        {gfx::RS_ALPHABLENDENABLE, 1}, {gfx::RS_SRCBLEND, gfx::BLEND_ZERO}, {gfx::RS_DESTBLEND, gfx::BLEND_ONE},
        {gfx::RS_CULLMODE, gfx::CULL_CW}, {gfx::RS_COLORWRITEENABLE, 0x1}, {gfx::RS_ZENABLE, 1}};
    for (const auto& [state, value] : states)
        device.setRenderState(state, value);
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG2);
    device.setTextureStageState(0, gfx::TSS_COLORARG2, gfx::TA_TFACTOR);

    auto s = screen();
    s->update(1.0f);
    EXPECT_EQ(shown().countInRow(240, BAR), 509);

    uint32_t v = 0;
    for (const auto& [state, value] : states)
    {
        device.getRenderState(state, &v);
        EXPECT_EQ(v, value) << state;
    }
    device.getTextureStageState(0, gfx::TSS_COLOROP, &v);
    EXPECT_EQ(v, uint32_t(gfx::TOP_SELECTARG2));
    device.getTextureStageState(0, gfx::TSS_COLORARG2, &v);
    EXPECT_EQ(v, uint32_t(gfx::TA_TFACTOR));
}
