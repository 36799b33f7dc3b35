/*
 * Draws a scene object and keeps its sound source in place. Drawing publishes the object's world
 * matrix, bones and switches to the engine's shared state before the mesh chosen by distance is
 * rendered, because the mesh draws with what is set at that moment. The fog switch is put back
 * afterwards for the objects that follow. Levels of detail stay sorted by switch distance, and the
 * choice among them relies on that.
 */
#include "scene/Object.h"

#include "foundation/Color4f.h"
#include "platform/gfx/Device.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Bone.h"
#include "scene/SceneBase.h"
#include "scene/effects/HVObject.h"
#include "sound/SoundChannel.h"

#include <algorithm>

namespace
{
// Inner and outer cone angle (all round) and the volume outside the cone.
constexpr float FULL_CIRCLE = 6.2831855f;
constexpr float OUTSIDE_VOLUME = -1000.0f;

// The layout has to match BOX_FVF: three position floats, then the diffuse colour.
struct BoxVertex
{
    float x, y, z;
    uint32_t colour;
};
constexpr uint32_t BOX_FVF = gfx::FVF_XYZ | gfx::FVF_DIFFUSE;
// The twelve edges between corners that differ in one coordinate bit.
constexpr uint16_t BOX_EDGES[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};

Vector3 translationOf(const Matrix& m)
{
    return {m(3, 0), m(3, 1), m(3, 2)};
}
}

Object::Object(SceneBase* scene, int32_t id) : PerspectiveNode(scene, TYPE_OBJECT, id)
{
    engine = scene ? scene->engine : nullptr;
    minNear = 0.01f;
}

Object::~Object() = default;

void Object::invalidate()
{
    Node::invalidate();
    if (Mesh* mesh = firstMesh())
        mesh->resetBounds();
}

void Object::buildMeshes()
{
    for (const LODLevel& level : lods)
        if (level.mesh)
            level.mesh->build(1);
}

void Object::render(double t, Node* view)
{
    if (!engine)
        return;
    gfx::Device* device = engine->d3ddevice;
    const Matrix world = getMatrix(t);
    engine->effectParameters->setWorld(world);
    if (engine->showWires)
        renderWireMeshes(t);
    updateBones(t);

    *engine->shaderStateFlags->displacement = displacement;
    if (device)
    {
        const bool wire = engine->wireframe && !hidden;
        // Set for each object in both cases, so a wireframe object does not leave its fill mode to
        // a solid one.
        device->setRenderState(gfx::RS_FILLMODE, wire ? gfx::FILL_WIREFRAME : gfx::FILL_SOLID);
    }
    int32_t& fogSwitch = *engine->shaderStateFlags->isFogEnabled;
    // True only when fog was on and this object turns it off, so the restore below cannot switch
    // fog on in a scene that has none.
    const bool fogOff = noFog && fogSwitch;
    if (fogOff)
    {
        fogSwitch = 0;
        if (device)
            device->setRenderState(gfx::RS_FOGENABLE, 0);
    }
    if (materialSurface)
        for (int i = 0; i < 3; ++i)
            materialSurface->color[i].value = materialColour[i];

    const float distance = view ? (translationOf(view->getMatrix(t)) - translationOf(world)).lengthOf() : 0.0f;
    if (Mesh* mesh = selectLOD(distance))
        mesh->render(t, this, view, distance);
    if (engine->showBoundingBoxes)
        drawBoundingBox();

    if (fogOff)
    {
        fogSwitch = 1;
        if (device)
            device->setRenderState(gfx::RS_FOGENABLE, 1);
    }
}

// Relies on the engine check in render. Bones past MAX_BONES are not uploaded, and an entry that
// is not a Bone is skipped without shifting the slots of those after it.
void Object::updateBones(double t)
{
    Mesh* first = firstMesh();
    PolyMesh* poly = first ? first->asPolyMesh() : nullptr;
    if (!poly)
        return;
    const size_t count = std::min(poly->bones.size(), size_t(PolyMesh::MAX_BONES));
    for (size_t i = 0; i < count; ++i)
    {
        Bone* bone = dynamic_cast<Bone*>(poly->bones[i].get());
        if (!bone)
            continue;
        bone->invalidate();
        if (!bone->invRestValid)
            bone->getInvRestMatrix(t);
        Matrix deformation;
        // The inverse rest matrix applies first: it takes a point from the rest pose into the
        // bone's space, and the bone's current matrix carries it to the new pose.
        matrixMultiplyAffine(&deformation, bone->invRestWorld, bone->getMatrix(t));
        engine->effectParameters->setBone(int32_t(i), deformation);
        if (engine->showWires)
            bone->renderWireMeshes(t);
    }
}

void Object::drawBoundingBox()
{
    Mesh* mesh = firstMesh();
    gfx::Device* device = engine ? engine->d3ddevice : nullptr;
    if (!mesh || !device)
        return;
    Vector4 corners[8];
    mesh->transformBounds(Matrix::identity(), corners);
    const uint32_t red = Color4f{1.0f, 0.0f, 0.0f, 1.0f}.toARGB();
    BoxVertex vertices[8];
    for (int i = 0; i < 8; ++i)
        vertices[i] = {corners[i].x, corners[i].y, corners[i].z, red};

    // The lines carry their colour and no normal: lit, they would be black.
    uint32_t lighting = 0;
    // Only the lighting state is restored. Texture, stage 0 colour operation, vertex format and
    // program stay as set here, so later draws must set their own.
    device->getRenderState(gfx::RS_LIGHTING, &lighting);
    device->setRenderState(gfx::RS_LIGHTING, 0);
    device->setTexture(0, nullptr);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->setFVF(BOX_FVF);
    device->setProgram(nullptr);
    device->drawIndexedPrimitiveUP(gfx::PT_LINELIST, 0, 8, 12, BOX_EDGES, gfx::FMT_INDEX16, vertices,
                                   sizeof(BoxVertex));
    device->setRenderState(gfx::RS_LIGHTING, lighting);
}

void Object::addLOD(Mesh* mesh, float switchDistance)
{
    // Keeps the list ascending; a level with an equal distance goes in front of the existing one.
    const auto at = std::find_if(lods.begin(), lods.end(),
                                 [switchDistance](const LODLevel& l) { return !(l.switchDistance < switchDistance); });
    lods.insert(at, LODLevel{mesh, switchDistance, true});
}

int32_t Object::layerIndex() const
{
    const Mesh* mesh = firstMesh();
    return mesh ? mesh->layerNumber : -1;
}

Mesh* Object::selectLOD(float distance) const
{
    // Levels whose mesh failed to load are not there for the choice.
    std::vector<const LODLevel*> levels;
    levels.reserve(lods.size());
    for (const LODLevel& level : lods)
        if (level.mesh)
            levels.push_back(&level);
    if (levels.empty())
        return nullptr;
    Mesh* result = levels.back()->mesh;
    if (levels.size() == 1)
        return result;
    const int32_t limit = renderEngine().lodLimit;
    int32_t steps = 0;
    // Walks from the farthest level inwards while the distance is below each level's switch
    // distance. With switch distances 50, 100 and 200, a distance of 70 passes 200 and 100 and
    // stops at 50, giving the level of 100; 300 stops at once and keeps the last. The first step
    // only confirms the last level, so a limit of 1 already pins the choice there.
    for (size_t i = levels.size(); i-- > 0;)
    {
        if (steps >= limit || distance >= levels[i]->switchDistance)
            break;
        result = levels[i]->mesh;
        ++steps;
    }
    return result;
}

void Object::updateSound(double t)
{
    if (!sound)
        return;
    const Matrix m = getMatrix(t);
    const Vector3 position{m(3, 0), m(3, 1), m(3, 2)};
    Vector3 facing{m(2, 0), m(2, 1), m(2, 2)};
    // The matrix row includes the object's scale, so it is brought back to unit length.
    facing.normalize();
    sound->set3DParameters(position, facing, {0.0f, 0.0f, 0.0f});
    sound->setCone(FULL_CIRCLE, FULL_CIRCLE, OUTSIDE_VOLUME);
    // The scale channels double as sound settings: x is the volume, y the minimum and z the
    // maximum distance.
    sound->setMinMaxDistance(float(scale[1].get(t)), float(scale[2].get(t)));
    sound->setVolume(float(scale[0].get(t)));
}

void Object::setHyperVoxels(std::unique_ptr<HVObject> renderer)
{
    hyperVoxels = std::move(renderer);
}
