/*
 * Checks how the display layer keeps its settings, lists what an adapter offers, and creates,
 * resets and refuses devices. The fixture points the configuration variables at temporary
 * directories, because a Display writes its settings when it is destroyed. The tests set fields of
 * the settings or the stereo mode first and then call the query or window functions, which read
 * them and may correct them. The device tests follow the order createDirect3D, settings,
 * createWindows, drawing, and some end with a reset.
 */
#include "ReportCapture.h"
#include "foundation/Log.h"
#include "TestSupport.h"
#include "platform/config/Config.h"
#include "platform/window/Window.h"
#include "render/Display.h"
#include "render/EngineResource.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The members are built in the order written, so both directories exist before the variables take
// their paths, and they are destroyed in reverse. A Display local to a test is gone before either,
// so its final save still lands in the temporary directory.
struct DisplayFixture : ::testing::Test
{
    TempDir home, machine;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    ScopedEnv machineEnv{"XDG_CONFIG_DIRS", machine.path()};
};

// Lets the tests read and write the stored values directly, beside DisplaySettings. A save and a
// load that agreed on a wrong name would pass a round trip, but not these reads.
const char* const SECTION = config::MACHINE_SECTION;
}

TEST_F(DisplayFixture, SettingsDefaultAndSurviveSaveAndLoad)
{
    // Nothing is stored yet in the fresh directories, so load has to leave each of these fields at
    // its default.
    DisplaySettings defaults;
    defaults.load();
    EXPECT_EQ(defaults.fullscreenWidth, 1024);
    EXPECT_EQ(defaults.fullscreenHeight, 768);
    EXPECT_EQ(defaults.windowed, 0);
    EXPECT_EQ(defaults.windowWidth, 960);
    EXPECT_EQ(defaults.windowHeight, 720);
    EXPECT_EQ(defaults.multisampleType, 0u);
    EXPECT_EQ(defaults.adapterIndex, 0);
    EXPECT_EQ(defaults.fixedFunction, 1);

    DisplaySettings s;
    s.fullscreenWidth = 1280;
    s.fullscreenHeight = 1024;
    s.multisampleType = 4;
    s.multisampleQuality = 2;
    s.windowWidth = 320;  // not stored
    s.save();
    EXPECT_EQ(config::readInt(SECTION, "ResolutionWidth"), 1280u);
    EXPECT_EQ(config::readInt(SECTION, "MultisampleQuality"), 2u);
    DisplaySettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.fullscreenWidth, 1280);
    EXPECT_EQ(loaded.fullscreenHeight, 1024);
    EXPECT_EQ(loaded.multisampleType, 4u);
    EXPECT_EQ(loaded.multisampleQuality, 2u);
    EXPECT_EQ(loaded.windowWidth, 960);

    // A value stored as text is not a number and keeps the default.
    config::writeString(SECTION, "ResolutionHeight", "600");
    // Each value falls back by itself: the height stored as text gives 768, while the width saved
    // above still loads as 1280.
    DisplaySettings typed;
    typed.load();
    EXPECT_EQ(typed.fullscreenHeight, 768);
    EXPECT_EQ(typed.fullscreenWidth, 1280);
}

TEST_F(DisplayFixture, AStoredSizeOutOfRangeGivesWayToTheDefaultAndStaysStored)
{
    struct Case
    {
        uint32_t width, height;
        bool replaced;
    };
    // The accepted limits are 16 and 16384, both included: 15 and 16385 fail, 16 x 16384 passes.
    // 4294967295 would turn into -1 as an int32_t, so it must be refused too. Where only one side
    // is bad, the other already equals its default, so the expected size is 1024 x 768 in every
    // replaced case.
    for (const Case c : {Case{100000, 100000, true}, Case{0, 0, true}, Case{15, 768, true}, Case{1024, 16385, true},
                         Case{16, 16384, false}, Case{4294967295u, 768, true}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_TRUE(config::writeInt(SECTION, "ResolutionWidth", c.width));
        ASSERT_TRUE(config::writeInt(SECTION, "ResolutionHeight", c.height));
        DisplaySettings s;
        s.load();
        EXPECT_EQ(s.sizeReplaced, c.replaced);
        EXPECT_EQ(s.fullscreenWidth, c.replaced ? 1024 : int32_t(c.width));
        EXPECT_EQ(s.fullscreenHeight, c.replaced ? 768 : int32_t(c.height));
        // While sizeReplaced is set, save must leave the stored numbers alone. For 15 x 768 the
        // settings hold 1024 x 768, yet 15 is still read back.
        s.save();
        EXPECT_EQ(config::readInt(SECTION, "ResolutionWidth"), c.width) << "the default is never saved";
        EXPECT_EQ(config::readInt(SECTION, "ResolutionHeight"), c.height);
    }
    // A size that a setup chooses is stored, even the default itself.
    DisplaySettings s;
    // The last case, 4294967295 x 768, is still stored, so this load falls back and sets
    // sizeReplaced again. Clearing the flag is what lets save write the size; otherwise the old
    // width would remain.
    s.load();
    s.sizeReplaced = false;
    s.fullscreenWidth = 1024;
    s.fullscreenHeight = 768;
    s.save();
    EXPECT_EQ(config::readInt(SECTION, "ResolutionWidth"), 1024u);
}

TEST_F(DisplayFixture, DisplaySavesItsSettingsWhenDestroyed)
{
    {
        // The inner block ends the life of the Display before the check; no save is called by
        // hand.
        Display display;
        display.settings->fullscreenWidth = 800;
    }
    EXPECT_EQ(config::readInt(SECTION, "ResolutionWidth"), 800u);
}

TEST_F(DisplayFixture, StereoModeFollowsTheProjectAndTheFlag)
{
    Display display;
    struct Case
    {
        uint8_t flag;
        bool enabled;
        int32_t project;
        int32_t mode;
    } cases[] = {{1, false, 1, 0}, {0, true, 1, 1}, {1, true, 2, 2}, {0, true, 2, 3}, {0, true, 0, 3}};
    // With enabled false the mode is 0, whatever the flag says. When enabled with flag 0, project
    // 1 gives mode 1, while projects 2 and 0 both give 3. Flag 1 with project 2 gives 2.
    for (const Case& c : cases)
    {
        display.setStereoMode(c.flag, c.enabled, c.project);
        EXPECT_EQ(display.stereoMode, c.mode);
    }
}

TEST_F(DisplayFixture, CapabilityQueriesAnswerFromTheBackend)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    ASSERT_GE(display.adapterCount, 1);
    // The queries below refill the lists of this adapter in place, so the reference sees each new
    // result without being fetched again.
    AdapterInfo& a = display.adapters[0];
    EXPECT_GE(a.modeCount, 1u);
    for (const gfx::DisplayMode& m : a.modes)
        EXPECT_EQ(m.format, uint32_t(gfx::FMT_X8R8G8B8));
    display.listModes(0);
    // All modes share one format, so the list has a single entry however many modes there are. The
    // entries are small numbers: 1 is X8R8G8B8 here, and 2 is R5G6B5 in the test of the chosen
    // formats below.
    EXPECT_EQ(a.displayFormats, std::vector<int>{1});

    auto names = [](const std::vector<const FormatDescription*>& list) {
        std::vector<std::string> out;
        for (const FormatDescription* d : list)
            out.push_back(d->name);
        return out;
    };
    display.findDepthStencilFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, gfx::FMT_X8R8G8B8);
    EXPECT_EQ(names(a.depthStencilFormats), (std::vector<std::string>{"D24S8", "D24X8", "D16"}));
    // The query must empty the list before filling it; appending would give six entries here.
    display.findDepthStencilFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, gfx::FMT_X8R8G8B8);
    EXPECT_EQ(a.depthStencilFormats.size(), 3u) << "a second query gives the same list";

    display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
    EXPECT_EQ(names(a.backBufferFormats), (std::vector<std::string>{"A8R8G8B8", "X8R8G8B8"}));
    const std::vector<std::string> textures = names(a.textureFormats);
    for (const char* f : {"A8R8G8B8", "X8R8G8B8", "R5G6B5", "A4R4G4B4", "A8", "L8", "A8L8", "DXT1", "DXT5"})
        EXPECT_NE(std::find(textures.begin(), textures.end(), f), textures.end()) << f;
    // The same format can be in one list and not in another: D24S8 is a render target texture but
    // no plain texture, and DXT1 is the reverse.
    EXPECT_EQ(std::find(textures.begin(), textures.end(), "D24S8"), textures.end());
    const std::vector<std::string> targets = names(a.renderTargetTextureFormats);
    for (const char* f : {"A8R8G8B8", "D24S8", "D32F_LOCKABLE"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), f), targets.end()) << f;
    EXPECT_EQ(std::find(targets.begin(), targets.end(), "DXT1"), targets.end());
    EXPECT_TRUE(a.displacementMapFormats.empty());
    // The entries are pointers, so this compares addresses. Rising addresses mean table order
    // because the descriptions lie in one table.
    EXPECT_TRUE(std::is_sorted(a.textureFormats.begin(), a.textureFormats.end()))
        << "lists keep the table order";

    // Multisample types: what GL offers; a request between them falls to the one below.
    display.findMultisampleTypes(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
    for (uint32_t t : a.multisampleTypes)
        EXPECT_TRUE(t >= 2 && t <= 16);
    // A backend may offer no multisampling at all; then there is no highest type to test against.
    if (!a.multisampleTypes.empty())
    {
        const uint32_t top = a.multisampleTypes.back();
        // Asks for one more than the highest type: if that is 8, the request is 9 and must come
        // back as 8. If it is 16, the request stays 16, which is itself listed. The quality of 3
        // must return to 0.
        display.settings->multisampleType = top + 1 <= 16 ? top + 1 : top;
        display.settings->multisampleQuality = 3;
        display.findMultisampleTypes(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
        EXPECT_EQ(display.settings->multisampleType, top);
        EXPECT_EQ(display.settings->multisampleQuality, 0u);
        EXPECT_EQ(a.qualityLevels, uint32_t(a.multisampleTypes.size()));
    }
    // Zero, no multisampling, is a valid choice and must not be raised to the first listed type.
    display.settings->multisampleType = 0;
    display.findMultisampleTypes(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, true);
    EXPECT_EQ(display.settings->multisampleType, 0u);
}

TEST_F(DisplayFixture, StereoOnTwoHeadsInAWindowMakesTwoDevicesSideBySide)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 1;
    display.settings->windowWidth = 64;
    display.settings->windowHeight = 48;
    // The mode is set directly, since none of the setStereoMode cases above gives 4. In a window
    // both heads sit on adapter 0, each with its own device and one window.
    display.stereoMode = 4;
    ASSERT_TRUE(display.createWindows());
    ASSERT_EQ(display.headCount, 2);
    for (int h = 0; h < 2; ++h)
    {
        const HeadInfo& head = display.heads[size_t(h)];
        EXPECT_EQ(head.adapterIndex, 0u);
        ASSERT_NE(head.device, nullptr);
        ASSERT_EQ(head.windows.size(), 1u);
        ASSERT_NE(head.m_autoDepthStencilDesc, nullptr);
        EXPECT_STREQ(head.m_autoDepthStencilDesc->name, "D24S8");
        EXPECT_EQ(head.presentParameters[0].backBufferWidth, 64u);
    }
    // Both heads draw through the one context, each into its own back buffer.
    gfx::Device* left = display.heads[0].device;
    gfx::Device* right = display.heads[1].device;
    // Both heads are cleared and presented before either is read. If they shared a buffer, the
    // green of the right head would replace the red of the left and a[2] would be 0. The bytes
    // come back blue first, so index 2 is red and index 1 is green.
    left->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
    right->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(left->present(), gfx::OK);
    EXPECT_EQ(right->present(), gfx::OK);
    std::vector<uint8_t> a, b;
    left->readFrontBuffer(a, nullptr, nullptr);
    right->readFrontBuffer(b, nullptr, nullptr);
    EXPECT_EQ(a[2], 255);
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(display.resetDevices(), gfx::OK);
    display.release();
    EXPECT_EQ(display.headCount, 0);
}

TEST_F(DisplayFixture, FullscreenStereoNeedsTwoAdapters)
{
    ReportCapture capture;
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    // With two adapters the refusal checked here would not occur, so the test only makes sense on
    // a machine with one.
    if (display.adapterCount >= 2)
        GTEST_SKIP() << "two displays";
    display.stereoMode = 4;
    display.settings->windowed = 0;
    EXPECT_FALSE(display.createWindows());
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "For fullscreen stereo two adapters are required.");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
}

TEST_F(DisplayFixture, ResetDevicesReturnsTheFirstFailure)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 1;
    display.settings->windowWidth = 32;
    display.settings->windowHeight = 32;
    display.stereoMode = 4;
    ASSERT_TRUE(display.createWindows());
    // The first head asks for an impossible back buffer; the second resets fine.
    display.heads[0].presentParameters[0].backBufferFormat = gfx::FMT_DXT1;
    // The second head resets successfully after the first has failed, so returning the last result
    // would hide the error. The good format is then put back to show that a failed reset can be
    // followed by a working one.
    EXPECT_EQ(display.resetDevices(), gfx::INVALIDCALL);
    display.heads[0].presentParameters[0].backBufferFormat = gfx::FMT_X8R8G8B8;
    EXPECT_EQ(display.resetDevices(), gfx::OK);
}

namespace
{
// A device-object holder in the manner of the scene's lights: an occlusion
// query and a default-pool render target, released before a reset and made
// again after it.
class QueryHolder : public EngineResource
{
public:
    // The field initialisers run before this body, so the call starts from a null query and zero
    // counts, and restores is already 1 after construction.
    explicit QueryHolder(gfx::Device* d) : device(d) { restoreDeviceObjects(); }
    ~QueryHolder() override { releaseDeviceObjects(); }
    void releaseDeviceObjects()
    {
        ++releases;
        if (query)
            query->release();
        // Clearing the pointer makes a second release harmless, as when the destructor follows an
        // explicit release.
        query = nullptr;
    }
    void restoreDeviceObjects()
    {
        ++restores;
        // Overwrites the pointer without releasing what it held, so releaseDeviceObjects has to
        // come first whenever a query exists.
        device->createQuery(gfx::QUERYTYPE_OCCLUSION, &query);
    }
    // Borrowed from the Display and not released here, so the holder must go before the Display
    // does.
    gfx::Device* device;
    gfx::Query* query = nullptr;
    int releases = 0, restores = 0;
};
}

TEST_F(DisplayFixture, ForcedLossRunsReleaseResetAndRestoreAndTheNextFrameMatches)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 1;
    display.settings->windowWidth = 48;
    display.settings->windowHeight = 32;
    ASSERT_TRUE(display.createWindows());
    gfx::Device* device = display.heads[0].device;
    gfx::Surface* depth = nullptr;  // the engine's depth-stencil surface
    ASSERT_EQ(device->getDepthStencilSurface(&depth), gfx::OK);
    std::unique_ptr<EngineResource> holder = std::make_unique<QueryHolder>(device);
    // A typed view of the object that holder owns, for reaching the query and the counters. It
    // dangles once holder is reset.
    auto* lights = static_cast<QueryHolder*>(holder.get());

    // Draws and reads back one frame. It goes through lights->query on each call, because the
    // restore after the reset puts a new query there.
    auto frame = [&] {
        device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL, 0xFF102030, 1.0f, 0);
        struct V
        {
            float x, y, z, rhw;
            uint32_t c;
        } quad[4] = {{3.5f, 2.5f, 0.5f, 1, 0xFFFFAA00},
                     {30.5f, 2.5f, 0.5f, 1, 0xFFFFAA00},
                     {3.5f, 20.5f, 0.5f, 1, 0xFF00AAFF},
                     {30.5f, 20.5f, 0.5f, 1, 0xFF00AAFF}};
        // The format matches V: a position already in pixels with rhw, then the colour, 20 bytes a
        // vertex. The four corners form a strip of two triangles.
        device->setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
        lights->query->issue(gfx::ISSUE_BEGIN);
        device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(V));
        lights->query->issue(gfx::ISSUE_END);
        EXPECT_EQ(device->present(), gfx::OK);
        std::vector<uint8_t> front;
        device->readFrontBuffer(front, nullptr, nullptr);
        return front;
    };
    const std::vector<uint8_t> before = frame();

    device->forceDeviceLoss();
    ASSERT_EQ(device->testCooperativeLevel(), gfx::DEVICENOTRESET);
    // The reset sequence: release the depth surface and the device objects,
    // reset every head, fetch the depth surface again and restore.
    depth->release();
    depth = nullptr;
    lights->releaseDeviceObjects();
    ASSERT_EQ(display.resetDevices(), gfx::OK);
    ASSERT_EQ(device->getDepthStencilSurface(&depth), gfx::OK);
    lights->restoreDeviceObjects();
    // One release and two restores, the constructor's and the one above: resetDevices does not
    // call the holder itself, so the caller must do so around it.
    EXPECT_EQ(lights->releases, 1);
    EXPECT_EQ(lights->restores, 2);
    EXPECT_EQ(device->testCooperativeLevel(), gfx::OK);

    EXPECT_EQ(frame(), before);
    uint32_t samples = 0;
    // The result may not be ready at once, so the loop asks again, and the flush pushes the
    // pending commands on so that it can end. Any other answer, an error included, leaves the
    // loop.
    while (lights->query->getData(&samples, 4, gfx::GETDATA_FLUSH) == gfx::FALSE_RESULT)
    {
    }
    // The quad spans 30.5 - 3.5 = 27 columns and 20.5 - 2.5 = 18 rows, so 486 samples without
    // multisampling. The query was made after the reset, so this also shows that the restored one
    // counts.
    EXPECT_EQ(samples, 27u * 18u);
    depth->release();
    holder.reset();
}

TEST_F(DisplayFixture, WithoutDepthAndStencilTheDeviceIsRefusedClearly)
{
    ReportCapture capture;
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 1;
    display.settings->windowWidth = 16;
    display.settings->windowHeight = 16;
    // The setup found only a 16-bit depth format without stencil.
    display.adapters[0].depthStencilFormats = {findFormatDescription(80)};
    EXPECT_FALSE(display.createWindows());
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_NE(ReportCapture::shown()[0].message.find("24 bits of depth and 8 bits of stencil"), std::string::npos);
    // A refused head must keep a null device, so that nothing can draw through a half-made one.
    EXPECT_EQ(display.heads[0].device, nullptr);
}

TEST_F(DisplayFixture, AFailingDeviceIsTriedTwiceAndLogged)
{
    const std::string logPath = home / "log.txt";
    ASSERT_TRUE(openLog(logPath.c_str()));
    {
        Display display;
        ASSERT_TRUE(display.createDirect3D());
        display.settings->windowed = 1;
        display.settings->windowWidth = 16;
        display.settings->windowHeight = 16;
        // findMultisampleTypes would lower this to an offered type; the test does not call it, so
        // the request reaches device creation as it stands.
        display.settings->multisampleType = 16;  // more samples than the backend offers
        EXPECT_FALSE(display.createWindows());
    }
    // Takes the log off the temporary file before it is read and before its directory goes out of
    // scope.
    openLog("/dev/null");
    const std::string log = readWholeFile(logPath);
    EXPECT_NE(log.find("Number of Adapters: "), std::string::npos);
    EXPECT_NE(log.find("trying to create the d3d device for adapter 0... failed! ("), std::string::npos) << log;
    EXPECT_NE(log.find("CreateDevice first attempt failed, starting second attempt... failed! ("), std::string::npos);
    EXPECT_NE(log.find("CreateDevice failed... exiting..."), std::string::npos);
}

TEST_F(DisplayFixture, FullScreenDevicesTakeTheFullScreenSize)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    display.settings->windowed = 0;
    display.settings->fullscreenWidth = 320;
    display.settings->fullscreenHeight = 200;
    ASSERT_TRUE(display.createWindows());
    gfx::Device* device = display.heads[0].device;
    EXPECT_FALSE(device->presentParameters().windowed);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    // The back buffer is read before the present, and its size must be the full-screen one, not
    // the default 960 x 720 of the window.
    device->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(device->readBackBuffer(pixels, &w, &h), gfx::OK);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(device->present(), gfx::OK);
    display.hideWindows();
}

TEST_F(DisplayFixture, ListingModesAndFormatsSettlesTheChosenFormats)
{
    Display display;
    ASSERT_TRUE(display.createDirect3D());
    DisplaySettings& s = *display.settings;
    AdapterInfo& a = display.adapters[0];

    // Unset formats take the first listed ones; the back buffer prefers the display format.
    display.listModes(0);
    EXPECT_EQ(s.displayFormat, uint32_t(gfx::FMT_X8R8G8B8));
    display.findFormats(0, gfx::DEVTYPE_HAL, s.displayFormat, false);
    // A8R8G8B8 is usable as well, as the next step shows, so this result comes from the preference
    // for the display format.
    EXPECT_EQ(s.backBufferFormat, uint32_t(gfx::FMT_X8R8G8B8));

    // Listed choices are kept.
    s.backBufferFormat = gfx::FMT_A8R8G8B8;
    display.findFormats(0, gfx::DEVTYPE_HAL, s.displayFormat, false);
    EXPECT_EQ(s.backBufferFormat, uint32_t(gfx::FMT_A8R8G8B8));

    // A display format the adapter has no modes of is replaced; an unusable
    // back buffer falls to the display format.
    a.modes.push_back({640, 480, 60, gfx::FMT_R5G6B5});
    s.displayFormat = gfx::FMT_A2R10G10B10;
    display.listModes(0);
    // listModes works from the modes held in the adapter, so the entry added by hand counts like a
    // real one.
    EXPECT_EQ(a.displayFormats, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.displayFormat, uint32_t(gfx::FMT_X8R8G8B8));
    s.displayFormat = gfx::FMT_R5G6B5;
    display.listModes(0);
    EXPECT_EQ(s.displayFormat, uint32_t(gfx::FMT_R5G6B5));
    s.backBufferFormat = gfx::FMT_R5G6B5;
    // The setting for the display format is R5G6B5 at this point, but the fallback takes the
    // format passed in the call, X8R8G8B8.
    display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, false);
    EXPECT_EQ(s.backBufferFormat, uint32_t(gfx::FMT_X8R8G8B8));

    // Nothing usable (a display format the backend refuses): the choice stays.
    display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_R5G6B5, false);
    // The list found by the call before must be emptied even when nothing replaces it, while the
    // chosen back buffer format is left as it was.
    EXPECT_TRUE(a.backBufferFormats.empty());
    EXPECT_EQ(s.backBufferFormat, uint32_t(gfx::FMT_X8R8G8B8));
}
