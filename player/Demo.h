#pragma once

#include "foundation/Color4f.h"
#include "player/ScriptCommand.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Display;
class Engine;
class File;
class Gui;
class GuiControlStatic;
class GuiDialog;
class Image;
class Input;
class LoadingScreen;
class Meta;
class Music;
class ProjectSettings;
class Scene;
class SoundChannel;
class SoundRecording;
class Surface;
class Text;
class Texture;
class TokenReader;
class VideoExporter;

namespace window
{
class Window;
}

// The player: the one object that owns a running presentation. It holds
// the clock, the parsed scene script and the metas it creates, the overlays
// (fader, logos, text, GUI windows), the loading screen, the music and the
// recorders, and it is driven by the main loop: one `frame` per rendered
// iteration, one `handleInput` after it.
//
// The clock fields (`speed`, `time`, `rawClock`, `timeOffset`, `timeBase`)
// are written by `frame` alone; script commands move the scenes' own times.
class Demo
{
public:
    // A camera hotkey record; its first byte is the key's character.
    struct Hotkey
    {
        std::array<uint8_t, 20> bytes{};
    };

    // Fader states.
    enum FadeMode : int32_t
    {
        FADE_NONE = 0,
        FADE_FLASH_IN = 1,   // first half of a flash
        FADE_FLASH_OUT = 2,  // second half of a flash
        FADE_IN = 3,
        FADE_OUT = 4,        // never ends by itself
        FADE_CROSS = 5,      // cross-fade to `fadeSceneName`
        FADE_BLUR = 6,       // trail, never ends by itself
    };

    explicit Demo(Engine* engine);
    // Frees what `shutdown` left: readers, archives, lists.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // --- life cycle (Demo.cpp) ---------------------------------------------
    // Builds everything a presentation needs: archives, script, recorders,
    // overlays, music. False, after reporting why, when it cannot run.
    // May throw `LoadingAbortedException` while the loading screen shows.
    bool init(window::Window* window, ProjectSettings& settings);
    // Stops the sound and the music and frees the content while the engine
    // still exists. Copes with whatever a failed `init` built.
    void shutdown();
    // After a successful device reset: restores what the reset destroyed
    // and sizes the first window's client area to the back buffer.
    bool onDeviceReset(Display& display);
    // The release half of a reset (the main loop calls it before resetting).
    bool onDeviceLost();
    // One step: clock, due commands, statistics, the render passes with
    // the overlays, capture, present. False when a command or a recording
    // failed (`quit` is set then too); the end of a recording is true.
    bool frame(ProjectSettings& settings);
    // Blanks the screen, compiles the effects, loads the player's own
    // pictures, shows the loading screen, copies the render switches and
    // builds the GUI windows. False only when the effects do not compile.
    bool loadStartupResources(ProjectSettings& settings);
    bool createLogoTextures(File* archive);
    // The project's per-scene options: background picture, global light
    // intensity, start camera.
    void applyProjectSettingsToScene(Scene* scene, const ProjectSettings& settings, File* archive);
    // Prepares the project's audio file (not started). False, reported,
    // when it is activated and cannot be played, for a recording too.
    bool startMusic(const ProjectSettings& settings, window::Window* window);
    // Starts the music when there is some.
    void runMusic();
    // Looping is done by the music itself; kept for the frame's order.
    void pollMusicEvents();
    // The presentation time of the recording clock for frame `frame`.
    static double recordingTime(int32_t frame, const ProjectSettings& settings);
    // Whether the first recorder records (an AVI, or a BMP prefix).
    bool isRecording() const;
    // Render passes of one frame in the current stereo mode.
    int32_t passCount(const ProjectSettings& settings) const;
    // Frames the recording's end time allows (the presentation may end sooner).
    int64_t recordingFrameLimit() const { return frameLimit; }
    // Mixes the recording's sound up to sample `until` of the presentation.
    // False when the sound could not be written (reported).
    bool advanceSound(int64_t until);

    // --- the script executor (DemoCommands.cpp) --------------------------------
    // Runs every command due at `nowMs` in file order. False, with the
    // command's message reported, when one failed (it is not advanced).
    bool runCommands(int32_t nowMs, ProjectSettings& settings);
    // One command; false when it failed.
    bool runCommand(const ScriptCommand& command, ProjectSettings& settings);
    // The first meta whose name begins with `name` (case-sensitive).
    Meta* findMeta(const char* name) const;
    // Of the active meta: the first scene whose name begins with `name` in
    // any case; the last surface whose name begins with `name`.
    Scene* findScene(const char* name) const;
    Surface* findSurface(const char* name) const;
    // The scene's render-target texture, made and listed in the active meta
    // when missing; the scene's colour and depth surfaces are attached
    // whenever it lacks either.
    Texture* attachRenderTarget(Scene* scene);
    // Makes file `fileName` of the content archive the tune, playing once or
    // looping; a replaced tune is stopped and the clock re-based.
    void playTune(const char* fileName, bool loop);
    // Deletes meta `index` of `metas` and everything pointing into it.
    void freeMeta(size_t index);

    // --- the fader and logos (DemoFader.cpp) -------------------------------------
    // One screen rectangle in pixels.
    void drawScreenQuad(Texture* texture, const Color4f& colour, float x0, float y0, float x1, float y1);
    // The whole back buffer in `colour` with alpha `opacity`.
    void drawFadeQuad(Texture* texture, const Color4f& colour, float opacity);
    // The fader's state machine, once per render pass.
    void drawPictureFade();
    // The fader's opacity at `time` in the current mode (0 in mode 0).
    float fadeOpacity() const;
    void drawLogos();
    // The logo and address rectangles (left, top, right, bottom) on a back
    // buffer of w × h pixels.
    static void logoRectangles(int32_t w, int32_t h, float logo[4], float url[4]);

    // --- BMP frames and screenshots (DemoCommands.cpp / BmpWriter.cpp) ------------
    // Records recorder `eye` as a BMP sequence named after `name` (cut at
    // the last "." of its last path component).
    bool setOutputFile(int32_t eye, const std::string& name);
    // Writes the back buffer of the current device as frame "%s%04d.bmp",
    // under its pending name until the recording ends
    // (`bmp::writePendingFrame`, with the prefix's tag in `bmpPending`).
    // False, reported, when the file cannot be written.
    bool writeBmpFrame(const std::string& prefix, int32_t frame);
    // Saves the last presented image as the next free "screenNNNN.bmp" in
    // the project's screenshot folder (or the current one). False, reported,
    // when it cannot be written; the run goes on.
    bool saveScreenshot(const ProjectSettings& settings);

    // --- user controls (DemoInput.cpp) ---------------------------------------------
    // Turns the input state into actions, once per rendered frame.
    void handleInput(Input& input, ProjectSettings& settings);
    // Points `currentHotkey` at the first hotkey of that character.
    void findHotkey(char character);
    // Key codes of a German keyboard: characters to DirectInput codes and
    // back; anything else gives 32.
    static uint8_t asciiToScanCode(char character);
    static char scanCodeToAscii(uint8_t code);

    // --- fields ------------------------------------------------------------------
    Engine* engine;                 // not owned
    Meta* activeMeta = nullptr;     // one of `metas`, or null
    int32_t hotkeyCamera = -2;      // −2: none chosen yet
    std::unique_ptr<File> contentArchive;
    std::unique_ptr<File> resourceArchive;
    // An exported player's own presentation, handed in before `init`: it
    // becomes the content archive in place of the one "SceneFile" names.
    std::unique_ptr<File> embeddedArchive;
    bool quit = false;
    bool drawFps = false;
    int32_t restartIndex = -1;
    int32_t cameraBank = 0;

    // The clock.
    double speed = 1.0;
    double time = 0.0;        // presentation time in seconds
    double rawClock = 0.0;    // the tune's position this frame
    double timeOffset = 0.0;  // presentation time at the last re-basing
    double timeBase = 0.0;    // tune position at the last re-basing
    // Set by a play command that replaced the tune: the next frame re-bases
    // so time runs on from where it was.
    bool rebaseClock = false;
    double lastInputTime = 0.0;  // milliseconds of the previous input handling

    // The fader.
    int32_t fadeMode = FADE_NONE;
    double fadeStart = 0.0;
    double fadeDuration = 0.0;
    Color4f fadeColor{0.0f, 0.0f, 0.0f, 1.0f};
    float blurMinAlpha = 0.0f;
    Texture* fadeTexture = nullptr;  // not owned
    std::string fadeSceneName;

    // The script.
    std::vector<ScriptCommand> commands;
    uint32_t nextCommand = 0;
    std::vector<std::unique_ptr<Meta>> metas;  // freed slots stay null
    // Keep the script text alive: string arguments point into it.
    std::unique_ptr<TokenReader> scriptReader;
    std::unique_ptr<TokenReader> metaScriptReader;

    // The overlays.
    std::unique_ptr<Gui> gui;
    GuiDialog* infoWindow = nullptr;   // owned by `gui`
    GuiDialog* helpWindow = nullptr;   // owned by `gui`
    GuiControlStatic* infoText = nullptr;
    std::string statisticsText;        // refilled every frame
    std::unique_ptr<Text> text;
    Image* fontImage = nullptr;        // one reference held
    std::unique_ptr<Texture> fontTexture;
    std::unique_ptr<Texture> logoTexture;
    std::unique_ptr<Texture> logoAlphaTexture;
    std::unique_ptr<Texture> urlTexture;
    std::unique_ptr<LoadingScreen> loadingScreen;
    // The project's background picture could not be loaded: it has been
    // reported, and the later scenes of the run go without it.
    bool backgroundFailed = false;

    // Sound: the tune is owned by the engine's sound device.
    SoundChannel* tune = nullptr;
    std::unique_ptr<Music> music;
    bool mp3Playing = false;

    // Camera hotkeys.
    std::vector<Hotkey> hotkeys;
    Hotkey* currentHotkey = nullptr;

    // Recording: frames rendered since start-up are the recording's clock.
    int32_t frameCount = 0;
    bool countFrames = true;
    // A test hook: recorders keep their clock but read and write nothing.
    bool captureEnabled = true;
    std::unique_ptr<VideoExporter> videoExporters[2];
    std::string bmpPrefix[2];  // empty: no BMP sequence for that eye
    // Each BMP sequence's frames while it records, by prefix: the part tag
    // they are written under (`bmp::pendingFrameName`) and how many of them
    // are written, frames 0 … written − 1: only those are ever removed.
    struct PendingFrames
    {
        int tag = 1;
        int32_t written = 0;
    };
    std::map<std::string, PendingFrames> bmpPending;
    // The recording's sound: its mixer pulled by the frame clock.
    std::unique_ptr<SoundRecording> soundRecording;
    // A benchmark's switch: false records the pictures alone (the sounds
    // still play into the silent device, which nothing mixes).
    bool recordSound = true;
    // The presentation reached its end while recording ("stopdemo" or the
    // end time): the recording is complete. Anything else that ends a
    // recording (a quit request, Escape, a failed command) interrupts it.
    bool presentationEnded = false;
    // After `shutdown`, for a run that recorded: the line that tells the user
    // what was written, and whether the recording was interrupted.
    std::string recordingSummary;
    bool recordingInterrupted = false;
    // Some of what was recorded could not be put in place: it is kept under
    // its part names, which the summary names, and the run fails.
    bool recordingNotInPlace = false;
    bool bmpFailed = false;    // a BMP of the recording could not be written
    // A recorder failed (a frame, or finishing its file): the run failed.
    bool recordingFailed = false;

    // What the last frame did, for tests: the colour mask and clear of each
    // pass, and the presents so far.
    struct FrameTrace
    {
        uint32_t masks[2] = {15, 15};
        bool cleared[2] = {true, true};
        int64_t presents = 0;  // presentation steps (two heads present together: one)
    };
    FrameTrace trace;

    // User camera and controls.
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float forwardVelocity = 0.0f;
    float sidewaysVelocity = 0.0f;
    float verticalVelocity = 0.0f;
    float turnX = 0.0f;
    float turnY = 0.0f;
    int32_t screenshotCounter = 0;

    // The output: the first head's window, the language of the texts and
    // the smoothed frame rate the statistics show.
    window::Window* window = nullptr;
    uint16_t language = 0x409;
    double fps = 0.0;

private:
    // Sets up the recorders for the project's video output name.
    bool startRecording(const ProjectSettings& settings);
    // The silent device the recording's sound plays into, and its recorder.
    bool startRecordingSound(const ProjectSettings& settings);
    // Ends the recorders and the sound files and sets `recordingSummary`.
    void finishRecording();
    // Puts the BMP sequences in place with their sound (the WAV files
    // completed under their part names, by name), or removes them when the
    // recording failed; what was put in place goes to `files`, quoted, and
    // what could not be, with why, to `kept`.
    void finishBmpSequences(bool interrupted, const std::map<std::string, std::string>& wavParts,
                            std::vector<std::string>& files, std::vector<std::string>& kept);
    int64_t frameLimit = 0;
    // The presentation time of this frame.
    void updateClock(const ProjectSettings& settings);
    // Renders the active meta for the pass; `clear` except over a first
    // anaglyph pass.
    void renderActiveMeta(bool clear);
    void updateStatistics();
    bool userCameraOn() const;
    // Hands the finished back buffer of pass `eye` to its recorder. False
    // when the recording failed.
    bool captureFrame(int32_t eye);
};
