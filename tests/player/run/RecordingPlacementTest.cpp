#include "ChildProgram.h"
#include "RecordingFixture.h"
#include "player/BmpWriter.h"
#include "support/AudioTestFiles.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Where a recording goes when it cannot be put where it was to go: nothing
// recorded is lost. The player records a show of a looping tone at 64 × 48
// and 10 frames a second; in-process, and as the player program with the
// faults of other file systems preloaded (tests/player/run/driver).
namespace
{
constexpr int W = 64, H = 48;
// A finished recording: 2 s at 10 frames a second.
constexpr int kFrames = 20;
const std::string kKept = "; cannot be put in place, kept as ";

std::string ffv1()
{
    std::map<std::string, int> codecs;
    listVideoCodecs(W, H, codecs);
    return codecs.count("ffv1") ? std::to_string(codecs["ffv1"]) : "0";
}

int64_t sizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : int64_t(size);
}

// The file names of frames 0 … frames − 1 of `prefix`, with `tail` after
// each ("" for the images, ".part" for their part files).
std::vector<std::string> frameFiles(const std::string& prefix, int frames, const std::string& tail = "")
{
    std::vector<std::string> names;
    for (int k = 0; k < frames; ++k)
        names.push_back(bmp::frameName(prefix, k) + tail);
    return names;
}

// A sequence as the closing line names it: the first and the last file.
std::string sequenceNamed(const std::string& prefix, int frames, const std::string& tail = "")
{
    return "\"" + bmp::frameName(prefix, 0) + tail + "\" … \"" + bmp::frameName(prefix, frames - 1) + tail + "\"";
}

// The frames an interrupted recording's closing line counts; -1 without one.
int interruptedAfter(const std::string& said)
{
    const std::string head = "Recording interrupted after ";
    const size_t at = said.rfind(head);
    return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + head.size());
}

std::string interruptedHead(int frames)
{
    return "Recording interrupted after " + std::to_string(frames) + " of 6000 frames";
}

// A whole BMP frame of the show, and a WAV file of `frames` frames of its sound.
bool isFrame(const std::string& path)
{
    return sizeOf(path) == bmp::HEADER_SIZE + bmp::stride(W) * H;
}
int64_t wavSize(int frames)
{
    return 44 + int64_t(frames) * 4410 * 4;
}

bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sends `sig` to the program while it runs (never to a process id of -1,
// which would reach every process).
void sendSignal(ChildProgram& program, int sig)
{
    if (program.running() && program.pid() > 0)
        kill(program.pid(), sig);
}

void writeAll(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

void expectUnchanged(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(readWholeFile(folder + "/" + name) == bytes) << name << " changed";
}

// The player program recording the show into the folder "rec" of a folder
// of its own; `faults` (GLIM_FAULT_… settings of the preloaded library)
// make its file system fail as they say.
class RecordingPlacementProgram : public ::testing::Test
{
protected:
    TempDir dir;
    const std::string rec = dir / "rec";
    const std::string film = ffv1();

    void SetUp() override
    {
        writeShow(kToneShow);
        std::filesystem::create_directory(rec);
    }

    // The show the player plays: `script` with the tone beside it.
    void writeShow(const std::string& script)
    {
        DiskFile files;
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive((dir / "demo.sar").c_str()));
        const std::map<std::string, std::string> entries = {{"scene.scr", script}, {"tone.wav", toneWav()}};
        for (const auto& [name, bytes] : entries)
        {
            ASSERT_TRUE(writer.create(name.c_str()));
            ASSERT_EQ(writer.write(bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
            ASSERT_TRUE(writer.close());
        }
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    // An empty "rec" with `files` in it.
    void startOver(const std::map<std::string, std::string>& files = {})
    {
        std::filesystem::remove_all(rec);
        std::filesystem::create_directory(rec);
        writeAll(rec, files);
    }

    std::unique_ptr<ChildProgram> start(const std::vector<std::string>& output, const std::vector<std::string>& faults,
                                        const std::string& said)
    {
        std::vector<std::string> args = {"-nosetup", "-s", "demo.sar", "-size", "64x48", "-fps", "10"};
        args.insert(args.end(), output.begin(), output.end());
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CONFIG_DIRS=" + (dir / "config"),
                                        "XDG_STATE_HOME=" + (dir / "state"), "LC_ALL=C"};
        if (!faults.empty())
            env.push_back(std::string("LD_PRELOAD=") + GLIM_RENAME_FAULTS);
        env.insert(env.end(), faults.begin(), faults.end());
        return std::make_unique<ChildProgram>(GLIM_PLAYER_PROGRAM, args, dir.path(), env, said);
    }

    struct Result
    {
        std::optional<int> status;
        std::string said;  // standard error: the closing line, and any report
    };

    Result finish(ChildProgram& program, const std::string& said)
    {
        Result result;
        result.status = program.exitWithin(std::chrono::minutes(2));
        result.said = readWholeFile(said);
        return result;
    }

    // Records the show to its end (2 s).
    Result recordWhole(std::vector<std::string> output, const std::vector<std::string>& faults = {})
    {
        output.insert(output.end(), {"-end", "2"});
        const std::string said = dir / "said.txt";
        auto program = start(output, faults, said);
        EXPECT_TRUE(program->started());
        return finish(*program, said);
    }

    // Records until `recorded` holds, then stops the program with SIGTERM.
    Result recordUntil(std::vector<std::string> output, const std::vector<std::string>& faults,
                       const std::function<bool()>& recorded)
    {
        output.insert(output.end(), {"-end", "600"});
        const std::string said = dir / "said.txt";
        auto program = start(output, faults, said);
        EXPECT_TRUE(program->started());
        EXPECT_TRUE(waitFor([&] { return recorded() || !program->running(); }) && program->running())
            << readWholeFile(said);
        sendSignal(*program, SIGTERM);
        return finish(*program, said);
    }

    // The recording has written some frames.
    std::function<bool()> filmGrown()
    {
        return [this] { return sizeOf(rec + "/show.avi.part") >= 64 * 1024; };
    }
    std::function<bool()> framesWritten()
    {
        return [this] { return std::filesystem::exists(rec + "/f0002.bmp.part"); };
    }
};

// The recording through the whole player, in-process, in the content folder.
class RecordingPlacement : public RecordingFixture
{
protected:
    void SetUp() override
    {
        width = W;
        height = H;
        archive(kToneShow, {{"tone.wav", toneWav()}});
    }

    // The files of the content folder but the archive.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names = filesIn(".");
        names.erase(std::remove(names.begin(), names.end(), "demo.sar"), names.end());
        names.erase(std::remove(names.begin(), names.end(), ".keep"), names.end());
        return names;
    }
};
}  // namespace

TEST_F(RecordingPlacementProgram, WithoutRenamingThatKeepsOrLinksRecordingsStillGoInPlace)
{
    const std::vector<std::string> faults = {"GLIM_FAULT_NO_EXCLUSIVE_RENAME=1"};
    const std::map<std::string, std::string> earlier = {{"show.avi", "an earlier film"},
                                                        {"show-interrupted.avi", "an earlier interrupted film"},
                                                        {"f0000.bmp", "an earlier frame"},
                                                        {"f.wav", "an earlier sound"},
                                                        {"f-interrupted.wav", "an earlier interrupted sound"}};
    writeAll(rec, earlier);

    // Interrupted: under the first free interrupted name, beside what is there.
    const Result interruptedFilm = recordUntil({"-video", "rec/show.avi", "-codec", film}, faults, filmGrown());
    const int filmFrames = interruptedAfter(interruptedFilm.said);
    EXPECT_EQ(interruptedFilm.status, 1);
    EXPECT_EQ(interruptedFilm.said, interruptedHead(filmFrames) + ": \"rec/show-interrupted-2.avi\"\n");
    EXPECT_EQ(testfiles::probeAvi(rec + "/show-interrupted-2.avi").videoPackets, filmFrames);

    const Result interruptedImages = recordUntil({"-video", "rec/f"}, faults, framesWritten());
    const int imageFrames = interruptedAfter(interruptedImages.said);
    EXPECT_EQ(interruptedImages.status, 1);
    EXPECT_EQ(interruptedImages.said, interruptedHead(imageFrames) + ": " +
                                          sequenceNamed("rec/f-interrupted-2", imageFrames) +
                                          ", \"rec/f-interrupted-2.wav\"\n");
    ASSERT_GT(imageFrames, 0);
    EXPECT_TRUE(isFrame(rec + "/" + bmp::frameName("f-interrupted-2", imageFrames - 1)));
    EXPECT_EQ(sizeOf(rec + "/f-interrupted-2.wav"), wavSize(imageFrames));
    expectUnchanged(rec, earlier);

    // Finished: the film and the images with their sound replace the earlier ones.
    const Result images = recordWhole({"-video", "rec/f"}, faults);
    EXPECT_EQ(images.status, 0);
    EXPECT_EQ(images.said, "Recorded 20 frames: " + sequenceNamed("rec/f", kFrames) + ", \"rec/f.wav\"\n");
    EXPECT_TRUE(isFrame(rec + "/f0000.bmp"));
    EXPECT_EQ(sizeOf(rec + "/f.wav"), wavSize(kFrames));
    const Result wholeFilm = recordWhole({"-video", "rec/show.avi", "-codec", film}, faults);
    EXPECT_EQ(wholeFilm.status, 0);
    EXPECT_EQ(wholeFilm.said, "Recorded 20 frames: \"rec/show.avi\"\n");
    EXPECT_EQ(testfiles::probeAvi(rec + "/show.avi").videoPackets, kFrames);

    std::vector<std::string> expected = {"f-interrupted-2.wav", "f-interrupted.wav",    "f.wav",
                                         "show-interrupted-2.avi", "show-interrupted.avi", "show.avi"};
    for (const auto& names : {frameFiles("f-interrupted-2", imageFrames), frameFiles("f", kFrames)})
        expected.insert(expected.end(), names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(rec), expected);
    EXPECT_EQ(readWholeFile(rec + "/show-interrupted.avi"), "an earlier interrupted film");
    EXPECT_EQ(readWholeFile(rec + "/f-interrupted.wav"), "an earlier interrupted sound");
}

TEST_F(RecordingPlacementProgram, ARecordingThatCannotBePutInPlaceIsKeptAndNamed)
{
    // The earlier recording of the same names stays as it was, whole.
    const std::map<std::string, std::string> earlier = {{"show.avi", "an earlier film"},
                                                        {"f0000.bmp", "an earlier frame 0"},
                                                        {"f0001.bmp", "an earlier frame 1"},
                                                        {"f0002.bmp", "an earlier frame 2"},
                                                        {"f0003.bmp", "an earlier frame 3"},
                                                        {"f.wav", "an earlier sound"}};
    struct Case
    {
        bool interrupted;
        bool isFilm;
        const char* failing;  // the name whose rename fails
    };
    const Case cases[] = {
        {false, true, "show.avi"},
        {false, false, "f0002.bmp"},
        {true, true, "show-interrupted.avi"},
        {true, false, "f-interrupted0002.bmp"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        startOver(earlier);
        const std::vector<std::string> faults = {std::string("GLIM_FAULT_RENAME_TO=") + c.failing};
        const std::vector<std::string> output =
            c.isFilm ? std::vector<std::string>{"-video", "rec/show.avi", "-codec", film}
                     : std::vector<std::string>{"-video", "rec/f"};
        const Result r = c.interrupted ? recordUntil(output, faults, c.isFilm ? filmGrown() : framesWritten())
                                       : recordWhole(output, faults);
        const int frames = c.interrupted ? interruptedAfter(r.said) : kFrames;
        ASSERT_GT(frames, 0) << r.said;
        const std::string head = c.interrupted ? interruptedHead(frames) : "Recorded 20 frames";
        const std::string kept = c.isFilm ? "\"rec/show.avi.part\""
                                          : sequenceNamed("rec/f", frames, ".part") + ", \"rec/f.wav.part\"";
        EXPECT_EQ(r.said, head + kKept + kept + " (\"rec/" + c.failing + "\": Input/output error)\n");
        EXPECT_EQ(r.status, 1);

        std::vector<std::string> expected = {"f0000.bmp", "f0001.bmp", "f0002.bmp", "f0003.bmp", "f.wav", "show.avi"};
        if (c.isFilm)
        {
            expected.push_back("show.avi.part");
            EXPECT_EQ(testfiles::probeAvi(rec + "/show.avi.part").videoPackets, frames);
        }
        else
        {
            const std::vector<std::string> parts = frameFiles("f", frames, ".part");
            expected.insert(expected.end(), parts.begin(), parts.end());
            expected.push_back("f.wav.part");
            EXPECT_TRUE(isFrame(rec + "/" + parts.back()));
            EXPECT_EQ(sizeOf(rec + "/f.wav.part"), wavSize(frames));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(rec), expected);
        expectUnchanged(rec, earlier);
    }
}

// A show that plays no sound gets a film without a soundtrack: the film is
// written again beside itself without it. That step never takes a file it
// did not make, and where it fails the film stays as it was recorded.
TEST_F(RecordingPlacementProgram, AFilmThatCannotLoseItsEmptySoundtrackIsKeptWithIt)
{
    std::string silent = kToneShow;
    silent.erase(silent.find("0:00.000 playogg"));
    writeShow(silent);
    const std::map<std::string, std::string> earlier = {{"show.avi.part.video", "someone's file"}};
    startOver(earlier);
    const Result r = recordWhole({"-video", "rec/show.avi", "-codec", film}, {"GLIM_FAULT_RENAME_TO=show.avi.part"});
    EXPECT_EQ(r.said, "Recorded 20 frames: \"rec/show.avi\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testfiles::probeAvi(rec + "/show.avi").videoPackets, kFrames);
    EXPECT_EQ(filesIn(rec), (std::vector<std::string>{"show.avi", "show.avi.part.video"}));
    expectUnchanged(rec, earlier);
}

// A recording that fails while it records removes the frames it wrote and
// no more: the part file of another that it could not write its frame
// past stays, and so does the other eye's file of that frame, which that
// eye never wrote.
TEST_F(RecordingPlacementProgram, AFailedRecordingRemovesOnlyTheFramesItWrote)
{
    dir.write("stereo.qzp", "GlimmerholdVersion 1\nStereoModeEnable 1\nStereoMode 2\n");
    struct Case
    {
        const char* what;
        std::vector<std::string> project;
        std::vector<std::string> prefixes;  // the first eye's first
    };
    const Case cases[] = {
        {"one eye", {}, {"f"}},
        {"two eyes", {"stereo.qzp"}, {"f_left", "f_right"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What a killed run left at the fourth frame of each sequence.
        std::map<std::string, std::string> stale;
        for (const std::string& prefix : c.prefixes)
            stale[bmp::pendingFrameName(prefix, 3)] = "half a frame";
        startOver(stale);
        // There the first eye's frames are to move to their second part
        // names, which the file system refuses.
        std::vector<std::string> output = {"-video", "rec/f"};
        output.insert(output.end(), c.project.begin(), c.project.end());
        const Result r =
            recordWhole(output, {"GLIM_FAULT_RENAME_TO=" + bmp::pendingFrameName(c.prefixes.front(), 0, 2)});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.said.find("BMP file \"rec/" + bmp::frameName(c.prefixes.front(), 3) + "\" cannot be written."),
                  std::string::npos)
            << r.said;
        std::vector<std::string> expected;
        for (const auto& [name, bytes] : stale)
            expected.push_back(name);
        EXPECT_EQ(filesIn(rec), expected);
        expectUnchanged(rec, stale);
    }
}

// A stereo film whose one eye fails as it is finished (the file system
// reports at the close a write it could not make) while the other eye is
// put in place, or is kept because it cannot be: the failure names the one,
// the closing line the file the other left, and the run fails.
TEST_F(RecordingPlacementProgram, AnEyeLeftWhileTheOtherFailsIsNamed)
{
    dir.write("stereo.qzp", "GlimmerholdVersion 1\nStereoModeEnable 1\nStereoMode 2\n");
    const struct
    {
        std::string left;    // the eye that is left, put in place or kept
        std::string failed;  // the eye that fails
        bool placed;
    } cases[] = {
        {"film_left", "film_right", false},
        {"film_right", "film_left", false},
        {"film_left", "film_right", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.left + (c.placed ? " put in place" : " kept"));
        startOver();
        std::vector<std::string> faults = {"GLIM_FAULT_CLOSE_OF=" + c.failed + ".avi.part"};
        if (!c.placed)
            faults.push_back("GLIM_FAULT_RENAME_TO=" + c.left + ".avi");
        const Result r = recordWhole({"-video", "rec/film.avi", "-codec", film, "stereo.qzp"}, faults);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.said.find("Video \"rec/" + c.failed + ".avi\" could not be recorded: writing failed: "
                              "Input/output error"),
                  std::string::npos)
            << r.said;
        const std::string file = c.placed ? c.left + ".avi" : c.left + ".avi.part";
        const std::string line = c.placed ? "\nRecorded 20 frames: \"rec/" + file + "\"\n"
                                          : "\nRecorded 20 frames" + kKept + "\"rec/" + file + "\" (\"rec/" + c.left +
                                                ".avi\": Input/output error)\n";
        EXPECT_NE(r.said.find(line), std::string::npos) << r.said;
        EXPECT_EQ(filesIn(rec), std::vector<std::string>{file});
        EXPECT_EQ(testfiles::probeAvi(rec + "/" + file).videoPackets, kFrames);
    }
}

// A stereo film whose one eye fails while it records (the disk fills up
// under its file): the other eye stops with it and is finished as
// interrupted, and the closing line counts and names what that eye holds.
TEST_F(RecordingPlacementProgram, AnEyeThatFailsWhileRecordingLeavesTheOtherInterruptedAndNamed)
{
    dir.write("stereo.qzp", "GlimmerholdVersion 1\nStereoModeEnable 1\nStereoMode 2\n");
    // At 40 frames a second the disk fills many frames before the end.
    const int total = 80;
    for (const int failedEye : {0, 1})
    {
        const std::string failed = failedEye == 0 ? "film_left" : "film_right";
        const std::string left = failedEye == 0 ? "film_right" : "film_left";
        SCOPED_TRACE(failed);
        startOver();
        const Result r = recordWhole({"-video", "rec/film.avi", "-codec", film, "-fps", "40", "stereo.qzp"},
                                     {"GLIM_FAULT_FULL_OF=" + failed + ".avi.part"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.said.find("Video \"rec/" + failed + ".avi\" could not be recorded: "), std::string::npos)
            << r.said;
        const std::string file = left + "-interrupted.avi";
        ASSERT_EQ(filesIn(rec), std::vector<std::string>{file});
        const int frames = testfiles::probeAvi(rec + "/" + file).videoPackets;
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, total);
        EXPECT_NE(r.said.find("\nRecording interrupted after " + std::to_string(frames) + " of " +
                              std::to_string(total) + " frames: \"rec/" + file + "\"\n"),
                  std::string::npos)
            << r.said;
    }
}

TEST_F(RecordingPlacementProgram, TwoRecordingsToOneNameAtOnceEachKeepTheirOwn)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> output;
    };
    const Case cases[] = {
        {"a film", {"-video", "rec/show.avi", "-codec", film}},
        {"images", {"-video", "rec/f"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool isFilm = c.output.size() > 2;
        startOver();
        std::vector<std::string> output = c.output;
        output.insert(output.end(), {"-end", "600"});
        const std::string firstSaid = dir / "first.txt", secondSaid = dir / "second.txt";

        // The first records a while and is held; the second starts meanwhile.
        auto first = start(output, {}, firstSaid);
        ASSERT_TRUE(waitFor(isFilm ? filmGrown() : framesWritten())) << readWholeFile(firstSaid);
        ASSERT_TRUE(first->running());
        sendSignal(*first, SIGSTOP);
        std::set<ino_t> firsts;
        for (const auto& entry : std::filesystem::directory_iterator(rec))
        {
            struct stat info;
            if (::stat(entry.path().c_str(), &info) == 0)
                firsts.insert(info.st_ino);
        }
        auto second = start(output, {}, secondSaid);
        // The second has a file of its own with frames in it.
        const auto secondRecords = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(rec))
            {
                struct stat info;
                if (::stat(entry.path().c_str(), &info) == 0 && !firsts.count(info.st_ino) &&
                    entry.path().filename().string().find(isFilm ? ".avi" : ".bmp") != std::string::npos &&
                    (!isFilm || info.st_size >= 64 * 1024))
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(waitFor(secondRecords)) << readWholeFile(secondSaid);
        // Both record on together; the first ends first.
        sendSignal(*first, SIGCONT);
        sendSignal(*first, SIGTERM);
        const Result one = finish(*first, firstSaid);
        sendSignal(*second, SIGTERM);
        const Result two = finish(*second, secondSaid);

        const int n1 = interruptedAfter(one.said), n2 = interruptedAfter(two.said);
        ASSERT_GT(n1, 0) << one.said;
        ASSERT_GT(n2, 0) << two.said;
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(two.status, 1);
        std::vector<std::string> expected;
        if (isFilm)
        {
            EXPECT_EQ(one.said, interruptedHead(n1) + ": \"rec/show-interrupted.avi\"\n");
            EXPECT_EQ(two.said, interruptedHead(n2) + ": \"rec/show-interrupted-2.avi\"\n");
            EXPECT_EQ(testfiles::probeAvi(rec + "/show-interrupted.avi").videoPackets, n1);
            EXPECT_EQ(testfiles::probeAvi(rec + "/show-interrupted-2.avi").videoPackets, n2);
            expected = {"show-interrupted-2.avi", "show-interrupted.avi"};
        }
        else
        {
            EXPECT_EQ(one.said, interruptedHead(n1) + ": " + sequenceNamed("rec/f-interrupted", n1) +
                                    ", \"rec/f-interrupted.wav\"\n");
            EXPECT_EQ(two.said, interruptedHead(n2) + ": " + sequenceNamed("rec/f-interrupted-2", n2) +
                                    ", \"rec/f-interrupted-2.wav\"\n");
            EXPECT_EQ(sizeOf(rec + "/f-interrupted.wav"), wavSize(n1));
            EXPECT_EQ(sizeOf(rec + "/f-interrupted-2.wav"), wavSize(n2));
            expected = {"f-interrupted-2.wav", "f-interrupted.wav"};
            for (const auto& names : {frameFiles("f-interrupted", n1), frameFiles("f-interrupted-2", n2)})
                expected.insert(expected.end(), names.begin(), names.end());
            for (const std::string& name : expected)
                EXPECT_TRUE(name.find(".wav") != std::string::npos || isFrame(rec + "/" + name)) << name;
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(filesIn(rec), expected);
    }
}

TEST_F(RecordingPlacement, ANameThatIsAFolderIsRefusedBeforeTheFirstFrame)
{
    std::filesystem::create_directory("out.avi");
    EXPECT_NE(record({"-video", "out.avi", "-codec", ffv1(), "-fps", "10", "-end", "2"}), 0);
    EXPECT_EQ(frames, 0);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("konnte nicht initialisiert werden.\nThe file \"out.avi\" cannot be written: "
                            "Is a directory\n"),
              std::string::npos)
        << *failure;
    EXPECT_EQ(files(), std::vector<std::string>{"out.avi"});
    EXPECT_TRUE(std::filesystem::is_empty("out.avi"));
}

TEST_F(RecordingPlacement, PartFilesLeftByEarlierRunsAreLeftAlone)
{
    // What runs that were killed left: the film's part, the sound's and two
    // of the images', one halfway through the new sequence, one among the
    // second part names the sequence could move to.
    const std::map<std::string, std::string> stale = {{"show.avi.part", "half a film"},
                                                      {"f0005.bmp.part", "half a frame"},
                                                      {"f0003.bmp-2.part", "half a frame"},
                                                      {"f.wav.part", "half a sound"}};
    writeAll(".", stale);
    const std::string codec = ffv1();
    std::vector<std::string> expected;
    for (const auto& [name, bytes] : stale)
        expected.push_back(name);

    // Finished.
    std::string said;
    EXPECT_EQ(recordSaying({"-video", "show.avi", "-codec", codec, "-fps", "10", "-end", "2"}, said), 0);
    EXPECT_EQ(said, "Recorded 20 frames: \"show.avi\"\n");
    EXPECT_EQ(testfiles::probeAvi("show.avi").videoPackets, kFrames);
    EXPECT_EQ(recordSaying({"-video", "f", "-fps", "10", "-end", "2"}, said), 0);
    EXPECT_EQ(said, "Recorded 20 frames: " + sequenceNamed("f", kFrames) + ", \"f.wav\"\n");
    for (const std::string& name : frameFiles("f", kFrames))
        EXPECT_TRUE(isFrame(name)) << name;
    EXPECT_EQ(sizeOf("f.wav"), wavSize(kFrames));

    // Interrupted after the sixth frame.
    eachFrame = [](Demo&, int frame) {
        if (frame == 5)
            std::raise(SIGTERM);
    };
    EXPECT_EQ(recordSaying({"-video", "show.avi", "-codec", codec, "-fps", "10"}, said), 1);
    EXPECT_EQ(said, "Recording interrupted after 6 of 3000 frames: \"show-interrupted.avi\"\n");
    EXPECT_EQ(testfiles::probeAvi("show-interrupted.avi").videoPackets, 6);
    EXPECT_EQ(recordSaying({"-video", "f", "-fps", "10"}, said), 1);
    EXPECT_EQ(said, "Recording interrupted after 6 of 3000 frames: " + sequenceNamed("f-interrupted", 6) +
                        ", \"f-interrupted.wav\"\n");
    for (const std::string& name : frameFiles("f-interrupted", 6))
        EXPECT_TRUE(isFrame(name)) << name;
    EXPECT_EQ(sizeOf("f-interrupted.wav"), wavSize(6));

    expectUnchanged(".", stale);
    for (const auto& names : {frameFiles("f", kFrames), frameFiles("f-interrupted", 6)})
        expected.insert(expected.end(), names.begin(), names.end());
    expected.insert(expected.end(), {"f.wav", "f-interrupted.wav", "show.avi", "show-interrupted.avi"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);
}

TEST_F(RecordingPlacement, AnEyeThatCannotBePutInPlaceIsKeptBesideTheOther)
{
    stereo = true;
    const std::string codec = ffv1();
    for (const int eye : {0, 1})
    {
        const std::string side = eye == 0 ? "_left" : "_right", other = eye == 0 ? "_right" : "_left";
        SCOPED_TRACE(side);
        for (const std::string& name : files())
            std::filesystem::remove_all(name);

        // A film: its name turns into a folder while it records.
        eachFrame = [&side](Demo&, int frame) {
            if (frame == 3)
                std::filesystem::create_directory("film" + side + ".avi");
        };
        std::string said;
        EXPECT_EQ(recordSaying({"-video", "film.avi", "-codec", codec, "-fps", "10", "-end", "2"}, said), 1);
        EXPECT_EQ(said, "Recorded 20 frames: \"film" + other + ".avi\"" + kKept + "\"film" + side +
                            ".avi.part\" (\"film" + side + ".avi\": Is a directory)\n");
        EXPECT_EQ(testfiles::probeAvi("film" + other + ".avi").videoPackets, kFrames);
        EXPECT_EQ(testfiles::probeAvi("film" + side + ".avi.part").videoPackets, kFrames);

        // Images: a folder where a frame is to go; the earlier frame of that
        // eye, moved aside first, comes back.
        eachFrame = nullptr;
        std::filesystem::create_directory("f" + side + "0002.bmp");
        const std::string earlier = "f" + side + "0000.bmp";
        dir.write("content/" + earlier, "an earlier frame");
        EXPECT_EQ(recordSaying({"-video", "f", "-fps", "10", "-end", "2"}, said), 1);
        EXPECT_EQ(said, "Recorded 20 frames: " + sequenceNamed("f" + other, kFrames) + ", \"f" + other + ".wav\"" +
                            kKept + sequenceNamed("f" + side, kFrames, ".part") + ", \"f" + side +
                            ".wav.part\" (\"f" + side + "0002.bmp\": Is a directory)\n");
        EXPECT_TRUE(readWholeFile(earlier) == "an earlier frame") << earlier << " changed";
        for (const std::string& name : frameFiles("f" + other, kFrames))
            EXPECT_TRUE(isFrame(name)) << name;
        for (const std::string& name : frameFiles("f" + side, kFrames, ".part"))
            EXPECT_TRUE(isFrame(name)) << name;
        EXPECT_EQ(sizeOf("f" + side + ".wav.part"), wavSize(kFrames));
        EXPECT_EQ(sizeOf("f" + other + ".wav"), wavSize(kFrames));
    }
}
