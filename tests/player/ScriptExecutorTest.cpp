/*
 * Runs short scripts through Demo::runCommands and checks the state they leave in the player, its
 * scenes and the engine. Executor parses the script into demo.commands, and each runAt call stands
 * for one frame that runs the commands due from nextCommand on. Scenes live in the active meta, so
 * many scripts begin with kMetaAndScene. A command that fails makes runAt return false and stays
 * at nextCommand, with its message in lastError when a ReportCapture collects it. RenderTargetTest
 * supplies an engine with a device for the test that attaches render targets.
 */
#include "player/Demo.h"

#include "HeadlessEngine.h"
#include "ReportCapture.h"
#include "foundation/TokenReader.h"
#include "platform/window/Window.h"
#include "player/ProjectSettings.h"
#include "player/ScriptCommand.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"
#include "sound/NullSoundDevice.h"
#include "sound/TimerChannel.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace
{
// A player on an engine without devices, with a script parsed into it; a
// frame sets the presentation time and runs the due commands, as the
// player's frame does.
struct Executor
{
    // An engine passed in is borrowed and must outlive the Executor; without one, own is used.
    // Tests check parsed because a refused script leaves only the commands before its error.
    explicit Executor(const std::string& script, Engine* on = nullptr) : engine(on ? on : &own), demo(engine)
    {
        reader.loadText(script.data(), uint32_t(script.size()));
        parsed = parseScript(reader, demo.commands);
    }

    // Demo keeps its time in seconds, while commands are compared in milliseconds, so both come
    // from the same ms. The result is false when a due command fails.
    bool runAt(int32_t ms)
    {
        demo.time = ms * 0.001;
        return demo.runCommands(ms, settings);
    }
    Scene* scene(const char* name) const { return demo.findScene(name); }

    // Members are constructed in this order and destroyed in reverse: own comes before the pointer
    // that may refer to it, and demo, which is given that pointer, is destroyed before own.
    Engine own{nullptr};
    Engine* engine;
    TokenReader reader{nullptr};
    ProjectSettings settings;
    Demo demo;
    bool parsed = false;
};

// The order matters: activemeta looks for an existing meta, and createscene puts the scene into
// the active one. The three commands take indices 0 to 2, so a test's own first command has index
// 3.
const std::string kMetaAndScene = "0:00.000 createmeta m\n"
                                  "0:00.000 activemeta m\n"
                                  "0:00.000 createscene s\n";
}

TEST(ScriptExecutor, FovSetsTheZoom)
{
    const struct
    {
        int fov;
        float zoom;
    } cases[] = {{1, 160.0f}, {2, 320.0f}, {7, 100.0f}, {0, 100.0f}, {-1, 100.0f}};
    for (const auto& c : cases)
    {
        Executor run("0:00.000 fov " + std::to_string(c.fov));
        ASSERT_TRUE(run.parsed);
        // Moved off its starting value of 100, so that a result of 100 must come from the command.
        run.engine->referenceFocalLength = 1.0f;
        EXPECT_TRUE(run.runAt(0));
        EXPECT_EQ(run.engine->referenceFocalLength, c.zoom) << c.fov;
    }
}

TEST(ScriptExecutor, CamChoosesTheCameraAndItsBank)
{
    Executor run(kMetaAndScene + "0:01.000 cam s 23\n0:02.000 cam S 0\n");
    ASSERT_TRUE(run.parsed);
    ASSERT_TRUE(run.runAt(0));
    Scene* s = run.scene("s");
    ASSERT_TRUE(s);
    // createscene has already made camera 0; this adds camera 1.
    s->addCamera(false);
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_EQ(run.demo.cameraBank, 2);
    // Camera 23 does not exist: the current camera stays.
    EXPECT_EQ(s->currentCamera, s->cameras[0].get());
    // Switched away from camera 0 first, or cam S 0 would have nothing to change. The capital S
    // still finds scene s.
    s->currentCamera = s->cameras[1].get();
    ASSERT_TRUE(run.runAt(2000));
    EXPECT_EQ(run.demo.cameraBank, 0);
    EXPECT_EQ(s->currentCamera, s->cameras[0].get());
}

TEST(ScriptExecutor, SceneTimesOfStartHoldScreenshotContinueAndSetpos)
{
    Executor run(kMetaAndScene +
                 "0:05.000 start s\n"
                 "0:08.000 hold s\n"
                 "0:09.000 screenshot s 2500\n"
                 "0:12.000 continue s\n"
                 "0:14.000 setpos s 1000\n"
                 "0:20.000 stop s\n"
                 "0:30.000 start s\n");
    ASSERT_TRUE(run.parsed);
    ASSERT_TRUE(run.runAt(0));
    // The scene exists only once the frame at 0 has run. The reference stays good because this
    // script does not free the meta.
    Scene& s = *run.scene("s");
    EXPECT_FALSE(s.running);
    ASSERT_TRUE(run.runAt(5000));
    EXPECT_TRUE(s.running && s.active && !s.held);
    EXPECT_DOUBLE_EQ(s.localTime(6.5), 1.5);
    // Held at the presentation time itself, not at the 3 s it had played.
    ASSERT_TRUE(run.runAt(8000));
    EXPECT_TRUE(s.running && s.held);
    EXPECT_DOUBLE_EQ(s.localTime(8.0), 8.0);
    EXPECT_DOUBLE_EQ(s.localTime(8.9), 8.0);
    ASSERT_TRUE(run.runAt(9000));
    // screenshot puts the scene at 2500 ms and it stays held there, so at 11 s it still reads 2.5.
    EXPECT_DOUBLE_EQ(s.localTime(11.0), 2.5);
    // Continue resumes from where it stood.
    ASSERT_TRUE(run.runAt(12000));
    EXPECT_FALSE(s.held);
    EXPECT_DOUBLE_EQ(s.localTime(12.0), 2.5);
    EXPECT_DOUBLE_EQ(s.localTime(13.0), 3.5);
    ASSERT_TRUE(run.runAt(14000));
    // setpos on a running scene shifts its clock and lets it run on: 1.0 at 14 s, 2.0 at 15 s.
    EXPECT_DOUBLE_EQ(s.localTime(14.0), 1.0);
    EXPECT_DOUBLE_EQ(s.localTime(15.0), 2.0);
    ASSERT_TRUE(run.runAt(20000));
    EXPECT_FALSE(s.running);
    EXPECT_FALSE(s.active);
    // A start that runs late counts from its own time.
    ASSERT_TRUE(run.runAt(30150));
    // The command is meant for 30 s and the frame comes at 30.15 s, so the scene is already 0.15 s
    // in. The tolerance takes up rounding in the subtraction.
    EXPECT_NEAR(s.localTime(30.15), 0.15, 1e-9);
}

TEST(ScriptExecutor, SetposOnAHeldSceneMovesWhereItStands)
{
    Executor run(kMetaAndScene + "0:01.000 hold s\n0:02.000 setpos s 500\n");
    ASSERT_TRUE(run.runAt(1000));
    ASSERT_TRUE(run.runAt(2000));
    Scene& s = *run.scene("s");
    EXPECT_TRUE(s.held);
    // The held scene reads 0.5 at 2 s and at 7 s alike: setpos moves it without setting it
    // running.
    EXPECT_DOUBLE_EQ(s.localTime(2.0), 0.5);
    EXPECT_DOUBLE_EQ(s.localTime(7.0), 0.5);
}

TEST(ScriptExecutor, CommandsOfOneMillisecondRunInFileOrder)
{
    // The last fov to run decides the zoom, so both orders are tried: 1 then 2 leaves 320, 2 then
    // 1 leaves 160. At 999 ms nothing is due, at 1000 ms both commands are.
    for (const auto& [first, second, zoom] : {std::tuple{1, 2, 320.0f}, std::tuple{2, 1, 160.0f}})
    {
        Executor run("0:01.000 fov " + std::to_string(first) + "\n0:01.000 fov " + std::to_string(second) + "\n");
        ASSERT_TRUE(run.runAt(999));
        EXPECT_EQ(run.demo.nextCommand, 0u);
        ASSERT_TRUE(run.runAt(1000));
        EXPECT_EQ(run.demo.nextCommand, 2u);
        EXPECT_EQ(run.engine->referenceFocalLength, zoom);
    }
    Executor metas("0:00.000 createmeta a\n0:00.000 createmeta b\n");
    ASSERT_TRUE(metas.runAt(0));
    ASSERT_EQ(metas.demo.metas.size(), 2u);
    EXPECT_EQ(metas.demo.metas[0]->name, "a");
    EXPECT_EQ(metas.demo.metas[1]->name, "b");
}

TEST(ScriptExecutor, AFrameThatJumpsRunsEverythingDue)
{
    Executor run("0:01.000 drawfps 1\n0:02.000 fov 2\n0:03.000 fov 1\n0:03.500 restart\n0:09.000 fov 7\n");
    ASSERT_TRUE(run.runAt(500));
    EXPECT_EQ(run.demo.nextCommand, 0u);
    // One frame covers the way from 500 to 3600 ms and runs four commands in order, so fov 1
    // overwrites fov 2 and leaves 160. The command at 9 s waits. restartIndex is the position of
    // restart in the list, 3, not its time.
    ASSERT_TRUE(run.runAt(3600));
    EXPECT_EQ(run.demo.nextCommand, 4u);
    EXPECT_TRUE(run.demo.drawFps);
    EXPECT_EQ(run.engine->referenceFocalLength, 160.0f);
    EXPECT_EQ(run.demo.restartIndex, 3);
}

TEST(ScriptExecutor, CommandsDueWithStopdemoStillRun)
{
    Executor run("0:01.000 stopdemo\n0:01.000 fov 2\n0:01.000 disablelogos 1\n0:02.000 fov 1\n");
    // stopdemo sets quit, but it neither cuts off the other commands of the frame nor makes the
    // run fail. The fov at 2 s is not due yet, so nextCommand stops at 3.
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_TRUE(run.demo.quit);
    EXPECT_EQ(run.engine->referenceFocalLength, 320.0f);
    EXPECT_TRUE(run.engine->logosDisabled);
    EXPECT_EQ(run.demo.nextCommand, 3u);
}

TEST(ScriptExecutor, AMissingSceneEndsTheRunAtItsFrame)
{
    ReportCapture capture(REPORT_LOAD, true);
    Executor run(kMetaAndScene + "0:01.000 start nosuch\n0:01.000 fov 2\n");
    // Frames of a recording at 10 frames a second.
    int frame = 0;
    // Frame 10 is 1000 ms, when start nosuch comes due and fails. Had nothing failed, the loop
    // would end with frame at 100.
    for (; frame < 100; ++frame)
        if (!run.runAt(frame * 100))
            break;
    EXPECT_EQ(frame, 10);
    EXPECT_EQ(std::string(lastError.c_str()), "start: Name nicht vorhanden");
    EXPECT_EQ(run.demo.nextCommand, 3u);  // not advanced
    // The fov 2 behind the failed command did not run, so the engine keeps its starting value.
    EXPECT_EQ(run.engine->referenceFocalLength, 100.0f);
}

TEST(ScriptExecutor, MessagesOfMissingNames)
{
    // The texts are compared exactly, and the prefix need not be the command's own name: hold,
    // continue and setusercamscene report a missing scene as start, while setrt, blur and xfade
    // report it as stop.
    const struct
    {
        const char* command;
        const char* message;
    } cases[] = {
        {"activemeta x", "activemeta: Name nicht vorhanden"},
        {"freemeta x", "freemeta: Name nicht vorhanden"},
        {"loadmetascript nosuch.txt",
         "Failed loading metascript!\n\"nosuch.txt\"\nCannot read the meta script nosuch.txt."},
        {"cam x 1", "cam: Name nicht vorhanden"},
        {"setrt x s", "stop: Name nicht vorhanden"},
        {"setrt s x", "setrt: Surface nicht vorhanden"},
        {"hold x", "start: Name nicht vorhanden"},
        {"start x", "start: Name nicht vorhanden"},
        {"stop x", "stop: Name nicht vorhanden"},
        {"clear x 1 0", "clear: Name nicht vorhanden"},
        {"view x 0 0 0 0", "view: Name nicht vorhanden"},
        {"setpos x 0", "setpos: Name nicht vorhanden"},
        {"screenshot x 0", "screenshot: scenename nicht vorhanden"},
        {"continue x", "start: Name nicht vorhanden"},
        {"blur x 1 0.5", "stop: Name nicht vorhanden"},
        {"xfade x 1000", "stop: Name nicht vorhanden"},
        {"picfadein 1 x", "picture fader: Surface nicht vorhanden"},
        {"picfadeout 1 x", "picture fader: Surface nicht vorhanden"},
        {"picflash 1 x", "picture fader: Surface nicht vorhanden"},
        {"setusercamscene x", "start: Name nicht vorhanden"},
    };
    for (const bool withMeta : {true, false})
        for (const auto& c : cases)
        {
            ReportCapture capture(REPORT_LOAD, true);
            // Without an active meta, scene commands find nothing either.
            Executor run((withMeta ? kMetaAndScene : std::string()) + "0:01.000 " + c.command + "\n");
            ASSERT_TRUE(run.parsed) << c.command;
            // The frame at 0 must succeed by itself, so that the failure at 1000 ms belongs to the
            // tested command.
            ASSERT_TRUE(run.runAt(0));
            if (!withMeta && std::string(c.command) == "setrt s x")
                continue;  // without a meta it fails on the scene
            EXPECT_FALSE(run.runAt(1000)) << c.command;
            EXPECT_EQ(std::string(lastError.c_str()), c.message) << c.command << (withMeta ? "" : " (no meta)");
        }
}

TEST(ScriptExecutor, SceneCommandsWithNothingToActOnGoOn)
{
    ReportCapture capture(REPORT_LOAD, true);
    // Unlike the commands in the table above, these go on when their meta or scene is missing. The
    // first createscene runs before a meta is active and creates nothing, so m is still empty
    // after its activation, and no message is left.
    Executor run("0:00.000 createscene s\n0:00.000 loadobjectlayer s a.lwo 0\n0:00.000 createmeta m\n"
                 "0:00.000 activemeta m\n0:00.000 loadobjectlayer nosuch a.lwo 0\n");
    EXPECT_TRUE(run.runAt(0));
    EXPECT_EQ(run.demo.nextCommand, 5u);
    EXPECT_TRUE(run.demo.activeMeta->scenes.empty());
    EXPECT_EQ(std::string(lastError.c_str()), "");
}

TEST(ScriptExecutor, MetasMatchByCaseSensitivePrefixScenesInAnyCase)
{
    ReportCapture capture(REPORT_LOAD, true);
    // met is a prefix of meta1 and matches, while Meta1 differs in case and fails. Scenes match by
    // prefix as well, but in any case: INT finds Intro.
    Executor run("0:00.000 createmeta meta1\n0:00.000 activemeta met\n0:00.000 createscene Intro\n"
                 "0:00.000 start INT\n0:01.000 activemeta Meta1\n");
    ASSERT_TRUE(run.runAt(0));
    ASSERT_TRUE(run.demo.activeMeta);
    EXPECT_EQ(run.demo.activeMeta->name, "meta1");
    EXPECT_TRUE(run.scene("intro")->running);
    EXPECT_FALSE(run.runAt(1000));
    EXPECT_EQ(std::string(lastError.c_str()), "activemeta: Name nicht vorhanden");
}

TEST(ScriptExecutor, CreatesceneGivesACameraAndALight)
{
    // The clear colour holds alpha, red, green and blue from the top byte down: 0x80 gives an
    // alpha of 128/255 and 0xFF a red of 1.
    Executor run(kMetaAndScene + "0:00.000 clear s 2 0x80FF0000\n");
    ASSERT_TRUE(run.runAt(0));
    Scene* s = run.scene("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cameras.size(), 1u);
    EXPECT_EQ(s->currentCamera, s->cameras[0].get());
    EXPECT_EQ(s->lights.size(), 1u);
    EXPECT_EQ(s->clearFlags, 2u);
    EXPECT_FLOAT_EQ(s->clearColour.r, 1.0f);
    EXPECT_FLOAT_EQ(s->clearColour.g, 0.0f);
    EXPECT_NEAR(s->clearColour.a, 128.0f / 255.0f, 1e-6f);
}

TEST(ScriptExecutor, FadeCommandsSetTheFader)
{
    // Unlike the colour of clear, a fade colour uses only its low three bytes, as red, green and
    // blue: 0x00FF00 has a zero top byte and still gets an alpha of 1.
    Executor run("0:02.000 flash 1.5 0x00FF00\n0:03.000 fadeout 2 0xFF0000FF\n0:04.000 fadein 0.5 0\n");
    ASSERT_TRUE(run.runAt(2000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_FLASH_IN);
    EXPECT_DOUBLE_EQ(run.demo.fadeStart, 2.0);
    EXPECT_DOUBLE_EQ(run.demo.fadeDuration, 1.5);
    EXPECT_FLOAT_EQ(run.demo.fadeColor.g, 1.0f);
    EXPECT_FLOAT_EQ(run.demo.fadeColor.a, 1.0f);
    ASSERT_TRUE(run.runAt(3000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_OUT);
    // The colour's top byte is not alpha.
    EXPECT_FLOAT_EQ(run.demo.fadeColor.b, 1.0f);
    EXPECT_FLOAT_EQ(run.demo.fadeColor.a, 1.0f);
    ASSERT_TRUE(run.runAt(4000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_IN);
    EXPECT_EQ(run.demo.fadeTexture, nullptr);
}

TEST(ScriptExecutor, EngineSwitches)
{
    // Some keywords set a field of another name: lightfalloff sets lightBoost, and lightflash sets
    // lightColourCycling.
    Executor run("0:00.000 texanims 1\n0:00.000 lightfalloff 1\n0:00.000 lightflash 1\n0:00.000 setwireframe 1\n"
                 "0:00.000 imposters 0\n0:00.000 drawfps 1\n0:01.000 texanims 0\n0:01.000 disablelogos 0\n");
    // Set by hand so that disablelogos 0 has something to clear.
    run.engine->logosDisabled = true;
    ASSERT_TRUE(run.runAt(0));
    EXPECT_TRUE(run.engine->textureAnimations);
    EXPECT_TRUE(run.engine->lightBoost);
    EXPECT_TRUE(run.engine->lightColourCycling);
    EXPECT_TRUE(run.engine->wireframe);
    EXPECT_FALSE(run.engine->imposters);
    EXPECT_TRUE(run.demo.drawFps);
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_FALSE(run.engine->textureAnimations);
    EXPECT_FALSE(run.engine->logosDisabled);
}

TEST(ScriptExecutor, FreemetaLeavesNothingPointingIntoIt)
{
    Executor run(kMetaAndScene + "0:00.000 setusercamscene s\n0:01.000 xfade s 1000\n0:02.000 freemeta m\n");
    ASSERT_TRUE(run.runAt(0));
    EXPECT_EQ(run.engine->interactionScene, run.scene("s"));
    // The channel is a local of the test, and the scene's object only points to it. It goes out of
    // scope before run does, by which time freemeta has removed that object.
    TimerChannel sound;
    sound.init();
    run.scene("s")->addObject()->sound = &sound;
    sound.play(true);
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_CROSS);
    ASSERT_TRUE(run.demo.fadeTexture);
    // Freeing the meta has to clear what leads into it: the active meta, the cross fade with its
    // texture, and the interaction scene. The entry in metas becomes null and is not erased, so
    // the list keeps its length. A sound still playing on one of the objects is stopped.
    ASSERT_TRUE(run.runAt(2000));
    EXPECT_EQ(run.demo.activeMeta, nullptr);
    EXPECT_EQ(run.demo.metas[0], nullptr);
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_NONE);
    EXPECT_EQ(run.demo.fadeTexture, nullptr);
    EXPECT_EQ(run.engine->interactionScene, nullptr);
    EXPECT_FALSE(sound.isPlaying());
}

TEST(ScriptExecutor, FreemetaLetsTheRigsGhostGoOfItsObjects)
{
    // The ghost borrows the picked object's mesh and parent; the rig
    // leaving the freed scene must not keep them.
    Executor run(kMetaAndScene + "0:00.000 setusercamscene s\n0:01.000 freemeta m\n");
    Engine::SceneInteraction* rig = installSceneInteraction(*run.engine);
    ASSERT_TRUE(run.runAt(0));
    Object* object = run.scene("s")->addObject();
    // The object is picked by hand, so both the rig and its ghost now point into the scene that is
    // about to be freed.
    rig->picked = object;
    rig->ghost().parent = object;
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_EQ(run.engine->interactionScene, nullptr);
    // After the release picked points to the rig's own ghost, not to null.
    EXPECT_EQ(rig->picked, &rig->ghost());
    EXPECT_EQ(rig->ghost().parent, nullptr);
}

TEST(ScriptExecutor, FreemetaKeepsAColourFadeAndPassesOverEmptySlots)
{
    Executor run("0:00.000 createmeta a\n0:00.000 createmeta b\n0:00.000 flash 2 0xFFFFFF\n"
                 "0:01.000 freemeta a\n0:02.000 activemeta \"\"\n");
    ASSERT_TRUE(run.runAt(0));
    // A flash is a plain colour and takes nothing from the meta, so freeing a leaves it running.
    // Slot 0 is null from here on, and the search by name has to step over it to reach b.
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_FLASH_IN);
    // The empty name matches the first meta left.
    ASSERT_TRUE(run.runAt(2000));
    ASSERT_TRUE(run.demo.activeMeta);
    EXPECT_EQ(run.demo.activeMeta->name, "b");
}

TEST(ScriptExecutor, TheEndOfACrossFadeWithoutAnActiveMetaDoesNothing)
{
    Executor run("");
    // The fade would end at 0 + 1 = 1 s and the time is set to 2 s, so drawPictureFade goes
    // straight to the ending. There it has a scene name but no active meta to look it up in.
    run.demo.fadeMode = Demo::FADE_CROSS;
    run.demo.fadeStart = 0.0;
    run.demo.fadeDuration = 1.0;
    run.demo.fadeSceneName = "s";
    run.demo.time = 2.0;
    run.demo.drawPictureFade();
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_NONE);
}

TEST(ScriptExecutor, ASecondPlayCommandStopsTheFirstTuneAndRebases)
{
    // Declared before the Executor so that it outlives the engine that is given its address.
    NullSoundDevice device;
    Executor run("0:00.000 playogg one.ogg\n0:01.000 playmp3once two.mp3\n0:02.000 stopsound\n");
    run.engine->soundDevice = &device;
    ASSERT_TRUE(run.runAt(0));
    SoundChannel* first = run.demo.tune;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(run.demo.rebaseClock);
    ASSERT_TRUE(run.runAt(1000));
    ASSERT_TRUE(run.demo.tune);
    EXPECT_NE(run.demo.tune, first);
    // The first channel is stopped but still exists, so the old pointer can be asked.
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(run.demo.tune->isPlaying());
    // The second tune raises the flag; after the first one, started at time 0, it was still false.
    EXPECT_TRUE(run.demo.rebaseClock);
    ASSERT_TRUE(run.runAt(2000));
    EXPECT_FALSE(run.demo.tune->isPlaying());
    run.engine->soundDevice = nullptr;
}

TEST(ScriptExecutor, APlayCommandWithoutASoundDeviceGoesOn)
{
    Executor run("0:00.000 playogg one.ogg\n");
    EXPECT_TRUE(run.runAt(0));
    // A missing device is no failure, so code that uses tune has to expect null.
    EXPECT_EQ(run.demo.tune, nullptr);
    EXPECT_EQ(run.demo.nextCommand, 1u);
}

// Render targets need a device.
struct RenderTargetTest : ::testing::Test
{
    // As a member of the fixture the engine outlives the test body, and with it the Executor that
    // borrows it.
    HeadlessEngine headless{1, 64, 48};
    // A fatal failure here keeps the test body from running, so it can rely on the device.
    void SetUp() override { ASSERT_TRUE(headless.ready()) << window::lastError(); }
};

TEST_F(RenderTargetTest, ACrossFadeEndsOnItsSceneAndTheTargetIsAttachedAgain)
{
    // xfade takes its duration in milliseconds and blur in seconds: 1000 becomes 1.0 and 2 stays
    // 2.0. Both scenes are started, so that the end of the fade has another one to switch off.
    Executor run(kMetaAndScene + "0:00.000 createscene other\n0:00.000 start s\n0:00.000 start other\n"
                                 "0:01.000 xfade s 1000\n0:03.000 blur s 2 0.25\n",
                 headless.engine.get());
    ASSERT_TRUE(run.runAt(0));
    Scene& s = *run.scene("s");
    Scene& other = *run.scene("other");
    ASSERT_TRUE(run.runAt(1000));
    ASSERT_TRUE(s.renderTarget);
    ASSERT_TRUE(s.renderTargetDepth);
    ASSERT_TRUE(s.renderTargetTexture);
    EXPECT_EQ(run.demo.fadeTexture, s.renderTargetTexture);
    // The target texture carries the scene's name and is kept in the active meta's list; the scene
    // and the fader refer to that same texture.
    EXPECT_EQ(s.renderTargetTexture->name, "s");
    ASSERT_EQ(run.demo.activeMeta->textures.size(), 1u);
    EXPECT_EQ(run.demo.activeMeta->textures[0].get(), s.renderTargetTexture);
    EXPECT_EQ(run.demo.fadeSceneName, "s");
    EXPECT_DOUBLE_EQ(run.demo.fadeDuration, 1.0);
    // The fade ends: the other scene is switched off, the scene draws into
    // the back buffer, its texture stays in the meta.
    run.demo.time = 2.5;
    // The fade ran from 1 s to 2 s, so at 2.5 s this call finishes it.
    run.demo.drawPictureFade();
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_NONE);
    EXPECT_FALSE(other.active);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.renderTarget, nullptr);
    EXPECT_EQ(s.renderTargetDepth, nullptr);
    ASSERT_EQ(run.demo.activeMeta->textures.size(), 1u);
    // The next blur finds the texture and attaches its surfaces again.
    ASSERT_TRUE(run.runAt(3000));
    EXPECT_EQ(run.demo.fadeMode, Demo::FADE_BLUR);
    EXPECT_TRUE(s.renderTarget);
    EXPECT_TRUE(s.renderTargetDepth);
    EXPECT_EQ(run.demo.activeMeta->textures.size(), 1u);
    EXPECT_EQ(run.demo.fadeTexture, run.demo.activeMeta->textures[0].get());
    EXPECT_FLOAT_EQ(run.demo.blurMinAlpha, 0.25f);
    EXPECT_DOUBLE_EQ(run.demo.fadeDuration, 2.0);
}

TEST(ScriptExecutor, EveryKeywordRunsOnAnEmptyPlayer)
{
    // Whatever a command finds missing, it fails with its message or goes
    // on; nothing crashes. Commands that fail are passed over.
    ReportCapture capture(REPORT_LOAD, true);
    std::string script;
    for (const ScriptKeyword& k : scriptKeywords())
    {
        script += "0:01.000 " + std::string(k.keyword);
        for (int i = 0; i < k.argCount(); ++i)
            script += k.argType(i) == SCRIPT_ARG_STRING ? " x" : " 1";
        script += "\n";
    }
    Executor run(script);
    ASSERT_TRUE(run.parsed);
    run.demo.time = 1.0;
    int failures = 0;
    // All commands are due at 1000 ms, so a call that succeeds reaches the end of the list. A
    // failing call leaves nextCommand on the failed command, and without the step past it the loop
    // would never end.
    while (run.demo.nextCommand < run.demo.commands.size())
        if (!run.demo.runCommands(1000, run.settings))
        {
            ++failures;
            ++run.demo.nextCommand;
        }
    // Both calls draw with whatever fade and logo state the commands have left behind.
    run.demo.drawPictureFade();
    run.demo.drawLogos();
    EXPECT_GT(failures, 0);
    // quit shows that stopdemo took effect among the commands that failed.
    EXPECT_TRUE(run.demo.quit);
}

TEST(ScriptExecutor, ImpostersAndBoundsWithTheRig)
{
    Executor run("0:00.000 imposters 0\n0:00.000 setbounds -1 -2 -3 1 2 3\n0:01.000 imposters 1\n");
    auto rig = std::make_unique<Engine::SceneInteraction>(run.engine);
    // Taken before the move, which leaves rig null. From then on the engine owns the object.
    Engine::SceneInteraction& interaction = *rig;
    run.engine->interaction = std::move(rig);
    ASSERT_TRUE(run.runAt(0));
    EXPECT_FALSE(run.engine->imposters);
    const Object& pivot = interaction.pivot();
    EXPECT_TRUE(pivot.positionLimited);
    // setbounds gives the lower corner first and then the upper one: -1 -2 -3 and 1 2 3, hence -2
    // for the lower y and 3 for the upper z.
    EXPECT_EQ(pivot.positionMin.y, -2.0f);
    EXPECT_EQ(pivot.positionMax.z, 3.0f);
    // While the user drives the view the switch stays as it is.
    interaction.currentCamera = &interaction.camera();
    // The command succeeds although it changes nothing, so the script is not stopped by it.
    ASSERT_TRUE(run.runAt(1000));
    EXPECT_FALSE(run.engine->imposters);
    interaction.currentCamera = nullptr;
    // Destroys the rig while the engine still exists. The references interaction and pivot must
    // not be used after this.
    run.engine->interaction.reset();
}
