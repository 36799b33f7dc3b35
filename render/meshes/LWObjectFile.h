#pragma once

#include "render/meshes/Mesh.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Meta;
class Surface;
class Texture;

// One loaded LightWave object file as the meta caches it: the meshes of its
// layers and the surface table their polygons index. The loader fills the
// surface table before any mesh of the file is built, and it does not
// change afterwards.
class LWObjectFile
{
public:
    LWObjectFile(Meta* owner, std::string name) : owner(owner), name(std::move(name)) {}
    LWObjectFile(const LWObjectFile&) = delete;
    LWObjectFile& operator=(const LWObjectFile&) = delete;

    // The surface at a polygon's surface index (or a surface's back-surface
    // index); null when the table has no surface there.
    Surface* surfaceAt(int32_t index) const
    {
        return index >= 0 && size_t(index) < surfaces.size() ? surfaces[size_t(index)] : nullptr;
    }
    int32_t surfaceCount() const { return int32_t(surfaces.size()); }
    // With `load`, the first time, and when there are surfaces: loads each
    // texture that a layer of a surface shows, once. `texturesLoaded` is
    // set in every case.
    void loadTextures(bool load);

    // The meta that holds the surfaces; not owned.
    Meta* owner;
    std::string name;
    // By layer number; an entry is null where the file has no mesh.
    std::vector<std::unique_ptr<Mesh>> layers;
    // Copies of layer meshes made for scene objects that carry bones of
    // their own (a layer's mesh is shared by every object that shows it);
    // each keeps its layer's number and name.
    std::vector<std::unique_ptr<Mesh>> layerCopies;
    // Not owned: the surfaces belong to the meta.
    std::vector<Surface*> surfaces;
    // The names the file gives the files of its still and video clips, by
    // texture, where the texture's name differs (a drive letter's colon
    // that a separator was put after): written back as the file gave them.
    std::unordered_map<const Texture*, std::string> clipNames;
    // The texture each reference clip copied, by the copy: written back as
    // a reference to that texture's clip, since a file of its own under the
    // copy's name would be another texture (or none) when read again.
    std::unordered_map<const Texture*, const Texture*> clipSources;
    bool texturesLoaded = false;
};
