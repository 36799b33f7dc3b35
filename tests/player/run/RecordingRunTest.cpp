/*
 * Each test packs a script into an archive, runs the recorder with command-line arguments and then
 * judges what is on disk and what was said. The state a run depends on, such as the window mode,
 * the stream for messages and the per-frame hook, sits in fixture members, so it must be set
 * before the call to record and stays in force for later calls in the same test. Sound and picture
 * are checked by count, because the frame rate fixes how many samples belong to each frame.
 */
#include "RecordingFixture.h"
#include "Sanitizer.h"
#include "platform/config/Config.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaInput.h"
#include "player/BmpWriter.h"
#include "support/AudioTestFiles.h"
#include "support/VideoTestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// Recording through the whole player, in-process: the size of a run, what
// the user is told (the compressor's reason, the progress line on a
// terminal and not in a pipe, the closing line), an interrupted recording
// that leaves the earlier file alone, and an hour of sound counted to the
// sample.
namespace
{
// The stop at 4 s fixes the length of an uninterrupted run: at 10 fps that is 4 * 10 steps plus
// the frame at time 0, 41 frames.
const std::string kShow = kToneShow + "0:04.000 stopdemo\n";

// Callbacks over a file on disk, for files too big to hold in memory.
media::InputCallbacks fileInput(const std::string& path)
{
    // A shared_ptr built with its own deleter calls it even for a null pointer, so the deleter
    // must test for a failed fopen before fclose.
    auto file = std::shared_ptr<std::FILE>(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
        if (f)
            std::fclose(f);
    });
    media::InputCallbacks callbacks;
    if (!file)
        return callbacks;
    // The callbacks hold copies of the shared_ptr, so the file stays open until the last of them
    // is gone. Reading and seeking share one file position. At the end of the file fread gives a
    // short count, then 0.
    callbacks.read = [file](uint8_t* to, int count) { return int(std::fread(to, 1, size_t(count), file.get())); };
    callbacks.seek = [file](int64_t position) { return fseeko(file.get(), off_t(position), SEEK_SET) == 0; };
    // The size comes from the path, not the open stream, so asking for it leaves the read position
    // alone; file_size throws if the file has gone.
    callbacks.size = [path]() { return int64_t(std::filesystem::file_size(path)); };
    return callbacks;
}

class RecordingRun : public RecordingFixture
{
protected:
    void archive(const std::string& script) { RecordingFixture::archive(script, {{"tone.wav", toneWav()}}); }
};
}  // namespace

TEST_F(RecordingRun, SizeSetsThisRunsFramesAndIsNotStored)
{
    archive(kShow);
    // The stored size differs from the 320x240 asked for below, so a run that used or overwrote
    // the setting would show.
    ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "ResolutionWidth", 800));
    ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "ResolutionHeight", 600));
    for (bool inWindow : {true, false})
    {
        SCOPED_TRACE(inWindow ? "in a window" : "full screen");
        windowed = inWindow;
        ASSERT_EQ(record({"-video", "f", "-fps", "2", "-size", "320x240"}), 0) << failure.value_or("");
        const std::string first = readWholeFile("f0000.bmp");
        ASSERT_GE(first.size(), size_t(bmp::HEADER_SIZE));
        // BMP stores width and height little-endian at offsets 18 and 22; the low two bytes
        // suffice here: 320 is 0x40 | 0x01 << 8. The casts matter where char is signed: the height
        // byte 240 would otherwise read as -16.
        EXPECT_EQ(uint8_t(first[18]) | uint8_t(first[19]) << 8, 320);
        EXPECT_EQ(uint8_t(first[22]) | uint8_t(first[23]) << 8, 240);
        EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "ResolutionWidth"), 800u);
        EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "ResolutionHeight"), 600u);
    }
}

TEST_F(RecordingRun, ACompressorThatCannotTakeTheRateIsNamedWithItsReason)
{
    archive(kShow);
    const int mpeg1 = compressor("mpeg1video", 64, 48);
    ASSERT_GT(mpeg1, 0);
    EXPECT_NE(record({"-video", "film.avi", "-codec", std::to_string(mpeg1), "-fps", "1"}), 0);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("Der gewählte Videocodec konnte nicht initialisiert werden.\n"), std::string::npos);
    EXPECT_NE(failure->find("\"mpeg1video\": MPEG-1/2 does not support 1/1 fps\n"), std::string::npos) << *failure;
    // A failed start must leave neither the film nor its partial file behind.
    EXPECT_FALSE(std::filesystem::exists("film.avi"));
    EXPECT_FALSE(std::filesystem::exists("film.avi.part"));

    // An output that cannot be created says so in the same place.
    EXPECT_NE(record({"-video", "no/such/film.avi", "-codec", std::to_string(compressor("ffv1", 64, 48))}), 0);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("konnte nicht initialisiert werden.\nThe file \"no/such/film.avi\" cannot be written: "
                            "No such file or directory\n"),
              std::string::npos)
        << *failure;
}

TEST_F(RecordingRun, ProgressShowsOnATerminalAndTheClosingLineAlways)
{
    archive(kShow);
    const std::string closing = "Recorded 41 frames: \"f0000.bmp\" … \"f0040.bmp\", \"f.wav\"";

    // A pseudo-terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt. O_NOCTTY keeps the
    // pseudo-terminal from becoming the test process's controlling terminal.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    err = fdopen(slave, "w");
    ASSERT_EQ(record({"-video", "f", "-fps", "10"}), 0) << failure.value_or("");
    // Closing flushes what stdio still buffers and releases the slave descriptor, so this has to
    // come before draining the master.
    std::fclose(err);
    const std::string terminal = drain(master);
    close(master);
    // The carriage return and the erase sequence let each progress line overwrite the one before.
    EXPECT_NE(terminal.find("\r\033[KRecording: 1/"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" frames, time 0:"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(closing), std::string::npos) << terminal;

    // A pipe: the closing line alone.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    err = fdopen(pipeEnds[1], "w");
    ASSERT_EQ(record({"-video", "f", "-fps", "10"}), 0) << failure.value_or("");
    // The write end must be closed before draining, or the reader would never meet the end of the
    // pipe. Nothing reads during the run, so the output has to fit the pipe's buffer.
    std::fclose(err);
    err = nullptr;
    const std::string piped = drain(pipeEnds[0]);
    close(pipeEnds[0]);
    // Comparing the whole text, not searching it, is what proves that no progress line reached the
    // pipe.
    EXPECT_EQ(piped, closing + "\n");
}

TEST_F(RecordingRun, AnInterruptedRecordingReplacesNothingAndSaysSo)
{
    archive(kShow);
    const int ffv1 = compressor("ffv1", 64, 48);
    dir.write("content/show.avi", "an earlier film");
    // SIGTERM after the sixth frame: the program shuts down in order.
    eachFrame = [](Demo&, int frame) {
        if (frame == 5)
            std::raise(SIGTERM);
    };
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    err = fdopen(pipeEnds[1], "w");
    EXPECT_NE(record({"-video", "show.avi", "-codec", std::to_string(ffv1), "-fps", "10"}), 0);
    EXPECT_NE(record({"-video", "f", "-fps", "10"}), 0);
    std::fclose(err);
    err = nullptr;
    const std::string said = drain(pipeEnds[0]);
    close(pipeEnds[0]);

    EXPECT_EQ(readWholeFile("show.avi"), "an earlier film");
    const testfiles::AviFacts facts = testfiles::probeAvi("show-interrupted.avi");
    EXPECT_EQ(facts.videoPackets, 6);
    // At 10 fps each frame carries 44100 / 10 = 4410 samples per channel; the size is halved
    // because the stereo samples are interleaved.
    EXPECT_EQ(int64_t(facts.audio.size() / 2), 6 * 4410);
    EXPECT_FALSE(std::filesystem::exists("show.avi.part"));
    // The BMP sequence goes under the interrupted name too, its sound beside it.
    EXPECT_TRUE(std::filesystem::exists("f-interrupted0005.bmp"));
    EXPECT_FALSE(std::filesystem::exists("f-interrupted0006.bmp"));
    EXPECT_FALSE(std::filesystem::exists("f0000.bmp"));
    EXPECT_FALSE(std::filesystem::exists("f.wav"));
    // A 44-byte header, then 4 bytes for each stereo pair of 16-bit samples: 44 + 6 * 4410 * 4 =
    // 105884.
    EXPECT_EQ(readWholeFile("f-interrupted.wav").size(), size_t(44 + 6 * 4410 * 4));
    EXPECT_EQ(said, "Recording interrupted after 6 of 3000 frames: \"show-interrupted.avi\"\n"
                    "Recording interrupted after 6 of 3000 frames: \"f-interrupted0000.bmp\" … "
                    "\"f-interrupted0005.bmp\", \"f-interrupted.wav\"\n");
}

TEST_F(RecordingRun, EachInterruptedRecordingTakesTheFirstFreeNameAndReplacesNothing)
{
    archive(kShow);
    const std::string ffv1 = std::to_string(compressor("ffv1", 64, 48));
    // A finished film and BMP sequence of the same names, and a stray frame
    // that makes "f-interrupted-3" taken (the names of a sequence count whole).
    std::map<std::string, std::string> earlier = {{"show.avi", "an earlier film"},
                                                  {"f0000.bmp", "an earlier frame"},
                                                  {"f0003.bmp", "an earlier frame"},
                                                  {"f.wav", "an earlier sound"},
                                                  {"f-interrupted-30002.bmp", "a stray frame"}};
    for (const auto& [name, bytes] : earlier)
        dir.write("content/" + name, bytes);
    struct Run
    {
        int frames;
        std::string film, prefix;
    };
    // The film and the sequence number themselves separately: the stray frame reads as
    // "f-interrupted-3" plus "0002", so only the third sequence skips to 4. Falling frame counts
    // tell the runs apart.
    const Run runs[] = {{6, "show-interrupted.avi", "f-interrupted"},
                        {5, "show-interrupted-2.avi", "f-interrupted-2"},
                        {4, "show-interrupted-3.avi", "f-interrupted-4"}};
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.film);
        eachFrame = [&run](Demo&, int frame) {
            if (frame == run.frames - 1)
                std::raise(SIGTERM);
        };
        const std::string interrupted =
            "Recording interrupted after " + std::to_string(run.frames) + " of 3000 frames: ";
        std::string said;
        EXPECT_NE(recordSaying({"-video", "show.avi", "-codec", ffv1, "-fps", "10"}, said), 0);
        EXPECT_EQ(said, interrupted + "\"" + run.film + "\"\n");
        EXPECT_EQ(testfiles::probeAvi(run.film).videoPackets, run.frames);

        const std::string last = bmp::frameName(run.prefix, run.frames - 1), wav = run.prefix + ".wav";
        EXPECT_NE(recordSaying({"-video", "f", "-fps", "10"}, said), 0);
        EXPECT_EQ(said,
                  interrupted + "\"" + bmp::frameName(run.prefix, 0) + "\" … \"" + last + "\", \"" + wav + "\"\n");
        EXPECT_TRUE(std::filesystem::exists(last));
        EXPECT_FALSE(std::filesystem::exists(bmp::frameName(run.prefix, run.frames)));
        EXPECT_EQ(readWholeFile(wav).size(), size_t(44 + run.frames * 4410 * 4));

        // Whatever was there before this run is as it was; this run's files join it.
        for (const auto& [name, bytes] : earlier)
            EXPECT_TRUE(readWholeFile(name) == bytes) << name << " changed";
        // Adding this run's files to the map makes the later runs check them too, so an
        // interrupted recording may not replace an earlier interrupted one either.
        for (int frame = 0; frame < run.frames; ++frame)
            earlier[bmp::frameName(run.prefix, frame)] = readWholeFile(bmp::frameName(run.prefix, frame));
        earlier[run.film] = readWholeFile(run.film);
        earlier[wav] = readWholeFile(wav);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir / "content"))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST_F(RecordingRun, AnHourAtOneFrameASecondHoldsEverySample)
{
#if defined(GLIM_ADDRESS_SANITIZER)
    // 3600 frames and 635 MB of sound take minutes under the sanitizer; the
    // optimised build runs it in seconds.
    GTEST_SKIP() << "too slow under the address sanitizer";
#endif
    // A held scene and a looping tune, tiny frames.
    archive("0:00.000 createmeta m\n0:00.000 activemeta m\n0:00.000 createscene s\n0:00.000 start s\n"
            "0:00.000 hold s\n0:00.000 disablelogos 1\n0:00.000 playogg tone.wav\n");
    // The script has no stopdemo, so "-end" sets the length.
    ASSERT_EQ(record({"-video", "hour.avi", "-codec", std::to_string(compressor("ffv1", 16, 16)), "-fps", "1",
                      "-start", "0", "-end", "3600", "-size", "16x16"}),
              0)
        << failure.value_or("");
    std::string error;
    auto audio = media::AudioDecoder::open(media::MediaInput::open(fileInput("hour.avi"), "hour.avi", &error),
                                           44100, 2, &error);
    ASSERT_TRUE(audio) << error;
    // The decoder counts samples per channel, so the stereo buffer needs twice the 65536 asked
    // for.
    std::vector<int16_t> block(65536 * 2);
    int64_t samples = 0;
    // A decoding error would also end this loop, and the short count would then fail the
    // comparison with 3600 * 44100 = 158760000.
    for (int got; (got = audio->read(block.data(), 65536)) > 0;)
        samples += got;
    EXPECT_EQ(samples, int64_t(3600) * 44100);
}
