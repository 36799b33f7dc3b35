#pragma once

#include "foundation/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Engine;
class File;
class LoadingProgress;
class LWObjectFile;
class Object;
class Scene;
class SceneBase;
class Surface;
class Texture;
class TextureLayer;

// The collision geometry a meta may carry for the interactive camera rig
// and the mesh build. Nothing makes one yet, so `Meta::auxiliary` is null.
// The base holds no geometry and so reports no hit.
class CollisionObject
{
public:
    virtual ~CollisionObject() = default;
    // True when a point moving from `from` along the unit vector `direction`
    // over `length` at time t hits the geometry.
    virtual bool sweep(const Vector3& /*from*/, const Vector3& /*direction*/, float /*length*/, double /*t*/)
    {
        return false;
    }
    // True when the two objects of `scene` touch at time t.
    virtual bool overlap(Object& /*a*/, Object& /*b*/, SceneBase& /*scene*/, double /*t*/) { return false; }
};

// A named collection of scenes shown together, with what they share: the
// surfaces and textures, and the loaded object files. The loaders use the
// meta as their cache: what it already holds is not loaded again. The
// player creates metas, activates one, renders it every frame and frees it.
class Meta
{
public:
    Meta(const std::string& name, Engine* engine);
    // Unbinds every texture stage, then deletes the textures, the surfaces,
    // the object files with their meshes, the scenes and the collision
    // object, in that order.
    ~Meta();
    Meta(const Meta&) = delete;
    Meta& operator=(const Meta&) = delete;

    // A meta named `fileName` with one scene per entry of the meta script
    // (the first word of each line; a second word on the line is ignored),
    // read over progress 0 to 0.4. Null when the script cannot be read or
    // any scene fails to load.
    static std::unique_ptr<Meta> loadMetaScript(const std::string& fileName, Engine* engine, File* source,
                                                LoadingProgress* screen);

    // Appends the scene, which then belongs to this meta. A meta already
    // activated prepares it at once.
    Scene* addScene(std::unique_ptr<Scene> scene);
    // Loads the project's default scene file into a new scene, appended
    // when it loads; false when it does not.
    bool loadDefaultScene(File* source, LoadingProgress* screen);
    // Before the first frame: textures loaded and preloaded (progress 0.4 to
    // 0.7), then each scene prepared (0.7 to 1.0).
    void activate(LoadingProgress* screen);
    // One frame: every active scene (or the rig's own scene while the user
    // drives the view) under the engine's meta lock, inside one device
    // scene; black when no scene was drawn.
    void render(bool clearTarget, double playerTime);
    // Around a device reset.
    void releaseDeviceObjects();
    void restoreDeviceObjects();
    // Writes the files the meta uses to the log: as found, then sorted
    // without duplicates.
    void listFiles() const;
    // The first scene whose name begins with `query`, compared without
    // regard to ASCII case over the query's length; an empty query finds
    // the first scene.
    Scene* findScene(const std::string& query) const;
    // Exact, case-sensitive name matches; null when none.
    Surface* findSurface(const std::string& surfaceName) const;
    LWObjectFile* findObjectFile(const std::string& fileName) const;
    // Whether the object file of that name was asked for and could not be
    // read. This and the next two know a file by every name that finds it
    // ('/' or '\', any ASCII case).
    bool objectFileFailed(const std::string& fileName) const;
    // Whether the object file of that name was read in spite of damage that
    // has been reported.
    bool objectFileDamaged(const std::string& fileName) const;
    // Whether that layer of the object file is known to be missing.
    bool objectLayerMissing(const std::string& fileName, int32_t layer) const;
    // On a hit the texture's flags gain `flags` without bits 0 and 1.
    Texture* findTexture(const std::string& textureName, uint32_t flags) const;
    // The collision object while the renderer's collision switch is on.
    CollisionObject* auxiliary() const;

    // Not owned.
    Engine* engine;
    // Drawn in this order.
    std::vector<std::unique_ptr<Scene>> scenes;
    // The loaded object files, one per file name.
    std::vector<std::unique_ptr<LWObjectFile>> objectFiles;
    // The object files that could not be read, one per file name: a file
    // failed once is not read, nor reported, again however often it is used.
    std::vector<std::string> failedObjectFiles;
    // The object files read in spite of damage whose report has been made:
    // here, or earlier in the run as the run's content loader tells the meta,
    // so that reading them here reports nothing again.
    std::vector<std::string> damagedObjectFiles;
    // The layers asked of a loaded object file that it does not have (file
    // name and zero-based layer), each reported once however many objects
    // ask (the run's content loader adds those reported in earlier metas).
    std::vector<std::pair<std::string, int32_t>> missingLayers;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<Texture>> textures;
    // The image layers of the meta's surfaces (`Surface::addImageLayer`); not owned.
    std::vector<TextureLayer*> imageLayers;
    std::string name;
    std::unique_ptr<CollisionObject> collisionObject;
    // `activate` has run.
    bool activated = false;
};

// The meta of the project's default scene file: one scene, read over
// progress 0 to 0.7; null when the scene cannot be loaded.
std::unique_ptr<Meta> createQzMeta(Engine* engine, File* source, LoadingProgress* screen);
