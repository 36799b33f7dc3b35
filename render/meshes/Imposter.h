#pragma once

#include "foundation/Color4f.h"
#include "foundation/Vector.h"

#include <array>
#include <cstdint>

class Image;
class Texture;
struct Matrix;

// One walking figure of an imposter crowd: a position on the ground square
// from −11 to 11 in x and z, a constant walking velocity (y = 0), a tint and
// the frames of its figure type. It turns at random where the next step
// would enter a blocked place of the walk map, shows its back, front or
// side from the angle between the camera and its walking direction, and is
// drawn as a quad facing the camera.
class Imposter
{
public:
    static constexpr int32_t FRAME_COUNT = 10;
    // The animation of one view.
    using Frames = std::array<Texture*, FRAME_COUNT>;
    // The figure type's three views; the side view shows a figure walking
    // to the right, mirrored for one walking to the left.
    struct Views
    {
        const Frames* back = nullptr;
        const Frames* front = nullptr;
        const Frames* right = nullptr;
    };
    // A billboard corner in camera space, XYZ | DIFFUSE | TEX1: the tint is
    // the vertex colour.
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    static constexpr uint32_t VERTEX_FVF = 0x142;
    static constexpr int32_t VERTICES = 6;
    // A step covers velocity × dt × this.
    static constexpr float STEP_SCALE = 0.165f;

    // Imposter `number` draws from vertex 6 × number of the crowd's buffer.
    Imposter(const Views& views, const Color4f& tint, const Vector3& velocity, const Vector3& position,
             int32_t number);
    virtual ~Imposter() = default;

    void setPosition(float x, float y, float z) { position = {x, y, z}; }
    // |velocity| × 10: animation frames per time unit.
    float walkSpeed() const;
    // The animation frame at t: trunc(walk speed × t) mod 10, 0 before t = 0.
    int32_t frameAt(double t) const;

    // The walk-map pixel under a ground position's low 20 bits: 0 where the
    // place is free. The ground square covers the whole picture, its row 0
    // at z = −11 (the picture is held bottom row first); positions beyond
    // the square take the border pixels.
    static uint32_t isBlocked(const Image& map, float x, float z);
    // The pixel column (or row) of a ground coordinate on a map `size`
    // pixels wide (or high): (c + 11) × (size − 1) ÷ 22 rounded, held inside.
    static int32_t mapCell(float coordinate, int32_t size);

    // Walks one step of dt unless the walk map is blocked there; then turns
    // by a random multiple of 45° instead and stays. Takes one random
    // number whether or not it walks. Without a map every place is free.
    void step(const Image* map, double dt);
    // The view the camera sees: the back when the figure walks within 45°
    // of the camera's forward direction (seen across the ground), the front
    // within 45° of the opposite, else the side.
    const Frames* selectView(const Matrix& cameraWorld) const;
    // Writes the six corners of the figure's quad, in camera space
    // (`inverseCamera` is the inverse of the camera's world matrix), with
    // the tint and the side view mirrored for a figure walking to the
    // camera's left. The quad is 0.25 wide and 0.25 high, its foot 0.216
    // below the position and v = 0 there.
    void updateCorners(const Matrix& cameraWorld, const Matrix& inverseCamera, Vertex* out) const;

    Views views;
    Color4f tint;
    Vector3 velocity;
    Vector3 position;
    // 6 × the imposter's number: where a draw per imposter would find its
    // quad. The crowd's draw groups the quads by frame texture instead.
    uint16_t firstVertex;
};
