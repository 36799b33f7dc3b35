#include "render/meshes/PolyMesh.h"

#include "foundation/Report.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/ReflectionRenderer.h"
#include "render/Surface.h"
#include "render/meshes/MeshOwner.h"
#include "render/meshes/Subset.h"
#include "render/shaders/ShaderPair.h"

#include <algorithm>
#include <cmath>

int32_t PolyMesh::mirrorRecursionLevel = 0;

namespace
{
// Raises a counter for the lifetime of a scope.
class Raised
{
public:
    explicit Raised(int32_t& counter) : m_counter(counter) { ++m_counter; }
    ~Raised() { --m_counter; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    int32_t& m_counter;
};

void reportMissingReflection(Surface& surface)
{
    if (surface.reflectionSceneReported)
        return;
    surface.reflectionSceneReported = true;
    reportError(REPORT_LOAD, "reflection scene ist nicht zugeordnet!\n");
}

Vector3 xyw(const Vector4& v)
{
    return {v.x, v.y, v.w};
}
}

// A mirror's plane n · p + d = 0 in world space, n of unit length.
struct PolyMesh::MirrorPlane
{
    Vector3 normal;
    float d;
};

void PolyMesh::render(double t, MeshOwner* object, Node* view, float)
{
    Raised nesting(renderNesting);
    if (mirrorRecursionLevel + 1 > 2 || !engine || !engine->d3ddevice)
        return;
    Raised level(mirrorRecursionLevel);
    *engine->shaderStateFlags->numBoneWeights = weightsPerVertex;
    const bool effects = !engine->fixedFunction;
    for (const std::unique_ptr<StaticSubset>& subset : subsets)
    {
        Surface& surface = *subset->surface;
        if (!surface.defined)
            continue;
        if (effects && *engine->shaderStateFlags->bake)
        {
            if (surface.bakeTag == engine->bakeTag)
                subset->render(engine->bakePair.get(), t);
            continue;
        }
        if (effects && engine->shadowPassMode != 0)
        {
            if (object && (object->ownerShadowOptions() & MeshOwner::CASTS_SHADOWS))
                subset->render(engine->nullPair.get(), t);
            continue;
        }
        const double reflectivity = surface.reflectivity.get(t);
        if (reflectivity != 0.0 && surface.reflectionOptions == 3)
        {
            if (!surface.reflectionScene)
                reportMissingReflection(surface);
            subset->render(engine->standardPair.get(), t);
            continue;
        }
        if (reflectivity != 0.0 && surface.reflectionOptions == 0 && mirrorRecursionLevel < 2)
        {
            renderMirror(*subset, mirrorRecursionLevel, t, object, view);
            continue;
        }
        if (surface.transparency.get(t) >= 0.999999 && !surface.findLayer(TextureLayer::CHANNEL_TRAN, 1))
            continue;
        subset->render(engine->standardPair.get(), t);
    }
}

void PolyMesh::renderMirror(StaticSubset& subset, int32_t level, double t, MeshOwner* object, Node* view)
{
    gfx::Device& device = *engine->d3ddevice;
    EffectParameters& parameters = *engine->effectParameters;
    Surface& surface = *subset.surface;
    const uint32_t ref = uint32_t(level);
    uint32_t stencilEnable = 0, stencilRef = 0;
    device.getRenderState(gfx::RS_STENCILENABLE, &stencilEnable);
    device.getRenderState(gfx::RS_STENCILREF, &stencilRef);
    // The plane goes back too: llvmpipe clips by a plane that a program
    // writes even while the plane is not enabled.
    float savedPlane[4];
    device.getClipPlane(0, savedPlane);
    auto stencilOps = [&](uint32_t pass) {
        device.setRenderState(gfx::RS_STENCILZFAIL, gfx::STENCILOP_KEEP);
        device.setRenderState(gfx::RS_STENCILFAIL, gfx::STENCILOP_KEEP);
        device.setRenderState(gfx::RS_STENCILPASS, pass);
    };

    // Mark the mirror's visible pixels in the stencil.
    device.setRenderState(gfx::RS_STENCILENABLE, 1);
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
    device.setRenderState(gfx::RS_STENCILREF, ref - 1);
    device.setRenderState(gfx::RS_STENCILMASK, 0xFFFFFFFF);
    device.setRenderState(gfx::RS_STENCILWRITEMASK, 0xFFFFFFFF);
    stencilOps(gfx::STENCILOP_INCR);
    device.setRenderState(gfx::RS_COLORWRITEENABLE, 0);
    subset.render(engine->standardPair.get(), t);

    // Clear colour and depth behind the mirror.
    device.setRenderState(gfx::RS_COLORWRITEENABLE, engine->colourWriteMask);
    stencilOps(gfx::STENCILOP_KEEP);
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_LESSEQUAL);
    device.setRenderState(gfx::RS_STENCILREF, ref);
    device.setRenderState(gfx::RS_ZENABLE, 1);
    device.setRenderState(gfx::RS_ZWRITEENABLE, 1);
    device.setRenderState(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    subset.render(engine->mirrorPair.get(), t);
    device.setRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_LESSEQUAL);

    // The reflection, culled the other way round (the mirror turns the
    // winding), within the mirror's plane.
    const uint32_t cullMode = engine->cullMode;
    engine->cullMode = (~ref & 1) | 2;
    const Matrix world = parameters.world, viewMatrix = parameters.view, projection = parameters.projection;
    MirrorPlane plane;
    if (!surface.reflectionScene)
        reportMissingReflection(surface);
    else if (mirrorPlane(t, object, plane))
    {
        const Vector3& n = plane.normal;
        MirrorView mirror;
        mirror.reflection = Matrix::identity();
        const float nv[3] = {n.x, n.y, n.z};
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                mirror.reflection(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * nv[r] * nv[c];
            mirror.reflection(3, r) = -2.0f * plane.d * nv[r];
        }
        mirror.view = mirror.reflection * viewMatrix;
        mirror.sourceView = view;
        mirror.mesh = this;
        mirrorOutline(object ? object->ownerMatrix(t) : Matrix::identity(), mirror);

        float clipPlane[4] = {n.x, n.y, n.z, plane.d};
        if (!engine->fixedFunction)
        {
            // In clip space: the plane times the transposed inverse of the
            // reflected view and projection.
            Matrix inverse;
            matrixInverse(&inverse, mirror.view * projection);
            const float world4[4] = {clipPlane[0], clipPlane[1], clipPlane[2], clipPlane[3]};
            for (int j = 0; j < 4; ++j)
                clipPlane[j] = world4[0] * inverse(j, 0) + world4[1] * inverse(j, 1) + world4[2] * inverse(j, 2) +
                               world4[3] * inverse(j, 3);
        }
        device.setClipPlane(0, clipPlane);
        device.setRenderState(gfx::RS_CLIPPLANEENABLE, 1);
        if (engine->reflectionRenderer)
            engine->reflectionRenderer->renderReflection(surface.reflectionScene, t, mirror);
        device.setRenderState(gfx::RS_CLIPPLANEENABLE, 0);
        device.setClipPlane(0, savedPlane);
    }
    engine->cullMode = cullMode;
    parameters.setWorld(world);
    parameters.setView(viewMatrix);
    parameters.setProjection(projection);

    // The mirror's own surface over its reflection, taking its mark back.
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_EQUAL);
    device.setRenderState(gfx::RS_STENCILREF, ref);
    stencilOps(gfx::STENCILOP_DECR);
    subset.render(engine->standardPair.get(), t);

    stencilOps(gfx::STENCILOP_KEEP);
    device.setRenderState(gfx::RS_STENCILFUNC, gfx::CMP_LESSEQUAL);
    device.setRenderState(gfx::RS_STENCILENABLE, stencilEnable);
    device.setRenderState(gfx::RS_STENCILREF, stencilRef);
}

bool PolyMesh::mirrorPlane(double t, MeshOwner* object, MirrorPlane& plane)
{
    Mesh* firstMesh = object ? object->ownerFirstMesh() : nullptr;
    PolyMesh* source = firstMesh ? firstMesh->asPolyMesh() : nullptr;
    if (!source)
        source = this;
    const Vector3* p = source->points ? source->points : source->getVertices(t);
    const size_t count = p ? size_t(source->pointCount()) : 0;
    // The first three points that span a plane, taken into world space
    // before the cross product, so that a scaled object keeps its plane.
    const Matrix world = object ? object->ownerMatrix(t) : Matrix::identity();
    const Vector3 p0 = Vector3::transformCoord(p ? p[0] : Vector3{}, world);
    Vector3 a{0, 0, 0};
    size_t k = 1;
    for (; k < count && !(a.dot(a) > 0.0f); ++k)
        a = p0 - Vector3::transformCoord(p[k], world);
    for (; k < count; ++k)
    {
        const Vector3 b = p0 - Vector3::transformCoord(p[k], world);
        Vector3 n = a.cross(b);
        // Not collinear: the sine of the angle between them is not tiny.
        if (n.dot(n) > 1e-12f * a.dot(a) * b.dot(b))
        {
            n.normalize();
            plane.normal = n;
            plane.d = -n.dot(p0);
            return true;
        }
    }
    return false;
}

void PolyMesh::mirrorOutline(const Matrix& world, MirrorView& mirror) const
{
    // The face of the box across its thinnest axis (y first, so a floor
    // gives its floor): its corners in order round it.
    const Vector3 size = corners[7] - corners[0];
    const int thin = size.y <= size.x && size.y <= size.z ? 1 : size.x <= size.z ? 0 : 2;
    const int across[3][2] = {{2, 1}, {4, 1}, {4, 2}};  // the other two bits, by the thin bit's axis
    const int p = across[thin][0], q = across[thin][1];
    const int face[4] = {0, p, p | q, q};

    const EffectParameters& parameters = *engine->effectParameters;
    Matrix toClip;
    matrixMultiplyAffineByFull(&toClip, world * parameters.view, parameters.projection);
    Vector3 clip[4];
    Vector3 centre{0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        clip[i] = xyw(Vector3::transform(corners[face[i]], toClip));
        centre += clip[i] * 0.25f;
    }
    // Planes through the eye (the origin) and each edge, facing inwards.
    for (int i = 0; i < 4; ++i)
    {
        Vector3 n = clip[i].cross(clip[(i + 1) % 4]);
        if (n.dot(centre) < 0.0f)
            n = -n;
        mirror.edgeNormals[i] = n;
    }
    // The mirror's plane, facing away from the eye.
    Vector3 n = (clip[1] - clip[0]).cross(clip[3] - clip[0]);
    n.normalize();
    if (n.dot(clip[0]) < 0.0f)
        n = -n;
    mirror.eyePoint = {0, 0, 0};
    mirror.mirrorPoint = clip[0];
    mirror.mirrorNormal = n;
}

void drawOutlineDiagnostic(Engine& engine, const Vector3 (&points)[4], const Vector3 (&vectors)[4])
{
    if (!engine.d3ddevice)
        return;
    struct ScreenVertex
    {
        float x, y, z, rhw;
        uint32_t color;
    };
    constexpr uint32_t COLOR = 0xFFFFFFFF;
    const int32_t w = engine.backBufferWidth, h = engine.backBufferHeight;
    const auto toScreen = [&](const Vector3& p) {
        if (!(p.z > 0.0f))
            return ScreenVertex{0.0f, 0.0f, 0.0f, 1.0f, COLOR};
        // Depths past the far end of the range would be clipped away.
        return ScreenVertex{float(w) * p.x / p.z * 0.5f + float(w / 2), float(h / 2) - float(h) * p.y / p.z * 0.5f,
                            std::min(p.z, 1.0f), 1.0f / p.z, COLOR};
    };
    // The corners, then each edge's midpoint and the end of its vector.
    const int edges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
    Vector3 ends[12];
    for (int i = 0; i < 4; ++i)
    {
        ends[i] = points[i];
        ends[4 + i] = (points[edges[i][0]] + points[edges[i][1]]) * 0.5f;
        ends[8 + i] = ends[4 + i] + vectors[i] * 0.5f;
    }
    ScreenVertex vertices[12];
    for (int i = 0; i < 12; ++i)
        vertices[i] = toScreen(ends[i]);
    uint16_t indices[16];
    uint32_t lines = 0;
    const auto addLine = [&](int a, int b) {
        // A point at or behind the eye has no place on the screen.
        if (!(ends[a].z > 0.0f) || !(ends[b].z > 0.0f))
            return;
        indices[2 * lines] = uint16_t(a);
        indices[2 * lines + 1] = uint16_t(b);
        ++lines;
    };
    for (int i = 0; i < 4; ++i)
        addLine(edges[i][0], edges[i][1]);
    for (int i = 0; i < 4; ++i)
        addLine(4 + i, 8 + i);
    if (lines == 0)
        return;
    gfx::Device& device = *engine.d3ddevice;
    device.setTexture(0, nullptr);
    device.setProgram(nullptr);
    device.setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE);
    device.drawIndexedPrimitiveUP(gfx::PT_LINELIST, 0, 12, lines, indices, gfx::FMT_INDEX16, vertices,
                                  sizeof(ScreenVertex));
}
