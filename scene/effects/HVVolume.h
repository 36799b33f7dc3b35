#pragma once

#include "foundation/Matrix.h"
#include "foundation/Vector.h"
#include "platform/gfx/Buffer.h"
#include "platform/gfx/Texture.h"
#include "render/meshes/SubsetVertexFormat.h"
#include "scene/effects/HVObject.h"

#include <cstdint>
#include <vector>

// Draws a volume as a stack of parallel slices through a 32 × 32 × 32
// volume texture (three coloured planes crossing at its centre), turned to
// face the camera and blended over the frame. The stack is a unit cube at
// the world origin; every live particle adds one more copy of it, so more
// particles make the volume denser.
class HVVolume : public HVObject
{
public:
    // A slice corner: position, then 3-D texture coordinates.
    struct Vertex
    {
        float x, y, z;
        float u, v, w;
    };
    // XYZ | TEX1 | TEXCOORDSIZE3(0).
    static constexpr uint32_t VERTEX_FVF = 0x10102;
    static constexpr int32_t SLICES = 32;
    static constexpr int32_t CAPACITY = 10000;
    static constexpr uint32_t TEXTURE_SIZE = 32;

    explicit HVVolume(Engine* engine);
    ~HVVolume() override;

    void render(double t, std::span<const Particle> particles, Node* camera) override;

    // The turn that faces the slices (their +z) along `toCamera`.
    static Matrix orientation(const Vector3& toCamera);
    // The stage 0 texture transform at t: 14 degrees per second about three
    // axes, about the texture cube's centre.
    static Matrix textureTransform(double t);
    // The texel (ARGB) at column x, row y, slice z of the volume texture.
    static uint32_t texel(uint32_t x, uint32_t y, uint32_t z);

    int32_t slices = SLICES;
    int32_t capacity = CAPACITY;
    // Particles drawn by the last render.
    int32_t drawnCount = 0;

private:
    // One device's buffers and texture.
    struct DeviceObjects
    {
        DeviceRef<gfx::VertexBuffer> vertexBuffer;
        DeviceRef<gfx::IndexBuffer> indexBuffer;
        DeviceRef<gfx::VolumeTexture> volumeTexture;
    };

    void createOn(gfx::Device& device, DeviceObjects& objects);
    // Six indices per slice for each live particle; returns the number of
    // particles written, 0 when the buffer cannot be locked.
    int32_t writeIndices(gfx::IndexBuffer& buffer, std::span<const Particle> particles);
    void setDrawStates(double t, gfx::Device& device, DeviceObjects& objects, Node* camera,
                       std::span<const Particle> particles);

    // By device index.
    std::vector<DeviceObjects> m_devices;
};
