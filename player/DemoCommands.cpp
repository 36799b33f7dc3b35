#include "player/Demo.h"

#include "foundation/Log.h"
#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "player/LoadingScreen.h"
#include "player/ProjectSettings.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/textures/TargetTexture.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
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
    std::unique_ptr<SoundSource> source = contentArchive ? createSoundSource(*contentArchive, fileName) : nullptr;
    SoundDevice* device = engine ? engine->soundDevice : nullptr;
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
            engine->interactionScene = nullptr;
        for (const auto& object : scene->objects)
            if (object && object->sound)
                object->sound->stop();
    }
    metas[index].reset();
}

bool Demo::runCommand(const ScriptCommand& command, ProjectSettings& settings)
{
    const ScriptArg* a = command.args;
    const double now = time;
    // Every command but the end needs the renderer.
    if (!engine)
        return command.id == SCRIPT_STOPDEMO ? (quit = true) : true;
    switch (command.id)
    {
    case SCRIPT_STOPDEMO:
        // The commands due with it still run.
        quit = true;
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
        std::unique_ptr<Meta> meta =
            Meta::loadMetaScript(argText(a[0]), engine, contentArchive.get(), loadingScreen.get());
        if (!meta)
            return fail("Failed loading metascript!");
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
    case SCRIPT_CAM:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("cam: Name nicht vorhanden");
        const uint32_t camera = uint32_t(a[1].i);
        scene->selectCamera(camera);
        cameraBank = int32_t(camera / 10);
        return true;
    }
    case SCRIPT_SETRT:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("stop: Name nicht vorhanden");
        Surface* surface = findSurface(argText(a[1]));
        if (!surface)
            return fail("setrt: Surface nicht vorhanden");
        Texture* target = attachRenderTarget(scene);
        if (surface->layers.empty())
        {
            if (TextureLayer* layer = surface->addImageLayer(target))
                activeMeta->imageLayers.push_back(layer);
        }
        else
            surface->layers.front()->texture = target;
        return true;
    }
    case SCRIPT_HOLD:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("start: Name nicht vorhanden");
        play(*scene, true, now);
        return true;
    }
    case SCRIPT_START:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("start: Name nicht vorhanden");
        applyProjectSettingsToScene(scene, settings, contentArchive.get());
        // Local time 0 at the command's own time, even when it runs late.
        play(*scene, false, command.time * 0.001);
        scene->startTime = scene->timeBase;
        runMusic();
        return true;
    }
    case SCRIPT_STOP:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("stop: Name nicht vorhanden");
        scene->running = false;
        scene->disableLights();
        return true;
    }
    case SCRIPT_CLEAR:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("clear: Name nicht vorhanden");
        scene->clearFlags = (a[1].i & 1 ? 1u : 0u) | (a[1].i & 2 ? 2u : 0u);
        scene->clearColour = Color4f::fromARGB(uint32_t(a[2].i));
        return true;
    }
    case SCRIPT_VIEW:
        if (!findScene(argText(a[0])))
            return fail("view: Name nicht vorhanden");
        return true;
    case SCRIPT_SETPOS:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("setpos: Name nicht vorhanden");
        // A held scene stands at its time base itself.
        scene->timeBase = scene->held ? a[1].f * 0.001 : now - a[1].f * 0.001;
        return true;
    }
    case SCRIPT_SCREENSHOT:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("screenshot: scenename nicht vorhanden");
        play(*scene, true, a[1].f * 0.001);
        return true;
    }
    case SCRIPT_CONTINUE:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("start: Name nicht vorhanden");
        play(*scene, false, now - scene->localTime(now));
        return true;
    }
    case SCRIPT_TEXANIMS:
        engine->textureAnimations = a[0].i != 0;
        return true;
    case SCRIPT_BLUR:
    case SCRIPT_XFADE:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("stop: Name nicht vorhanden");
        fadeStart = now;
        if (command.id == SCRIPT_BLUR)
        {
            fadeMode = FADE_BLUR;
            fadeDuration = a[1].f;
            blurMinAlpha = a[2].f;
        }
        else
        {
            fadeMode = FADE_CROSS;
            fadeDuration = a[1].f * 0.001;
            fadeColor = {1.0f, 1.0f, 1.0f, 1.0f};
        }
        fadeTexture = attachRenderTarget(scene);
        fadeSceneName = argText(a[0]);
        return true;
    }
    case SCRIPT_FADEIN:
    case SCRIPT_FADEOUT:
    case SCRIPT_FLASH:
        fadeMode = command.id == SCRIPT_FADEIN ? FADE_IN : command.id == SCRIPT_FADEOUT ? FADE_OUT : FADE_FLASH_IN;
        fadeStart = now;
        fadeDuration = a[0].f;
        fadeColor = Color4f::fromXRGB(uint32_t(a[1].i));
        fadeTexture = nullptr;
        return true;
    case SCRIPT_PICFADEIN:
    case SCRIPT_PICFADEOUT:
    case SCRIPT_PICFLASH:
    {
        Surface* surface = findSurface(argText(a[1]));
        if (!surface)
            return fail("picture fader: Surface nicht vorhanden");
        fadeMode = command.id == SCRIPT_PICFADEIN    ? FADE_IN
                   : command.id == SCRIPT_PICFADEOUT ? FADE_OUT
                                                     : FADE_FLASH_IN;
        fadeStart = now;
        fadeDuration = a[0].f;
        fadeColor = {1.0f, 1.0f, 1.0f, 1.0f};
        fadeTexture = surface->layers.empty() ? nullptr : surface->layers.front()->texture;
        return true;
    }
    case SCRIPT_LIGHTFALLOFF:
        engine->lightBoost = a[0].i != 0;
        return true;
    case SCRIPT_LIGHTFLASH:
        engine->lightColourCycling = a[0].i != 0;
        return true;
    case SCRIPT_FOV:
        engine->referenceFocalLength = a[0].i == 1 ? 160.0f : a[0].i == 2 ? 320.0f : 100.0f;
        return true;
    case SCRIPT_IMPOSTERS:
    {
        const SceneBase* rig = rigScene(engine);
        if (!rig || !rig->currentCamera)
            engine->imposters = a[0].i != 0;
        return true;
    }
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
            logLine("loadobjectlayer: no such scene");
            return true;
        }
        scene->loadObjectLayer(contentArchive.get(), argText(a[1]), a[2].i, argText(a[1]));
        return true;
    }
    case SCRIPT_SETUSERCAMSCENE:
    {
        Scene* scene = findScene(argText(a[0]));
        if (!scene)
            return fail("start: Name nicht vorhanden");
        engine->interactionScene = scene;
        return true;
    }
    case SCRIPT_SETBOUNDS:
    {
        SceneBase* rig = rigScene(engine);
        if (rig && !rig->objects.empty() && rig->objects.front())
            rig->objects.front()->setPositionLimits({a[0].f, a[1].f, a[2].f}, {a[3].f, a[4].f, a[5].f});
        return true;
    }
    case SCRIPT_SETWIREFRAME:
        engine->wireframe = a[0].i != 0;
        return true;
    case SCRIPT_DRAWFPS:
        drawFps = a[0].i != 0;
        return true;
    case SCRIPT_DISABLELOGOS:
        engine->logosDisabled = a[0].i != 0;
        return true;
    default:
        // Parsed and kept, but nothing to do.
        return true;
    }
}
