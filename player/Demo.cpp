#include "player/Demo.h"

#include "foundation/ArchiveFile.h"
#include "foundation/DiskFile.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/ResourceFile.h"
#include "foundation/TokenReader.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/resources/Resources.h"
#include "platform/window/Window.h"
#include "player/LoadingScreen.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"
#include "player/BmpWriter.h"
#include "player/export/RecordingProgress.h"
#include "player/export/SoundRecording.h"
#include "player/export/VideoExporter.h"
#include "player/gui/Gui.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/PlayerWindows.h"
#include "player/gui/StatisticsText.h"
#include "player/gui/Text.h"
#include "render/Display.h"
#include "render/Engine.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/Texture.h"
#include "scene/Camera.h"
#include "scene/Meta.h"
#include "scene/Scene.h"
#include "scene/SceneBase.h"
#include "scene/SceneInteraction.h"
#include "sound/DirectSoundDevice.h"
#include "sound/Music.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundDeviceList.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

Demo::Demo(Engine* engine) : engine(engine)
{
}

Demo::~Demo()
{
    // Whatever `shutdown` left (it may not have run after a failed start).
    metas.clear();
    activeMeta = nullptr;
    commands.clear();
    scriptReader.reset();
    metaScriptReader.reset();
    contentArchive.reset();
    resourceArchive.reset();
}

// ---------------------------------------------------------------------------
// Start-up

namespace
{
// The program's own resource archive, compiled into the executable with
// the key that opens it.
std::unique_ptr<File> openResourceArchive()
{
    ResourceFile resource("SARFILE", 132);
    auto archive = std::make_unique<ArchiveFile>(&resource);
    resources::Blob key;
    if (resources::find("SARKEY", 132, &key))
        archive->openArchive(ResourceFile::keyName(key.data).c_str());
    return archive;
}

// Why the content archive did not open, in the user's terms: a name that is
// not there or is a folder says so; otherwise the archive reader knows.
std::string whyArchiveNotOpened(const std::string& name, const ArchiveFile& archive)
{
    std::error_code error;
    const std::filesystem::path path = DiskFile::mapName(name);
    if (std::filesystem::is_directory(path, error))
        return "it is a folder, not an archive";
    if (!std::filesystem::exists(path, error))
        return "not found";
    return archive.error();
}
}  // namespace

bool Demo::init(window::Window* outputWindow, ProjectSettings& settings)
{
    window = outputWindow;
    language = g_language;

    std::string archiveProblem, archiveName;
    if (embeddedArchive)
    {
        contentArchive = std::move(embeddedArchive);
    }
    else
    {
        if (!settings.SceneFile || settings.SceneFile->empty())
        {
            reportError(REPORT_LOAD, "Es wurde keine Szenendatei angegeben.");
            return false;
        }
        // A missing archive is no error: every lookup then reads loose files
        // from the search path.
        DiskFile disk;
        auto archive = std::make_unique<ArchiveFile>(&disk);
        archiveName = settings.sceneFileToOpen();
        if (!archive->openArchive(archiveName.c_str()))
        {
            archiveProblem = whyArchiveNotOpened(archiveName, *archive);
            logStream << "content archive \"" << archiveName << "\" not opened (" << archiveProblem
                      << "): reading loose files" << std::endl;
        }
        contentArchive = std::move(archive);
    }
    resourceArchive = openResourceArchive();

    scriptReader = std::make_unique<TokenReader>(contentArchive.get());
    const char* scriptName = settings.ScriptFile && !settings.ScriptFile->empty() ? settings.ScriptFile->c_str()
                                                                                   : "scene.scr";
    // Without its archive and without a loose script the presentation
    // cannot start: the report says which archive failed and why.
    if (!archiveProblem.empty() && !contentArchive->exists(scriptName))
    {
        reportError(REPORT_LOAD, String::format("error: \"%s\" not found !!!\ncontent archive \"%s\": %s\n",
                                                archiveEntryName(scriptName).c_str(), archiveName.c_str(),
                                                archiveProblem.c_str()));
        return false;
    }
    if (!scriptReader->load(scriptName))
        return false;
    if (!parseScript(*scriptReader, commands))
        return false;
    frameCount = 0;

    if (settings.VideoFile && !settings.VideoFile->empty() && !startRecording(settings))
        return false;

    text = std::make_unique<Text>(engine, resourceArchive.get());
    time = 0.0;
    nextCommand = 0;
    if (!loadStartupResources(settings))
        return false;
    return startMusic(settings, window);
}

bool Demo::startRecording(const ProjectSettings& settings)
{
    // The recording clock divides by the frame rate.
    if (settings.VideoFps <= 0)
    {
        reportError(REPORT_LOAD, "Die Bildrate der Videoaufnahme muss größer als 0 sein.");
        return false;
    }
    const std::string& name = *settings.VideoFile;
    const bool twoFiles = engine->stereoMode == 2;
    const int64_t seconds = int64_t(settings.VideoEndTime) - settings.VideoStartTime;
    frameLimit = seconds > 0 ? seconds * settings.VideoFps : 0;
    if (!startRecordingSound(settings))
        return false;
    for (int eye = 0; eye < (twoFiles ? 2 : 1); ++eye)
    {
        const std::string file = twoFiles ? VideoExporter::eyeFileName(name, eye) : name;
        if (settings.VideoCompressor == 0)
        {
            if (!setOutputFile(eye, file))
            {
                reportError(REPORT_LOAD, ("Ungültiger Name für die Videoaufnahme: \"" + file + "\"").c_str());
                return false;
            }
            // The sound beside the images, for whoever assembles them.
            if (soundRecording)
                soundRecording->addWav(bmpPrefix[eye] + ".wav");
            continue;
        }
        videoExporters[eye] = std::make_unique<VideoExporter>(engine);
        if (!videoExporters[eye]->init(settings, file, engine->backBufferWidth, engine->backBufferHeight,
                                       soundRecording != nullptr))
            return false;
        if (soundRecording)
            soundRecording->addExporter(videoExporters[eye].get());
    }
    return true;
}

bool Demo::startRecordingSound(const ProjectSettings& settings)
{
    // Every sound of the presentation plays into a device that is heard
    // nowhere and is mixed by the frame clock.
    if (!engine->soundDevices)
    {
        engine->soundDevices = std::make_unique<SoundDeviceList>();
        engine->soundDevices->device = DirectSoundDevice::openSilent();
        engine->soundDevice = engine->soundDevices->device.get();
    }
    auto* device = dynamic_cast<DirectSoundDevice*>(engine->soundDevice);
    if (!recordSound)
        return true;
    if (!device || !device->directSound->isPullMode())
    {
        logStream << "the recording has no sound: its sound device plays aloud" << std::endl;
        return true;
    }
    soundRecording =
        std::make_unique<SoundRecording>(*device, settings.VideoFps, settings.VideoStartTime, settings.VideoEndTime);
    return true;
}

bool Demo::advanceSound(int64_t until)
{
    if (!soundRecording || recordingFailed)
        return !recordingFailed;
    std::string error;
    if (!soundRecording->advanceTo(until, &error))
    {
        reportError(REPORT_LOAD, ("The sound of the recording cannot be written: " + error + "\n").c_str());
        recordingFailed = true;
        return false;
    }
    return true;
}

bool Demo::loadStartupResources(ProjectSettings& settings)
{
    gfx::Device* device = engine->d3ddevice;
    if (device)
    {
        // The window turns black at once.
        gfx::Viewport viewport{};
        viewport.width = uint32_t(engine->backBufferWidth);
        viewport.height = uint32_t(engine->backBufferHeight);
        device->setViewport(viewport);
        device->clear(0, nullptr, gfx::CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->present();
        device->setSoftwareVertexProcessing(!(engine->hwTransformAndLight && engine->hwVertexShaders));
    }
    if (!engine->loadEffects(*resourceArchive))
        return false;
    if (device)
        device->setSoftwareVertexProcessing(!engine->hwTransformAndLight);

    createLogoTextures(resourceArchive.get());

    loadingScreen = LoadingScreen::forProject(engine, resourceArchive.get(), contentArchive.get(), settings);
    loadingScreen->update(0.0f);

    engine->textures = settings.Textures;
    engine->lighting = settings.Lighting;
    engine->reflections = settings.Reflections;
    engine->wireframe = settings.Wireframe;
    engine->lensFlares = settings.Lensflares;
    engine->fog = settings.Fog;
    engine->stereoDepth = settings.StereoDepth;
    engine->stereoExtrusion = settings.StereoSceneExtrusion;
    engine->projectCollision = settings.Collision;

    gui = std::make_unique<Gui>(engine, resourceArchive.get());
    helpWindow = createHelpWindow(*gui, language);
    infoWindow = createInfoWindow(*gui, language, &infoText, helpWindow);
    createOverlayText(*gui, settings.TextOverlayText.c_str(), engine->backBufferWidth, engine->backBufferHeight);
    return true;
}

bool Demo::createLogoTextures(File* archive)
{
    if (!archive)
        return true;
    // Missing pictures leave their texture out; the player starts anyway.
    auto logo = std::make_unique<ImageTexture>(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
    if (logo->setFile("logo.jpg", *archive, false))
    {
        auto alpha = std::make_unique<ImageTexture>(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
        if (alpha->setFile("logo_alpha.bmp", *archive, false))
        {
            logo->alphaTexture = alpha.get();
            logoAlphaTexture = std::move(alpha);
        }
        logo->setFlags(TEXTURE_STAGED | TEXTURE_MIPMAPPED | TEXTURE_COLOR);
        logo->load();
        logoTexture = std::move(logo);
    }
    auto url = std::make_unique<ImageTexture>(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
    if (url->setFile("url.bmp", *archive, false))
    {
        url->setFlags(TEXTURE_STAGED | TEXTURE_MIPMAPPED | TEXTURE_ALPHA_ONLY);
        url->load();
        urlTexture = std::move(url);
    }
    return true;
}

void Demo::applyProjectSettingsToScene(Scene* scene, const ProjectSettings& settings, File* archive)
{
    if (!scene)
        return;
    if (settings.BackgroundImageActivated && settings.BackgroundImage && archive && !backgroundFailed)
    {
        auto picture = std::make_unique<ImageTexture>(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
        if (picture->setFile(settings.BackgroundImage->c_str(), *archive, false))
        {
            picture->setFlags(TEXTURE_DYNAMIC);
            picture->load();
            // The scene owns a background its meta does not list.
            scene->setBackground(picture.release());
        }
        else
        {
            // Once for the run; a picture that is there but does not decode
            // has been reported by its decoder, with its name and the cause,
            // and a missing one may have been by another of its uses.
            backgroundFailed = true;
            if (picture->markMissingReported())
            {
                const std::string text = loadLocalizedString(STR_THE_BACKGROUND_IMAGE) + *settings.BackgroundImage +
                                         loadLocalizedString(STR_NOT_FOUND) + '\n';
                reportError(REPORT_LOAD, text.c_str());
            }
        }
    }
    scene->setGlobalLightIntensity(float(settings.GlobalLightIntensity) * 0.01f);
    if (settings.StartCam >= 0)
        scene->selectCamera(uint32_t(settings.StartCam));
}

bool Demo::startMusic(const ProjectSettings& settings, window::Window*)
{
    if (!engine->soundDevices)
    {
        engine->soundDevices = std::make_unique<SoundDeviceList>();
        engine->soundDevice = engine->soundDevices->createDevice(SoundDeviceList::DEFAULT_DEVICE);
    }
    if (!settings.AudioActivated || !settings.AudioFile || settings.AudioFile->empty())
        return true;
    mp3Playing = true;
    if (!engine->soundDevice)
        return true;
    music = Music::open(*engine->soundDevice, contentArchive.get(), settings.AudioFile->c_str());
    // A recording ends as playing does: music that cannot be played has
    // been reported, and the run fails rather than record without it.
    return music != nullptr;
}

void Demo::runMusic()
{
    if (music)
        music->run();
}

void Demo::pollMusicEvents()
{
    // The music loops by itself: its channel starts over at the end.
}

// ---------------------------------------------------------------------------
// Shut-down and device resets

void Demo::shutdown()
{
    // The sound of the last recorded frame, before the sound stops.
    if (soundRecording)
        advanceSound(soundRecording->sampleOfFrame(frameCount));
    if (engine->soundDevice)
        engine->soundDevice->stopAll();
    gui.reset();
    helpWindow = nullptr;
    infoWindow = nullptr;
    infoText = nullptr;
    if (music)
        music->stop();
    music.reset();
    mp3Playing = false;
    activeMeta = nullptr;
    fadeTexture = nullptr;
    // The interaction scene and the rig's ghost point into the metas.
    engine->interactionScene = nullptr;
    if (Engine::SceneInteraction* rig = sceneInteraction(*engine))
        rig->letGo();
    metas.clear();
    fontTexture.reset();
    urlTexture.reset();
    logoTexture.reset();
    logoAlphaTexture.reset();
    loadingScreen.reset();
    text.reset();
    finishRecording();
}

namespace
{
std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string joined(const std::vector<std::string>& items)
{
    std::string list;
    for (const std::string& item : items)
        list += (list.empty() ? "" : ", ") + item;
    return list;
}

// A BMP sequence as the closing line names it: its first and last file.
std::string sequenceNamed(const std::string& first, const std::string& last)
{
    return quoted(first) + " … " + quoted(last);
}
}

void Demo::finishRecording()
{
    // A recorder that never started (its failure is reported) recorded nothing.
    bool recorded = !bmpPrefix[0].empty() || !bmpPrefix[1].empty();
    for (const auto& exporter : videoExporters)
        recorded = recorded || (exporter && exporter->recording());
    if (bmpFailed)
        recordingFailed = true;
    // Only a recording that reached the presentation's end replaces files.
    const bool interrupted = !presentationEnded;
    const bool played = soundRecording && soundRecording->hasPlayed();
    int64_t frames = frameCount;
    std::vector<std::string> files;
    // What could not be put in place: the files as they are kept, and why.
    std::vector<std::string> kept;
    for (auto& exporter : videoExporters)
    {
        if (!exporter)
            continue;
        // One that failed while it recorded holds no frames: the count is
        // that of the other eye.
        if (exporter->recording())
            frames = exporter->framesWritten();
        if (!played)
            exporter->dropSound();
        if (interrupted ? exporter->finishInterrupted() : exporter->finish())
        {
            if (!exporter->finishedFile().empty())
                files.push_back(quoted(exporter->finishedFile()));
        }
        else if (!exporter->keptFile().empty())
        {
            kept.push_back(quoted(exporter->keptFile()) + " (" + exporter->placingError() + ")");
        }
        else
        {
            recordingFailed = true;
        }
        exporter.reset();
    }
    // The WAV files beside BMP sequences, complete under their part names.
    std::map<std::string, std::string> wavParts;
    if (soundRecording)
    {
        std::string error;
        if (!soundRecording->closeWavs(played && frameCount > 0 && !recordingFailed, wavParts, &error))
        {
            reportError(REPORT_LOAD, ("The sound of the recording cannot be written: " + error + "\n").c_str());
            recordingFailed = true;
        }
        soundRecording.reset();
    }
    finishBmpSequences(interrupted, wavParts, files, kept);
    // A failed recording says nothing more, unless the other eye of a
    // stereo recording left a file, put in place or kept: where it is goes
    // on the line even so.
    if (!recorded || (recordingFailed && kept.empty() && files.empty()))
        return;
    recordingInterrupted = interrupted;
    recordingNotInPlace = !kept.empty();
    const bool german = language == LANGUAGE_GERMAN;
    // What was put in place, then what is kept where it was written.
    std::string listed = files.empty() ? "" : ": " + joined(files);
    if (!kept.empty())
        listed += (german ? "; nicht an ihren Platz zu bringen, behalten als " : "; cannot be put in place, kept as ") +
                  joined(kept);
    const std::string count = std::to_string(frames);
    if (interrupted && frames == 0)
        recordingSummary = RecordingProgress::stoppedBeforeFirstFrame();
    else if (listed.empty())
        recordingSummary = german ? "Aufnahme: " + count + " Bilder, keine Datei geschrieben."
                                  : "Recording: " + count + " frames, no file written.";
    else if (interrupted)
        recordingSummary = german ? "Aufnahme nach " + count + " von " + std::to_string(frameLimit) +
                                        " Bildern unterbrochen" + listed
                                  : "Recording interrupted after " + count + " of " + std::to_string(frameLimit) +
                                        " frames" + listed;
    else
        recordingSummary = german ? count + " Bilder aufgenommen" + listed : "Recorded " + count + " frames" + listed;
}

void Demo::finishBmpSequences(bool interrupted, const std::map<std::string, std::string>& wavParts,
                              std::vector<std::string>& files, std::vector<std::string>& kept)
{
    std::vector<std::string> wavs;
    for (const std::string& prefix : bmpPrefix)
    {
        if (prefix.empty())
            continue;
        const auto wav = wavParts.find(prefix + ".wav");
        const std::string soundPart = wav == wavParts.end() ? "" : wav->second;
        const auto found = bmpPending.find(prefix);
        const PendingFrames pending = found == bmpPending.end() ? PendingFrames{} : found->second;
        const int tag = pending.tag;
        if (recordingFailed || frameCount == 0)
        {
            // The frames it wrote: one it could not write may be another's file.
            bmp::discardSequence(prefix, pending.written, tag, soundPart);
            continue;
        }
        std::string placed = prefix;
        if (captureEnabled)
        {
            std::string error;
            placed = bmp::putSequenceInPlace(prefix, frameCount, tag, soundPart, interrupted, &error);
            if (placed.empty())
            {
                // What was recorded stays under its part names.
                std::string parts = sequenceNamed(bmp::pendingFrameName(prefix, 0, tag),
                                                  bmp::pendingFrameName(prefix, frameCount - 1, tag));
                if (!soundPart.empty())
                    parts += ", " + quoted(soundPart);
                logStream << "the BMP sequence \"" << prefix << "\" cannot be put in place (" << error
                          << "): kept as " << parts << std::endl;
                kept.push_back(parts + " (" + error + ")");
                continue;
            }
        }
        files.push_back(sequenceNamed(bmp::frameName(placed, 0), bmp::frameName(placed, frameCount - 1)));
        if (!soundPart.empty())
            wavs.push_back(quoted(placed + ".wav"));
    }
    files.insert(files.end(), wavs.begin(), wavs.end());
}

bool Demo::onDeviceLost()
{
    engine->releaseDeviceObjects();
    if (activeMeta)
        activeMeta->releaseDeviceObjects();
    if (gui)
        gui->releaseDeviceObjects();
    return true;
}

bool Demo::onDeviceReset(Display& display)
{
    engine->restoreDeviceObjects();
    if (activeMeta)
        activeMeta->restoreDeviceObjects();
    if (gui)
        gui->restoreDeviceObjects();
    // In a window the client area keeps the back-buffer size, at the
    // screen's origin.
    if (display.settings && display.settings->windowed && !display.heads.empty() &&
        !display.heads[0].windows.empty())
    {
        window::Window* first = display.heads[0].windows[0];
        window::setClientSize(first, engine->backBufferWidth, engine->backBufferHeight);
        window::setWindowPosition(first, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The frame

double Demo::recordingTime(int32_t frame, const ProjectSettings& settings)
{
    // In floating point: whole-second steps would stop the clock between them.
    return double(frame) / double(settings.VideoFps) + double(settings.VideoStartTime);
}

bool Demo::isRecording() const
{
    return (videoExporters[0] && videoExporters[0]->recording()) || !bmpPrefix[0].empty();
}

int32_t Demo::passCount(const ProjectSettings& settings) const
{
    switch (engine->stereoMode)
    {
    case 1:
    case 3:
        return 2;
    case 2:
        // Both eyes whenever a recording writes them into their files.
        return settings.VideoFile && !settings.VideoFile->empty() ? 2 : 1;
    default:
        return 1;
    }
}

void Demo::updateClock(const ProjectSettings& settings)
{
    rawClock = tune ? tune->getPosition() : 0.0;
    if (rebaseClock)
    {
        // A new tune: time runs on from where it was.
        timeOffset = time;
        timeBase = rawClock;
        rebaseClock = false;
    }
    if (isRecording())
        time = recordingTime(frameCount, settings);
    else
        time = (rawClock - timeBase) * speed + timeOffset;
    if (time < 0.0)
    {
        time = 0.0;
        if (speed < 0.0)
        {
            // Playing backwards stops at the start.
            speed = 0.0;
            timeOffset = 0.0;
            timeBase = rawClock;
        }
    }
}

bool Demo::frame(ProjectSettings& settings)
{
    if (mp3Playing)
        pollMusicEvents();
    updateClock(settings);
    if (isRecording() && time >= double(settings.VideoEndTime))
    {
        quit = true;
        presentationEnded = true;
        return true;
    }
    // Animated textures follow the presentation: while recording that is
    // the frame clock, not the tune playing in real time.
    engine->textureClock = isRecording() ? time : std::max(rawClock, 0.0);

    const double ms = std::trunc(time * 1000.0);
    const int32_t nowMs = ms >= double(INT32_MAX) ? INT32_MAX : int32_t(ms);
    if (!runCommands(nowMs, settings))
    {
        quit = true;
        return false;
    }
    // The recording's sound up to this frame's time, before the frame
    // moves the sounds.
    if (soundRecording && !advanceSound(soundRecording->sampleOfFrame(frameCount)))
    {
        quit = true;
        return false;
    }
    updateStatistics();

    const int32_t passes = passCount(settings);
    const bool anaglyph = engine->stereoMode == 1;
    bool ok = true;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        engine->colourWriteMask = anaglyph ? (pass == 0 ? 9u : 14u) : 15u;
        engine->setCurrentDevice(engine->numDevices > 1 ? pass : 0);
        engine->currentEye = passes == 2 ? pass : -1;
        gfx::Device* device = engine->d3ddevice;
        const bool clear = !(anaglyph && pass == 1);
        trace.masks[pass] = engine->colourWriteMask;
        trace.cleared[pass] = clear;
        if (activeMeta)
            renderActiveMeta(clear);
        engine->colourWriteMask = 15;
        if (device)
        {
            device->setRenderState(gfx::RS_COLORWRITEENABLE, 15);
            device->setRenderState(gfx::RS_FILLMODE, gfx::FILL_SOLID);
        }
        // The fader keeps its timing but is not drawn over the user's view.
        if (!userCameraOn())
            drawPictureFade();
        if (gui)
            gui->render(time);
        if (!engine->logosDisabled)
            drawLogos();
        if (anaglyph && pass == 0)
            continue;
        // The back buffer is read before it is presented (it is undefined after).
        if (countFrames && !captureFrame(anaglyph ? 0 : pass))
            ok = false;
        if (engine->stereoMode != 3 && device)
        {
            device->present();
            ++trace.presents;
        }
        std::this_thread::yield();
    }
    if (engine->stereoMode == 3)
    {
        // The heads show their eyes together, once both are drawn.
        for (gfx::Device* device : engine->devices)
            if (device)
                device->present();
        ++trace.presents;
    }
    if (countFrames)
        ++frameCount;
    if (engine->soundDevice)
        engine->soundDevice->update();
    if (!ok)
    {
        quit = true;
        return false;
    }
    return true;
}

void Demo::renderActiveMeta(bool clear)
{
    activeMeta->render(clear, time);
}

bool Demo::userCameraOn() const
{
    // The user camera is on while the rig has a camera of its own.
    const auto* rig = dynamic_cast<const SceneBase*>(engine->interaction.get());
    return rig && rig->currentCamera;
}

void Demo::updateStatistics()
{
    if (!infoText)
        return;
    StatisticsValues values;
    values.time = time;
    values.polygons = uint64_t(std::max(engine->frameCounters.primitives, 0));
    values.fps = fps;
    if (const Engine::SceneInteraction* rig = sceneInteraction(*engine); rig && rig->currentCamera)
        values.view = rig->examine ? StatisticsValues::View::Examine : StatisticsValues::View::FreeFlight;
    if (activeMeta && !activeMeta->scenes.empty())
    {
        Scene* first = activeMeta->scenes.front().get();
        values.cameraNumber = first->currentCameraIndex + 1;
        if (first->currentCamera)
            values.cameraName = first->currentCamera->name.c_str();
        if (activeMeta->scenes.size() >= 9)
            values.frameStart = activeMeta->scenes[8]->startTime;
    }
    formatStatistics(values, language, statisticsText);
    infoText->setCaption(statisticsText.c_str());
}

bool Demo::captureFrame(int32_t eye)
{
    if (!captureEnabled)
        return true;
    // A recording that failed has been reported once and ends with this
    // frame: the other eye writes nothing more.
    if (recordingFailed)
        return false;
    bool ok = true;
    if (videoExporters[eye] && videoExporters[eye]->recording() && !videoExporters[eye]->captureFrame(frameCount))
        ok = false;
    if (!bmpPrefix[eye].empty() && !writeBmpFrame(bmpPrefix[eye], frameCount))
        ok = false;
    if (!ok)
        recordingFailed = true;
    return ok;
}
