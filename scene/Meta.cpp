/*
 * Loads the scenes of one meta, from a single default scene file or from a script that lists
 * several, then prepares, draws and looks up what it holds. Loading comes first and leaves the
 * scenes unprepared; `activate` then loads the textures before it prepares the scenes, and from
 * there on `addScene` prepares a new scene itself. `render` draws one frame under the engine's
 * meta lock. Scenes, surfaces, textures and object files sit in lists that the find methods search
 * from the front, so the first match wins.
 */
#include "scene/Meta.h"

#include "foundation/ArchiveFile.h"
#include "foundation/LoadingProgress.h"
#include "foundation/Log.h"
#include "foundation/Report.h"
#include "foundation/TokenReader.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/textures/Texture.h"
#include "scene/ContentLoader.h"
#include "scene/Scene.h"

#include <algorithm>
#include <set>

namespace
{
// Folds only A to Z and does not depend on the locale. Bytes outside ASCII pass unchanged, even
// where `char` is signed and they are negative.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The scene file of the default meta.
const char* const DEFAULT_SCENE_FILE = "qzsscene.lws";
const char* const DEFAULT_META_NAME = "meta1.mts";

// Reads one scene file into a new scene of the meta; null when it fails.
std::unique_ptr<Scene> loadSceneFile(Meta& meta, const std::string& fileName, File* source,
                                     LoadingProgress* screen, float start, float span)
{
    ContentLoader* loader = contentLoader();
    if (!loader)
        return nullptr;
    // The scene stays owned here until loading succeeds, so a failed load destroys it and the
    // meta's scene list never sees it.
    auto scene = std::make_unique<Scene>(&meta);
    // The script's scene commands find a loaded scene by its file name.
    scene->setName(fileName);
    if (!loader->loadScene(fileName, *scene, source, screen, start, span))
        return nullptr;
    return scene;
}

// The scene files of a meta script: the first word of each line.
std::vector<std::string> metaScriptEntries(TokenReader& reader)
{
    std::vector<std::string> entries;
    while (!reader.atEnd())
    {
        const int line = reader.lineNumber();
        const std::string entry = reader.nextToken();
        // An empty token ends the list even if the reader is not at its end; the entries read so
        // far are kept.
        if (entry.empty())
            break;
        entries.push_back(entry);
        // A second word on the same line is read and ignored.
        if (!reader.atEnd() && reader.lineNumber() == line)
            reader.nextToken();
    }
    return entries;
}

// Works on its own copy, so the stored names keep their slashes and only the listing shows
// backslashes.
std::string withBackslashes(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    // Without this check `std::equal` would read past the end of a shorter `text`. An empty prefix
    // passes and matches every text.
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}

// Whether `files` holds the file `fileName` under any name that finds it.
bool holdsFile(const std::vector<std::string>& files, const std::string& fileName)
{
    // Both sides go through `archiveEntryKey`, so two spellings count as the same file when they
    // give the same key.
    const std::string key = archiveEntryKey(fileName.c_str());
    return std::any_of(files.begin(), files.end(),
                       [&key](const std::string& file) { return archiveEntryKey(file.c_str()) == key; });
}
}

Meta::Meta(const std::string& name, Engine* engine) : engine(engine), name(name)
{
}

Meta::~Meta()
{
    // Unbinds the texture stages on each of the engine's devices before the textures are
    // destroyed, so that no stage still refers to one of them.
    if (engine)
        for (gfx::Device* device : engine->devices)
            if (device)
                for (int32_t stage = 0; stage < engine->textureStageCount; ++stage)
                    device->setTexture(uint32_t(stage), nullptr);
    // A scene's background may be one of the meta's textures: the scene
    // must not delete it again.
    for (const auto& scene : scenes)
        if (scene)
            scene->forgetMetaTextures();
    // This must follow the `forgetMetaTextures` calls, which need the scenes alive and stop them
    // from deleting a texture a second time when they are cleared below.
    textures.clear();
    surfaces.clear();
    objectFiles.clear();
    scenes.clear();
    collisionObject.reset();
}

// Takes ownership and returns a plain pointer that stays valid while the meta keeps the scene,
// since growing the list moves the owners and not the scenes. Null is passed through and adds
// nothing.
Scene* Meta::addScene(std::unique_ptr<Scene> scene)
{
    if (!scene)
        return nullptr;
    scene->meta = this;
    scenes.push_back(std::move(scene));
    Scene* added = scenes.back().get();
    // Frames of an active meta draw the scene next: it must be ready.
    if (activated)
        added->prepare(0.0f, 0.0f, nullptr);
    return added;
}

// The meta returned is loaded but not activated: its scene is prepared only when `activate` runs.
// Null when the default scene fails to load.
std::unique_ptr<Meta> createQzMeta(Engine* engine, File* source, LoadingProgress* screen)
{
    auto meta = std::make_unique<Meta>(DEFAULT_META_NAME, engine);
    if (!meta->loadDefaultScene(source, screen))
        return nullptr;
    return meta;
}

bool Meta::loadDefaultScene(File* source, LoadingProgress* screen)
{
    std::unique_ptr<Scene> scene = loadSceneFile(*this, DEFAULT_SCENE_FILE, source, screen, 0.0f, 0.7f);
    if (!scene)
        return false;
    addScene(std::move(scene));
    return true;
}

// One failing scene abandons the whole meta, along with the scenes already loaded. A script
// without entries still gives a meta, with no scenes.
std::unique_ptr<Meta> Meta::loadMetaScript(const std::string& fileName, Engine* engine, File* source,
                                           LoadingProgress* screen)
{
    TokenReader reader(source);
    if (!reader.load(fileName.c_str()))
    {
        reportError(REPORT_LOAD, ("Cannot read the meta script " + fileName + ".").c_str());
        return nullptr;
    }
    const std::vector<std::string> entries = metaScriptEntries(reader);
    auto meta = std::make_unique<Meta>(fileName, engine);
    const float n = float(entries.size());
    for (size_t k = 0; k < entries.size(); ++k)
    {
        // The scenes share the first 0.4 of the progress equally: of four entries, the third (k =
        // 2) starts at 0.2 and spans 0.1. With no entries the loop never runs, so `n` = 0 divides
        // nothing.
        std::unique_ptr<Scene> scene =
            loadSceneFile(*meta, entries[k], source, screen, 0.4f * float(k) / n, 0.4f / n);
        if (!scene)
            return nullptr;
        meta->addScene(std::move(scene));
    }
    return meta;
}

void Meta::activate(LoadingProgress* screen)
{
    const size_t n = textures.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Textures take the progress from 0.4 to 0.7; three of them report 0.4, 0.5 and 0.6.
        if (screen)
            screen->update(0.4f + 0.3f * float(i) / float(n));
        if (!textures[i])
            continue;
        textures[i]->load();
        textures[i]->preload();
    }
    // Marked once the texture loop is done and before a scene is prepared.
    for (const auto& file : objectFiles)
        if (file)
            file->texturesLoaded = true;
    const size_t m = scenes.size();
    // Scenes share the last 0.3: two of them start at 0.7 and 0.85 and span 0.15 each.
    for (size_t i = 0; i < m; ++i)
        if (scenes[i])
            scenes[i]->prepare(0.7f + 0.3f * float(i) / float(m), 0.3f / float(m), screen);
    if (screen)
        screen->update(1.0f);
    activated = true;
}

// Without a device the scenes still run their frame; only the device calls here are skipped. The
// frame counter advances even when nothing was drawn, but not without an engine.
void Meta::render(bool clearTarget, double playerTime)
{
    if (!engine)
        return;
    engine->frameCounters = FrameCounters{};
    // Held to the end of the frame. The mutex is recursive, so code called from here may lock it
    // again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(engine->metaLock);
    gfx::Device* device = engine->d3ddevice;
    if (device)
        device->beginScene();

    bool drawn = false;
    Scene* rigScene = engine->interactionScene;
    // The cast gives null when the interaction object is not a `SceneBase`; the meta's own scenes
    // are then drawn.
    auto* rig = engine->interaction ? dynamic_cast<SceneBase*>(engine->interaction.get()) : nullptr;
    if (rig && rig->active && rigScene)
    {
        // While the rig is active its scene is drawn alone, whatever that scene's own `active`
        // flag says.
        rigScene->renderFrame(clearTarget, playerTime);
        drawn = true;
    }
    else
    {
        for (const auto& scene : scenes)
        {
            if (!scene || !scene->active)
                continue;
            scene->renderFrame(clearTarget, playerTime);
            drawn = true;
        }
    }

    if (device)
    {
        // Scenes may leave a smaller viewport behind, and a clear reaches no further than the
        // viewport, so the full back buffer is set first.
        device->setViewport(
            {0, 0, uint32_t(engine->backBufferWidth), uint32_t(engine->backBufferHeight), 0.0f, 1.0f});
        // With no scene drawn, nothing else has cleared the frame. Depth is cleared in any case,
        // colour only on request.
        if (!drawn)
        {
            uint32_t flags = gfx::CLEAR_ZBUFFER;
            if (clearTarget)
                flags |= gfx::CLEAR_TARGET;
            // Direct3D fails a clear that names stencil when the depth buffer has none.
            if (engine->depthHasStencil)
                flags |= gfx::CLEAR_STENCIL;
            device->clear(0, nullptr, flags, 0, 1.0f, 0);
        }
        device->endScene();
    }
    engine->frameCounter += 1;
}

void Meta::releaseDeviceObjects()
{
    for (const auto& scene : scenes)
        if (scene)
            scene->releaseDeviceObjects();
}

// Sets the base render states before the scenes restore their objects, so whatever a scene sets
// afterwards stays in force. Without an engine or device only the scenes are restored.
void Meta::restoreDeviceObjects()
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (device)
    {
        device->setRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
        device->setRenderState(gfx::RS_ZENABLE, 1);
        device->setRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
        device->setRenderState(gfx::RS_ZWRITEENABLE, 1);
        device->setRenderState(gfx::RS_CLIPPING, 1);
        device->setRenderState(gfx::RS_COLORVERTEX, 1);
        device->setRenderState(gfx::RS_DIFFUSEMATERIALSOURCE, gfx::MCS_MATERIAL);
        device->setRenderState(gfx::RS_AMBIENTMATERIALSOURCE, gfx::MCS_MATERIAL);
        device->setRenderState(gfx::RS_SPECULARMATERIALSOURCE, gfx::MCS_MATERIAL);
        device->setRenderState(gfx::RS_EMISSIVEMATERIALSOURCE, gfx::MCS_MATERIAL);
        device->setRenderState(gfx::RS_NORMALIZENORMALS, 1);
        for (int32_t i = 0; i < engine->samplerCount; ++i)
        {
            const uint32_t s = uint32_t(i);
            device->setSamplerState(s, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
            device->setSamplerState(s, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
            device->setSamplerState(s, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
            device->setSamplerState(s, gfx::SAMP_ADDRESSU, gfx::TADDRESS_WRAP);
            device->setSamplerState(s, gfx::SAMP_ADDRESSV, gfx::TADDRESS_WRAP);
            device->setSamplerState(s, gfx::SAMP_ADDRESSW, gfx::TADDRESS_WRAP);
            // Every stage starts switched off; a draw that wants fixed-function texturing has to
            // enable the stages it uses.
            device->setTextureStageState(s, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
            device->setTextureStageState(s, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
            device->setTextureStageState(s, gfx::TSS_RESULTARG, gfx::TA_CURRENT);
        }
    }
    for (const auto& scene : scenes)
        if (scene)
            scene->restoreDeviceObjects();
}

// Writes two lists to the log: the first in the order of the meta's lists, repeats included, the
// second sorted and without repeats because it passes through a set.
void Meta::listFiles() const
{
    std::vector<std::string> listed = {"loading.jpg", "scene.scr", DEFAULT_META_NAME};
    for (const auto& scene : scenes)
        if (scene)
            listed.push_back(scene->name);
    for (const auto& texture : textures)
        if (texture)
            listed.push_back(texture->name);
    for (const auto& file : objectFiles)
        if (file)
            listed.push_back(file->name);
    logStream << "-------- unsorted files ----------\n";
    for (const std::string& entry : listed)
        logStream << withBackslashes(entry) << "\n";

    std::set<std::string> used = {"loading.jpg", "scene.scr", DEFAULT_META_NAME, "demotune.mp3"};
    for (const auto& scene : scenes)
        if (scene)
            used.insert(scene->name);
    for (const auto& texture : textures)
        if (texture)
            used.insert(texture->name);
    // Object files enter this list through their layers, so a file without layers is left out. The
    // name is cut at the first colon: "a.lwo:2" gives "a.lwo", and a name without a colon is kept
    // whole.
    for (const auto& file : objectFiles)
        if (file)
            for (const auto& layer : file->layers)
                if (layer)
                    used.insert(layer->name.substr(0, layer->name.find(':')));
    logStream << "-------- used files ----------\n";
    for (const std::string& entry : used)
        logStream << withBackslashes(entry) << "\n";
    logStream.flush();
}

// The query is a prefix in any case: "QZS" finds "qzsscene.lws". An empty query returns the first
// scene.
Scene* Meta::findScene(const std::string& query) const
{
    for (const auto& scene : scenes)
        if (scene && startsWithIgnoringCase(scene->name, query))
            return scene.get();
    return nullptr;
}

// The name must match exactly, case included.
Surface* Meta::findSurface(const std::string& surfaceName) const
{
    for (const auto& surface : surfaces)
        if (surface && surface->name == surfaceName)
            return surface.get();
    return nullptr;
}

LWObjectFile* Meta::findObjectFile(const std::string& fileName) const
{
    for (const auto& file : objectFiles)
        if (file && file->name == fileName)
            return file.get();
    return nullptr;
}

bool Meta::objectFileFailed(const std::string& fileName) const
{
    return holdsFile(failedObjectFiles, fileName);
}

bool Meta::objectFileDamaged(const std::string& fileName) const
{
    return holdsFile(damagedObjectFiles, fileName);
}

// File and layer must match in the same entry; another missing layer of that file does not count.
bool Meta::objectLayerMissing(const std::string& fileName, int32_t layer) const
{
    const std::string key = archiveEntryKey(fileName.c_str());
    return std::any_of(missingLayers.begin(), missingLayers.end(), [&](const std::pair<std::string, int32_t>& missing) {
        return missing.second == layer && archiveEntryKey(missing.first.c_str()) == key;
    });
}

Texture* Meta::findTexture(const std::string& textureName, uint32_t flags) const
{
    for (const auto& texture : textures)
    {
        if (texture && texture->name == textureName)
        {
            // A hit also adds the caller's flags to the shared texture, except the two lowest
            // bits, which stay as they were: flags 1 asked for with 6 become 5.
            texture->setFlags(texture->flags | (flags & ~3u));
            return texture.get();
        }
    }
    return nullptr;
}

// Null while the engine has no collision, even if the object exists. The meta keeps ownership.
CollisionObject* Meta::auxiliary() const
{
    return engine && engine->collision ? collisionObject.get() : nullptr;
}
