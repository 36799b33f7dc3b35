/*
 * Draws one frame of a scene. renderFrame binds a colour and depth target, sets the viewport,
 * clears, copies in the background picture, chooses a view and hands over to render, then places
 * the sound listener at that view. If the scene's own target was bound, the earlier one goes back
 * before the optional shadow-map quad is drawn. Mirrors come in through the reflection renderer
 * installed on the engine, which calls render again with a mirrored view.
 */
#include "scene/Scene.h"

#include "platform/gfx/Device.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/Texture.h"
#include "render/CameraRig.h"
#include "render/Engine.h"
#include "render/meshes/Mesh.h"
#include "render/textures/Texture.h"
#include "scene/Light.h"
#include "scene/MirrorNode.h"
#include "sound/SoundDevice.h"

namespace
{
constexpr float DEBUG_QUAD_SIZE = 512.0f;

// A pre-transformed vertex with a colour and one texture coordinate pair.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Four floats, a 32-bit colour and two floats make 16 + 4 + 8 = 28. The FVF in drawTextureQuad
// describes this same order, so a new or moved field needs a matching change there.
static_assert(sizeof(ScreenVertex) == 28, "pre-transformed vertices are 28 bytes");

// Renders a mirror's reflection: the scene again, seen from the mirrored
// view, with the mirror's own mesh left out (its `mirrorView` is the view).
class SceneReflectionRenderer : public ReflectionRenderer
{
public:
    void renderReflection(Scene* scene, double t, const MirrorView& mirror) override
    {
        if (!scene)
            return;
        MirrorNode view(scene, mirror);
        view.engine = scene->engine;
        // The view lives on this stack frame, so the mesh must let go of it before the function
        // returns. The earlier pointer is put back instead of null, so that a reflection nested in
        // another leaves the outer view in place.
        MirrorNode* previous = mirror.mesh ? mirror.mesh->mirrorView : nullptr;
        if (mirror.mesh)
            mirror.mesh->mirrorView = &view;
        scene->render(t, &view);
        if (mirror.mesh)
            mirror.mesh->mirrorView = previous;
    }
};

Vector3 row(const Matrix& m, int r)
{
    return {m(r, 0), m(r, 1), m(r, 2)};
}

// Keeps the current colour target and depth-stencil surface and puts them
// back, releasing the kept references.
class TargetScope
{
public:
    explicit TargetScope(gfx::Device& device) : m_device(device)
    {
        device.getRenderTarget(0, &m_colour);
        device.getDepthStencilSurface(&m_depth);
    }
    ~TargetScope()
    {
        m_device.setRenderTarget(0, m_colour);
        m_device.setDepthStencilSurface(m_depth);
        if (m_colour)
            m_colour->release();
        if (m_depth)
            m_depth->release();
    }
    // A copy would release the same two references a second time.
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

private:
    gfx::Device& m_device;
    gfx::Surface* m_colour = nullptr;
    gfx::Surface* m_depth = nullptr;
};
}

void Scene::renderFrame(bool clearTarget, double playerTime)
{
    if (!engine || !engine->d3ddevice)
        return;
    gfx::Device& device = *engine->d3ddevice;
    if (!engine->reflectionRenderer)
        engine->reflectionRenderer = std::make_unique<SceneReflectionRenderer>();
    SceneBase* rig = activeRig();

    std::unique_ptr<TargetScope> keptTarget;
    if (renderTarget && !rig)
    {
        keptTarget = std::make_unique<TargetScope>(device);
        device.setRenderTarget(0, renderTarget);
        device.setDepthStencilSurface(renderTargetDepth);
        // The target was made at the size the device allows (the back
        // buffer's, or 512 × 512): the frame fills the surface.
        engine->renderWidth = int32_t(renderTarget->width());
        engine->renderHeight = int32_t(renderTarget->height());
    }
    else
    {
        engine->renderWidth = engine->backBufferWidth;
        engine->renderHeight = engine->backBufferHeight;
        // Two heads of one device (stereo mode 3): each eye into its own head's swap chain.
        uint32_t swapChain = engine->stereoMode == 3 && engine->currentEye > 0 ? uint32_t(engine->currentEye) : 0;
        // On a device with one chain, eye 1 asks for chain 1, and 1 >= 1 sends it to chain 0.
        if (swapChain >= device.numberOfSwapChains())
            swapChain = 0;
        gfx::Surface* backBuffer = nullptr;
        if (device.getBackBuffer(swapChain, 0, &backBuffer) == gfx::OK && backBuffer)
        {
            device.setRenderTarget(0, backBuffer);
            backBuffer->release();
        }
    }
    device.setViewport({0, 0, uint32_t(engine->renderWidth), uint32_t(engine->renderHeight), 0.0f, 1.0f});

    // Without clearTarget the colour already drawn stays, and depth is cleared only if clearFlags
    // asks for it.
    uint32_t flags = clearTarget ? clearFlags : (clearFlags & gfx::CLEAR_ZBUFFER);
    if (engine->depthHasStencil)
        flags |= gfx::CLEAR_STENCIL;
    device.clear(0, nullptr, flags, clearColour.toARGB(), clearDepth, 0);

    if (background)
    {
        gfx::Surface* picture = background->getSurface();
        gfx::Surface* target = nullptr;
        // Asked of the device, since either branch above may have bound it; the reference gained
        // is released below.
        device.getRenderTarget(0, &target);
        if (picture && target)
            device.stretchRect(picture, nullptr, target, nullptr, gfx::TEXF_LINEAR);
        if (target)
            target->release();
        if (picture)
            picture->release();
    }

    SoundDevice* sound = engine->soundDevice;
    if (sound)
        sound->setListenerFactors(1.0f, 0.0f, 1.0f);

    const double t = localTime(playerTime);
    Node* view = nullptr;
    // The first light wins over every camera; then an active rig's camera replaces the scene's
    // own, even when it is null.
    if (engine->viewThroughFirstLight && !lights.empty() && lights.front())
        view = lights.front().get();
    else if (!rig)
        view = currentCamera;
    else
        view = rig->currentCamera;
    // A scene without a camera has no view: it is only cleared.
    if (view)
    {
        render(t, view);
        if (sound)
        {
            const Matrix world = view->getMatrix(t, true);
            // Row 3 is the view's world position, row 2 its z axis and row 1 its y axis.
            sound->setListener(row(world, 3), row(world, 2), row(world, 1), {0.0f, 0.0f, 0.0f});
        }
    }
    keptTarget.reset();

    if (engine->showShadowMap && !lights.empty() && lights.front() && lights.front()->shadowTexture)
        drawTextureQuad(lights.front()->shadowTexture);
}

void Scene::drawTextureQuad(gfx::Texture* texture)
{
    if (!engine || !engine->d3ddevice)
        return;
    gfx::Device& device = *engine->d3ddevice;
    const float s = DEBUG_QUAD_SIZE;
    const uint32_t white = 0xFFFFFFFF;
    // Positions are already in pixels: a 512 × 512 square from the top left corner. The fan makes
    // triangles 0-1-2 and 0-2-3.
    const ScreenVertex quad[4] = {{0.0f, 0.0f, 0.5f, 0.5f, white, 0.0f, 0.0f},
                                  {s, 0.0f, 0.5f, 0.5f, white, 1.0f, 0.0f},
                                  {s, s, 0.5f, 0.5f, white, 1.0f, 1.0f},
                                  {0.0f, s, 0.5f, 0.5f, white, 0.0f, 1.0f}};
    device.setTexture(0, texture);
    // The texture alone is shown; the white vertex colour takes no part.
    device.setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
    device.setTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    device.setRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device.setProgram(nullptr);
    device.setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT));
    device.drawPrimitiveUP(gfx::PT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
}
