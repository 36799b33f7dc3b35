#pragma once

#include "animation/DynamicValue.h"
#include "foundation/Color4f.h"
#include "foundation/Vector.h"
#include "render/SpotLightSource.h"
#include "render/TextureLayer.h"
#include "render/meshes/PolyMesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Meta;
class Scene;
class Texture;

namespace gfx
{
class CubeTexture;
class Surface;
}

// The material of a polygon group: the LightWave surface model with its
// animated parameters, its texture layers, vertex-colour maps and the
// settings of reflections, smoothing and sidedness. Surfaces belong to a
// meta, which finds them by name.
class Surface
{
public:
    static constexpr int MAX_ACTIVE_LAYERS = 8;
    // Smoothing starts above two degrees.
    static constexpr float SMOOTHING_THRESHOLD = 0.03490658503988659f;

    Surface(Meta* owner, const char* name);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Takes the layer when it is enabled, has a texture and a slot is free
    // (at most eight); a rejected layer is destroyed. Returns the accepted
    // layer, or null. An accepted layer on channel TRAN makes the surface
    // blended. The layer's slot in `activeLayers` follows the order in
    // which the effect files number their coordinate sets (COLR, LUMI, DIFF,
    // REFL, SPEC, TRAN, TRNL, BUMP), then come the channels they count
    // nowhere (GLOS, RIND); within a channel the order of acceptance.
    TextureLayer* addLayer(std::unique_ptr<TextureLayer> layer);
    // The n-th (from 1) enabled layer with a texture on the channel; null
    // when there are fewer.
    TextureLayer* findLayer(int32_t channel, int32_t n) const;
    int32_t countLayers(int32_t channel) const;
    int32_t layerCount() const { return int32_t(layers.size()); }
    // The slot of an accepted layer in `activeLayers` (its texture-coordinate
    // set), or −1.
    int32_t activeSlot(const TextureLayer* layer) const;
    // Drawn with blending at time t: additive transparency or transparency
    // not 0, or a TRAN layer.
    bool isTransparent(double t);
    // The surface has a vertex-colour map on some object layer.
    bool hasVertexColors() const { return !vertexColorMaps.empty(); }
    // The base colour at time t, alpha 1.
    Color4f getColor(double t);
    // Adds an image layer on the diffuse channel with UV projection; when it
    // is accepted it becomes `imageLayer` and is returned. The owning meta
    // keeps a list of image layers: the caller, which knows the meta, adds
    // the returned layer to it.
    TextureLayer* addImageLayer(Texture* texture);

    // Fills texture-coordinate set i of the polygon's vertices for active
    // layer i, from `firstVertex` on, at time 0. `faceNormal` (unit or zero)
    // chooses the axis of cubic projection. `addLayer` keeps `activeLayers`
    // in channel order, so the sets come out in the order the effect files
    // count them however the layers arrived.
    void computeTexCoords(int32_t layerNumber, const Vector3& faceNormal, const MeshPolygon& polygon,
                          std::span<PolyMeshVertex> vertices, size_t firstVertex);
    // Fills the packed colours of the polygon's vertices: the surface colour
    // mixed with the vertex-colour map of the object layer, or 0 without one.
    void computeVertexColors(int32_t layerNumber, const MeshPolygon& polygon, std::span<PolyMeshVertex> vertices,
                             size_t firstVertex);

    // Settings of the surface chunk that follow rules of their own: both
    // sides are drawn when the two low bits of the sidedness are set, and
    // smoothing is on above two degrees.
    void setSidedness(int32_t sides);
    void setSmoothingAngle(float radians);

    AnimatedFloat transparency;
    // Not owned.
    Meta* owner;
    std::string name;
    // The surface's source name in its object file (SURF), kept for writing
    // the file back.
    std::string sourceName;
    // By object layer number; an entry is empty where that layer has no map
    // of the surface's name.
    std::vector<CountedRef<PolyMesh::VertexColorMap>> vertexColorMaps;
    // Weight of the vertex-colour map against the surface colour.
    AnimatedFloat vertexColorIntensity;
    // Scene shown by a planar mirror of this surface; set each frame. Not owned.
    Scene* reflectionScene = nullptr;
    // Shadow-casting spot light sampled by the surface; set each frame. Not owned.
    SpotLightSource* spotLight = nullptr;
    AnimatedFloat color[3] = {200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f};
    AnimatedFloat luminosity;
    AnimatedFloat diffuse = 1.0f;
    AnimatedFloat specularity;
    AnimatedFloat glossiness = 0.4f;
    AnimatedFloat additiveTransparency;
    AnimatedFloat reflectivity;
    AnimatedFloat refractiveIndex;
    AnimatedFloat colorHighlights;
    AnimatedFloat bump = 1.0f;
    bool doubleSided = false;
    // Index in the loading object's surface table of the surface drawn on
    // the back side; −1 when none.
    int32_t backSurfaceIndex = -1;
    bool smoothing = false;
    // Two face normals are smoothed together when their cosine is at least this.
    float smoothingCosine;
    // The angle, in radians, the cosine was made from: many angles give one
    // cosine, and an object file is written back with the one it gave.
    float smoothingAngle = 0.0f;
    // 1 when the surface must be drawn with blending.
    int32_t blended = 0;
    // 0 backdrop only, 1 ray trace and backdrop, 2 spherical map, 3 ray
    // trace and spherical map.
    int32_t reflectionOptions = 1;
    // Not owned.
    Texture* reflectionImage = nullptr;
    // The cube that a surface with reflection option 3 reflects, with its
    // depth buffer: device objects the object loader makes on the engine's
    // current device once the surface is read. The surface holds one
    // reference to each; null without a device.
    gfx::CubeTexture* reflectionCubeTexture = nullptr;
    gfx::Surface* reflectionDepthSurface = nullptr;
    int32_t reflectionCubeSize = 0;
    TextureLayer* imageLayer = nullptr;
    // The bake pass draws the surface only when this equals the engine's tag.
    int32_t bakeTag = 0;
    // A mirror of this surface has reported that it has no reflection
    // scene: the report is made once, not every frame.
    bool reflectionSceneReported = false;
    // The surface chunk has been read.
    bool defined = false;
    // Every accepted layer, in the order of acceptance.
    std::vector<std::unique_ptr<TextureLayer>> layers;
    int32_t numActiveLayers = 0;
    // Slot i is the layer of texture-coordinate set i. The slots run by
    // channel, COLR, LUMI, DIFF, REFL, SPEC, TRAN, TRNL, then the channels
    // counted nowhere (GLOS, RIND), then BUMP, whose set is the last (the
    // tangent frame reads it); within a channel in the order of acceptance.
    // So layer k of a channel has the set of the counts before it, plus k.
    TextureLayer* activeLayers[MAX_ACTIVE_LAYERS] = {};
    // Accepted layers per channel: COLR, DIFF, LUMI, REFL, BUMP, TRNL, SPEC, TRAN.
    int32_t channelCounts[8] = {};
};
