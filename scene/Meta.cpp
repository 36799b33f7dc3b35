#include "scene/Meta.h"

#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/textures/Texture.h"
#include "scene/Scene.h"

#include <algorithm>

namespace
{
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
}
}

Meta::Meta(const std::string& name, Engine* engine) : engine(engine), name(name)
{
}

Meta::~Meta()
{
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
    textures.clear();
    surfaces.clear();
    objectFiles.clear();
    scenes.clear();
    collisionObject.reset();
}

Scene* Meta::addScene(std::unique_ptr<Scene> scene)
{
    if (!scene)
        return nullptr;
    scene->meta = this;
    scenes.push_back(std::move(scene));
    return scenes.back().get();
}

Scene* Meta::findScene(const std::string& query) const
{
    for (const auto& scene : scenes)
        if (scene && startsWithIgnoringCase(scene->name, query))
            return scene.get();
    return nullptr;
}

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

Texture* Meta::findTexture(const std::string& textureName, uint32_t flags) const
{
    for (const auto& texture : textures)
    {
        if (texture && texture->name == textureName)
        {
            texture->setFlags(texture->flags | (flags & ~3u));
            return texture.get();
        }
    }
    return nullptr;
}

CollisionObject* Meta::auxiliary() const
{
    return engine && engine->collision ? collisionObject.get() : nullptr;
}
