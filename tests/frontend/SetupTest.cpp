/*
 * Checks the start dialog, the advanced dialog it can open, and how the display settings are
 * settled when they finish. Scripts registered per template play the user; a script that clicks
 * Advanced makes the second dialog's script run. The dialogs work directly on the fixture's
 * display and project, so results are read from settings() and project after run(). A true result
 * means the program may start, false that it ends. The last test checks adapter names without any
 * dialog.
 */
#include "AnsweringDisplay.h"
#include "SetupTestSupport.h"
#include "frontend/DuskwheelAdvSetupDialog.h"
#include "frontend/DuskwheelSetup.h"
#include "player/ProjectSettings.h"
#include "platform/config/Config.h"
#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/MemoryToolkit.h"
#include "player/LocalizedString.h"
#include "render/Display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace dialogs;

namespace
{
struct SetupFixture : SetupFixtureBase
{
    MemoryToolkit toolkit;
};

const uint32_t X8R8G8B8 = gfx::FMT_X8R8G8B8;
}

TEST_F(SetupFixture, StartAtOnceKeepsTheResolutionAndSettlesEveryFormat)
{
    toolkit.onRun(DuskwheelSetup::TEMPLATE, [](MemoryDialogHost& h) { h.click(DuskwheelSetup::ID_START); });
    DuskwheelSetup setup(display.get(), &toolkit, DuskwheelSetup::TEMPLATE, &project);
    EXPECT_TRUE(setup.run(nullptr));
    // Template 120 is the start dialog. 123, the advanced one, must not have been built.
    EXPECT_EQ(toolkit.built, std::vector<TemplateName>{120});
    EXPECT_EQ(settings().fullscreenWidth, 1024);
    EXPECT_EQ(settings().fullscreenHeight, 768);
    // Nobody chose these formats: pressing Start must be enough to settle them and to fill the
    // adapter's format lists.
    EXPECT_EQ(settings().displayFormat, X8R8G8B8);
    EXPECT_EQ(settings().backBufferFormat, X8R8G8B8);
    EXPECT_EQ(settings().multisampleType, 0u);
    const AdapterInfo& a = display->adapters[0];
    EXPECT_FALSE(a.backBufferFormats.empty());
    ASSERT_FALSE(a.depthStencilFormats.empty());
    EXPECT_STREQ(a.depthStencilFormats[0]->name, "D24S8");
}

// The stored type is 4. Offered 2, 4 and 8 it stays 4; offered 2 and 8 it becomes 2, the highest
// below 4, and not the larger 8.
TEST_F(SetupFixture, AStoredMultisampleTypeIsKeptWhenOfferedAndCorrectedWhenNot)
{
    struct Case
    {
        std::vector<uint32_t> offered;
        uint32_t settled;
    };
    // Whatever the machine's GL backend offers: the display's own correction
    // runs on these lists. Without 4 samples, the highest type below 4.
    const std::vector<Case> cases = {
        {{2, 4, 8}, 4},
        {{2, 8}, 2},
    };
    for (const Case& c : cases)
    {
        // Written before the new display is made, which is to pick the values up. The ASSERT on
        // type 4 below makes sure that it did, as the test would otherwise prove nothing.
        config::writeInt(config::MACHINE_SECTION, "MultisampleType", 4);
        config::writeInt(config::MACHINE_SECTION, "MultisampleQuality", 1);
        auto answering = std::make_unique<AnsweringDisplay>();
        answering->multisampling = [&](AdapterInfo& a) {
            a.multisampleTypes = c.offered;
            a.qualityLevels = 2;
        };
        answering->settlesMultisampling = true;
        display = std::move(answering);
        ASSERT_TRUE(display->createDirect3D());
        ASSERT_EQ(settings().multisampleType, 4u);
        // The leading :: is needed. Inside a test, plain Setup names a member that gtest's Test
        // class declares to catch a misspelt SetUp.
        EXPECT_TRUE(::Setup(display.get()).run(nullptr));
        EXPECT_EQ(settings().multisampleType, c.settled) << c.settled;
        // The quality goes back from 1 to 0 even where type 4 itself is kept.
        EXPECT_EQ(settings().multisampleQuality, 0u) << c.settled;
    }
}

TEST_F(SetupFixture, TheAdvancedDialogListsEachResolutionOnceAndSelectsTheNearest)
{
    struct Case
    {
        int32_t width, height;
        std::vector<Mode> modes;
        std::vector<std::string> listed;
        std::string selected;
    };
    // Sizes are listed in the order of the modes, and 800 x 600 at 60 and 75 Hz gives one entry.
    // In pixels, 1000 x 1000 is 100,000 away from both 1000 x 900 and 1100 x 1000, so the two
    // cases with swapped order show that the later mode wins a tie. 1280 x 1024 is 81,920 away
    // from 1280 x 960 and 609,280 from 1600 x 1200.
    const std::vector<Case> cases = {
        {1024, 768, {{640, 480, 60}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 60}},
         {"640 x 480", "800 x 600", "1024 x 768"}, "1024 x 768"},
        {800, 600, {{800, 600, 60}, {1024, 768, 60}, {800, 600, 75}}, {"800 x 600", "1024 x 768"}, "800 x 600"},
        // Equally near: the later one.
        {1000, 1000, {{640, 480, 60}, {1000, 900, 60}, {1100, 1000, 60}}, {"640 x 480", "1000 x 900", "1100 x 1000"},
         "1100 x 1000"},
        {1000, 1000, {{1100, 1000, 60}, {1000, 900, 60}}, {"1100 x 1000", "1000 x 900"}, "1000 x 900"},
        {1280, 1024, {{800, 600, 60}, {1280, 960, 60}, {1600, 1200, 60}}, {"800 x 600", "1280 x 960", "1600 x 1200"},
         "1280 x 960"},
        // A stored size far beyond 32 bits of pixels still finds the largest mode.
        {100000, 100000, {{640, 480, 60}, {1920, 1080, 60}}, {"640 x 480", "1920 x 1080"}, "1920 x 1080"},
    };
    for (const Case& c : cases)
    {
        // The modes and the stored size must be in place before the dialogs open, as the list and
        // its selection are made from them.
        setModes(0, c.modes);
        settings().fullscreenWidth = c.width;
        settings().fullscreenHeight = c.height;
        toolkit.onRun(DuskwheelSetup::TEMPLATE, [](MemoryDialogHost& h) { h.click(DuskwheelSetup::ID_ADVANCED); });
        toolkit.onRun(DuskwheelAdvSetupDialog::TEMPLATE, [&](MemoryDialogHost& h) {
            EXPECT_EQ(items(h, DuskwheelAdvSetupDialog::ID_RESOLUTION), c.listed);
            EXPECT_EQ(h.itemText(DuskwheelAdvSetupDialog::ID_RESOLUTION), c.selected);
            h.click(DuskwheelAdvSetupDialog::ID_START);
        });
        DuskwheelSetup setup(display.get(), &toolkit, DuskwheelSetup::TEMPLATE, &project);
        EXPECT_TRUE(setup.run(nullptr)) << c.selected;
        // The size that was selected for the user is stored on Start, also where it differs from
        // the stored one.
        EXPECT_EQ(std::to_string(settings().fullscreenWidth) + " x " + std::to_string(settings().fullscreenHeight),
                  c.selected);
    }
    // The toolkit is shared by all cases, so its record grows by two dialogs per case.
    EXPECT_EQ(toolkit.built.size(), 2 * cases.size());
}

TEST_F(SetupFixture, TheResolutionIsKeptAcrossAnAdapterChange)
{
    // The sizes stand at different positions in the two lists. Carrying over the list index alone
    // would not do for each of them; the size itself has to be found again.
    setModes(0, {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}}, "DP-1");
    setModes(1, {{1280, 1024, 60}, {800, 600, 60}, {1024, 768, 75}}, "HDMI-2");
    // The second adapter is made as a copy of the first and so has the same description. That is
    // why both entries carry the display name in brackets.
    const std::string renderer = display->adapters[0].identifier.description;
    DuskwheelAdvSetupDialog dialog(display.get(), &toolkit, DuskwheelAdvSetupDialog::TEMPLATE, &project);
    toolkit.onRun(DuskwheelAdvSetupDialog::TEMPLATE, [&](MemoryDialogHost& h) {
        using D = DuskwheelAdvSetupDialog;
        EXPECT_EQ(items(h, D::ID_ADAPTER), (std::vector<std::string>{renderer + " (DP-1)", renderer + " (HDMI-2)"}));
        EXPECT_EQ(h.comboSelection(D::ID_ADAPTER), 0);
        EXPECT_TRUE(h.select(D::ID_RESOLUTION, 1));
        EXPECT_TRUE(h.select(D::ID_ADAPTER, 1));
        EXPECT_EQ(items(h, D::ID_RESOLUTION), (std::vector<std::string>{"1280 x 1024", "800 x 600", "1024 x 768"}));
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "800 x 600");
        // The adapter is stored as soon as it is selected, not first on Start.
        EXPECT_EQ(settings().adapterIndex, 1);
        // Back to an adapter without the size: the nearest.
        setModes(0, {{640, 480, 60}, {1024, 768, 60}}, "DP-1");
        // Selecting an adapter fills the list anew from its modes, so the replaced modes show up.
        // 800 x 600 has 480,000 pixels: 172,800 more than 640 x 480 and 306,432 fewer than 1024 x
        // 768, which makes 640 x 480 the nearest.
        EXPECT_TRUE(h.select(D::ID_ADAPTER, 0));
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "640 x 480");
        // The 640 x 480 was a stand-by selection, not a choice by the user. It must not replace
        // the 800 x 600 picked earlier, which this adapter offers again.
        EXPECT_TRUE(h.select(D::ID_ADAPTER, 1));
        EXPECT_EQ(h.itemText(D::ID_RESOLUTION), "800 x 600") << "the choice made before the first change";
        h.click(D::ID_START);
    });
    EXPECT_TRUE(dialog.run(nullptr));
    EXPECT_EQ(settings().adapterIndex, 1);
    EXPECT_EQ(settings().fullscreenWidth, 800);
    EXPECT_EQ(settings().fullscreenHeight, 600);
}

TEST_F(SetupFixture, ExitInTheAdvancedDialogKeepsTheChoiceButEndsTheProgram)
{
    setModes(0, {{640, 480, 60}, {1024, 768, 60}});
    toolkit.onRun(DuskwheelSetup::TEMPLATE, [](MemoryDialogHost& h) { h.click(DuskwheelSetup::ID_ADVANCED); });
    toolkit.onRun(DuskwheelAdvSetupDialog::TEMPLATE, [](MemoryDialogHost& h) {
        // Entry 0 is 640 x 480. Exit stores it, although run() returns false.
        h.select(DuskwheelAdvSetupDialog::ID_RESOLUTION, 0);
        h.click(DuskwheelAdvSetupDialog::ID_EXIT);
    });
    DuskwheelSetup setup(display.get(), &toolkit, DuskwheelSetup::TEMPLATE, &project);
    EXPECT_FALSE(setup.run(nullptr));
    EXPECT_EQ(settings().fullscreenWidth, 640);
    EXPECT_EQ(settings().fullscreenHeight, 480);
}

// Width and height are read one after the other, and a part that cannot be read keeps its old
// value. "1280 by 1024" gives the width 1280, then stops at "by" and keeps the height 768. Leading
// blanks, plus signs and a missing space around the x are accepted. With a width too large for the
// number type, the height 5 is not taken either.
TEST_F(SetupFixture, ResolutionTextThatDoesNotParseKeepsTheSize)
{
    struct Case
    {
        const char* text;  // null: an empty list
        int32_t width, height;
    } cases[] = {
        {nullptr, 1024, 768},     {"abc", 1024, 768},        {"1280 x", 1280, 768},
        {"1280 by 1024", 1280, 768}, {" 640x480", 640, 480},    {"+800 x +600", 800, 600},
        {"99999999999 x 5", 1024, 768},
    };
    using D = DuskwheelAdvSetupDialog;
    for (const Case& c : cases)
    {
        // Set again for each case, because the case before may have stored another size.
        settings().fullscreenWidth = 1024;
        settings().fullscreenHeight = 768;
        D dialog(display.get(), &toolkit, D::TEMPLATE, &project);
        toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost& h) {
            // The dialog's own list is replaced by the one text under test, which must also be
            // selected to count as the list's text.
            h.clearCombo(D::ID_RESOLUTION);
            if (c.text)
            {
                h.addComboString(D::ID_RESOLUTION, c.text);
                h.setComboSelection(D::ID_RESOLUTION, 0);
            }
            else
                EXPECT_EQ(dialog.getComboSelection(D::ID_RESOLUTION), 0) << "an empty list's selection reads 0";
            h.click(D::ID_START);
        });
        EXPECT_TRUE(dialog.run(nullptr));
        EXPECT_EQ(settings().fullscreenWidth, c.width) << (c.text ? c.text : "(empty)");
        EXPECT_EQ(settings().fullscreenHeight, c.height) << (c.text ? c.text : "(empty)");
    }
}

TEST_F(SetupFixture, TheHiddenRadiosCarryTheSoundSwitch)
{
    using D = DuskwheelAdvSetupDialog;
    // Both values have to come through opening and Start unchanged, although the radios are never
    // shown.
    for (const bool audio : {true, false})
    {
        project.AudioActivated = audio;
        D dialog(display.get(), &toolkit, D::TEMPLATE, &project);
        toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost& h) {
            EXPECT_EQ(h.isItemChecked(D::ID_AUDIO_ON), audio);
            EXPECT_EQ(h.isItemChecked(D::ID_AUDIO_OFF), !audio);
            EXPECT_FALSE(h.isItemVisible(D::ID_AUDIO_ON));
            EXPECT_FALSE(h.isItemVisible(D::ID_AUDIO_OFF));
            // The host refuses a click on a hidden control and returns false, as a real window
            // would give the user nothing to click.
            EXPECT_FALSE(h.click(D::ID_AUDIO_ON)) << "the user cannot reach them";
            h.click(D::ID_START);
        });
        EXPECT_TRUE(dialog.run(nullptr));
        EXPECT_EQ(project.AudioActivated, audio);
    }
    // What the dialog has set is what it reads back.
    D dialog(display.get(), &toolkit, D::TEMPLATE, &project);
    // The loop above ended with the sound off, so the true found after apply() can only come from
    // the radio set here. The script calls the dialog directly because the host refuses clicks on
    // hidden radios.
    toolkit.onRun(D::TEMPLATE, [&](MemoryDialogHost&) {
        dialog.setItemChecked(D::ID_AUDIO_ON, true);
        dialog.apply();
        EXPECT_TRUE(project.AudioActivated);
        // Ending with -1 makes run() return false.
        dialog.end(-1);
    });
    EXPECT_FALSE(dialog.run(nullptr));
}

TEST_F(SetupFixture, TheStartDialogEndsAsItsButtonsAndTheCloseBoxSay)
{
    // One script per dialog expected, in the order they open. Closing the advanced dialog ends the
    // program and does not lead back to the start dialog: its case gives false with 120 and 123
    // built.
    struct Case
    {
        std::vector<std::function<void(MemoryDialogHost&)>> scripts;  // 120, then 123 when it opens
        bool result;
        std::vector<TemplateName> built;
    };
    // The id is captured by value, since the script runs long after this call has returned.
    const auto click = [](int id) { return [id](MemoryDialogHost& h) { h.click(id); }; };
    const auto close = [](MemoryDialogHost& h) { h.close(); };
    const std::vector<Case> cases = {
        {{click(DuskwheelSetup::ID_EXIT)}, false, {120}},
        {{close}, false, {120}},
        {{[](MemoryDialogHost& h) {
             h.pressEscape();  // handled by no one: the dialog stays
             EXPECT_TRUE(h.isRunning());
             h.pressEnter();   // Start is the default button
         }},
         true,
         {120}},
        {{click(DuskwheelSetup::ID_ADVANCED), click(DuskwheelAdvSetupDialog::ID_START)}, true, {120, 123}},
        {{click(DuskwheelSetup::ID_ADVANCED), close}, false, {120, 123}},
        {{click(DuskwheelSetup::ID_ADVANCED),
          [](MemoryDialogHost& h) {
              h.pressEscape();
              EXPECT_TRUE(h.isRunning());
              h.pressEnter();
          }},
         true,
         {120, 123}},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        // A toolkit of its own for each case, so that the record of built dialogs starts empty and
        // no script is left over from the case before.
        MemoryToolkit local;
        local.onRun(DuskwheelSetup::TEMPLATE, cases[i].scripts[0]);
        if (cases[i].scripts.size() > 1)
            local.onRun(DuskwheelAdvSetupDialog::TEMPLATE, cases[i].scripts[1]);
        DuskwheelSetup setup(display.get(), &local, DuskwheelSetup::TEMPLATE, &project);
        EXPECT_EQ(setup.run(nullptr), cases[i].result) << i;
        EXPECT_EQ(local.built, cases[i].built) << i;
    }
}

TEST_F(SetupFixture, BothLanguagesFindTheTemplatesAndAMissingOneEndsTheProgram)
{
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
        for (uint16_t id : {DuskwheelSetup::TEMPLATE, DuskwheelAdvSetupDialog::TEMPLATE})
            EXPECT_TRUE(findTemplate(id, language).has_value()) << id << " " << language;
    // No template has the id 9999. run() must then return false without building a dialog, so no
    // script is needed here.
    g_language = LANGUAGE_GERMAN;
    DuskwheelSetup setup(display.get(), &toolkit, 9999, &project);
    EXPECT_FALSE(setup.run(nullptr));
    DuskwheelAdvSetupDialog advanced(display.get(), &toolkit, 9999, &project);
    EXPECT_FALSE(advanced.run(nullptr));
    EXPECT_TRUE(toolkit.built.empty());
}

TEST_F(SetupFixture, WithoutADisplayTheSetupSaysWhyAndNamesNosetup)
{
    ScopedEnv x11("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    // The explanation goes to stderr and has to be caught there. It must be a single line that
    // names both the -nosetup switch and the DISPLAY variable.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runDisplaySetup(display.get(), &project));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("-nosetup"), std::string::npos) << said;
    EXPECT_NE(said.find("DISPLAY"), std::string::npos) << said;
}

// A description that occurs once stands alone. A repeated one gets the display name in brackets,
// and a number as well if that still leaves two alike: A on x, x and y gives "A (x, 1)", "A (x,
// 2)" and "A (y)".
TEST(SetupAdapterNames, RepeatedNamesGetTheDisplaysName)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> adapters;  // description, display name
        std::vector<std::string> names;
    } cases[] = {
        {{{"llvmpipe", "DP-1"}}, {"llvmpipe"}},
        {{{"A", "x"}, {"A", "y"}, {"B", "z"}}, {"A (x)", "A (y)", "B"}},
        {{{"A", ""}, {"A", ""}}, {"A (Display 1)", "A (Display 2)"}},
        {{{"A", "x"}, {"A", "x"}, {"A", "y"}}, {"A (x, 1)", "A (x, 2)", "A (y)"}},
    };
    // This test has no fixture, so it redirects the user's configuration itself. Both objects are
    // declared before the displays and outlive them.
    TempDir home;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    for (const Case& c : cases)
    {
        Display display;
        // The adapters are filled in by hand. createDirect3D is not called, so the names do not
        // depend on the machine's hardware.
        for (const auto& [description, name] : c.adapters)
        {
            AdapterInfo a;
            std::snprintf(a.identifier.description, sizeof a.identifier.description, "%s", description);
            std::snprintf(a.identifier.deviceName, sizeof a.identifier.deviceName, "%s", name);
            display.adapters.push_back(a);
        }
        EXPECT_EQ(::Setup(&display).adapterNames(), c.names);
    }
}
