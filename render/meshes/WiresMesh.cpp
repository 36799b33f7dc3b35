/*
 * Draws three kinds of coloured guide lines: an axis cross, a bone outline and a line to an aim
 * target. Each `render` fills an array of vertex pairs, picks a world matrix and hands both to
 * `drawLines`, which sets the device up for unlit, untextured lines and draws straight from that
 * memory. They all share the engine's effect parameters, whose world matrix is replaced during the
 * draw and put back after it.
 */
#include "render/meshes/WiresMesh.h"

#include "foundation/Color4f.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/meshes/MeshBone.h"
#include "render/meshes/TargetLink.h"

#include <iterator>

namespace
{
constexpr uint32_t LINE_FVF = gfx::FVF_XYZ | gfx::FVF_DIFFUSE;

WiresMesh::LineVertex vertexAt(const Vector3& p, uint32_t color)
{
    return {p.x, p.y, p.z, color};
}
}

bool WiresMesh::build(int32_t)
{
    if (!built)
    {
        const Vector3 box[2] = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
        computeBoundingSphere(box, 2);
        built = 1;
    }
    return true;
}

// Without an engine or device nothing is drawn. Only the lighting state and the world matrix are
// put back; the material, blending, program and stage 0 settings stay as written here for whatever
// draws next.
void WiresMesh::drawLines(const Matrix& world, const LineVertex* vertices, uint32_t lineCount)
{
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!device)
        return;
    EffectParameters& parameters = *engine->effectParameters;
    // A copy, because `setWorld` overwrites the member.
    const Matrix saved = parameters.world;
    parameters.setWorld(world);

    const gfx::Material black{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0.0f};
    device->setMaterial(black);
    device->setRenderState(gfx::RS_ZWRITEENABLE, 1);
    device->setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device->setRenderState(gfx::RS_ALPHATESTENABLE, 0);
    device->setRenderState(gfx::RS_SPECULARENABLE, 0);
    // The lines carry their colour and no normal: lit, they would be black.
    uint32_t lighting = 0;
    device->getRenderState(gfx::RS_LIGHTING, &lighting);
    device->setRenderState(gfx::RS_LIGHTING, 0);
    device->setFVF(LINE_FVF);
    device->setProgram(nullptr);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->setTexture(0, nullptr);
    device->drawPrimitiveUP(gfx::PT_LINELIST, lineCount, vertices, sizeof(LineVertex));

    device->setRenderState(gfx::RS_LIGHTING, lighting);
    parameters.setWorld(saved);
}

void CrossWiresMesh::render(double, MeshOwner*, Node*, float)
{
    if (!engine)
        return;
    const Matrix& current = engine->effectParameters->world;
    // Only the translation row is taken, so the cross neither turns nor scales with the object.
    const Matrix world = Matrix::translation(current(3, 0), current(3, 1), current(3, 2));
    const uint32_t red = Color4f{1, 0, 0, 1}.toARGB(), green = Color4f{0, 1, 0, 1}.toARGB(),
                   blue = Color4f{0, 0, 1, 1}.toARGB();
    const LineVertex lines[] = {
        {-1, 0, 0, red},  {1, 0, 0, red},  {0, -1, 0, green}, {0, 1, 0, green},
        {0, 0, -1, blue}, {0, 0, 1, blue},
    };
    drawLines(world, lines, 3);
}

void BoneWiresMesh::render(double t, MeshOwner*, Node*, float)
{
    if (!engine || !bone)
        return;
    const float length = bone->restData(t).length;
    // A bone of length 2 has its square at z = 0.2, with corners 0.2 from the axis, and its tip at
    // z = 2.
    const float a = 0.1f * length;
    const uint32_t grey = Color4f{0.8f, 0.8f, 0.8f, 1.0f}.toARGB();
    const Vector3 origin{0, 0, 0}, tip{0, 0, length};
    // The four corners of the square at a tenth of the length.
    const Vector3 ring[4] = {{a, 0, a}, {-a, 0, a}, {0, a, a}, {0, -a, a}};
    LineVertex lines[24];
    LineVertex* out = lines;
    for (const Vector3& corner : ring)
    {
        *out++ = vertexAt(origin, grey);
        *out++ = vertexAt(corner, grey);
    }
    // Round the square: +x, +y, −x, −y.
    const int order[5] = {0, 2, 1, 3, 0};
    // `ring` stores opposite corners side by side, so joining them in array order would draw
    // diagonals; `order` visits neighbours and ends where it began.
    for (int i = 0; i < 4; ++i)
    {
        *out++ = vertexAt(ring[order[i]], grey);
        *out++ = vertexAt(ring[order[i + 1]], grey);
    }
    for (const Vector3& corner : ring)
    {
        *out++ = vertexAt(tip, grey);
        *out++ = vertexAt(corner, grey);
    }
    // Three groups of eight vertices fill the array exactly: 24 vertices, 12 lines.
    drawLines(bone->boneMatrix(t), lines, uint32_t(std::size(lines) / 2));
}

void TargetWiresMesh::render(double t, MeshOwner*, Node*, float)
{
    Vector3 from, to;
    if (!engine || !node || !node->targetLinkEnds(t, &from, &to))
        return;
    const uint32_t magenta = Color4f{1, 0, 1, 1}.toARGB();
    const LineVertex line[2] = {vertexAt(from, magenta), vertexAt(to, magenta)};
    // Both ends are already in world space, hence the identity.
    drawLines(Matrix::identity(), line, 1);
}
