/*
 * Checks that one device puts the two eyes of a stereo picture into two windows, one per display.
 * TwoHeadStereo builds a small scene by hand, draws it and reads pixels back, comparing the red
 * line's column in the back buffers with what the windows were given. TwoHeadStereoRun goes
 * through runPlayer instead and looks at frames, windows and messages. The tests depend on a
 * DisplayList, which must be in place before the display code asks for displays and which gives
 * the window layer an empty list when it is destroyed.
 */
#include "player/Demo.h"

#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Camera.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Stereo on two heads of one adapter group (stereo mode 3): two displays
// given to the window layer (the test's display server has one), one device
// with a swap chain per head, each eye drawn into its own head's window.
namespace
{
constexpr int W = 64, H = 48;
constexpr uint32_t RED = 0xFF0000;

// The displays the window layer reports while it lives.
class DisplayList
{
public:
    explicit DisplayList(int count)
    {
        std::vector<window::DisplayDescription> displays;
        // Lays the displays side by side: with W = 64, head 0 starts at x = 0 and head 1 at x =
        // 64.
        for (int i = 0; i < count; ++i)
            displays.push_back({"head " + std::to_string(i), {i * W, 0, W, H}, {W, H, 60}, {{W, H, 60}}});
        window::setDisplayList(std::move(displays));
    }
    ~DisplayList() { window::setDisplayList({}); }
    // A copy would empty the list in its destructor while the first object still counts on it.
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
};

// The leftmost red column of the middle row, or −1.
int redColumn(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height)
{
    // For a 64 × 48 picture this is row 24, which starts at pixel 1536; four bytes per pixel
    // follow from there.
    const size_t row = size_t(height / 2) * width;
    for (uint32_t x = 0; x < width; ++x)
    {
        const uint8_t* p = &bgra[(row + x) * 4];
        // The bytes lie as blue, green, red, alpha. They are put together as 0xRRGGBB, so 0, 0,
        // 255 gives 0xFF0000, and alpha is left out of the comparison.
        if ((uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) == RED)
            return int(x);
    }
    return -1;
}

// A display in stereo mode 3 in a window, the engine and the player on it,
// and a scene with a thin red vertical line at the origin, 5 units in front
// of the camera.
class TwoHeadStereo : public ::testing::Test
{
protected:
    // Builds from the bottom up: display, windows, engine with its effects, player, then the
    // scene. The ASSERTs stop at the first step that fails, because the later ones use its result.
    void SetUp() override
    {
        // The last argument 0 keeps a video driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(display.createDirect3D()) << window::lastError();
        DisplaySettings& s = *display.settings;
        s.windowed = 1;
        s.windowWidth = W;
        s.windowHeight = H;
        // Must be set before createWindows(), which makes two windows in this mode instead of one.
        display.stereoMode = 3;
        display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
        ASSERT_TRUE(display.createWindows());
        engine = std::make_unique<Engine>(&display);
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        demo = std::make_unique<Demo>(engine.get());

        meta = std::make_unique<Meta>("stereo", engine.get());
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        scene->active = true;
        scene->addCamera(true);
        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "line.lwo@Red"));
        Surface& red = *meta->surfaces.back();
        red.defined = true;
        // Full luminosity and no diffuse part make the colour independent of lights, so redColumn
        // can look for the exact value RED.
        red.color[0].value = 1.0f;
        red.color[1].value = red.color[2].value = 0.0f;
        red.luminosity.value = 1.0f;
        red.diffuse.value = 0.0f;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "line.lwo"));
        LWObjectFile* file = meta->objectFiles.back().get();
        file->surfaces.push_back(&red);
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        // The quad is 0.1 wide and 4 high, centred on the origin: narrow enough to give a clear
        // column and tall enough to cross the middle row.
        const float halfWidth = 0.05f, halfHeight = 2.0f;
        file->layers.push_back(std::make_unique<PolyMesh>(
            engine.get(), file, std::vector<MeshPolygon>{polygon},
            std::vector<Vector3>{{-halfWidth, halfHeight, 0}, {halfWidth, halfHeight, 0}, {halfWidth, -halfHeight, 0},
                                 {-halfWidth, -halfHeight, 0}}));
        ASSERT_TRUE(file->layers.back()->build(1));
        Object* line = scene->addObject();
        // The object gets a plain pointer to the layer, which the file, and through it meta, owns.
        line->addLOD(file->layers.back().get(), 0.0f);
        line->position[2].value = 5.0f;
        // Makes this the scene that demo->frame() draws.
        demo->activeMeta = meta.get();
    }

    // demo goes first because it points to meta, and engine last because both were built on it.
    // Left to the members' own destruction, meta would go before demo.
    void TearDown() override
    {
        demo.reset();
        meta.reset();
        engine.reset();
    }

    // The column of the line in each head's back buffer and in what each
    // head's window was given.
    struct Columns
    {
        // Stays −1 both when the read fails and when the picture has no red column.
        int back[2] = {-1, -1};
        int shown[2] = {-1, -1};
    };
    Columns columns()
    {
        Columns c;
        gfx::Device& device = *engine->d3ddevice;
        for (uint32_t head = 0; head < 2; ++head)
        {
            std::vector<uint8_t> bgra;
            uint32_t w = 0, h = 0;
            if (device.readBackBuffer(bgra, &w, &h, head) == gfx::OK)
                c.back[head] = redColumn(bgra, w, h);
            if (device.readFrontBuffer(bgra, &w, &h, head) == gfx::OK)
                c.shown[head] = redColumn(bgra, w, h);
        }
        return c;
    }

    // The column of the line for one eye drawn alone through the first head.
    int referenceColumn(int32_t eye)
    {
        engine->setCurrentDevice(0);
        engine->colourWriteMask = 15;
        engine->currentEye = eye;
        scene->invalidateNodes(nullptr);
        // Mode and eye are put back afterwards, because the test goes on to draw a real stereo
        // frame with the same engine.
        const int32_t mode = engine->stereoMode;
        engine->stereoMode = 0;
        meta->render(true, 0.0);
        engine->stereoMode = mode;
        engine->currentEye = -1;
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        engine->d3ddevice->readBackBuffer(bgra, &w, &h);
        return redColumn(bgra, w, h);
    }

    // Declared before display, as are the configuration variables, so that they are in place when
    // it is constructed and outlast it.
    DisplayList twoDisplays{2};
    TempDir config;
    ScopedEnv user{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv machine{"XDG_CONFIG_DIRS", config.path()};
    Display display;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Demo> demo;
    std::unique_ptr<Meta> meta;
    // Owned by meta, so it is no longer valid once TearDown() has reset meta.
    Scene* scene = nullptr;
    ProjectSettings settings;
};
}

// The first adapter is the group's master and counts both; the second counts 0 and points to the
// master. That is why one head entry holds two windows and one device serves both.
TEST_F(TwoHeadStereo, OneDeviceWithAWindowAndASwapChainPerHead)
{
    ASSERT_EQ(display.headCount, 1);
    ASSERT_EQ(display.adapters[0].caps.numberOfAdaptersInGroup, 2u);
    EXPECT_EQ(display.adapters[1].caps.numberOfAdaptersInGroup, 0u);
    EXPECT_EQ(display.adapters[1].groupMaster, &display.adapters[0]);
    const HeadInfo& head = display.heads[0];
    ASSERT_EQ(head.windows.size(), 2u);
    EXPECT_NE(head.windows[0], head.windows[1]);
    ASSERT_NE(head.device, nullptr);
    EXPECT_EQ(head.device->numberOfSwapChains(), 2u);
    // Swap chain and window share their index, and the per-eye checks rely on this pairing.
    EXPECT_EQ(head.device->swapChainWindow(0), head.windows[0]);
    EXPECT_EQ(head.device->swapChainWindow(1), head.windows[1]);
    EXPECT_EQ(engine->numDevices, 1);
    EXPECT_EQ(engine->stereoMode, 3);
}

// Each eye lands in its own head, both are shown together after the second
// pass, and they differ by the eyes' offset.
TEST_F(TwoHeadStereo, EachEyeInItsOwnWindow)
{
    // Deep enough that the eyes are some pixels apart at this size.
    engine->stereoDepth = 5.0f;
    // Both references are taken before the stereo frame, since they draw into the first head's
    // back buffer themselves.
    const int left = referenceColumn(0);
    const int right = referenceColumn(1);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    // With a clear gap between the columns, swapped heads or one picture in both windows cannot
    // pass the checks below.
    ASSERT_GE(right - left, 3) << "the eyes see the line in different columns";

    const int64_t presents = demo->trace.presents;
    ASSERT_TRUE(demo->frame(settings));
    // Two eye passes must end in a single present, so the counter goes up by exactly one.
    EXPECT_EQ(demo->trace.presents, presents + 1);
    const Columns c = columns();
    EXPECT_EQ(c.back[0], left);
    EXPECT_EQ(c.back[1], right);
    EXPECT_EQ(c.shown[0], left);
    EXPECT_EQ(c.shown[1], right);
}

// Without stereo depth both eyes see the same picture.
TEST_F(TwoHeadStereo, AMonoSceneShowsTheSameInBothWindows)
{
    engine->stereoDepth = 0.0f;
    ASSERT_TRUE(demo->frame(settings));
    const Columns c = columns();
    // Without this, two pictures lacking the line would both give −1 and pass as equal.
    EXPECT_GE(c.shown[0], 0);
    EXPECT_EQ(c.shown[0], c.shown[1]);
    EXPECT_EQ(c.back[0], c.back[1]);
}

// One present shows every head's own back buffer in its window.
TEST_F(TwoHeadStereo, EachHeadPresentsItsOwnBackBuffer)
{
    gfx::Device& device = *engine->d3ddevice;
    for (uint32_t head = 0; head < 2; ++head)
    {
        gfx::Surface* back = nullptr;
        ASSERT_EQ(device.getBackBuffer(head, 0, &back), gfx::OK);
        device.setRenderTarget(0, back);
        // The colours are written as alpha, red, green, blue: head 0 becomes blue and head 1
        // green. Both are cleared before the one present, so a mix-up between the heads would
        // show.
        device.clear(0, nullptr, gfx::CLEAR_TARGET, head == 0 ? 0xFF0000FFu : 0xFF00FF00u, 1.0f, 0);
        back->release();
    }
    ASSERT_EQ(device.present(), gfx::OK);
    for (uint32_t head = 0; head < 2; ++head)
    {
        std::vector<uint8_t> bgra;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(device.readFrontBuffer(bgra, &w, &h, head), gfx::OK);
        EXPECT_EQ(w, uint32_t(W));
        EXPECT_EQ(h, uint32_t(H));
        // Byte 0 is blue and byte 1 green, so head 0 must read FF, 00 and head 1 must read 00, FF.
        EXPECT_EQ(bgra[0], head == 0 ? 0xFF : 0x00) << "head " << head;
        EXPECT_EQ(bgra[1], head == 0 ? 0x00 : 0xFF) << "head " << head;
    }
    // Valid heads here are 0 and 1, so index 2 is the first one past the end.
    gfx::Surface* none = nullptr;
    EXPECT_EQ(device.getBackBuffer(2, 0, &none), gfx::INVALIDCALL);
}

namespace
{
// Drives the same stereo setup through the whole player. The script creates and activates one meta
// at time zero, and the hooks note how many frames came and how many windows the first head had.
class TwoHeadStereoRun : public ::testing::Test
{
protected:
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    std::string content = dir.write("content/scene.scr", "0:00.000 createmeta m\n0:00.000 activemeta m\n");
    WorkingDir cwd{dir / "content"};
    std::optional<std::string> failure;
    int frames = 0;
    size_t windows = 0;
    std::ostringstream out;

    int play()
    {
        PlayerRun run;
        run.setup = [](Display& display, ProjectSettings& project, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = 1;
            s.windowWidth = W;
            s.windowHeight = H;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
            // Stereo is asked for through the project settings here, not set on the display
            // directly as in the other fixture.
            project.StereoModeEnable = true;
            project.StereoMode = 2;
            // What the run shows the user from here on (the run puts its own sink back at its end).
            shown().clear();
            setReportSink({[](const char* message, const char*) { shown().push_back(message); }});
            return SetupOutcome::Play;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.afterFrame = [this](Demo& demo, Display& display) {
            // Noted while the run is going, because the display belongs to the run. With no heads
            // it counts as 0 instead of reading past the end.
            windows = display.heads.empty() ? 0 : display.heads[0].windows.size();
            if (++frames >= 2)
                demo.quit = true;
        };
        run.out = &out;
        const char* argv[] = {"glimmerhold", "-nosetup"};
        return runPlayer(int(std::size(argv)), argv, run);
    }

    // Static because the report sink is a lambda without captures and cannot reach the fixture.
    // The list therefore survives from test to test, and the setup hook clears it.
    static std::vector<std::string>& shown()
    {
        static std::vector<std::string> messages;
        return messages;
    }
};
}

TEST_F(TwoHeadStereoRun, WithTwoDisplaysThePlayerRunsOnTwoWindows)
{
    // Has to exist before play() and until it returns, as the run asks the window layer for its
    // displays.
    DisplayList twoDisplays(2);
    EXPECT_EQ(play(), 0) << failure.value_or("");
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(windows, 2u);
}

// The setup hook itself succeeds; the run then fails before its first frame because the second
// display is missing.
TEST_F(TwoHeadStereoRun, WithOneDisplayTheRunEndsWithTheMessage)
{
    DisplayList oneDisplay(1);
    EXPECT_EQ(play(), EXIT_RUN_FAILED);
    EXPECT_EQ(frames, 0);
    // The display shows its message, once; the run shows no failure text
    // of its own after it.
    EXPECT_EQ(shown(), std::vector<std::string>{
                           "For dualhead stereo support two monitors are required to be connected to the adapter.\n"
                           "Please refer to the manual on how to set up your system appropriately."});
    EXPECT_FALSE(failure) << *failure;
}

// Checks the refusal at its source, with a bare Display and neither engine nor player around it.
TEST(TwoHeadStereoDisplay, WithOneDisplayTheWindowsAreRefusedWithTheMessage)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    DisplayList oneDisplay(1);
    TempDir config;
    ScopedEnv user{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv machine{"XDG_CONFIG_DIRS", config.path()};
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 1;
    display.stereoMode = 3;
    display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
    // Starts just before createWindows(), so reports from the earlier steps are not counted among
    // its messages.
    ReportCapture capture;
    EXPECT_FALSE(display.createWindows());
    // Fatal on a mismatch, since the checks below read element 0.
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message,
              "For dualhead stereo support two monitors are required to be connected to the adapter.\n"
              "Please refer to the manual on how to set up your system appropriately.");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
}
