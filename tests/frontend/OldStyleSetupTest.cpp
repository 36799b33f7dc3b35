#include "OldStyleSetupSupport.h"
#include "ReportCapture.h"
#include "frontend/OldStyleSetupDialog.h"
#include "platform/dialogs/DialogTemplate.h"
#include "player/ProjectSettings.h"
#include "render/Display.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace dialogs;
using D = OldStyleSetupDialog;

namespace
{
const std::vector<std::string> MULTISAMPLING = {"No Multisampling", "std. - 2 Samples", "std. - 4 Samples",
                                                "DX9 - Quality 0", "DX9 - Quality 1"};

// What a list selects, as text; "" when nothing is selected.
std::string selected(const DialogHost& h, int id)
{
    return h.comboSelection(id) < 0 ? std::string() : h.comboItemText(id, h.comboSelection(id));
}

// The old-style dialog that logs which steps of the cascade run.
class StepLog : public OldStyleSetupDialog
{
public:
    using OldStyleSetupDialog::OldStyleSetupDialog;
    void selectDisplayFormat() override
    {
        steps.push_back("format");
        OldStyleSetupDialog::selectDisplayFormat();
    }
    void selectDisplayMode(uint32_t format) override
    {
        steps.push_back("mode");
        OldStyleSetupDialog::selectDisplayMode(format);
    }
    void selectSurfaceFormats(uint32_t type, uint32_t format, bool windowed) override
    {
        steps.push_back("surface");
        OldStyleSetupDialog::selectSurfaceFormats(type, format, windowed);
    }
    void selectMultisampleType(uint32_t type, uint32_t format, bool windowed) override
    {
        steps.push_back("multisample");
        OldStyleSetupDialog::selectMultisampleType(type, format, windowed);
    }
    void selectDepthStencilFormat(uint32_t type, uint32_t format, uint32_t backBuffer) override
    {
        steps.push_back("depth");
        OldStyleSetupDialog::selectDepthStencilFormat(type, format, backBuffer);
    }
    std::vector<std::string> steps;
};
}

TEST_F(OldStyleFixture, TheTemplateIsNamedAndServesEitherLanguage)
{
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
    {
        const std::optional<std::string_view> text = findTemplate("SETUP", language);
        ASSERT_TRUE(text) << language;
        TemplateDescription description;
        std::string error;
        ASSERT_TRUE(description.parse(*text, &error)) << error;
        EXPECT_EQ(description.id, TemplateName("SETUP"));
        EXPECT_FALSE(description.id.isNumber());
        EXPECT_EQ(description.caption, "Oqr Duskwheel 3D Setup");
    }
    EXPECT_TRUE(findTemplate("setup", LANGUAGE_ENGLISH)) << "resource names ignore case";
    EXPECT_FALSE(findTemplate("NOSUCH", LANGUAGE_ENGLISH));
    EXPECT_TRUE(run([](MemoryDialogHost& h) { h.click(D::ID_START); }));
    EXPECT_EQ(toolkit.built, std::vector<TemplateName>{"SETUP"});
}

TEST_F(OldStyleFixture, OpeningFillsEveryListFromTheSettings)
{
    setModes(0, {{640, 480, 60}, {1280, 1024, 60}}, "DP-1");
    setModes(1, {{640, 480, 60}, {800, 600, 60}, {800, 600, 75}, {1280, 1024, 60}}, "DP-2");
    settings().adapterIndex = 1;
    project.SceneFile = "mine.sar";
    project.ScriptFile = "my.scr";
    project.AudioActivated = false;
    project.StereoModeEnable = true;
    bool ran = false;
    const bool started = run([&](MemoryDialogHost& h) {
        ran = true;
        const AdapterInfo& a = display->adapters[1];
        EXPECT_EQ(h.comboCount(D::ID_ADAPTER), 2);
        EXPECT_EQ(h.comboSelection(D::ID_ADAPTER), 1);
        // 1024 × 768 is missing: 800 × 600 is nearest, and of its two rates the later wins.
        EXPECT_EQ(items(h, D::ID_RESOLUTION),
                  (std::vector<std::string>{"640 x 480", "800 x 600", "800 x 600", "1280 x 1024"}));
        EXPECT_EQ(h.comboSelection(D::ID_RESOLUTION), 2);
        EXPECT_EQ(items(h, D::ID_RATE), std::vector<std::string>{"default"});
        EXPECT_EQ(h.comboSelection(D::ID_RATE), 0);

        EXPECT_EQ(items(h, D::ID_DISPLAY_FORMAT), std::vector<std::string>{"X8R8G8B8"});
        EXPECT_EQ(selected(h, D::ID_DISPLAY_FORMAT), "X8R8G8B8");
        EXPECT_EQ(items(h, D::ID_BACK_BUFFER), names(a.backBufferFormats));
        ASSERT_NE(findFormatDescription(settings().backBufferFormat), nullptr);
        EXPECT_EQ(selected(h, D::ID_BACK_BUFFER), findFormatDescription(settings().backBufferFormat)->name);
        EXPECT_EQ(items(h, D::ID_TEXTURE), names(a.textureFormats));
        const FormatDescription* texture = Texture::formatRequirement(0, false, 0).chooseBest(a.textureFormats);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(selected(h, D::ID_TEXTURE), texture->name);
        EXPECT_EQ(items(h, D::ID_RENDER_TARGET), names(a.renderTargetTextureFormats));
        const FormatDescription* target = Engine::renderTargetRequirement().chooseBest(a.renderTargetTextureFormats);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(selected(h, D::ID_RENDER_TARGET), target->name);
        std::vector<const FormatDescription*> depthTargets;
        for (const FormatDescription* d : a.renderTargetTextureFormats)
            if (d->flags & FORMAT_DEPTH)
                depthTargets.push_back(d);
        EXPECT_EQ(items(h, D::ID_DEPTH_TARGET), names(depthTargets));
        if (!depthTargets.empty())
        {
            EXPECT_EQ(selected(h, D::ID_DEPTH_TARGET), Engine::shadowDepthRequirement().chooseBest(depthTargets)->name);
        }
        EXPECT_EQ(items(h, D::ID_DEPTH_STENCIL), names(a.depthStencilFormats));
        EXPECT_EQ(selected(h, D::ID_DEPTH_STENCIL), "D24S8");
        EXPECT_EQ(items(h, D::ID_MULTISAMPLE), MULTISAMPLING);
        EXPECT_EQ(h.comboSelection(D::ID_MULTISAMPLE), 0);

        EXPECT_EQ(items(h, D::ID_ARCHIVE), (std::vector<std::string>{"mine.sar", "demo.sar", "architecture.sar",
                                                                     "industry.sar", "interior.sar"}));
        EXPECT_EQ(h.comboSelection(D::ID_ARCHIVE), 0);
        EXPECT_EQ(items(h, D::ID_SCRIPT), (std::vector<std::string>{"scene.scr", "scene2.scr", "scene3.scr"}));
        EXPECT_EQ(h.itemText(D::ID_SCRIPT), "my.scr");
        EXPECT_EQ(items(h, D::ID_VIDEO_OUTPUT), (std::vector<std::string>{"(none)", "(BMP image sequence)"}));
        EXPECT_EQ(h.comboSelection(D::ID_VIDEO_OUTPUT), 0);

        EXPECT_FALSE(h.isItemChecked(D::ID_WINDOWED));
        EXPECT_EQ(h.itemText(D::ID_WIDTH), "960");
        EXPECT_EQ(h.itemText(D::ID_HEIGHT), "720");
        EXPECT_EQ(h.itemText(D::ID_BREAK_ALLOC), "0");
        EXPECT_TRUE(h.isItemChecked(D::ID_NO_SOUND));
        EXPECT_TRUE(h.isItemChecked(D::ID_STEREO));
        EXPECT_TRUE(h.isItemChecked(D::ID_FIXED_FUNCTION));
        EXPECT_FALSE(h.isItemChecked(D::ID_NO_DYNAMIC_DEPTH));
        EXPECT_FALSE(h.isItemChecked(D::ID_REFERENCE_DEVICE));

        // Choosing a resolution puts the rate back to "default".
        h.addComboString(D::ID_RATE, "75 Hz");
        h.setComboSelection(D::ID_RATE, 1);
        EXPECT_TRUE(h.select(D::ID_RESOLUTION, 3));
        EXPECT_EQ(items(h, D::ID_RATE), std::vector<std::string>{"default"});
        EXPECT_EQ(h.comboSelection(D::ID_RATE), 0);
        h.click(D::ID_START);
    });
    EXPECT_TRUE(started);
    EXPECT_TRUE(ran);
    EXPECT_EQ(settings().fullscreenWidth, 1280);
    EXPECT_EQ(settings().fullscreenHeight, 1024);
    EXPECT_EQ(project.SceneFile, "mine.sar");
    EXPECT_EQ(project.ScriptFile, "my.scr");
}

TEST_F(OldStyleFixture, TheFullScreenControlsAndTheWindowSizeTakeTurns)
{
    const int fullScreen[] = {107, 108, 118, 119, 114};
    const int window[] = {109, 110, 111, 112};
    for (bool windowed : {false, true})
    {
        settings().windowed = windowed;
        EXPECT_FALSE(run([&](MemoryDialogHost& h) {
            for (bool state : {windowed, !windowed, windowed})
            {
                EXPECT_EQ(h.isItemChecked(D::ID_WINDOWED), state);
                for (int id : fullScreen)
                    EXPECT_EQ(h.isItemEnabled(id), !state) << id << " windowed " << state;
                for (int id : window)
                    EXPECT_EQ(h.isItemEnabled(id), state) << id << " windowed " << state;
                h.click(D::ID_WINDOWED);
            }
            h.click(D::ID_EXIT);
        }));
        EXPECT_EQ(settings().windowed, windowed ? 0 : 1) << "three clicks";
    }
}

TEST_F(OldStyleFixture, MultisamplingIsReadBackFromTheEntryChosen)
{
    struct Case
    {
        int entry;
        uint32_t type, quality;
    } cases[] = {
        {0, 0, 0}, {1, 2, 0}, {2, 4, 0}, {3, gfx::MULTISAMPLE_NONMASKABLE, 0}, {4, gfx::MULTISAMPLE_NONMASKABLE, 1},
    };
    for (const Case& c : cases)
    {
        settings().multisampleType = 7;
        settings().multisampleQuality = 9;
        EXPECT_FALSE(run([&](MemoryDialogHost& h) {
            h.setComboSelection(D::ID_MULTISAMPLE, c.entry);
            h.click(D::ID_EXIT);
        }));
        EXPECT_EQ(settings().multisampleType, c.type) << c.entry;
        EXPECT_EQ(settings().multisampleQuality, c.quality) << c.entry;
    }
    // The settings' choice is preselected when the dialog opens again.
    settings().multisampleType = gfx::MULTISAMPLE_NONMASKABLE;
    settings().multisampleQuality = 1;
    run([](MemoryDialogHost& h) {
        EXPECT_EQ(h.comboSelection(D::ID_MULTISAMPLE), 4);
        h.click(D::ID_EXIT);
    });
    settings().multisampleType = 4;
    run([](MemoryDialogHost& h) {
        EXPECT_EQ(h.comboSelection(D::ID_MULTISAMPLE), 2);
        h.click(D::ID_EXIT);
    });
}

TEST_F(OldStyleFixture, FormatNamesMapBackAndUnknownNamesChangeNothing)
{
    settings().backBufferFormat = gfx::FMT_X8R8G8B8;
    uint32_t chosen = 0;
    EXPECT_FALSE(run([&](MemoryDialogHost& h) {
        const AdapterInfo& a = display->adapters[0];
        ASSERT_GE(a.backBufferFormats.size(), 2u);
        const int last = h.comboCount(D::ID_BACK_BUFFER) - 1;
        chosen = a.backBufferFormats[size_t(last)]->format;
        EXPECT_TRUE(h.select(D::ID_BACK_BUFFER, last));
        h.click(D::ID_EXIT);
    }));
    EXPECT_EQ(settings().backBufferFormat, chosen);

    settings().backBufferFormat = gfx::FMT_X8R8G8B8;
    settings().displayFormat = gfx::FMT_X8R8G8B8;
    EXPECT_FALSE(run([&](MemoryDialogHost& h) {
        h.addComboString(D::ID_BACK_BUFFER, "NOSUCHFORMAT");
        EXPECT_TRUE(h.select(D::ID_BACK_BUFFER, h.comboCount(D::ID_BACK_BUFFER) - 1));
        h.addComboString(D::ID_DISPLAY_FORMAT, "R5G6B5X");
        EXPECT_TRUE(h.select(D::ID_DISPLAY_FORMAT, 1));
        h.click(D::ID_EXIT);
    }));
    EXPECT_EQ(settings().backBufferFormat, uint32_t(gfx::FMT_X8R8G8B8));
    EXPECT_EQ(settings().displayFormat, uint32_t(gfx::FMT_X8R8G8B8));
}

TEST_F(OldStyleFixture, ResolutionSoundAndTheOtherSwitchesAreRead)
{
    setModes(0, {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}});
    project.AudioActivated = true;
    EXPECT_FALSE(run([](MemoryDialogHost& h) {
        EXPECT_TRUE(h.select(D::ID_RESOLUTION, 1));
        for (int id : {D::ID_NO_SOUND, D::ID_STEREO, D::ID_NO_DYNAMIC_DEPTH, D::ID_SOFTWARE_VERTEX_PROCESSING,
                       D::ID_FIXED_FUNCTION})
            EXPECT_TRUE(h.click(id)) << id;
        h.type(D::ID_BREAK_ALLOC, "1234");
        h.type(D::ID_SCRIPT, "other.scr");
        h.select(D::ID_ARCHIVE, 2);
        h.click(D::ID_EXIT);
    }));
    EXPECT_EQ(settings().fullscreenWidth, 800);
    EXPECT_EQ(settings().fullscreenHeight, 600);
    EXPECT_FALSE(project.AudioActivated);
    EXPECT_TRUE(project.StereoModeEnable);
    EXPECT_EQ(settings().engineFlag, 1);
    EXPECT_EQ(settings().softwareVertexProcessing, 1);
    EXPECT_EQ(settings().fixedFunction, 0);
    EXPECT_EQ(g_breakAlloc, 1234u);
    EXPECT_EQ(project.ScriptFile, "other.scr");
    EXPECT_EQ(project.SceneFile, "architecture.sar");
    g_breakAlloc = 0;
}

TEST_F(OldStyleFixture, AWindowSizeThatIsNotAWholeNumberInRangeKeepsTheOldOne)
{
    struct Case
    {
        const char *width, *height;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {"abc", "0", 960, 720},    {"0", "abc", 960, 720},       {"", "-5", 960, 720},
        {"16385", "99999999999", 960, 720}, {" 800 ", "600", 800, 600}, {"16384", "1", 16384, 1},
    };
    settings().windowed = 1;
    for (const Case& c : cases)
    {
        settings().windowWidth = 960;
        settings().windowHeight = 720;
        EXPECT_FALSE(run([&](MemoryDialogHost& h) {
            EXPECT_TRUE(h.type(D::ID_WIDTH, c.width));
            h.type(D::ID_HEIGHT, c.height);
            h.click(D::ID_EXIT);
        }));
        EXPECT_EQ(settings().windowWidth, c.expectedWidth) << c.width;
        EXPECT_EQ(settings().windowHeight, c.expectedHeight) << c.height;
    }
}

TEST_F(OldStyleFixture, StereoHalvesAndDoublesTheWindowWithinRange)
{
    struct Case
    {
        const char *width, *height;
        std::vector<std::pair<std::string, std::string>> after;  // after each click on "Stereo"
    } cases[] = {
        {"961", "720", {{"480", "360"}, {"960", "720"}}},
        {"1", "3", {{"1", "1"}, {"2", "2"}}},
        {"abc", "0", {{"abc", "0"}, {"abc", "0"}}},
    };
    settings().windowed = 1;
    project.StereoModeEnable = false;
    for (const Case& c : cases)
    {
        run([&](MemoryDialogHost& h) {
            h.type(D::ID_WIDTH, c.width);
            h.type(D::ID_HEIGHT, c.height);
            for (const auto& [w, hgt] : c.after)
            {
                h.click(D::ID_STEREO);
                EXPECT_EQ(h.itemText(D::ID_WIDTH), w) << c.width;
                EXPECT_EQ(h.itemText(D::ID_HEIGHT), hgt) << c.height;
            }
            h.click(D::ID_EXIT);
        });
    }
    // Unchecking doubles, but never past the largest window.
    project.StereoModeEnable = true;
    run([](MemoryDialogHost& h) {
        h.type(D::ID_WIDTH, "9000");
        h.type(D::ID_HEIGHT, "16384");
        h.click(D::ID_STEREO);
        EXPECT_EQ(h.itemText(D::ID_WIDTH), "16384");
        EXPECT_EQ(h.itemText(D::ID_HEIGHT), "16384");
        h.click(D::ID_EXIT);
    });
}

TEST_F(OldStyleFixture, CommandsRerunTheCascadeFromTheirStep)
{
    setModes(0, {{640, 480, 60}, {1024, 768, 60}}, "DP-1");
    setModes(1, {{800, 600, 60}, {1920, 1080, 60}}, "DP-2");
    display->adapters[1].caps.devCaps |= D::DEVCAPS_PUREDEVICE;
    const std::vector<std::string> all = {"format", "mode", "surface", "multisample", "depth"};
    struct Case
    {
        const char* name;
        std::function<void(MemoryDialogHost&)> act;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"adapter", [](MemoryDialogHost& h) { h.select(D::ID_ADAPTER, 1); }, all},
        {"windowed", [](MemoryDialogHost& h) { h.click(D::ID_WINDOWED); }, {"surface", "multisample", "depth"}},
        {"display format",
         [](MemoryDialogHost& h) {
             h.addComboString(D::ID_DISPLAY_FORMAT, "X8R8G8B8");
             EXPECT_TRUE(h.select(D::ID_DISPLAY_FORMAT, 1));
         },
         {"mode", "surface", "multisample", "depth"}},
        {"reference device", [](MemoryDialogHost& h) { h.click(D::ID_REFERENCE_DEVICE); },
         {"surface", "multisample", "depth"}},
        {"back buffer",
         [](MemoryDialogHost& h) {
             EXPECT_TRUE(h.select(D::ID_BACK_BUFFER, h.comboSelection(D::ID_BACK_BUFFER) == 0 ? 1 : 0));
         },
         {"multisample", "depth"}},
        {"resolution", [](MemoryDialogHost& h) { h.select(D::ID_RESOLUTION, 0); }, {}},
        {"stereo", [](MemoryDialogHost& h) { h.click(D::ID_STEREO); }, {}},
    };
    for (const Case& c : cases)
    {
        settings().adapterIndex = 0;
        settings().windowed = 0;
        settings().backBufferFormat = gfx::FMT_X8R8G8B8;
        StepLog dialog(display.get(), &toolkit, D::TEMPLATE, &project, &prompter);
        toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost& h) {
            EXPECT_EQ(dialog.steps, all) << "opening runs the whole cascade";
            dialog.steps.clear();
            c.act(h);
            EXPECT_EQ(dialog.steps, c.steps) << c.name;
            if (std::string(c.name) == "adapter")
            {
                EXPECT_EQ(display->settings->adapterIndex, 1);
                EXPECT_EQ(items(h, D::ID_RESOLUTION), (std::vector<std::string>{"800 x 600", "1920 x 1080"}));
                EXPECT_TRUE(h.isItemEnabled(D::ID_PURE_DEVICE)) << "the new adapter has the pure-device bit";
                EXPECT_EQ(items(h, D::ID_MULTISAMPLE), MULTISAMPLING);
                EXPECT_EQ(items(h, D::ID_DEPTH_STENCIL), names(display->adapters[1].depthStencilFormats));
            }
            h.click(D::ID_EXIT);
        });
        EXPECT_FALSE(dialog.run(nullptr));
    }
}

TEST_F(OldStyleFixture, PureDeviceNeedsTheCapsBitOrTheReferenceDevice)
{
    struct Case
    {
        bool capsBit, reference;
        bool enabled;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases)
    {
        AdapterInfo& a = display->adapters[0];
        a.caps.devCaps = c.capsBit ? a.caps.devCaps | D::DEVCAPS_PUREDEVICE : a.caps.devCaps & ~D::DEVCAPS_PUREDEVICE;
        settings().referenceDevice = c.reference;
        settings().pureDevice = 1;
        EXPECT_FALSE(run([&](MemoryDialogHost& h) {
            EXPECT_EQ(h.isItemEnabled(D::ID_PURE_DEVICE), c.enabled) << c.capsBit << c.reference;
            EXPECT_EQ(h.isItemChecked(D::ID_PURE_DEVICE), c.enabled) << c.capsBit << c.reference;
            h.click(D::ID_EXIT);
        }));
        EXPECT_EQ(settings().pureDevice, c.enabled ? 1 : 0);
    }
}

TEST_F(OldStyleFixture, StartAsksForTheBmpPrefixAndExitDoesNot)
{
    TempDir out;
    struct Case
    {
        int button;
        int output;
        std::optional<std::string> answer;
        bool asked;
        std::optional<std::string> videoFile;
    };
    const std::vector<Case> cases = {
        {D::ID_START, 1, out / "f", true, out / "f"},
        {D::ID_START, 1, std::nullopt, true, std::nullopt},
        {D::ID_START, 0, out / "f", false, std::nullopt},
        {D::ID_EXIT, 1, out / "f", false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        prompter.fileRequests.clear();
        prompter.pickerAnswers = {c.answer};
        project.VideoFile = "old";
        project.VideoCompressor = 3;
        const bool started = run([&](MemoryDialogHost& h) {
            h.select(D::ID_VIDEO_OUTPUT, c.output);
            h.click(c.button);
        });
        EXPECT_EQ(started, c.button == D::ID_START);
        ASSERT_EQ(prompter.fileRequests.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(project.VideoFile, c.videoFile);
        EXPECT_EQ(project.VideoCompressor, 0);
        if (c.asked)
        {
            const FileRequest& r = prompter.fileRequests[0];
            EXPECT_EQ(r.kind, FileRequest::Kind::Save);
            EXPECT_EQ(r.title, "Enter prefix for BMP image sequence");
            ASSERT_EQ(r.filters.size(), 1u);
            EXPECT_EQ(r.filters[0].name, "Prefix for BMP image sequence");
            EXPECT_EQ(r.filters[0].patterns, "*.");
            EXPECT_EQ(r.folder, ".");
            EXPECT_EQ(r.name, "vid");
            EXPECT_FALSE(r.overwritePrompt);
            EXPECT_TRUE(matchesFilter(out / "f", r.filters[0].patterns));
            EXPECT_FALSE(matchesFilter(out / "f.bmp", r.filters[0].patterns));
        }
    }
}

TEST_F(OldStyleFixture, AnEntryAfterTheBmpSequenceWouldAskForAnAviFile)
{
    // The list offers no such entry; the branch is kept for one.
    TempDir out;
    prompter.pickerAnswers = {out / "clip"};
    EXPECT_TRUE(run([](MemoryDialogHost& h) {
        h.addComboString(D::ID_VIDEO_OUTPUT, "a compressor");
        h.select(D::ID_VIDEO_OUTPUT, 2);
        h.click(D::ID_START);
    }));
    ASSERT_EQ(prompter.fileRequests.size(), 1u);
    const FileRequest& r = prompter.fileRequests[0];
    EXPECT_EQ(r.title, "Save video file as");
    EXPECT_EQ(r.defaultExtension, "avi");
    EXPECT_EQ(r.name, "vid.avi");
    EXPECT_TRUE(r.overwritePrompt);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].patterns, "*.avi");
    EXPECT_EQ(r.filters[1].patterns, "*.*");
    EXPECT_EQ(project.VideoFile, out / "clip.avi");
    EXPECT_EQ(project.VideoCompressor, 1);
}

TEST_F(OldStyleFixture, MissingFormatsAreAssertedOnceAndLeaveTheListUnselected)
{
    struct Case
    {
        int level;
        size_t messages;
    } cases[] = {{3, 3}, {0, 0}};
    for (const Case& c : cases)
    {
        ReportCapture reports(c.level);
        answering().formats = [](AdapterInfo& a) {
            a.textureFormats.clear();
            a.renderTargetTextureFormats.clear();
        };
        answering().depthStencil = [](AdapterInfo& a) { a.depthStencilFormats.clear(); };
        EXPECT_FALSE(run([](MemoryDialogHost& h) {
            for (int id : {D::ID_TEXTURE, D::ID_RENDER_TARGET, D::ID_DEPTH_TARGET, D::ID_DEPTH_STENCIL})
            {
                EXPECT_EQ(h.comboSelection(id), -1) << id;
                EXPECT_EQ(h.comboCount(id), 0) << id;
            }
            h.click(D::ID_EXIT);
        }));
        std::vector<std::string> messages;
        for (const auto& shown : ReportCapture::shown())
            messages.push_back(shown.message);
        ASSERT_EQ(messages.size(), c.messages) << c.level;
        if (c.messages)
        {
            std::sort(messages.begin(), messages.end());
            EXPECT_EQ(messages, (std::vector<std::string>{"device does not support depth/stencil?",
                                                          "device does not support render to texture?",
                                                          "device does not support uncompressed textures?"}));
        }
    }
}

TEST_F(OldStyleFixture, ListsWithoutThePreferredFormatSelectNothing)
{
    ReportCapture reports(3);
    // Formats the requirements refuse: a texture list of depth formats,
    // render targets of depth formats only, and no depth/stencil format of
    // any depth the devices take.
    answering().formats = [](AdapterInfo& a) {
        std::erase_if(a.textureFormats, [](const FormatDescription* d) { return !(d->flags & FORMAT_DEPTH); });
        std::erase_if(a.renderTargetTextureFormats,
                      [](const FormatDescription* d) { return !(d->flags & FORMAT_DEPTH); });
    };
    EXPECT_FALSE(run([](MemoryDialogHost& h) {
        EXPECT_GT(h.comboCount(D::ID_RENDER_TARGET), 0);
        EXPECT_EQ(h.comboSelection(D::ID_RENDER_TARGET), -1);
        EXPECT_EQ(h.comboSelection(D::ID_TEXTURE), -1);
        EXPECT_GT(h.comboCount(D::ID_DEPTH_TARGET), 0) << "the depth targets stay";
        EXPECT_GE(h.comboSelection(D::ID_DEPTH_TARGET), 0);
        h.click(D::ID_EXIT);
    }));
    EXPECT_EQ(ReportCapture::shown().size(), 2u);
}
