#pragma once

#include "platform/gfx/Buffer.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Object.h"
#include "platform/gfx/Program.h"
#include "platform/gfx/Query.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/VertexDeclaration.h"

#include <memory>
#include <string>
#include <vector>

namespace window
{
class Window;
}

// The graphics device: one per head, drawing through the one GL context
// that all heads share. It is shaped like the Direct3D 9 device the
// program drives, with the same state codes and conventions:
// - depth runs 0..1, windows and render targets have a top-left origin,
//   matrices are row-vector matrices (`v * M`) passed unchanged;
// - pretransformed (XYZRHW) vertices are in pixels with pixel centres on
//   whole coordinates, so a quad from (x - 0.5, y - 0.5) to
//   (x + w - 0.5, y + h - 0.5) covers exactly w × h pixels;
// - CULL_CCW culls triangles that are counter-clockwise on the screen;
// - every image keeps top-down rows, so render targets sample upright and
//   read-backs are top-down.
// These translations happen in `Program`'s prelude (`glimPosition`) and in
// this class; nothing above sees GL.
namespace gfx
{
// The device's states, readable as one block by the fixed-function
// pipeline (which builds its programs from them) and by anyone who reads
// states back.
struct DeviceState
{
    uint32_t renderStates[RENDER_STATE_COUNT] = {};
    uint32_t samplerStates[SAMPLER_COUNT][SAMPLER_STATE_COUNT] = {};
    uint32_t stageStates[TEXTURE_STAGE_COUNT][TEXTURE_STAGE_STATE_COUNT] = {};
    Matrix world[4];
    Matrix view;
    Matrix projection;
    Matrix texture[TEXTURE_STAGE_COUNT];
    Material material;
    std::vector<Light> lights;       // by index, grown on demand
    std::vector<bool> lightEnabled;  // same indices
    float clipPlanes[6][4] = {};
    Viewport viewport;
    Rect scissor{0, 0, 0, 0};
    BaseTexture* textures[SAMPLER_COUNT] = {};
    bool softwareVertexProcessing = false;

    // The six planes as programs receive them: a plane whose CLIPPLANEENABLE
    // bit is clear is all zero, so it keeps every vertex even where the
    // driver clips by a distance whose clip distance is switched off.
    void enabledClipPlanes(float out[24]) const;
};

class Device;

// The drawing path used while no program is bound: it turns the state
// block into a program (and sets that program's uniforms) for each draw.
// Every device starts with `FixedFunctionEmulation`; another pipeline
// can take its place with `Device::setFixedFunctionPipeline`.
class FixedFunctionPipeline
{
public:
    virtual ~FixedFunctionPipeline() = default;
    // The program for a draw with `declaration`, its uniforms set from the
    // device's state; null skips the draw.
    virtual Program* prepare(Device& device, const VertexDeclaration& declaration) = 0;
};

class Device : public Object
{
public:
    // --- presentation and loss -----------------------------------------
    // Made by `System::createDevice`: `parameters` holds one entry per head
    // (swap chain), `headCount` of them, and receives what was made; every
    // head but the first draws into the window its entry names, at the first
    // head's back-buffer size and format.
    static Device* create(window::Window* window, PresentParameters* parameters, uint32_t headCount,
                          const Caps& caps, Result* result);

    window::Window* window() const { return m_window; }
    const PresentParameters& presentParameters() const { return m_parameters; }
    // Heads of an adapter-group device; 1 for any other.
    uint32_t numberOfSwapChains() const { return 1 + uint32_t(m_otherHeads.size()); }
    window::Window* swapChainWindow(uint32_t swapChain) const;
    Result getDeviceCaps(Caps* out) const;

    // OK; DEVICELOST while the window is minimised (or a forced loss is
    // held); DEVICENOTRESET once it can be reset.
    Result testCooperativeLevel();
    // Rebuilds the back buffer (and automatic depth-stencil surface) for the
    // parameters and returns every state to its default. Objects made on
    // the device survive. An adapter-group device takes one entry per head.
    Result reset(PresentParameters* parameters);
    // Shows the back buffer in the window; every head's at once.
    Result present();
    // Whether `present` waits for the display's vertical sync: on while a
    // presentation plays, off while it records (frames are not paced by
    // the display then). Off until asked for.
    void setVerticalSync(bool wait);
    // Makes the device lost until reset (for tests and for a window that the
    // program knows has lost its surface).
    void forceDeviceLoss() { m_lost = true; }

    Result getBackBuffer(uint32_t index, Surface** out);
    // Back buffer `index` of the swap chain of head `swapChain`.
    Result getBackBuffer(uint32_t swapChain, uint32_t index, Surface** out);
    // Copies what the window shows into a system-memory A8R8G8B8 surface of the back buffer's size.
    Result getFrontBufferData(Surface* destination);
    // The back buffer or the last presented image as top-down rows of BGRA
    // bytes, of the first head or the one given.
    Result readBackBuffer(std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height, uint32_t swapChain = 0);
    Result readFrontBuffer(std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height, uint32_t swapChain = 0);
    // A surface of a texture or render target as top-down rows of BGRA
    // bytes (alpha 255 for formats without it). It waits until what is
    // drawn into the surface is done: copy a back buffer into a render
    // target with `stretchRect`, mark it with an event query and read it
    // once the query is done to read without holding up the drawing.
    Result readSurface(Surface* surface, std::vector<uint8_t>& bgra);

    // --- frame ---------------------------------------------------------
    Result beginScene();
    Result endScene();
    // Clears the viewport, or the given rectangles within it. Colour write
    // masks and the scissor test do not limit a clear.
    Result clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    Result setViewport(const Viewport& viewport);
    Result getViewport(Viewport* out) const;
    Result setScissorRect(const Rect& rect);
    Result getScissorRect(Rect* out) const;

    // Render target 0 only; setting it also sets the viewport to the whole target.
    Result setRenderTarget(uint32_t index, Surface* surface);
    Result getRenderTarget(uint32_t index, Surface** out);
    Result setDepthStencilSurface(Surface* surface);
    Result getDepthStencilSurface(Surface** out);
    // Copies a rectangle between surfaces, scaling with TEXF_LINEAR or
    // TEXF_POINT (TEXF_NONE); depth-stencil surfaces copy whole and unscaled.
    Result stretchRect(Surface* source, const Rect* sourceRect, Surface* destination, const Rect* destinationRect,
                       uint32_t filter);

    // --- states --------------------------------------------------------
    Result setRenderState(uint32_t state, uint32_t value);
    Result getRenderState(uint32_t state, uint32_t* value) const;
    Result setSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    Result getSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const;
    Result setTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    Result getTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const;
    Result setTransform(uint32_t state, const Matrix& matrix);
    Result getTransform(uint32_t state, Matrix* out) const;
    Result setMaterial(const Material& material);
    Result getMaterial(Material* out) const;
    Result setLight(uint32_t index, const Light& light);
    Result getLight(uint32_t index, Light* out) const;
    Result lightEnable(uint32_t index, bool enable);
    Result getLightEnable(uint32_t index, bool* out) const;
    // Planes a·x + b·y + c·z + d·w >= 0 keep: in world space for the
    // fixed-function pipeline, in clip space while a program is bound (for
    // programs that take `glimClipPlanes`, as effect programs do).
    Result setClipPlane(uint32_t index, const float plane[4]);
    Result getClipPlane(uint32_t index, float plane[4]) const;
    Result setSoftwareVertexProcessing(bool software);
    bool getSoftwareVertexProcessing() const { return m_state.softwareVertexProcessing; }
    Result setTexture(uint32_t sampler, BaseTexture* texture);
    Result getTexture(uint32_t sampler, BaseTexture** out) const;
    const DeviceState& state() const { return m_state; }

    // --- objects -------------------------------------------------------
    Result createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                         uint32_t pool, Texture** out);
    Result createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                             CubeTexture** out);
    Result createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                               uint32_t format, uint32_t pool, VolumeTexture** out);
    Result createRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                              uint32_t quality, bool lockable, Surface** out);
    Result createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                     uint32_t quality, bool discard, Surface** out);
    Result createOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                       Surface** out);
    Result createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out);
    Result createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, IndexBuffer** out);
    Result createVertexDeclaration(const VertexElement* elements, VertexDeclaration** out);
    Result createQuery(uint32_t type, Query** out);
    Result createProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log,
                         Program** out);

    // --- vertex input and programs --------------------------------------
    Result setVertexDeclaration(VertexDeclaration* declaration);
    Result getVertexDeclaration(VertexDeclaration** out);
    Result setFVF(uint32_t fvf);
    Result getFVF(uint32_t* out) const;
    Result setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
    Result getStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* offset, uint32_t* stride);
    Result setIndices(IndexBuffer* buffer);
    Result getIndices(IndexBuffer** out);
    // The program that draws from now on; null returns to the fixed-function pipeline.
    Result setProgram(Program* program);
    Program* getProgram() const { return m_program; }
    void setFixedFunctionPipeline(std::unique_ptr<FixedFunctionPipeline> pipeline);
    FixedFunctionPipeline* fixedFunctionPipeline() const { return m_fixedFunction.get(); }

    // --- draws ---------------------------------------------------------
    Result drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount);
    Result drawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                uint32_t startIndex, uint32_t primitiveCount);
    Result drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    Result drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                  const void* indices, uint32_t indexFormat, const void* vertices, uint32_t stride);

private:
    Device() = default;
    ~Device() override;

    struct Stream
    {
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };

    // A head after the first of an adapter-group device.
    struct OtherHead
    {
        window::Window* window = nullptr;
        PresentParameters parameters;
        Texture* backBuffer = nullptr;
        Texture* frontBuffer = nullptr;
    };

    bool createBuffers();
    void releaseBuffers();
    bool createColourBuffers(Texture** back, Texture** front);
    void presentHead(window::Window* window, Texture* backBuffer, Texture* frontBuffer);
    void setDefaultStates();
    void bindTarget();
    void applyViewport();
    void applyRenderStates();
    void applySamplers();
    bool prepareDraw();
    void applyProgramFog(const Program& program) const;
    bool bindVertexInput(const uint8_t* userVertices, uint32_t userStride, uint32_t firstVertex,
                         uint32_t vertexCount);
    Result drawCommon(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t baseVertex,
                      uint32_t startIndex, uint32_t indexSize, const void* userIndices, const void* userVertices,
                      uint32_t userStride, uint32_t firstVertex, uint32_t vertexCount);
    bool resolveSurface(Surface* surface, uint32_t* texture, uint32_t* target, uint32_t* level, bool* temporary);

    window::Window* m_window = nullptr;
    PresentParameters m_parameters;
    Caps m_caps;
    bool m_lost = false;

    Texture* m_backBuffer = nullptr;
    Texture* m_frontBuffer = nullptr;
    std::vector<OtherHead> m_otherHeads;
    Texture* m_autoDepth = nullptr;
    Surface* m_renderTarget = nullptr;
    Surface* m_depthStencil = nullptr;

    DeviceState m_state;
    bool m_renderStatesDirty = true;
    bool m_attachmentsKnown = false;      // the draw frame buffer holds the target and depth surfaces
    uint32_t m_enabledAttributes = 0;     // bit per attribute location
    static constexpr uint32_t ALL_SAMPLERS = (1u << SAMPLER_COUNT) - 1;
    uint32_t m_samplerStatesDirty = ALL_SAMPLERS;  // bit per sampler
    uint32_t m_texturesDirty = ALL_SAMPLERS;
    VertexDeclaration* m_declaration = nullptr;
    VertexDeclaration* m_fvfDeclaration = nullptr;  // made by `setFVF`, owned
    Stream m_streams[16];
    IndexBuffer* m_indices = nullptr;
    Program* m_program = nullptr;
    std::unique_ptr<FixedFunctionPipeline> m_fixedFunction;

    // GL objects of this device (names as GLuint).
    uint32_t m_vertexArray = 0;
    uint32_t m_drawFramebuffer = 0;
    uint32_t m_readFramebuffer = 0;
    uint32_t m_copyFramebuffer = 0;
    uint32_t m_samplers[SAMPLER_COUNT] = {};
    uint32_t m_userVertexBuffer = 0;
    uint32_t m_userIndexBuffer = 0;
};
}
