#pragma once

#include "platform/gfx/Buffer.h"
#include "render/EngineResource.h"
#include "render/meshes/Imposter.h"
#include "render/meshes/SubsetVertexFormat.h"
#include "render/textures/ImageTexture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Engine;
class File;
class Image;
struct Matrix;

// A crowd of walking people drawn as textured quads that face the camera.
// Each figure type has ten animation frames of its back, front and side
// views; a walk map seen from above marks where the figures may walk. The
// quads are rewritten every frame in camera space into one dynamic buffer
// and drawn alpha-blended and alpha-tested with the fixed-function
// pipeline, all quads showing the same frame texture in one draw.
class ImposterMesh : public EngineResource
{
public:
    static constexpr int32_t MAX_IMPOSTERS = 10000;
    // Imposters one `populate` adds.
    static constexpr int32_t POPULATION = 2800;
    // Places tried for one imposter before the map counts as full.
    static constexpr int32_t MAX_PLACE_TRIES = 10000;
    static constexpr const char* FIGURE_TYPES[4] = {"frau1", "maedel1", "junge1", "mann1"};
    static constexpr const char* WALK_MAP = "vonoben.pcx";

    // The frames of one figure type, owned.
    struct FigureType
    {
        std::string name;
        std::array<std::unique_ptr<ImageTexture>, Imposter::FRAME_COUNT> textures[3];
        Imposter::Frames back{}, front{}, right{};

        Imposter::Views views() const { return {&back, &front, &right}; }
    };

    explicit ImposterMesh(Engine* engine);
    ~ImposterMesh() override;
    ImposterMesh(const ImposterMesh&) = delete;
    ImposterMesh& operator=(const ImposterMesh&) = delete;

    // Loads the four figure types and the walk map from files whose names
    // start with `directory` (a prefix, "" or ending in '/'), opened
    // through `file`, and makes the vertex buffer on every device. A type
    // with a frame that cannot be read is left out, with a report; a walk
    // map that cannot be read is reported. True when the map and at least
    // one type are there. Types already loaded are kept as they are.
    bool load(const char* directory, File& file);
    // The 30 frames of a type: "<directory><type>_hinten_0000.pcx" (back),
    // "_vorne_" (front) and "_rechts_" (side), frames 0000 to 0009, held
    // bottom row first; each file may have a ".dds" companion. Appended to
    // `types` only when every frame was read.
    bool loadFigureType(const char* directory, File& file, const char* type);
    // Adds 2800 imposters on free places of the walk map, with random
    // directions, speeds, types and tints (nine random numbers each while
    // the first place tried is free); stops at 10000 imposters, and with
    // one report when no free place turns up. Without a map or a type it
    // adds none.
    void populate();
    // Draws the crowd as the camera of world matrix `cameraWorld` sees it at
    // t, and walks every imposter one step of dt (each quad shows where its
    // figure was before the step). The device states it sets are restored.
    void render(const Matrix& cameraWorld, double t, double dt);

    Engine* engine;
    // The complete types, in load order.
    std::vector<std::unique_ptr<FigureType>> types;
    // One reference; pixels bottom row first. Null when not loaded.
    Image* walkMap = nullptr;
    std::vector<std::unique_ptr<Imposter>> imposters;

private:
    // One per device of the engine, by device index.
    std::vector<DeviceRef<gfx::VertexBuffer>> m_vertexBuffers;
    // Imposter indices grouped by the frame texture they show this frame.
    std::vector<uint32_t> m_order;
    std::vector<Texture*> m_shown;
};
