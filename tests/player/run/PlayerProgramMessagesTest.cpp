#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "lightwave/LwoBytes.h"
#include "player/export/VideoExporter.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The player program run headless on small damaged presentations that the
// tests pack with the archive writer: each failure is written once on
// standard error, naming the file it is about and the cause.
namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

const char* const kCamera = "AddCamera\nCameraMotion\nNumChannels 0\n";

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The text with ASCII capitals made small, to count a name however it is spelled.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string bytesOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// One second of a tone, as a WAV file.
std::string toneWav()
{
    std::vector<int16_t> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lrint(12000 * std::sin(2 * M_PI * 440.0 * double(i) / 44100)));
    return bytesOf(testfiles::wav(samples, 1, 44100));
}

// An 8-bit BMP of 16 x 16 grey pixels.
std::string greyBmp()
{
    std::string b = "BM";
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    auto u16 = [&b](uint16_t v) {
        b += char(v);
        b += char(v >> 8);
    };
    u32(54 + 1024 + 256);
    u32(0);
    u32(54 + 1024);
    u32(40);
    u32(16);
    u32(16);
    u16(1);
    u16(8);
    u32(0);
    u32(256);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    for (int i = 0; i < 256; ++i)
        b += std::string{char(i), char(i), char(i), 0};
    return b + std::string(256, char(128));
}

// The loudest sample of a 16-bit WAV file that the recording wrote.
int loudest(const std::string& wav)
{
    const size_t at = wav.find("data");
    int peak = 0;
    for (size_t i = at + 8; at != std::string::npos && i + 1 < wav.size(); i += 2)
    {
        int16_t s;
        std::memcpy(&s, wav.data() + i, 2);
        peak = std::max(peak, std::abs(int(s)));
    }
    return peak;
}

struct ProgramRun
{
    int status = -1;
    std::string errors;  // standard error
};

class PlayerProgramMessages : public ::testing::Test
{
protected:
    TempDir dir;
    std::string content = dir.write("content/.keep", "");

    // The presentation "demo.sar" of these entries (in the folder `where`).
    void archive(const Entries& entries, const std::string& where = "content")
    {
        std::filesystem::remove(dir / (where + "/demo.sar"));
        DiskFile files;
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive((dir / (where + "/demo.sar")).c_str()));
        for (const auto& [name, bytes] : entries)
        {
            ASSERT_TRUE(writer.create(name.c_str()));
            ASSERT_EQ(writer.write(bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
            ASSERT_TRUE(writer.close());
        }
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    // The player on the content folder, headless (no display to show a
    // message box on either), with `arguments`,
    // recording one second at two frames a second (its sound beside): a
    // run that does not fail ends with that second.
    ProgramRun run(const std::string& arguments = "")
    {
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        const std::string errors = dir / "stderr.txt";
        const std::string command = "cd '" + dir / "content" +
                                    "' && DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
                                    "XDG_CONFIG_HOME='" + dir / "config" + "' XDG_CONFIG_DIRS='" + dir / "config" +
                                    "' '" + GLIM_PLAYER_PROGRAM + "' -nosetup -video '" + dir / "out/f" +
                                    "' -fps 2 -start 0 -end 1 -size 32x24 " + arguments + " >/dev/null 2>'" + errors +
                                    "'";
        ProgramRun result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.errors = readWholeFile(errors);
        return result;
    }
};
}  // namespace

// A failed run writes its failure once: the report's line, then only the
// verdict, not the same text again.
TEST_F(PlayerProgramMessages, AFailureIsWrittenOnce)
{
    archive({{"scene.scr", "0:00.000 disablelogos 1\n0:00.100 bogus 1\n"}});
    const ProgramRun r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.errors, "Unknown keyword \"bogus\""), 1u) << r.errors;
    EXPECT_EQ(count(r.errors, "Loading aborted."), 1u) << r.errors;

    // A scene cut short before its camera: the scene is named, and the meta
    // script's failure does not repeat it.
    const std::string scene = std::string("LWSC\n3\n\nAddNullObject Thing\n") + kCamera;
    archive({{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript show.mts\n"},
             {"show.mts", "short.lws\n"},
             {"short.lws", scene.substr(0, scene.find("AddCamera") + 5)}});
    const ProgramRun cut = run();
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(count(cut.errors, "There must be at least one camera in the scene. \"short.lws\"\n"), 1u) << cut.errors;
    EXPECT_EQ(count(cut.errors, "at least one camera"), 1u) << cut.errors;
    EXPECT_EQ(count(cut.errors, "Failed loading metascript! \"show.mts\""), 1u) << cut.errors;
    EXPECT_EQ(count(cut.errors, "Loading aborted."), 1u) << cut.errors;
}

// Without a display, what is reported before the run (a refused option, a
// damaged project file) is written to stderr, whose line says that nothing
// showed it, and the program ends at once.
TEST_F(PlayerProgramMessages, AReportBeforeTheRunSaysOnStderrThatItWasNotShown)
{
    dir.write("content/bad.qzp", "no project\n");
    struct Case
    {
        const char* arguments;
        int status;
        const char* line;
    };
    for (const Case& c : {Case{"-bogus", 2, "[error, not shown] invald commandline parameter specified! -bogus\n"},
                          Case{"bad.qzp", 1,
                               "[Error, not shown] This is no valid Glimmerhold projectfile. Loading aborted. "
                               "\"bad.qzp\"\n"}})
    {
        SCOPED_TRACE(c.arguments);
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(count(r.errors, c.line), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, ", shown]"), 0u) << r.errors;
    }
}

// A script value that is no finite number is a parse error with its line.
TEST_F(PlayerProgramMessages, AScriptNumberThatIsNotFiniteIsAParseError)
{
    for (const char* value : {"nan", "inf", "1e999"})
    {
        SCOPED_TRACE(value);
        archive({{"scene.scr", std::string("0:00.000 disablelogos 1\n0:00.000 fadein\n  ") + value + " 0xFFFFFF\n"}});
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(count(r.errors, "scene.scr(3): error: Not a finite number \"" + std::string(value) + "\"!"), 1u)
            << r.errors;
    }
}

// An empty value in the project file names no scene: the project is one
// without a scene, and the key after the empty value is read as a key.
TEST_F(PlayerProgramMessages, AnEmptySceneFileInTheProjectMeansNoScene)
{
    archive({{"scene.scr", "0:00.000 disablelogos 1\n"}});
    dir.write("content/show.qzp",
              "GlimmerholdVersion 1\nSceneFile \"\"\nBackgroundImageActivated 0\nStereoModeEnable 0\n");
    const ProgramRun r = run("show.qzp");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.errors, "Es wurde keine Szenendatei angegeben."), 1u) << r.errors;
    EXPECT_EQ(count(r.errors, "BackgroundImageActivated"), 0u) << r.errors;
}

// Damaged WAV files play the sound they hold, with one report naming the
// file and the cause.
TEST_F(PlayerProgramMessages, ADamagedWavFilePlaysWhatItHoldsAndSaysSo)
{
    const std::string whole = toneWav();
    const size_t dataSize = whole.find("data") + 4;
    std::string flipped = whole, unsized = whole;
    flipped.replace(0, 4, "FFIR");
    unsized.replace(dataSize, 4, "\xFF\xFF\xFF\xFF");
    const struct Case
    {
        const char* what;
        std::string file;
        std::string cause;
    } cases[] = {
        {"cut at 10 %", whole.substr(0, whole.size() / 10),
         "the file ends after " + std::to_string(whole.size() / 10 - 44) + " of the 88200 bytes of its sound"},
        {"RIFF flipped", flipped, "it does not begin with \"RIFF\""},
        {"data size 0xFFFFFFFF", unsized,
         "the length of its sound is not stored (0xFFFFFFFF), so it plays to the end of the file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        archive({{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 playogg sounds/tone.wav\n"},
                 {"sounds/tone.wav", c.file}});
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, "Sound file \"sounds/tone.wav\""), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, "Sound file \"sounds/tone.wav\" is incomplete or damaged; the sound it holds plays: " +
                                      c.cause + " \n"),
                  1u)
            << r.errors;
        EXPECT_GT(loudest(readWholeFile(dir / "out/f.wav")), 10000) << "the sound is in the recording";
    }
}

// Pictures that a scene names: a truncated one is named by the loader's
// report, a missing one is reported with the scene that names it, once,
// whether the scene is shown or only loaded.
TEST_F(PlayerProgramMessages, APictureNamedByASceneIsReportedOnceByName)
{
    const std::string bmp = greyBmp();
    auto sceneNaming = [](const char* picture) {
        return std::string("LWSC\n3\n\n") + kCamera + "BGImage\n{ Clip\n  { Still " + picture + "\n  }\n}\n";
    };
    const Entries pictures = {{"pictures/cut.bmp", bmp.substr(0, bmp.size() - 100)},
                              {"cut.lws", sceneNaming("pictures/cut.bmp")},
                              {"missing.lws", sceneNaming("pictures/missing.jpg")},
                              {"cut.mts", "cut.lws\n"},
                              {"missing.mts", "missing.lws\n"}};
    for (const char* shown : {"cut", "missing"})
    {
        SCOPED_TRACE(shown);
        Entries entries = pictures;
        entries.push_back({"scene.scr", std::string("0:00.000 disablelogos 1\n0:00.000 loadmetascript cut.mts\n"
                                                    "0:00.000 loadmetascript missing.mts\n0:00.000 activemeta ") +
                                            shown + ".mts\n0:00.000 start " + shown + "\n"});
        archive(entries);
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, "loadBMP: Truncated BMP file \"pictures/cut.bmp\""), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, "Missing texture \"pictures/missing.jpg\" !!! The scene \"missing.lws\" names it, "
                                  "but it is not found."),
                  1u)
            << r.errors;
        EXPECT_EQ(count(r.errors, "cut.bmp"), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, "missing.jpg"), 1u) << r.errors;
    }
}

// A file that many objects, scenes, surfaces, metas or script commands use
// and that cannot be loaded: one report for the run, however often, by
// whichever path and under whichever spelling of its name it is used. A file
// that gives an object in spite of damage is read again by a later meta, as
// a good one is, but not reported again.
TEST_F(PlayerProgramMessages, AFileThatFailsIsReportedOnceHoweverOftenItIsUsed)
{
    std::string objects = "LWSC\n3\n\n";
    for (const char* layer : {"1", "2", "1"})
        objects += std::string("LoadObjectLayer ") + layer + " letters.lwo\n";
    const std::string scene = objects + kCamera + "BGImage\n{ Clip\n  { Still sky.jpg\n  }\n}\n";
    const struct Case
    {
        const char* what;
        std::optional<std::string> object;
        std::vector<std::string> messages;
    } cases[] = {
        {"empty", "", {"letters.lwo is not an LWO2 file!"}},
        {"an LWOB file", std::string("FORM\0\0\0\4LWOB", 12), {"letters.lwo is not an LWO2 file!"}},
        {"missing", std::nullopt, {"error: \"letters.lwo\" not found !!!", "letters.lwo could not be opened!"}},
        // Read as far as it goes, it has none of the layers asked for.
        {"cut to its header",
         std::string("FORM\0\0\0\x64LWO2", 12),
         {"letters.lwo: the FORM chunk at offset 0 runs past the end of the file!",
          "0 is not a valid layer number for letters.lwo!", "1 is not a valid layer number for letters.lwo!"}},
        {"cut short",
         std::string("FORM\0\0\0\x14LWO2PNTS\0\0\0\x64", 20),
         {"letters.lwo: the PNTS chunk at offset 12 runs past the end of the file!",
          "0 is not a valid layer number for letters.lwo!", "1 is not a valid layer number for letters.lwo!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Two scenes of one meta, each using the object three times, and a
        // background whose ".dds" companion is damaged; then a second meta
        // whose scene uses the object again; then the script loads its
        // layers, naming the file in capitals, into a scene of a meta of its
        // own, as the first meta goes.
        Entries entries = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript show.mts\n"
                                         "0:00.000 activemeta show.mts\n0:00.000 start one\n0:00.000 start two\n"
                                         "0:00.000 loadmetascript more.mts\n0:00.000 activemeta more.mts\n"
                                         "0:00.000 start three\n0:00.500 createmeta finale\n"
                                         "0:00.500 activemeta finale\n0:00.500 freemeta show.mts\n"
                                         "0:00.500 createscene credits\n"
                                         "0:00.500 loadobjectlayer credits LETTERS.LWO 0\n"
                                         "0:00.500 loadobjectlayer credits LETTERS.LWO 1\n"
                                         "0:00.500 start credits\n"},
                           {"show.mts", "one.lws\ntwo.lws\n"},
                           {"more.mts", "three.lws\n"},
                           {"one.lws", scene},
                           {"two.lws", scene},
                           {"three.lws", objects + kCamera},
                           {"sky.jpg.dds", "XXXX is no DDS file"}};
        if (c.object)
            entries.push_back({"letters.lwo", *c.object});
        archive(entries);
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 0) << r.errors;
        for (const std::string& message : c.messages)
            EXPECT_EQ(count(r.errors, message), 1u) << message << '\n' << r.errors;
        EXPECT_EQ(count(lowered(r.errors), "letters.lwo"), c.messages.size()) << r.errors;
        EXPECT_EQ(count(r.errors, "Loading texture \"sky.jpg\" from .dds-file failed!!!"), 1u) << r.errors;
    }
}

// Reports of a file's content that is not what it should be name the file
// after their text.
TEST_F(PlayerProgramMessages, AFileOfTheWrongKindIsNamedAfterTheReport)
{
    const std::string invalidScene = "Invalid scene file (wrong version or file type)! \"scenes/bad.lws\"";
    const std::string sceneScript = "0:00.000 disablelogos 1\n0:00.000 loadmetascript show.mts\n";
    const std::string sky = std::string("LWSC\n3\n\n") + kCamera + "BGImage\n{ Clip\n  { Still pictures/xx.jpg\n  }\n}\n";
    auto badScene = [](const std::string& bytes) -> Entries {
        return {{"show.mts", "scenes/bad.lws\n"}, {"scenes/bad.lws", bytes}};
    };
    const struct Case
    {
        const char* what;
        Entries entries;
        const char* arguments;
        std::string message;
    } cases[] = {
        {"a scene of version -7", badScene("LWSC -7\n"), "", invalidScene},
        {"an empty scene", badScene(""), "", invalidScene},
        {"a damaged scene", badScene(std::string("\x89LW\0SC\xff", 8)), "", invalidScene},
        {"a picture that is no JPEG", {{"show.mts", "sky.lws\n"}, {"sky.lws", sky}, {"pictures/xx.jpg", "XX"}}, "",
         "JPEG: Not a JPEG file: starts with 0x58 0x58 \"pictures/xx.jpg\""},
        {"a damaged project file", {}, "show.qzp",
         "This is no valid Glimmerhold projectfile. Loading aborted. \"show.qzp\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Entries entries = c.entries;
        entries.push_back({"scene.scr", sceneScript});
        archive(entries);
        dir.write("content/show.qzp", "XX\x01 damaged");
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(count(r.errors, c.message), 1u) << r.errors;
    }
}

// Pictures are shared by every meta of the run: one that does not decode, or
// whose ".dds" companion is refused, is reported once, however many metas use it.
TEST_F(PlayerProgramMessages, APictureThatFailsIsReportedOnceForAllMetas)
{
    const struct Case
    {
        const char* picture;
        Entries files;
        std::string message;
    } cases[] = {
        {"sky.jpg", {{"sky.jpg.dds", "XXXX is no DDS file"}}, "Loading texture \"sky.jpg\" from .dds-file failed!!!"},
        {"xx.jpg", {{"xx.jpg", "XX"}}, "JPEG: Not a JPEG file: starts with 0x58 0x58 \"xx.jpg\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.picture);
        const std::string background =
            std::string("LWSC\n3\n\n") + kCamera + "BGImage\n{ Clip\n  { Still " + c.picture + "\n  }\n}\n";
        Entries entries = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript a.mts\n"
                                         "0:00.000 loadmetascript b.mts\n0:00.000 activemeta a.mts\n"
                                         "0:00.000 start one\n0:00.500 activemeta b.mts\n0:00.500 start two\n"},
                           {"a.mts", "one.lws\n"},
                           {"b.mts", "two.lws\n"},
                           {"one.lws", background},
                           {"two.lws", background}};
        entries.insert(entries.end(), c.files.begin(), c.files.end());
        archive(entries);
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, c.message), 1u) << r.errors;
    }
}

// The project's background picture goes behind every scene started: one
// that is missing (said in the user's language), that does not decode, or
// that decodes with damage is reported once for the run (the decoder's
// report names a damaged one), however many scenes of however many metas
// start, and when the metas that held it are gone before the next starts.
TEST_F(PlayerProgramMessages, TheProjectsBackgroundPictureIsReportedOnceForTheRun)
{
    const std::string jpeg = readWholeFile(std::string(GLIM_TEST_DATA_DIR) + "/images/colour_baseline.jpg");
    const struct Case
    {
        const char* what;
        const char* locale;
        Entries files;
        std::string message;
    } cases[] = {
        {"missing", "C", {}, "The Background Image \"sky.jpg\" could not be found. \n"},
        {"missing, in German", "de_DE.UTF-8", {}, "Das Hintergrundbild \"sky.jpg\" konnte nicht gefunden werden. \n"},
        {"damaged", "C", {{"sky.jpg", "XX"}}, "JPEG: Not a JPEG file: starts with 0x58 0x58 \"sky.jpg\""},
        {"cut short", "C", {{"sky.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)}},
         "Damaged JPEG file \"sky.jpg\": Premature end of JPEG file \n"},
    };
    const std::string scene = std::string("LWSC\n3\n\n") + kCamera;
    dir.write("content/show.qzp", "GlimmerholdVersion 1\nSceneFile \"demo.sar\"\nBackgroundImage \"sky.jpg\"\n"
                                  "BackgroundImageActivated 1\nStereoModeEnable 0\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Entries entries = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript a.mts\n"
                                         "0:00.000 loadmetascript b.mts\n0:00.000 activemeta a.mts\n"
                                         "0:00.000 start one\n0:00.000 start two\n0:00.500 activemeta b.mts\n"
                                         "0:00.500 start three\n0:00.500 start one\n"
                                         "0:00.500 loadmetascript c.mts\n0:00.500 activemeta c.mts\n"
                                         "0:00.500 freemeta a.mts\n0:00.500 freemeta b.mts\n0:00.500 start four\n"},
                           {"a.mts", "one.lws\ntwo.lws\n"},
                           {"b.mts", "three.lws\none.lws\n"},
                           {"c.mts", "four.lws\n"},
                           {"one.lws", scene},
                           {"two.lws", scene},
                           {"three.lws", scene},
                           {"four.lws", scene}};
        entries.insert(entries.end(), c.files.begin(), c.files.end());
        archive(entries);
        ScopedEnv language("LC_ALL", c.locale);
        const ProgramRun r = run("show.qzp");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, c.message), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, "sky.jpg"), 1u) << r.errors;
    }
}

// A picture that is missing, does not decode or decodes with damage is
// reported once for the run by whichever use comes first: scenes of two
// metas, an object's surface in two metas, the project's loading image and
// background, however the name is spelled (the project with '/', scenes and
// objects written on Windows with '\').
TEST_F(PlayerProgramMessages, APictureIsReportedOnceWhateverUsesIt)
{
    using namespace lwo;
    // A square whose surface shows the picture.
    const std::string colour = sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", "COLR")) + sub("PROJ", u2(5)) +
                                               sub("IMAG", vx(1)));
    const std::string square = form(chunk("TAGS", s0("Skin")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) +
                                    squarePoints() + chunk("POLS", "FACE" + quad(0, 1, 2, 3)) +
                                    chunk("PTAG", "SURF" + vx(0) + u2(0)) +
                                    chunk("CLIP", u4(1) + sub("STIL", s0("Pictures\\Sky.jpg"))) +
                                    chunk("SURF", s0("Skin") + s0("") + colour));
    const std::string jpeg = readWholeFile(std::string(GLIM_TEST_DATA_DIR) + "/images/colour_baseline.jpg");
    const std::string header = "LWSC\n3\n\n", object = "LoadObjectLayer 1 square.lwo\n";
    const std::string background = "BGImage\n{ Clip\n  { Still pictures\\sky.jpg\n  }\n}\n";
    const std::string projectPictures = "LoadingImage \"pictures/sky.jpg\"\nLoadingImageActivated 1\n"
                                        "BackgroundImage \"pictures/sky.jpg\"\nBackgroundImageActivated 1\n";
    const struct Case
    {
        const char* what;
        std::string scene;     // of both metas
        std::string settings;  // of the project
        std::optional<std::string> picture;
        std::string message;
    } cases[] = {
        {"missing, behind the scenes", header + kCamera + background, "", std::nullopt,
         "Missing texture \"pictures\\sky.jpg\" !!! The scene \"one.lws\" names it, but it is not found."},
        {"missing, on a surface", header + object + kCamera, "", std::nullopt,
         "Missing texture \"Pictures\\Sky.jpg\" !!!"},
        {"missing, in the project too", header + object + kCamera + background, projectPictures, std::nullopt,
         "Missing loading image \"pictures/sky.jpg\" !!!"},
        {"damaged, in the project too", header + object + kCamera + background, projectPictures, "XX",
         "JPEG: Not a JPEG file: starts with 0x58 0x58 \"pictures/sky.jpg\""},
        // Decoded for each spelling of its name, it shows what it holds.
        {"cut short, in the project too", header + object + kCamera + background, projectPictures,
         jpeg.substr(0, jpeg.size() * 2 / 3), "Damaged JPEG file \"pictures/sky.jpg\": Premature end of JPEG file \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Entries entries = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript a.mts\n"
                                         "0:00.000 loadmetascript b.mts\n0:00.000 activemeta a.mts\n"
                                         "0:00.000 start one\n0:00.500 activemeta b.mts\n0:00.500 start two\n"},
                           {"a.mts", "one.lws\n"},
                           {"b.mts", "two.lws\n"},
                           {"one.lws", c.scene},
                           {"two.lws", c.scene},
                           {"square.lwo", square}};
        if (c.picture)
            entries.push_back({"pictures/sky.jpg", *c.picture});
        archive(entries);
        dir.write("content/show.qzp",
                  "GlimmerholdVersion 1\nSceneFile \"demo.sar\"\nStereoModeEnable 0\n" + c.settings);
        const ProgramRun r = run("show.qzp");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, c.message), 1u) << r.errors;
        EXPECT_EQ(count(lowered(r.errors), "sky.jpg"), 1u) << r.errors;
    }
}

// A sound file used as the script's tune and as the sound of objects in
// scenes of two metas, which name it as Windows does: a damaged one is
// reported once and plays wherever it is used, a missing one is reported
// once, however its name is spelled.
TEST_F(PlayerProgramMessages, ASoundFileIsReportedOnceWhateverUsesIt)
{
    const std::string whole = toneWav();
    const std::string speaker = std::string("LWSC\n3\n\nAddNullObject Speaker\n// sound sounds\\chime.wav\n\n"
                                            "AddNullObject Other\n// sound Sounds\\Chime.wav\n\n") +
                                kCamera;
    const struct Case
    {
        const char* what;
        std::optional<std::string> file;
        std::string message;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 10),
         "Sound file \"sounds\\chime.wav\" is incomplete or damaged; the sound it holds plays: the file ends after " +
             std::to_string(whole.size() / 10 - 44) + " of the 88200 bytes of its sound \n"},
        // The archive names its entries with Windows' separator.
        {"missing", std::nullopt, "error: \"sounds\\chime.wav\" not found !!!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Entries entries = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 loadmetascript a.mts\n"
                                         "0:00.000 activemeta a.mts\n0:00.000 start one\n"
                                         "0:00.000 playogg sounds/chime.wav\n0:00.000 loadmetascript b.mts\n"
                                         "0:00.500 activemeta b.mts\n0:00.500 start two\n"
                                         "0:00.500 playogg sounds/chime.wav\n"},
                           {"a.mts", "one.lws\n"},
                           {"b.mts", "two.lws\n"},
                           {"one.lws", speaker},
                           {"two.lws", speaker}};
        if (c.file)
            entries.push_back({"sounds/chime.wav", *c.file});
        archive(entries);
        const ProgramRun r = run();
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(count(r.errors, c.message), 1u) << r.errors;
        EXPECT_EQ(count(lowered(r.errors), "chime.wav"), 1u) << r.errors;
        if (c.file)
        {
            EXPECT_GT(loudest(readWholeFile(dir / "out/f.wav")), 10000) << "the tune is in the recording";
        }
    }
}

// A recording needs the project's music as playing does: music that is
// missing ends the run with its report and status 1, and nothing is written.
TEST_F(PlayerProgramMessages, ARecordingWhoseMusicIsMissingEndsAsPlayingDoes)
{
    archive({{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 createmeta m\n0:00.000 activemeta m\n"
                           "0:00.000 createscene s\n0:00.000 start s\n"}});
    dir.write("content/show.qzp", "GlimmerholdVersion 1\nSceneFile \"demo.sar\"\nAudioFile \"nosuch.ogg\"\n"
                                  "AudioActivated 1\nStereoModeEnable 0\n");
    std::map<std::string, int> codecs;
    listVideoCodecs(32, 24, codecs);
    ASSERT_TRUE(codecs.count("ffv1"));
    // BMP images, then an AVI file.
    for (const std::string& video : {std::string(), "-video '" + dir / "out/f.avi" + "' -codec " +
                                                        std::to_string(codecs["ffv1"])})
    {
        SCOPED_TRACE(video);
        const ProgramRun r = run("show.qzp " + video);
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_EQ(count(r.errors, "Audio-Datei kann nicht geladen bzw. wiedergegeben werden."), 1u) << r.errors;
        EXPECT_EQ(count(r.errors, "\"nosuch.ogg\": not found"), 1u) << r.errors;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << "nothing recorded";
    }
}

// A project file names its archive by a relative name: it is looked up in
// the working directory (and its parent) first, as always, then beside the
// project file, so a project started from another folder plays.
TEST_F(PlayerProgramMessages, AProjectsArchiveIsFoundBesideTheProjectFile)
{
    const Entries good = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.000 createmeta m\n0:00.000 activemeta m\n"
                                        "0:00.000 createscene s\n0:00.000 start s\n"}};
    const Entries bad = {{"scene.scr", "0:00.000 disablelogos 1\n0:00.100 bogus 1\n"}};
    const struct Case
    {
        const char* what;
        std::optional<Entries> inWorkingDirectory, besideProject;
        int status;
        std::string said;
    } cases[] = {
        {"beside the project only", std::nullopt, good, 0, "Recorded 2 frames"},
        {"in both: the working directory's", good, bad, 0, "Recorded 2 frames"},
        {"in both: the working directory's, which fails", bad, good, 1, "Unknown keyword \"bogus\""},
        {"in neither", std::nullopt, std::nullopt, 1, "content archive \"demo.sar\": not found"},
    };
    const std::string project = dir.write("shows/show/show.qzp", "GlimmerholdVersion 1\nSceneFile \"demo.sar\"\n"
                                                                  "StereoModeEnable 0\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "content/demo.sar");
        std::filesystem::remove(dir / "shows/show/demo.sar");
        if (c.inWorkingDirectory)
            archive(*c.inWorkingDirectory);
        if (c.besideProject)
            archive(*c.besideProject, "shows/show");
        // By its full path, and by a path from the working directory.
        for (const std::string& named : {project, std::string("../shows/show/show.qzp")})
        {
            SCOPED_TRACE(named);
            const ProgramRun r = run("'" + named + "'");
            EXPECT_EQ(r.status, c.status) << r.errors;
            EXPECT_EQ(count(r.errors, c.said), 1u) << r.errors;
        }
    }
    // Only the project's own folder counts, not one of the same name beside
    // the working directory ("../sub" seen from it).
    dir.write("content/sub/show.qzp", readWholeFile(project));
    std::filesystem::create_directories(dir / "sub");
    archive(good, "sub");
    const ProgramRun r = run("sub/show.qzp");
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(count(r.errors, "content archive \"demo.sar\": not found"), 1u) << r.errors;
}
