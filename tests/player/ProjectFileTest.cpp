/*
 * Tests how project settings are turned into text, saved, and read back from a file or from
 * memory. Most tests write a small project through the fixture's load(), which calls
 * loadProjectFile, and then compare the ProjectSettings and the messages caught by ReportCapture.
 * The save tests use real files in a temporary folder, and DiskFile subclasses that fail on
 * purpose, to show that an old file survives a failed save. The captured messages and g_language
 * are shared state, so tests clear the list between cases and the fixture restores the language.
 */
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "player/LocalizedString.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Compared as a whole, so it fixes the order of the keys as well as their values. Text settings
// without a value, such as BackgroundImage or AudioFile, have no line at all.
const char* DEFAULT_FILE = "GlimmerholdVersion 1\n"
                           "SceneFile \"demo.sar\"\n"
                           "BackgroundImageActivated 0\n"
                           "LoadingImageActivated 0\n"
                           "ScreenshotsActivated 0\n"
                           "AudioActivated 0\n"
                           "GlobalLightIntensity 100\n"
                           "MouseSensitivity 10\n"
                           "MoveSpeed 50\n"
                           "Collision 1\n"
                           "DisableCameraTarget 0\n"
                           "DisableFreeflight 0\n"
                           "DisableKeyboardControls 0\n"
                           "DisableColdetKey 0\n"
                           "StartCam 0\n"
                           "Lighting 1\n"
                           "Textures 1\n"
                           "Lensflares 1\n"
                           "Wireframe 0\n"
                           "Reflections 1\n"
                           "Fog 1\n"
                           "StereoSceneExtrusion 4\n"
                           "StereoDepth 1\n"
                           "StereoMode 2\n"
                           "StereoModeEnable 0\n"
                           "VideoStartTime 0\n"
                           "VideoEndTime 300\n"
                           "VideoFps 25\n"
                           "TextOverlay 0\n";

// Every written key away from its default.
ProjectSettings changedSettings()
{
    // The values must also lie within the ranges that loading accepts; otherwise the round trip
    // would replace them and report it.
    ProjectSettings s;
    s.SceneFile = "my demo.sar";
    s.BackgroundImage = "pics/Hintergrund \xc3\xa4.jpg";
    s.BackgroundImageActivated = true;
    // Outside quotes a semicolon starts a comment, so this name survives only if the value is
    // written in quotes.
    s.LoadingImage = "C:\\load;ing.jpg";
    s.LoadingImageActivated = true;
    s.ScreenshotsFolder = "/tmp/shots/";
    s.ScreenshotsActivated = true;
    s.AudioFile = "music.mp3";
    s.AudioActivated = true;
    s.GlobalLightIntensity = 500;
    s.MouseSensitivity = 1;
    s.MoveSpeed = 100;
    s.Collision = false;
    s.DisableCameraTarget = true;
    s.DisableFreeflight = true;
    s.DisableKeyboardControls = true;
    s.DisableColdetKey = true;
    s.StartCam = 3;
    s.Lighting = false;
    s.Textures = false;
    s.Lensflares = false;
    s.Wireframe = true;
    s.Reflections = false;
    s.Fog = false;
    // Has no exact binary form, so the written decimal must be precise enough to read back as the
    // same float.
    s.StereoSceneExtrusion = 12.345f;
    s.StereoDepth = 1.5f;
    s.StereoMode = 1;
    s.StereoModeEnable = true;
    s.VideoStartTime = 65;
    s.VideoEndTime = 3725;
    s.VideoFps = 60;
    s.TextOverlay = true;
    s.TextOverlayText = "first line\r\nsecond; line";
    return s;
}

struct ProjectFileFixture : ::testing::Test
{
    TempDir dir;
    // Lives as long as the test, so messages pile up over several loads unless a test clears them.
    ReportCapture capture;
    uint16_t savedLanguage = g_language;
    ~ProjectFileFixture() override { g_language = savedLanguage; }

    // Writes the text to p.qzp, replacing that of the call before. The path therefore turns up in
    // ProjectFile and in the expected messages.
    bool load(ProjectSettings& s, const std::string& text)
    {
        const std::string path = dir.write("p.qzp", text);
        DiskFile file;
        return loadProjectFile(s, &file, path.c_str());
    }
    // A reference to the list itself, so that shown().clear() starts a new case.
    std::vector<ReportCapture::Shown>& shown() { return ReportCapture::shown(); }
};

}

TEST(ProjectSettings, Defaults)
{
    ProjectSettings s;
    EXPECT_EQ(projectFileText(s), DEFAULT_FILE);
    EXPECT_EQ(s.ScriptFile, "scene.scr");
    EXPECT_FALSE(s.ProjectFile);
    EXPECT_FALSE(s.VideoFile);
    EXPECT_EQ(s.VideoCompressor, 0);

    ProjectSettings changed = changedSettings();
    changed.VideoFile = "out.avi";
    changed.ScriptFile = "other.scr";
    // Resets only part of the settings: the scene, start camera, lighting and video rate stay,
    // while the background image, move speed and overlay text go back to their defaults.
    changed.setDefaultOptions();
    EXPECT_EQ(changed.SceneFile, "my demo.sar") << "the options reset keeps the scene";
    EXPECT_EQ(changed.StartCam, 3);
    EXPECT_FALSE(changed.Lighting);
    EXPECT_EQ(changed.VideoFps, 60);
    EXPECT_FALSE(changed.BackgroundImage);
    EXPECT_EQ(changed.MoveSpeed, 50);
    EXPECT_TRUE(changed.TextOverlayText.empty());
    changed.setDefaults();
    // Cleared by hand, so the comparison below does not depend on what setDefaults() does with the
    // project's own path.
    changed.ProjectFile.reset();
    EXPECT_EQ(changed, ProjectSettings()) << "the full reset gives a new project";
}

// InstallPath is settled when a ProjectSettings is constructed, so each temporary object below
// sees the configuration as just written. Without a usable entry it is the folder of the running
// program.
TEST(ProjectSettings, InstallPath)
{
    TempDir home, machine;
    // Points at an empty folder, which keeps the configuration of whoever runs the test out of the
    // result.
    ScopedEnv userEnv("XDG_CONFIG_HOME", home.path());
    ScopedEnv machineEnv("XDG_CONFIG_DIRS", machine.path());
    // On Linux this link names the running executable. The slash is added because InstallPath ends
    // in one.
    const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_STREQ(ProjectSettings().InstallPath.c_str(), exeDir.c_str());

    machine.write("glimmerhold.conf", "[Software\\Corvane Studio\\Glimmerhold]\nInstallPath = s:/opt/glimmerhold\n");
    // The missing slash is added; the next case, which already has one, must not get a second.
    EXPECT_STREQ(ProjectSettings().InstallPath.c_str(), "/opt/glimmerhold/");
    machine.write("glimmerhold.conf", "[Software\\Corvane Studio\\Glimmerhold]\nInstallPath = s:/opt/g/\n");
    EXPECT_STREQ(ProjectSettings().InstallPath.c_str(), "/opt/g/");
    machine.write("glimmerhold.conf", "[Software\\Corvane Studio\\Glimmerhold]\nInstallPath = i:5\n");
    EXPECT_STREQ(ProjectSettings().InstallPath.c_str(), exeDir.c_str()) << "a number is no path";
}

TEST_F(ProjectFileFixture, EveryKeySurvivesSaveAndLoad)
{
    // German writes a decimal comma. Numbers formatted by the locale would come out as 1,5 here,
    // and files could not be exchanged between users.
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"})
    {
        ScopedLocale scoped(locale);
        ASSERT_TRUE(scoped.ok()) << locale;
        const ProjectSettings written = changedSettings();
        const std::string path = dir / "all.qzp";
        DiskFile out;
        ASSERT_TRUE(saveProjectFile(path.c_str(), written, &out));
        const std::string text = readWholeFile(path);
        EXPECT_NE(text.find("StereoDepth 1.5\n"), std::string::npos) << locale;
        EXPECT_NE(text.find("StereoSceneExtrusion 12.345\n"), std::string::npos) << locale;
        // The line break goes into the file as it is, inside the quotes, and does not end the
        // value.
        EXPECT_NE(text.find("TextOverlay1 \"first line\r\nsecond; line\"\n"), std::string::npos);

        // Starts from the defaults, from which the written values differ, so a key that is lost on
        // the way shows up in the comparison.
        ProjectSettings read;
        DiskFile in;
        ASSERT_TRUE(loadProjectFile(read, &in, path.c_str())) << locale;
        ProjectSettings expected = written;
        // Loading records the path it read from; that is the one difference allowed.
        expected.ProjectFile = path;
        EXPECT_EQ(read, expected) << locale;
        EXPECT_TRUE(shown().empty());
    }
}

TEST_F(ProjectFileFixture, WhatIsNotWritten)
{
    ProjectSettings s;
    // No value at all, while BackgroundImage below is an empty string; both must leave their line
    // out.
    s.SceneFile.reset();
    s.ScriptFile = "other.scr";
    s.VideoFile = "out.avi";
    s.VideoCompressor = -2;
    s.ProjectFile = "x.qzp";
    s.BackgroundImage = "";
    const std::string text = projectFileText(s);
    // The blank after BackgroundImage matters: without it the search would find
    // BackgroundImageActivated, which is written.
    for (const char* key : {"SceneFile", "ScriptFile", "VideoFile", "VideoCompressor", "ProjectFile", "InstallPath",
                            "BackgroundImage ", "TextOverlay1"})
        EXPECT_EQ(text.find(key), std::string::npos) << key;
    EXPECT_NE(text.find("\nBackgroundImageActivated 0\n"), std::string::npos);
}

TEST_F(ProjectFileFixture, ReadingRules)
{
    struct Case
    {
        const char* text;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*check)(const ProjectSettings&);
    } cases[] = {
        {"glimmerholdversion 0", [](const ProjectSettings& s) {
             // The version key is matched without regard to case, and version 0 by itself switches
             // stereo on, as the text has no other key.
             ProjectSettings d;
             d.StereoModeEnable = true;
             d.ProjectFile = s.ProjectFile;
             EXPECT_EQ(s, d) << "defaults, with stereo on in mode 2";
         }},
        {"GlimmerholdVersion -4 StereoMode 1 StereoMode 7", [](const ProjectSettings& s) {
             EXPECT_EQ(s.StereoMode, 2) << "an unknown mode stores 2, not the mode before";
             EXPECT_TRUE(s.StereoModeEnable);
         }},
        {"GlimmerholdVersion 1 StereoMode 1 StereoMode 0", [](const ProjectSettings& s) {
             EXPECT_EQ(s.StereoMode, 1) << "0 turns stereo off and keeps the mode";
             EXPECT_FALSE(s.StereoModeEnable);
         }},
        {"GlimmerholdVersion 1 StereoModeEnable 0 StereoModeEnable 5", [](const ProjectSettings& s) {
             // Any number but 0 may switch this one on: 5 counts as true here.
             EXPECT_TRUE(s.StereoModeEnable);
         }},
        {"GlimmerholdVersion 1 Fog 2 Lighting -1 Wireframe 1", [](const ProjectSettings& s) {
             // These switches are stricter: 2 and -1 both mean off, and 1 means on. Fog and
             // Lighting are on by default, so the values were read and not skipped.
             EXPECT_FALSE(s.Fog);
             EXPECT_FALSE(s.Lighting);
             EXPECT_TRUE(s.Wireframe);
         }},
        {"GlimmerholdVersion 1 Bogus 7 MoveSpeed 20 FOG 0", [](const ProjectSettings& s) {
             EXPECT_EQ(s.MoveSpeed, 20) << "an unknown key and the number after it are passed over";
             EXPECT_FALSE(s.Fog);
         }},
        {"GlimmerholdVersion 1 Bogus MoveSpeed 20", [](const ProjectSettings& s) {
             EXPECT_EQ(s.MoveSpeed, 20) << "an unknown key is dropped by itself";
         }},
        {"GlimmerholdVersion 1\nTextOverlay1 \"a\"\nTextOverlay2 \"b\"\ntextoverlay3 c", [](const ProjectSettings& s) {
             // The overlay lines are joined with \r\n in the order they come. The last one shows
             // that quotes are optional for a single word and that the key's case does not matter.
             EXPECT_EQ(s.TextOverlayText, "a\r\nb\r\nc");
         }},
        {"GlimmerholdVersion 1 SceneFile \"with blank.sar\" ; comment\nAudioFile x.mp3", [](const ProjectSettings& s) {
             // Quotes keep the blank in the name. The comment ends with its line, so AudioFile on
             // the next line is still read.
             EXPECT_EQ(s.SceneFile, "with blank.sar");
             EXPECT_EQ(s.AudioFile, "x.mp3");
         }},
        {"GlimmerholdVersion 1 VideoCompressor -3 StereoDepth 0x10", [](const ProjectSettings& s) {
             // Read from a file although saving leaves this key out.
             EXPECT_EQ(s.VideoCompressor, -3);
             EXPECT_EQ(s.StereoDepth, 5.0f) << "hexadecimal 16, then held to the dialog's range";
         }},
        {"GlimmerholdVersion 1 SceneFile", [](const ProjectSettings& s) {
             EXPECT_EQ(s.SceneFile, "demo.sar") << "a value cut off by the end sets nothing";
         }},
    };
    for (const Case& c : cases)
    {
        ProjectSettings s;
        // A name from before, to show that a successful load replaces it.
        s.ProjectFile = "old.qzp";
        ASSERT_TRUE(load(s, c.text)) << c.text;
        EXPECT_EQ(s.ProjectFile, dir / "p.qzp");
        c.check(s);
    }
}

// An empty quoted value is an empty value: it names no file, and the key
// after it is read as a key, not taken for the value.
TEST_F(ProjectFileFixture, AnEmptyValueIsEmptyForEveryTextKey)
{
    using Text = std::optional<std::string> ProjectSettings::*;
    // Pairs each key with a pointer to its member, so that one loop can check all five fields.
    struct Case
    {
        const char* key;
        Text field;
    } cases[] = {
        {"SceneFile", &ProjectSettings::SceneFile},
        {"BackgroundImage", &ProjectSettings::BackgroundImage},
        {"LoadingImage", &ProjectSettings::LoadingImage},
        {"ScreenshotsFolder", &ProjectSettings::ScreenshotsFolder},
        {"AudioFile", &ProjectSettings::AudioFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // Starts with names in place of defaults, so that an empty optional below shows the old
        // name was really removed.
        ProjectSettings s = changedSettings();
        // If the empty quotes were skipped, BackgroundImageActivated would be taken as the file
        // name. MoveSpeed 20 differs from both the starting 100 and the default 50, so it must
        // come from this text.
        ASSERT_TRUE(load(s, std::string("GlimmerholdVersion 1\n") + c.key +
                                " \"\"\nBackgroundImageActivated 1\nMoveSpeed 20\n"));
        EXPECT_EQ(s.*c.field, std::nullopt);
        EXPECT_TRUE(s.BackgroundImageActivated);
        EXPECT_EQ(s.MoveSpeed, 20);
        EXPECT_TRUE(shown().empty());
    }

    ProjectSettings s;
    ASSERT_TRUE(load(s, "GlimmerholdVersion 1\nTextOverlay1 \"\"\nTextOverlay2 \"\"\nTextOverlay3 \"c\"\nFog 0\n"));
    // Empty lines count too: nothing, a break, nothing, a break, then c.
    EXPECT_EQ(s.TextOverlayText, "\r\n\r\nc");
    EXPECT_FALSE(s.Fog);

    // The same from text in memory (an exported player's project).
    ProjectSettings fromMemory;
    const std::string text = "GlimmerholdVersion 1 SceneFile \"\" Fog 0";
    // The text's length is handed over with the pointer, and the last argument only gives the text
    // a name.
    ASSERT_TRUE(loadProjectText(fromMemory, text.data(), uint32_t(text.size()), "embedded.qzp"));
    EXPECT_EQ(fromMemory.SceneFile, std::nullopt);
    EXPECT_FALSE(fromMemory.Fog);
}

TEST_F(ProjectFileFixture, OverlayTextRoundTripsAsOneValue)
{
    ProjectSettings s;
    ASSERT_TRUE(load(s, "GlimmerholdVersion 1 TextOverlay1 \"a\" TextOverlay2 \"b\""));
    const std::string text = projectFileText(s);
    // Two values read become one value written, with the break inside the quotes. Reading that
    // gives the same text again, so repeated saves do not change it.
    EXPECT_NE(text.find("\nTextOverlay1 \"a\r\nb\"\n"), std::string::npos);
    EXPECT_EQ(text.find("TextOverlay2"), std::string::npos);
    ProjectSettings again;
    ASSERT_TRUE(load(again, text));
    EXPECT_EQ(again.TextOverlayText, "a\r\nb");
}

// A project is refused when its version is above 1, when its first key is not the version, when it
// is empty or when the file is absent. In each case the load returns false, gives one message in
// the current language and changes no setting.
TEST_F(ProjectFileFixture, RefusedFilesLeaveTheSettingsAlone)
{
    struct Case
    {
        const char* text; // null: no file at all
        uint16_t language;
        // Holds the temporary folder's path, so it is put together at run time. The slash binds
        // tighter than the plus: dir / "p.qzp" is formed first and then joined to the text.
        std::string message;
    } cases[] = {
        {"GlimmerholdVersion 2\nFog 0", LANGUAGE_ENGLISH,
         "This Projectfile was created with a newer version of Glimmerhold.\nLoading aborted."},
        {"GlimmerholdVersion 2\nFog 0", LANGUAGE_GERMAN,
         "Diese Projektdatei wurde mit einer neueren Glimmerhold-Version erstellt.\nDer Ladevorgang wurde abgebrochen."},
        {"SceneFile \"x\" GlimmerholdVersion 1", LANGUAGE_ENGLISH,
         "This is no valid Glimmerhold projectfile.\nLoading aborted.\n\"" + dir / "p.qzp" + "\""},
        {"", LANGUAGE_GERMAN,
         "Dies ist keine g\xc3\xbcltige Glimmerhold-Projektdatei.\nDer Ladevorgang wurde abgebrochen.\n\"" +
             dir / "p.qzp" + "\""},
        {nullptr, LANGUAGE_ENGLISH, "The Projectfile \"" + dir / "missing.qzp" + "\" could not be found."},
        {nullptr, LANGUAGE_GERMAN, "Die Projektdatei \"" + dir / "missing.qzp" + "\" konnte nicht gefunden werden."},
    };
    for (const Case& c : cases)
    {
        g_language = c.language;
        shown().clear();
        ProjectSettings s = changedSettings();
        s.ProjectFile = "mine.qzp";
        // A full copy, ProjectFile included: a refused load must not even take over the name of
        // the file it tried.
        const ProjectSettings before = s;
        if (c.text)
            EXPECT_FALSE(load(s, c.text));
        else
        {
            DiskFile file;
            EXPECT_FALSE(loadProjectFile(s, &file, (dir / "missing.qzp").c_str()));
        }
        EXPECT_EQ(s, before) << c.message;
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].message, c.message);
        EXPECT_EQ(shown()[0].caption, c.language == LANGUAGE_GERMAN ? "Fehler" : "Error");
    }
}

// Values out of range do not make a load fail. They are replaced, and a single message lists every
// replacement as key, old value and new value.
TEST_F(ProjectFileFixture, ValuesOutsideTheDialogRangesAreReplaced)
{
    g_language = LANGUAGE_ENGLISH;
    struct Case
    {
        const char* values;
        // Listed in a fixed order and not in that of the file: MoveSpeed comes first in the third
        // text but last in its message.
        const char* replaced;
        void (*check)(const ProjectSettings&);
    } cases[] = {
        {"VideoFps 0", "\nVideoFps 0 -> 25", [](const ProjectSettings& s) { EXPECT_EQ(s.VideoFps, 25); }},
        {"VideoFps 29", "\nVideoFps 29 -> 25", [](const ProjectSettings& s) { EXPECT_EQ(s.VideoFps, 25); }},
        {"MoveSpeed 0 MouseSensitivity 101 GlobalLightIntensity -5",
         "\nGlobalLightIntensity -5 -> 0\nMouseSensitivity 101 -> 100\nMoveSpeed 0 -> 1",
         [](const ProjectSettings& s) {
             // Numbers beyond a limit are held to the nearest one: 0 becomes 1, 101 becomes 100
             // and -5 becomes 0. VideoFps is different: 0 and 29 both fall back to the default 25.
             EXPECT_EQ(s.MoveSpeed, 1);
             EXPECT_EQ(s.MouseSensitivity, 100);
             EXPECT_EQ(s.GlobalLightIntensity, 0);
         }},
        {"StereoDepth 0 StereoSceneExtrusion nan", "\nStereoSceneExtrusion nan -> 4\nStereoDepth 0 -> 0.00025000001",
         [](const ProjectSettings& s) {
             // 0.00025 has no exact float, which is why the message shows 0.00025000001. A nan has
             // no nearest limit and gets the default 4.
             EXPECT_EQ(s.StereoDepth, 0.00025f);
             EXPECT_EQ(s.StereoSceneExtrusion, 4.0f);
         }},
        {"VideoStartTime 600", "\nVideoStartTime 600 -> 0", [](const ProjectSettings& s) {
             // 600 would be a valid time, but it lies after the default end of 300. The start
             // gives way and the end stays.
             EXPECT_EQ(s.VideoStartTime, 0);
             EXPECT_EQ(s.VideoEndTime, 300);
         }},
        {"StartCam -1 VideoEndTime 90000", "\nStartCam -1 -> 0\nVideoEndTime 90000 -> 86399",
         [](const ProjectSettings& s) {
             EXPECT_EQ(s.StartCam, 0);
             EXPECT_EQ(s.VideoEndTime, 86399);
         }},
    };
    for (const Case& c : cases)
    {
        shown().clear();
        ProjectSettings s;
        ASSERT_TRUE(load(s, std::string("GlimmerholdVersion 1 ") + c.values)) << c.values;
        c.check(s);
        // One message for the whole file, however many values were replaced.
        ASSERT_EQ(shown().size(), 1u) << c.values;
        EXPECT_EQ(shown()[0].message, "The Projectfile \"" + dir / "p.qzp" +
                                          "\" holds values outside the allowed ranges. They were replaced:" + c.replaced);
    }
}

TEST_F(ProjectFileFixture, RereadingTheCurrentProjectByItsOwnName)
{
    // The name handed in may be the settings' own, which the read replaces.
    g_language = LANGUAGE_ENGLISH;
    ProjectSettings s;
    // Longer than a string keeps inside itself, so the characters lie on the heap. If the load
    // went on using the pointer after replacing ProjectFile, it would read freed memory.
    s.ProjectFile = std::string(200, 'p') + ".qzp";
    const std::string name = *s.ProjectFile;
    // The bad rate forces a message after the settings were replaced, and that message needs the
    // name once more.
    const std::string text = "GlimmerholdVersion 1 VideoFps 0";
    ASSERT_TRUE(loadProjectText(s, text.data(), static_cast<uint32_t>(text.size()), s.ProjectFile->c_str()));
    EXPECT_EQ(s.ProjectFile, name);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].message,
              "The Projectfile \"" + name + "\" holds values outside the allowed ranges. They were replaced:\nVideoFps 0 -> 25");
}

TEST_F(ProjectFileFixture, SaveRefusesAQuoteAndKeepsTheOldFile)
{
    const std::string path = dir.write("keep.qzp", "old contents");
    // The unary plus turns each lambda into a function pointer; without it the three would have
    // different types and could not share one list.
    for (auto change : {+[](ProjectSettings& s) { s.SceneFile = "a\"b.sar"; },
                        +[](ProjectSettings& s) { s.TextOverlayText = "say \"hi\""; },
                        +[](ProjectSettings& s) { s.ScreenshotsFolder = "\""; }})
    {
        shown().clear();
        ProjectSettings s;
        change(s);
        DiskFile file;
        // Text values are written between double quotes, so one inside a value would end it early
        // when read back. The save is refused before the file on disk is touched.
        EXPECT_FALSE(saveProjectFile(path.c_str(), s, &file));
        EXPECT_EQ(readWholeFile(path), "old contents");
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_NE(shown()[0].message.find("double quote"), std::string::npos);
    }
}

TEST_F(ProjectFileFixture, FailedSavesAreReportedAndLeaveNothingBehind)
{
    g_language = LANGUAGE_ENGLISH;
    // A folder where the file should go: the new file is written, but it
    // cannot take the folder's place.
    std::filesystem::create_directory(dir / "taken.qzp");
    // Three ways to fail: the folder does not exist, the name belongs to a folder, and the name is
    // empty.
    const std::string names[] = {dir / "no/such/folder/p.qzp", dir / "taken.qzp", ""};
    for (const std::string& name : names)
    {
        shown().clear();
        DiskFile file;
        EXPECT_FALSE(saveProjectFile(name.c_str(), ProjectSettings(), &file)) << name;
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].message, "The Projectfile \"" + name + "\" could not be saved.");
        EXPECT_EQ(shown()[0].caption, "Error");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.qzp"));
    // A save writes name.new first and then moves it over the target. When the move fails, the new
    // file must be removed.
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.qzp.new"));
}

TEST_F(ProjectFileFixture, AFailedWriteKeepsTheOldFile)
{
    // A disk file whose writes stop short, as on a full disk.
    struct ShortWrites : DiskFile
    {
        // Stores half the bytes and returns that smaller count, which is the only sign of the
        // failure: a save that ignored it would put a cut-off project in place of the old one.
        uint32_t write(const void* buffer, uint32_t count) override { return DiskFile::write(buffer, count / 2); }
    };
    g_language = LANGUAGE_GERMAN;
    const std::string path = dir.write("keep.qzp", "old contents");
    ShortWrites file;
    EXPECT_FALSE(saveProjectFile(path.c_str(), changedSettings(), &file));
    EXPECT_EQ(readWholeFile(path), "old contents");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].message, "Die Projektdatei \"" + path + "\" konnte nicht gespeichert werden.");
    EXPECT_EQ(shown()[0].caption, "Fehler");
}

TEST_F(ProjectFileFixture, AFailedCloseKeepsTheOldFile)
{
    // A disk file that reports a failure when it is closed, as when the
    // last buffered bytes cannot be stored.
    struct FailingClose : DiskFile
    {
        // Really closes the file first, so no handle stays open, and only then reports the
        // failure.
        bool close() override
        {
            DiskFile::close();
            return false;
        }
    };
    g_language = LANGUAGE_ENGLISH;
    const std::string path = dir.write("keep.qzp", "old contents");
    FailingClose file;
    // Every write succeeds here, so the result of close() must be checked before the new file may
    // replace the old one.
    EXPECT_FALSE(saveProjectFile(path.c_str(), changedSettings(), &file));
    EXPECT_EQ(readWholeFile(path), "old contents");
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].message, "The Projectfile \"" + path + "\" could not be saved.");
}

TEST_F(ProjectFileFixture, SavingKeepsTheFilesModeAndLinks)
{
    namespace fs = std::filesystem;
    // A private project stays private.
    const std::string path = dir.write("private.qzp", "old contents");
    // Replaces the mode as a whole: the owner may read and write, others nothing.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    DiskFile file;
    ASSERT_TRUE(saveProjectFile(path.c_str(), changedSettings(), &file));
    // The project on disk is now a newly created file, so its mode has to be carried over from the
    // old one; the process's default would usually let others read it.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Saving through a link writes the file it names and keeps the link.
    const std::string real = dir.write("real.qzp", "old contents");
    fs::create_symlink(real, dir / "link.qzp");
    // Moving the new file onto the link would turn the link into an ordinary file and leave
    // real.qzp old. The link has to be followed first, which is also why the check below looks for
    // the leftover beside the real file.
    ASSERT_TRUE(saveProjectFile((dir / "link.qzp").c_str(), changedSettings(), &file));
    EXPECT_TRUE(fs::is_symlink(dir / "link.qzp"));
    EXPECT_EQ(readWholeFile(real), projectFileText(changedSettings()));
    EXPECT_FALSE(fs::exists(real + ".new"));
    EXPECT_TRUE(shown().empty());
}

TEST_F(ProjectFileFixture, AWriteProtectedFileIsNotReplaced)
{
    // Permission bits do not stop root, so the save would succeed and the checks below would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "write protection does not hold for the superuser";
    g_language = LANGUAGE_ENGLISH;
    const std::string path = dir.write("locked.qzp", "old contents");
    // Moving a file over another needs write permission for the folder, not for the file replaced.
    // A save by way of a new file must therefore look at the old file's own mode to respect this.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    DiskFile file;
    EXPECT_FALSE(saveProjectFile(path.c_str(), changedSettings(), &file));
    EXPECT_EQ(readWholeFile(path), "old contents");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].message, "The Projectfile \"" + path + "\" could not be saved.");
}

TEST_F(ProjectFileFixture, SaveGoesBackToTheFileThatWasRead)
{
    dir.write("project.qzp", "GlimmerholdVersion 1\nMoveSpeed 7\n");
    std::filesystem::create_directory(dir / "work");
    // Makes the empty subfolder the current one, so project.qzp can only be found one level up.
    WorkingDir cwd(dir / "work");
    ProjectSettings s;
    ASSERT_TRUE(loadProject("project.qzp", s)) << "found in the parent folder";
    EXPECT_EQ(s.MoveSpeed, 7);
    ASSERT_TRUE(s.ProjectFile);
    // Compared in canonical form, since the recorded path may be relative or contain dots.
    EXPECT_EQ(std::filesystem::canonical(*s.ProjectFile), std::filesystem::canonical(dir / "project.qzp"));

    s.MoveSpeed = 8;
    // Saving under the recorded name must reach the parent's file; saving under the bare name
    // would create a second project in work, which the next line rules out.
    ASSERT_TRUE(saveProject(s.ProjectFile->c_str(), s));
    EXPECT_FALSE(std::filesystem::exists(dir / "work/project.qzp"));
    EXPECT_NE(readWholeFile(dir / "project.qzp").find("\nMoveSpeed 8\n"), std::string::npos);
}

TEST_F(ProjectFileFixture, DamagedCopiesOfARealFile)
{
    std::string text = projectFileText(changedSettings());
    // Cuts the text at every seventh byte, from nothing at all up to the end: inside keys,
    // numbers, quotes and the UTF-8 letter.
    for (size_t cut = 0; cut <= text.size(); cut += 7)
    {
        // The result is left open, as a cut within the version line is refused and a later one may
        // load. The reader only has to come back without reading past the given length.
        ProjectSettings s;
        loadProjectText(s, text.data(), static_cast<uint32_t>(cut), "cut.qzp");
    }
    for (size_t i = 0; i < text.size(); i += 5)
    {
        std::string damaged = text;
        // The mask has no zero effect: it changes the byte whatever it was, and flips its top bit,
        // so an ASCII character becomes a byte above 127. G, 0x47, turns into 0xE2.
        damaged[i] = static_cast<char>(damaged[i] ^ 0xA5);
        ProjectSettings s;
        if (loadProjectText(s, damaged.data(), static_cast<uint32_t>(damaged.size()), "damaged.qzp"))
        {
            // Whatever was read is within the dialog's ranges.
            EXPECT_GE(s.VideoFps, 12);
            // Holds for pairs as well: damage to one of the two times can put the start past the
            // end, and loading must then replace a value.
            EXPECT_LT(s.VideoStartTime, s.VideoEndTime);
            // Other numbers are stored as 2, and 0 leaves the mode as it was, so no third value
            // can come out of a damaged digit.
            EXPECT_TRUE(s.StereoMode == 1 || s.StereoMode == 2);
        }
    }
}
