#pragma once

#include "TestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/GfxTypes.h"
#include "player/Demo.h"
#include "player/ProjectSettings.h"
#include "player/RunPlayer.h"
#include "player/export/VideoExporter.h"
#include "render/Display.h"
#include "render/DisplaySettings.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

// A second of tone as a WAV file, looping as the tune: every sample of a
// recording has sound.
inline std::string toneWav()
{
    const std::vector<uint8_t> wav = testfiles::wav(testfiles::tone(44100, 2, 44100), 2, 44100);
    return std::string(wav.begin(), wav.end());
}

// A red scene with that tone (as "tone.wav") looping as the tune, and no
// end of its own.
inline const std::string kToneShow = "0:00.000 createmeta m\n"
                                     "0:00.000 activemeta m\n"
                                     "0:00.000 createscene s\n"
                                     "0:00.000 clear s 1 0xFFFF0000\n"
                                     "0:00.000 start s\n"
                                     "0:00.000 disablelogos 1\n"
                                     "0:00.000 playogg tone.wav\n";

// A presentation recorded through the whole player, in-process and
// headless: a content folder (the working directory) and a configuration of
// the test's own, the archive "demo.sar" the test writes into it, and runs
// of the player on it with the display settled by the test.
class RecordingFixture : public ::testing::Test
{
protected:
    TempDir dir;
    ScopedEnv user{"XDG_CONFIG_HOME", dir / "config"};
    ScopedEnv machine{"XDG_CONFIG_DIRS", dir / "config"};
    std::string content = dir.write("content/.keep", "");
    WorkingDir cwd{dir / "content"};

    // What the runs are given.
    int width = 64, height = 48;  // of the window, or the full screen
    bool windowed = true;
    bool stereo = false;                   // two channels, a file for each eye
    std::optional<std::string> audioFile;  // the project's music
    int frameLimit = 5000;                 // ends a show that would not end
    std::function<void(Demo& demo, int frame)> eachFrame;
    std::FILE* err = nullptr;  // the progress and closing lines; null for stderr
    // What the last run did.
    std::optional<std::string> failure;
    int frames = 0;
    std::ostringstream out;

    // Writes "demo.sar" with the scene script "scene.scr" and `entries`.
    void archive(const std::string& script, const std::vector<std::pair<std::string, std::string>>& entries = {})
    {
        DiskFile files;
        ArchiveWriter writer(&files);
        ASSERT_TRUE(writer.openArchive("demo.sar"));
        std::vector<std::pair<std::string, std::string>> all = {{"scene.scr", script}};
        all.insert(all.end(), entries.begin(), entries.end());
        for (const auto& [name, bytes] : all)
        {
            ASSERT_TRUE(writer.create(name.c_str()));
            ASSERT_EQ(writer.write(bytes.data(), uint32_t(bytes.size())), uint32_t(bytes.size()));
            ASSERT_TRUE(writer.close());
        }
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    // Runs the player with "-nosetup -s demo.sar" and `options`; the exit status.
    int record(std::vector<std::string> options)
    {
        PlayerRun run;
        run.setup = [this](Display& display, ProjectSettings& project, SetupChoice) {
            DisplaySettings& s = *display.settings;
            s.windowed = windowed ? 1 : 0;
            s.windowWidth = width;
            s.windowHeight = height;
            display.findFormats(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, windowed);
            project.StereoModeEnable = stereo;
            project.StereoMode = 2;
            project.AudioActivated = audioFile.has_value();
            if (audioFile)
                project.AudioFile = *audioFile;
            return SetupOutcome::Play;
        };
        run.showFailure = [this](const std::string& text, const std::string&) { failure = text; };
        run.afterFrame = [this](Demo& demo, Display&) {
            if (eachFrame)
                eachFrame(demo, frames);
            if (++frames >= frameLimit)
                demo.quit = true;
        };
        run.out = &out;
        run.err = err;
        options.insert(options.begin(), {"glimmerhold", "-nosetup", "-s", "demo.sar"});
        std::vector<const char*> argv;
        for (const std::string& a : options)
            argv.push_back(a.c_str());
        failure.reset();
        frames = 0;
        return runPlayer(int(argv.size()), argv.data(), run);
    }

    // Runs the player as `record` does with the progress and closing lines
    // going into a pipe (the closing line alone, then): the exit status, and
    // what they said in `said`.
    int recordSaying(const std::vector<std::string>& options, std::string& said)
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return -1;
        err = fdopen(pipeEnds[1], "w");
        const int status = record(options);
        std::fclose(err);
        err = nullptr;
        said = drain(pipeEnds[0]);
        close(pipeEnds[0]);
        return status;
    }

    // Reads what a file descriptor holds now, without waiting.
    static std::string drain(int fd)
    {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::string text;
        char block[4096];
        for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;)
            text.append(block, size_t(n));
        return text;
    }

    // The number of the compressor `name` for frames of w × h (the run's
    // size when not given); -1 when there is none.
    int compressor(const char* name, int w = 0, int h = 0) const
    {
        std::map<std::string, int> codecs;
        listVideoCodecs(w ? w : width, h ? h : height, codecs);
        return codecs.count(name) ? codecs[name] : -1;
    }
};
