#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"

#include <array>
#include <cstdint>
#include <vector>

class AntiPortal;
class Engine;
class Light;
class Node;
class Scene;
class Texture;

namespace gfx
{
class Query;
class VertexBuffer;
}

// What one eye's flare saw this frame and the frame before.
struct LensFlareQuery
{
    // A query was issued for this eye in the previous frame.
    bool wasQueried = false;
    float lastSize = 0.0f;
    float lastFade = 0.0f;
    // The light point is inside the view, not behind an occluder, and its
    // edge fade is above 0.000001.
    bool onScreen = false;
    // A query is issued this frame.
    bool queried = false;
    float size = 0.0f;
    // 0 to 1: the flare fades out over the outer tenth of the view.
    float fade = 0.0f;
    // The occlusion query of this eye; null when it could not be made.
    gfx::Query* query = nullptr;
};

// The lens flare of one light: whether the light is on screen and how
// strong its flare is, how much of the light point scene geometry hides
// (an occlusion query of a 4-pixel point, read one frame later), and the
// flare itself as additive textured quads in view space: up to two glows
// on the light and a chain of sixteen elements along the line from the
// light through the screen centre. The scene's lens-flare pass drives it
// once per frame and eye.
class LensFlare
{
public:
    // Bits of the light's `LensFlareOptions`.
    enum : int32_t
    {
        OPTION_GREY_GLOW = 1,
        OPTION_COLOURED_GLOW = 8,
        OPTION_CHAIN = 16,
    };
    static constexpr float MIN_VALUE = 0.000001f;

    // Finds or makes the four flare textures in the scene's meta, makes the
    // quad and the queries on the engine's current device.
    LensFlare(Engine* engine, Light* light, Scene* scene);
    ~LensFlare();
    LensFlare(const LensFlare&) = delete;
    LensFlare& operator=(const LensFlare&) = delete;

    // Clears both eyes' records and makes their queries; a query that cannot
    // be made leaves its record without one.
    void createQueries();
    // Releases and forgets the queries; safe to call again.
    void releaseQueries();

    // Rolls the eye's history over and decides this frame: true when a query
    // is issued, or when the light is on screen and was queried last frame.
    bool update(int32_t eyeDepth, Node* camera, const std::vector<AntiPortal*>* occluders, double t);
    // Draws the eye's flare from last frame's query.
    void render(int32_t eyeDepth, Node* camera, double t);
    // Issues this frame's occlusion query of the light point.
    void issueQuery(int32_t eyeDepth, Node* camera, double t);
    // The last query's pixel count over the largest count seen, 0 on failure.
    float getVisibleRatio(int32_t eyeDepth);
    // The light's position at t times m (w = 1, no divide).
    Vector4 getLightPosition(const Matrix& m, double t);

    // The record of the eye being drawn: 1 for the right eye in stereo.
    LensFlareQuery& record(int32_t eyeDepth);

    // The largest pixel count any flare's query has read; it only grows.
    static uint32_t maxVisiblePixels;

    Engine* engine;
    Light* light;
    // Not owned (the meta's): 1 bright, 2 even, 3 dim, 4 ring; 0 is 1 and 5 is 4.
    Texture* textures[6] = {};
    // Five XYZ | TEX1 vertices: the quad as a fan, then the light point.
    gfx::VertexBuffer* vertexBuffer = nullptr;
    // One per eye, kept whether or not stereo is on: the player switches
    // stereo while it plays.
    std::array<LensFlareQuery, 2> queries;

private:
    // Sets the view transform of the quad (through the effect parameters
    // and the device).
    void setView(const Matrix& view);
    void drawQuad();
};
