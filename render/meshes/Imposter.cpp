#include "render/meshes/Imposter.h"

#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "render/textures/Image.h"

#include <algorithm>
#include <cmath>

namespace
{
// The ground square runs from −HALF_SIDE to HALF_SIDE in x and z.
constexpr float HALF_SIDE = 11.0f;
constexpr double QUARTER_PI = 0.7853981633974483;
}

Imposter::Imposter(const Views& views, const Color4f& tint, const Vector3& velocity, const Vector3& position,
                   int32_t number)
    : views(views), tint(tint), velocity(velocity), position(position), firstVertex(uint16_t(VERTICES * number))
{
}

float Imposter::walkSpeed() const
{
    return velocity.lengthOf() * 10.0f;
}

int32_t Imposter::frameAt(double t) const
{
    const double frames = double(walkSpeed()) * t;
    // Before the start (and for a value beyond counting) the first frame.
    if (!(frames >= 0.0) || frames >= 2147483647.0)
        return 0;
    return int32_t(frames) % FRAME_COUNT;
}

int32_t Imposter::mapCell(float coordinate, int32_t size)
{
    const float cell = std::round((coordinate + HALF_SIDE) * float(size - 1) / (2.0f * HALF_SIDE));
    // Not-a-number counts as the first cell.
    if (!(cell > 0.0f))
        return 0;
    return cell >= float(size - 1) ? size - 1 : int32_t(cell);
}

uint32_t Imposter::isBlocked(const Image& map, float x, float z)
{
    if (map.width <= 0 || map.height <= 0 || !map.pixels())
        return 0;
    const int32_t column = mapCell(x, map.width), line = mapCell(z, map.height);
    return map.pixels()[size_t(line) * size_t(map.width) + size_t(column)] & 0xFFFFF;
}

void Imposter::step(const Image* map, double dt)
{
    // A turn of (r − 16384) × 45°: r mod 8 eighths of a circle, since
    // 16384 is a multiple of 8.
    const int eighths = runtimeRand() % 8;
    const Vector3 candidate = position + velocity * float(dt * STEP_SCALE);
    if (!map || !isBlocked(*map, candidate.x, candidate.z))
    {
        position = candidate;
        return;
    }
    const double a = eighths * QUARTER_PI;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    velocity = {velocity.x * c - velocity.z * s, velocity.y, velocity.x * s + velocity.z * c};
}

const Imposter::Frames* Imposter::selectView(const Matrix& cameraWorld) const
{
    // The camera's forward direction across the ground against the walking
    // direction: within 45° of each other when their cosine c exceeds
    // cos 45°, that is when c > 0 and c² > 1/2, which needs no square root.
    const Vector3 forward{cameraWorld(2, 0), 0.0f, cameraWorld(2, 2)};
    const Vector3 direction{velocity.x, 0.0f, velocity.z};
    const float d = forward.dot(direction);
    const float lengths = forward.dot(forward) * direction.dot(direction);
    if (d * d > 0.5f * lengths)
        return d > 0.0f ? views.back : views.front;
    return views.right;
}

void Imposter::updateCorners(const Matrix& cameraWorld, const Matrix& inverseCamera, Vertex* out) const
{
    // Walking to the camera's left, seen across the ground: only the sign
    // counts, so nothing is normalised.
    const bool mirrored = cameraWorld(0, 0) * velocity.x + cameraWorld(0, 2) * velocity.z < 0.0f;
    const float uL = mirrored ? 1.0f : 0.0f, uR = mirrored ? 0.0f : 1.0f;
    const Vector3 p = Vector3::transformCoord(position, inverseCamera);
    const float x0 = p.x - 0.125f, x1 = p.x + 0.125f, y0 = p.y - 0.216f, y1 = p.y + 0.034f, z = p.z;
    const uint32_t color = tint.toARGB();
    out[0] = {x0, y0, z, color, uL, 0.0f};
    out[1] = {x0, y1, z, color, uL, 1.0f};
    out[2] = {x1, y1, z, color, uR, 1.0f};
    out[3] = {x1, y1, z, color, uR, 1.0f};
    out[4] = {x1, y0, z, color, uR, 0.0f};
    out[5] = {x0, y0, z, color, uL, 0.0f};
}
