#include "player/Demo.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "player/LoadingScreen.h"
#include "player/ProjectSettings.h"
#include "player/export/SoundRecording.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/textures/TargetTexture.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/SceneInteraction.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSource.h"

#include <algorithm>
#include <cstring>

namespace
{
// A command's string argument; a script cut off before it gives none.
const char* argText(const ScriptArg& arg)
{
    return arg.s ? arg.s : "";
}

bool startsWith(const std::string& name, const char* prefix)
{
    return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reports a command's failure (a load error: shown, or collected for the
// end of the run) and fails the command.
bool fail(const char* message)
{
    reportError(REPORT_LOAD, message);
    return false;
}

void logLine(const char* line)
{
    logStream << line << "\n";
    logStream.flush();
}

// Whether `texture` belongs to `meta`: one of its textures, or a texture a
// scene of it owns.
bool holdsTexture(const Meta& meta, const Texture* texture)
{
    if (!texture)
        return false;
    for (const auto& owned : meta.textures)
        if (owned.get() == texture)
            return true;
    for (const auto& scene : meta.scenes)
        if (scene && (scene->renderTargetTexture == texture || scene->background == texture ||
                      scene->crossFadeTextures[0] == texture || scene->crossFadeTextures[1] == texture))
            return true;
    return false;
}

// Puts a scene in play: `held` freezes it at local time `timeBase`,
// otherwise its local time is the player's time minus `timeBase`.
void play(Scene& scene, bool held, double timeBase)
{
    scene.running = true;
    scene.held = held;
    scene.timeBase = timeBase;
    scene.active = true;
}

// The rig's own node holder (its camera and pivot), when a rig is installed.
SceneBase* rigScene(Engine* engine)
{
    return engine && engine->interaction ? dynamic_cast<SceneBase*>(engine->interaction.get()) : nullptr;
}
}

bool Demo::runCommands(int32_t nowMs, ProjectSettings& settings)
{
    while (nextCommand < commands.size() && commands[nextCommand].time <= nowMs)
    {
        // A recording's sound runs up to the command's own time first, so
        // what it starts or stops does so on its sample.
        if (soundRecording && !advanceSound(SoundRecording::sampleAtMs(commands[nextCommand].time)))
            return false;
        if (!runCommand(commands[nextCommand], settings))
            return false;
        ++nextCommand;
    }
    return true;
}

Meta* Demo::findMeta(const char* name) const
{
    for (const auto& meta : metas)
        if (meta && startsWith(meta->name, name ? name : ""))
            return meta.get();
    return nullptr;
}

Scene* Demo::findScene(const char* name) const
{
    return activeMeta ? activeMeta->findScene(name ? name : "") : nullptr;
}

Surface* Demo::findSurface(const char* name) const
{
    if (!activeMeta)
        return nullptr;
    const char* prefix = name ? name : "";
    for (auto it = activeMeta->surfaces.rbegin(); it != activeMeta->surfaces.rend(); ++it)
        if (*it && startsWith((*it)->name, prefix))
            return it->get();
    return nullptr;
}

Texture* Demo::attachRenderTarget(Scene* scene)
{
    if (!scene || !activeMeta)
        return nullptr;
    Texture* texture = activeMeta->findTexture(scene->name, 0);
    if (!texture)
    {
        activeMeta->textures.push_back(std::make_unique<TargetTexture>(engine, scene->name.c_str()));
        texture = activeMeta->textures.back().get();
    }
    // A cross-fade that ended gave the surfaces back while the texture
    // stayed: attach them again, or the scene would draw into the back
    // buffer without a depth surface of its own.
    if (!scene->renderTarget || !scene->renderTargetDepth)
    {
        gfx::Surface* colour = texture->getSurface();
        gfx::Surface* depth = nullptr;
        gfx::Device* device = engine ? engine->d3ddevice : nullptr;
        if (colour && device &&
            gfx::failed(device->createDepthStencilSurface(colour->width(), colour->height(), gfx::FMT_D24S8, 0, 0,
                                                          true, &depth)))
            depth = nullptr;
        scene->setRenderTarget(colour, depth);
    }
    scene->renderTargetTexture = texture;
    return texture;
}

void Demo::playTune(const char* fileName, bool loop)
{
    SoundDevice* device = engine ? engine->soundDevice : nullptr;
    std::unique_ptr<SoundSource> source =
        device && contentArchive ? device->loadSource(*contentArchive, fileName) : nullptr;
    SoundChannel* channel = device ? device->createChannel(std::move(source), SoundDevice::KIND_STREAM) : nullptr;
    if (!channel)
    {
        logLine("maintune sound was not loaded");
        return;
    }
    // The tune is the clock: the one it replaces falls silent, and the
    // frame re-bases so that time runs on from where it was.
    if (tune)
    {
        tune->stop();
        rebaseClock = true;
    }
    tune = channel;
    tune->play(loop);
    tune->setVolume(1.0f);
}

void Demo::freeMeta(size_t index)
{
    if (index >= metas.size() || !metas[index])
        return;
    Meta* meta = metas[index].get();
    const bool wasActive = activeMeta == meta;
    if (wasActive)
        activeMeta = nullptr;
    // Nothing may point into the meta once it is gone: a fade that shows
    // one of its textures or ends on one of its scenes stops (a colour fade
    // goes on), the rig leaves its scene, and its objects' sounds stop.
    const bool sceneFade = fadeMode == FADE_CROSS || fadeMode == FADE_BLUR;
    if (holdsTexture(*meta, fadeTexture) || (sceneFade && wasActive))
    {
        fadeMode = FADE_NONE;
        fadeTexture = nullptr;
    }
    for (const auto& scene : meta->scenes)
    {
        if (!scene)
            continue;
        if (engine && engine->interactionScene == scene.get())
        {
            engine->interactionScene = nullptr;
            if (Engine::SceneInteraction* rig = sceneInteraction(*engine))
                rig->letGo();
        }
        for (const auto& object : scene->objects)
            if (object && object->sound)
                object->sound->stop();
    }
    metas[index].reset();
}

namespace
{
// Commands that act on a scene of the active meta, each with the message
// it reports when the scene is missing (several share another's wording).
struct SceneCommand
{
    int32_t id;
    const char* missing;
};
constexpr SceneCommand SCENE_COMMANDS[] = {
    {SCRIPT_CAM, "cam: Name nicht vorhanden"},
    {SCRIPT_SETRT, "stop: Name nicht vorhanden"},
    {SCRIPT_HOLD, "start: Name nicht vorhanden"},
    {SCRIPT_START, "start: Name nicht vorhanden"},
    {SCRIPT_STOP, "stop: Name nicht vorhanden"},
    {SCRIPT_CLEAR, "clear: Name nicht vorhanden"},
    {SCRIPT_VIEW, "view: Name nicht vorhanden"},
    {SCRIPT_SETPOS, "setpos: Name nicht vorhanden"},
    {SCRIPT_SCREENSHOT, "screenshot: scenename nicht vorhanden"},
    {SCRIPT_CONTINUE, "start: Name nicht vorhanden"},
    {SCRIPT_BLUR, "stop: Name nicht vorhanden"},
    {SCRIPT_XFADE, "stop: Name nicht vorhanden"},
    {SCRIPT_SETUSERCAMSCENE, "start: Name nicht vorhanden"},
};

const SceneCommand* sceneCommand(int32_t id)
{
    for (const SceneCommand& c : SCENE_COMMANDS)
        if (c.id == id)
            return &c;
    return nullptr;
}

// A scene command on its scene; false when it failed.
bool runSceneCommand(Demo& demo, const ScriptCommand& command, Scene& scene, ProjectSettings& settings)
{
    const ScriptArg* a = command.args;
    const double now = demo.time;
    switch (command.id)
    {
    case SCRIPT_CAM:
    {
        const uint32_t camera = uint32_t(a[1].i);
        scene.selectCamera(camera);
        demo.cameraBank = int32_t(camera / 10);
        return true;
    }
    case SCRIPT_SETRT:
    {
        Surface* surface = demo.findSurface(argText(a[1]));
        if (!surface)
            return fail("setrt: Surface nicht vorhanden");
        Texture* target = demo.attachRenderTarget(&scene);
        if (surface->layers.empty())
        {
            if (TextureLayer* layer = surface->addImageLayer(target))
                demo.activeMeta->imageLayers.push_back(layer);
        }
        else
            surface->layers.front()->texture = target;
        return true;
    }
    case SCRIPT_HOLD:
        // Frozen at a local time equal to the presentation time.
        play(scene, true, now);
        return true;
    case SCRIPT_START:
        demo.applyProjectSettingsToScene(&scene, settings, demo.contentArchive.get());
        // Local time 0 at the command's own time, even when it runs late.
        play(scene, false, command.time * 0.001);
        scene.startTime = scene.timeBase;
        demo.runMusic();
        return true;
    case SCRIPT_STOP:
        scene.running = false;
        scene.disableLights();
        return true;
    case SCRIPT_CLEAR:
        scene.clearFlags = (a[1].i & 1 ? 1u : 0u) | (a[1].i & 2 ? 2u : 0u);
        scene.clearColour = Color4f::fromARGB(uint32_t(a[2].i));
        return true;
    case SCRIPT_SETPOS:
        // A held scene stands at its time base itself.
        scene.timeBase = scene.held ? a[1].f * 0.001 : now - a[1].f * 0.001;
        return true;
    case SCRIPT_SCREENSHOT:
        play(scene, true, a[1].f * 0.001);
        return true;
    case SCRIPT_CONTINUE:
        play(scene, false, now - scene.localTime(now));
        return true;
    case SCRIPT_BLUR:
    case SCRIPT_XFADE:
        demo.fadeStart = now;
        if (command.id == SCRIPT_BLUR)
        {
            demo.fadeMode = Demo::FADE_BLUR;
            demo.fadeDuration = a[1].f;
            demo.blurMinAlpha = a[2].f;
        }
        else
        {
            demo.fadeMode = Demo::FADE_CROSS;
            demo.fadeDuration = a[1].f * 0.001;
            demo.fadeColor = {1.0f, 1.0f, 1.0f, 1.0f};
        }
        demo.fadeTexture = demo.attachRenderTarget(&scene);
        demo.fadeSceneName = argText(a[0]);
        return true;
    case SCRIPT_SETUSERCAMSCENE:
        demo.engine->interactionScene = &scene;
        return true;
    default:
        // "view" only looks its scene up.
        return true;
    }
}

// A colour or picture fade; false when the picture's surface is missing.
bool runFadeCommand(Demo& demo, const ScriptCommand& command)
{
    const ScriptArg* a = command.args;
    const int32_t id = command.id;
    Texture* picture = nullptr;
    Color4f colour{1.0f, 1.0f, 1.0f, 1.0f};
    if (id == SCRIPT_PICFADEIN || id == SCRIPT_PICFADEOUT || id == SCRIPT_PICFLASH)
    {
        Surface* surface = demo.findSurface(argText(a[1]));
        if (!surface)
            return fail("picture fader: Surface nicht vorhanden");
        picture = surface->layers.empty() ? nullptr : surface->layers.front()->texture;
    }
    else
        colour = Color4f::fromXRGB(uint32_t(a[1].i));
    demo.fadeMode = id == SCRIPT_FADEIN || id == SCRIPT_PICFADEIN     ? Demo::FADE_IN
                    : id == SCRIPT_FADEOUT || id == SCRIPT_PICFADEOUT ? Demo::FADE_OUT
                                                                      : Demo::FADE_FLASH_IN;
    demo.fadeStart = demo.time;
    demo.fadeDuration = a[0].f;
    demo.fadeColor = colour;
    demo.fadeTexture = picture;
    return true;
}

// A switch of the renderer or the player; true when the id is one.
bool runSwitchCommand(Demo& demo, const ScriptCommand& command)
{
    Engine& engine = *demo.engine;
    const bool on = command.args[0].i != 0;
    switch (command.id)
    {
    case SCRIPT_TEXANIMS:
        engine.textureAnimations = on;
        return true;
    case SCRIPT_LIGHTFALLOFF:
        engine.lightBoost = on;
        return true;
    case SCRIPT_LIGHTFLASH:
        engine.lightColourCycling = on;
        return true;
    case SCRIPT_FOV:
        engine.referenceFocalLength = command.args[0].i == 1 ? 160.0f : command.args[0].i == 2 ? 320.0f : 100.0f;
        return true;
    case SCRIPT_IMPOSTERS:
    {
        // Not while the user drives the view.
        const SceneBase* rig = rigScene(&engine);
        if (!rig || !rig->currentCamera)
            engine.imposters = on;
        return true;
    }
    case SCRIPT_SETWIREFRAME:
        engine.wireframe = on;
        return true;
    case SCRIPT_DRAWFPS:
        demo.drawFps = on;
        return true;
    case SCRIPT_DISABLELOGOS:
        engine.logosDisabled = on;
        return true;
    default:
        return false;
    }
}
}

bool Demo::runCommand(const ScriptCommand& command, ProjectSettings& settings)
{
    const ScriptArg* a = command.args;
    // Every command but the end needs the renderer.
    if (!engine)
        return command.id == SCRIPT_STOPDEMO ? (quit = presentationEnded = true) : true;
    if (const SceneCommand* sceneOne = sceneCommand(command.id))
    {
        Scene* scene = findScene(argText(a[0]));
        return scene ? runSceneCommand(*this, command, *scene, settings) : fail(sceneOne->missing);
    }
    if (runSwitchCommand(*this, command))
        return true;
    switch (command.id)
    {
    case SCRIPT_STOPDEMO:
        // The commands due with it still run.
        quit = true;
        presentationEnded = true;
        return true;
    case SCRIPT_CREATEQZMETA:
    {
        if (loadingScreen)
            loadingScreen->update(0.0f);
        std::unique_ptr<Meta> meta = createQzMeta(engine, contentArchive.get(), loadingScreen.get());
        if (meta)
            metas.push_back(std::move(meta));
        else
            logLine("createqzmeta: the default scene was not loaded");
        return true;
    }
    case SCRIPT_LOADMETASCRIPT:
    {
        if (loadingScreen)
            loadingScreen->update(0.0f);
        // What the loaders report while the reports are collected is the
        // cause, which the failure names after the meta script.
        const String before = lastError;
        lastError = "";
        std::unique_ptr<Meta> meta =
            Meta::loadMetaScript(argText(a[0]), engine, contentArchive.get(), loadingScreen.get());
        if (meta && lastError.empty())
            lastError = before;
        if (!meta)
        {
            std::string text = std::string("Failed loading metascript!\n\"") + argText(a[0]) + "\"";
            std::string cause = lastError.c_str();
            while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r'))
                cause.pop_back();
            // The cause has been reported already: it is told once.
            reportErrorWithCause(REPORT_LOAD, text.c_str(), cause.c_str());
            return false;
        }
        metas.push_back(std::move(meta));
        return true;
    }
    case SCRIPT_ACTIVEMETA:
    {
        Meta* meta = findMeta(argText(a[0]));
        if (!meta)
            return fail("activemeta: Name nicht vorhanden");
        activeMeta = meta;
        meta->activate(loadingScreen.get());
        return true;
    }
    case SCRIPT_FREEMETA:
    {
        Meta* meta = findMeta(argText(a[0]));
        if (!meta)
            return fail("freemeta: Name nicht vorhanden");
        const auto slot = std::find_if(metas.begin(), metas.end(), [&](const auto& m) { return m.get() == meta; });
        freeMeta(size_t(slot - metas.begin()));
        return true;
    }
    case SCRIPT_RESTART:
        restartIndex = int32_t(nextCommand);
        return true;
    case SCRIPT_FADEIN:
    case SCRIPT_FADEOUT:
    case SCRIPT_FLASH:
    case SCRIPT_PICFADEIN:
    case SCRIPT_PICFADEOUT:
    case SCRIPT_PICFLASH:
        return runFadeCommand(*this, command);
    case SCRIPT_PLAYMP3ONCE:
    case SCRIPT_PLAYOGGONCE:
        playTune(argText(a[0]), false);
        return true;
    case SCRIPT_PLAYXM:
    case SCRIPT_PLAYMP3:
    case SCRIPT_PLAYIT:
    case SCRIPT_PLAYMOD:
    case SCRIPT_PLAYOGG:
        playTune(argText(a[0]), true);
        return true;
    case SCRIPT_STOPSOUND:
        if (tune)
            tune->stop();
        return true;
    case SCRIPT_CREATEMETA:
        metas.push_back(std::make_unique<Meta>(argText(a[0]), engine));
        return true;
    case SCRIPT_CREATESCENE:
    {
        if (!activeMeta)
        {
            logLine("createscene: no meta is active");
            return true;
        }
        auto scene = std::make_unique<Scene>(activeMeta);
        scene->setName(argText(a[0]));
        scene->addCamera(true);
        scene->addLight();
        activeMeta->addScene(std::move(scene));
        return true;
    }
    case SCRIPT_LOADOBJECTLAYER:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene || !contentArchive)
        {
            logLine(scene ? "loadobjectlayer: no content to load from" : "loadobjectlayer: no such scene");
            return true;
        }
        scene->loadObjectLayer(contentArchive.get(), argText(a[1]), a[2].i, argText(a[1]));
        return true;
    }
    case SCRIPT_SETBOUNDS:
    {
        // The pivot of the user camera stays inside the box.
        SceneBase* rig = rigScene(engine);
        if (rig && !rig->objects.empty() && rig->objects.front())
            rig->objects.front()->setPositionLimits({a[0].f, a[1].f, a[2].f}, {a[3].f, a[4].f, a[5].f});
        return true;
    }
    default:
        // Parsed and kept, but nothing to do.
        return true;
    }
}
