#include "platform/gfx/Device.h"

#include "platform/gfx/FixedFunctionEmulation.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/GlFormat.h"
#include "platform/gfx/PixelFormat.h"
#include "platform/window/Window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace gfx
{
namespace
{
// Sets the alpha byte of `count` BGRA pixels to 255, a word at a time so
// that the compiler can vectorise it.
void setOpaque(uint8_t* bgra, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t pixel;
        std::memcpy(&pixel, bgra + i * 4, 4);
        pixel |= std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
        std::memcpy(bgra + i * 4, &pixel, 4);
    }
}

template <class T>
void assign(T*& slot, T* object)
{
    if (object)
        object->addRef();
    if (slot)
        slot->release();
    slot = object;
}

GLenum compareFunction(uint32_t c)
{
    switch (c)
    {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum stencilOperation(uint32_t op)
{
    switch (op)
    {
    case STENCILOP_ZERO: return GL_ZERO;
    case STENCILOP_REPLACE: return GL_REPLACE;
    case STENCILOP_INCRSAT: return GL_INCR;
    case STENCILOP_DECRSAT: return GL_DECR;
    case STENCILOP_INVERT: return GL_INVERT;
    case STENCILOP_INCR: return GL_INCR_WRAP;
    case STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum blendFactor(uint32_t b)
{
    switch (b)
    {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum blendEquation(uint32_t op)
{
    switch (op)
    {
    case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN: return GL_MIN;
    case BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Source and destination factors of a blend pair, with the two "both" modes.
void blendPair(uint32_t src, uint32_t dst, GLenum* s, GLenum* d)
{
    if (src == BLEND_BOTHSRCALPHA)
        *s = GL_SRC_ALPHA, *d = GL_ONE_MINUS_SRC_ALPHA;
    else if (src == BLEND_BOTHINVSRCALPHA)
        *s = GL_ONE_MINUS_SRC_ALPHA, *d = GL_SRC_ALPHA;
    else
        *s = blendFactor(src), *d = blendFactor(dst);
}

GLint wrapMode(uint32_t address)
{
    switch (address)
    {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE:
        return epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge")
                   ? GL_MIRROR_CLAMP_TO_EDGE
                   : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

GLenum primitiveMode(uint32_t type)
{
    switch (type)
    {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLELIST: return GL_TRIANGLES;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;  // callers check the type first
    }
}

uint32_t vertexCountOf(uint32_t type, uint32_t primitives)
{
    switch (type)
    {
    case PT_POINTLIST: return primitives;
    case PT_LINELIST: return primitives * 2;
    case PT_LINESTRIP: return primitives + 1;
    case PT_TRIANGLELIST: return primitives * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

void colorFloats(uint32_t argb, float out[4])
{
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

struct AttributeFormat
{
    GLint size;
    GLenum type;
    GLboolean normalized;
};

AttributeFormat attributeFormat(uint32_t declType)
{
    switch (declType)
    {
    case DECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // The packed colour is 0xAARRGGBB: bytes B, G, R, A in memory.
    case DECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case DECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case DECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case DECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case DECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case DECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case DECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case DECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT16_4: return {4, GL_HALF_FLOAT, GL_FALSE};
    default: return {0, GL_NONE, GL_FALSE};
    }
}

// Attaches a surface (or nothing) to the bound framebuffer of `target`.
void attach(GLenum target, GLenum attachment, Surface* surface)
{
    if (!surface || !surface->texture())
    {
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, 0, 0);
        return;
    }
    BaseTexture* t = surface->texture();
    const GLenum imageTarget = t->kind() == BaseTexture::Kind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->face()
                                                                    : t->glTarget();
    glFramebufferTexture2D(target, attachment, imageTarget, t->glName(), GLint(surface->level()));
}

void attachDepth(GLenum target, Surface* surface)
{
    const bool stencil = surface && pixelFormatInfo(surface->format())->stencil;
    if (stencil)
    {
        glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        attach(target, GL_DEPTH_STENCIL_ATTACHMENT, surface);
    }
    else
    {
        glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        attach(target, GL_DEPTH_ATTACHMENT, surface);
    }
}

bool isGpuSurface(Surface* s)
{
    return s && s->texture();
}
}

// --- creation ----------------------------------------------------------

Device* Device::create(window::Window* window, PresentParameters* parameters, uint32_t headCount,
                       const Caps& caps, Result* result)
{
    *result = INVALIDCALL;
    if (!window || !parameters || headCount == 0)
        return nullptr;
    for (uint32_t h = 1; h < headCount; ++h)
        if (!parameters[h].deviceWindow)
            return nullptr;
    *result = NOTAVAILABLE;
    if (!glcontext::ensure())
        return nullptr;
    Device* d = new Device;
    d->m_window = window;
    for (uint32_t h = 1; h < headCount; ++h)
        d->m_otherHeads.push_back({parameters[h].deviceWindow, parameters[h], nullptr, nullptr});
    d->m_caps = caps;
    d->m_fixedFunction = std::make_unique<FixedFunctionEmulation>();
    GLuint names[4] = {};
    glGenVertexArrays(1, names);
    d->m_vertexArray = names[0];
    glGenFramebuffers(3, names);
    d->m_drawFramebuffer = names[0];
    d->m_readFramebuffer = names[1];
    d->m_copyFramebuffer = names[2];
    GLuint samplers[SAMPLER_COUNT];
    glGenSamplers(SAMPLER_COUNT, samplers);
    std::copy(samplers, samplers + SAMPLER_COUNT, d->m_samplers);
    glGenBuffers(2, names);
    d->m_userVertexBuffer = names[0];
    d->m_userIndexBuffer = names[1];
    *result = d->reset(parameters);
    if (failed(*result))
    {
        d->release();
        return nullptr;
    }
    return d;
}

window::Window* Device::swapChainWindow(uint32_t swapChain) const
{
    if (swapChain == 0)
        return m_window;
    return swapChain <= m_otherHeads.size() ? m_otherHeads[swapChain - 1].window : nullptr;
}

Device::~Device()
{
    for (auto& s : m_streams)
        assign<VertexBuffer>(s.buffer, nullptr);
    for (auto*& t : m_state.textures)
        assign<BaseTexture>(t, nullptr);
    assign<IndexBuffer>(m_indices, nullptr);
    assign<VertexDeclaration>(m_declaration, nullptr);
    assign<VertexDeclaration>(m_fvfDeclaration, nullptr);
    assign<Program>(m_program, nullptr);
    m_fixedFunction.reset();
    releaseBuffers();
    GLuint vao = m_vertexArray;
    glDeleteVertexArrays(1, &vao);
    GLuint fbos[3] = {m_drawFramebuffer, m_readFramebuffer, m_copyFramebuffer};
    glDeleteFramebuffers(3, fbos);
    GLuint samplers[SAMPLER_COUNT];
    std::copy(m_samplers, m_samplers + SAMPLER_COUNT, samplers);
    glDeleteSamplers(SAMPLER_COUNT, samplers);
    GLuint buffers[2] = {m_userVertexBuffer, m_userIndexBuffer};
    glDeleteBuffers(2, buffers);
    if (glcontext::stateOwner() == this)
        glcontext::stateOwner() = nullptr;
    glcontext::makeCurrentHidden();
}

void Device::releaseBuffers()
{
    m_attachmentsKnown = false;
    assign<Surface>(m_renderTarget, nullptr);
    assign<Surface>(m_depthStencil, nullptr);
    assign<Texture>(m_backBuffer, nullptr);
    assign<Texture>(m_frontBuffer, nullptr);
    assign<Texture>(m_autoDepth, nullptr);
    for (OtherHead& head : m_otherHeads)
    {
        assign<Texture>(head.backBuffer, nullptr);
        assign<Texture>(head.frontBuffer, nullptr);
    }
}

// A back buffer and the image it is presented through, of the first head's
// size and format (every head shares the automatic depth-stencil surface).
bool Device::createColourBuffers(Texture** back, Texture** front)
{
    Result r = OK;
    const uint32_t samples = m_parameters.multiSampleType >= 2 ? m_parameters.multiSampleType : 0;
    const uint32_t w = m_parameters.backBufferWidth, h = m_parameters.backBufferHeight;
    *back = static_cast<Texture*>(BaseTexture::create(this, BaseTexture::Kind::Texture2D, w, h, 1, 1,
                                                      USAGE_RENDERTARGET, m_parameters.backBufferFormat,
                                                      POOL_DEFAULT, samples, &r));
    *front = static_cast<Texture*>(BaseTexture::create(this, BaseTexture::Kind::Texture2D, w, h, 1, 1,
                                                       USAGE_RENDERTARGET, m_parameters.backBufferFormat,
                                                       POOL_DEFAULT, 0, &r));
    return *back && *front;
}

bool Device::createBuffers()
{
    Result r = OK;
    const uint32_t samples = m_parameters.multiSampleType >= 2 ? m_parameters.multiSampleType : 0;
    const uint32_t w = m_parameters.backBufferWidth, h = m_parameters.backBufferHeight;
    if (!createColourBuffers(&m_backBuffer, &m_frontBuffer))
        return false;
    for (OtherHead& head : m_otherHeads)
        if (!createColourBuffers(&head.backBuffer, &head.frontBuffer))
            return false;
    m_backBuffer->getSurfaceLevel(0, &m_renderTarget);
    if (m_parameters.enableAutoDepthStencil)
    {
        BaseTexture* depth =
            BaseTexture::create(this, BaseTexture::Kind::Texture2D, w, h, 1, 1, USAGE_DEPTHSTENCIL,
                                m_parameters.autoDepthStencilFormat, POOL_DEFAULT, samples, &r);
        m_autoDepth = static_cast<Texture*>(depth);
        if (!depth)
            return false;
        m_autoDepth->getSurfaceLevel(0, &m_depthStencil);
    }
    // The pair must make a complete frame buffer, or the device cannot draw.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_renderTarget);
    attachDepth(GL_DRAW_FRAMEBUFFER, m_depthStencil);
    m_attachmentsKnown = false;
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

Result Device::getDeviceCaps(Caps* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_caps;
    return OK;
}

// --- loss, reset and presentation ----------------------------------------

Result Device::testCooperativeLevel()
{
    bool minimised = window::isMinimised(m_window);
    for (const OtherHead& head : m_otherHeads)
        minimised = minimised || window::isMinimised(head.window);
    if (minimised)
    {
        m_lost = true;
        return DEVICELOST;
    }
    return m_lost ? DEVICENOTRESET : OK;
}

Result Device::reset(PresentParameters* parameters)
{
    if (!parameters)
        return INVALIDCALL;
    if (window::isMinimised(m_window))
        return DEVICELOST;
    for (const OtherHead& head : m_otherHeads)
        if (window::isMinimised(head.window))
            return DEVICELOST;
    PresentParameters p = *parameters;
    if (!p.windowed)
        window::setFullscreen(m_window, true, int(p.backBufferWidth), int(p.backBufferHeight));
    else if (!m_parameters.windowed && m_backBuffer)
        window::setFullscreen(m_window, false, 0, 0);
    // Each further head's window covers its own display the same way.
    for (size_t h = 0; h < m_otherHeads.size(); ++h)
    {
        const PresentParameters& q = parameters[h + 1];
        if (!q.windowed)
            window::setFullscreen(m_otherHeads[h].window, true, int(p.backBufferWidth), int(p.backBufferHeight));
        else if (!m_otherHeads[h].parameters.windowed && m_backBuffer)
            window::setFullscreen(m_otherHeads[h].window, false, 0, 0);
    }
    if (p.backBufferFormat == FMT_UNKNOWN)
        p.backBufferFormat = FMT_X8R8G8B8;
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0)
    {
        int w = 0, h = 0;
        window::clientSize(m_window, &w, &h);
        if (p.backBufferWidth == 0)
            p.backBufferWidth = uint32_t(std::max(w, 1));
        if (p.backBufferHeight == 0)
            p.backBufferHeight = uint32_t(std::max(h, 1));
    }
    const uint32_t back = p.backBufferFormat;
    // The non-maskable type's quality levels are the sample counts GL offers, smallest first.
    const std::vector<int> counts = sampleCounts(back);
    if (p.multiSampleType == MULTISAMPLE_NONMASKABLE)
    {
        if (p.multiSampleQuality >= counts.size())
            return INVALIDCALL;
        p.multiSampleType = uint32_t(counts[p.multiSampleQuality]);
    }
    if (p.multiSampleType >= 2 && std::find(counts.begin(), counts.end(), int(p.multiSampleType)) == counts.end())
        return INVALIDCALL;
    if (back != FMT_A8R8G8B8 && back != FMT_X8R8G8B8 && back != FMT_R5G6B5 && back != FMT_X1R5G5B5 &&
        back != FMT_A1R5G5B5)
        return INVALIDCALL;
    if (p.enableAutoDepthStencil && !isDepthFormat(p.autoDepthStencilFormat))
        return INVALIDCALL;

    // Everything bound goes, as after a Direct3D reset; objects themselves stay.
    for (auto& s : m_streams)
        assign<VertexBuffer>(s.buffer, nullptr), s.offset = 0, s.stride = 0;
    for (auto*& t : m_state.textures)
        assign<BaseTexture>(t, nullptr);
    assign<IndexBuffer>(m_indices, nullptr);
    assign<VertexDeclaration>(m_declaration, nullptr);
    assign<Program>(m_program, nullptr);
    releaseBuffers();
    m_parameters = p;
    if (!createBuffers())
    {
        releaseBuffers();
        m_lost = true;
        return NOTAVAILABLE;
    }
    *parameters = p;
    for (size_t h = 0; h < m_otherHeads.size(); ++h)
    {
        PresentParameters& q = parameters[h + 1];
        q.backBufferWidth = p.backBufferWidth;
        q.backBufferHeight = p.backBufferHeight;
        q.backBufferFormat = p.backBufferFormat;
        q.multiSampleType = p.multiSampleType;
        q.multiSampleQuality = p.multiSampleQuality;
        q.deviceWindow = m_otherHeads[h].window;
        m_otherHeads[h].parameters = q;
    }
    setDefaultStates();
    m_lost = false;
    return OK;
}

void Device::setDefaultStates()
{
    DeviceState& s = m_state;
    uint32_t* rs = s.renderStates;
    std::fill(rs, rs + RENDER_STATE_COUNT, 0u);
    rs[RS_ZENABLE] = m_parameters.enableAutoDepthStencil ? 1 : 0;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = 2;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGEND] = floatBits(1.0f);
    rs[RS_FOGDENSITY] = floatBits(1.0f);
    rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[RS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
    rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
    rs[RS_POINTSIZE] = floatBits(1.0f);
    rs[RS_POINTSIZE_MIN] = floatBits(1.0f);
    rs[RS_POINTSCALE_A] = floatBits(1.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[RS_POINTSIZE_MAX] = floatBits(m_caps.maxPointSize);
    rs[RS_COLORWRITEENABLE] = rs[RS_COLORWRITEENABLE1] = rs[RS_COLORWRITEENABLE2] = rs[RS_COLORWRITEENABLE3] = 0xF;
    rs[RS_BLENDOP] = rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
    rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
    rs[RS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE;
    rs[RS_DESTBLENDALPHA] = BLEND_ZERO;

    for (auto& sampler : s.samplerStates)
    {
        std::fill(sampler, sampler + SAMPLER_STATE_COUNT, 0u);
        sampler[SAMP_ADDRESSU] = sampler[SAMP_ADDRESSV] = sampler[SAMP_ADDRESSW] = TADDRESS_WRAP;
        sampler[SAMP_MAGFILTER] = sampler[SAMP_MINFILTER] = TEXF_POINT;
        sampler[SAMP_MIPFILTER] = TEXF_NONE;
        sampler[SAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t i = 0; i < TEXTURE_STAGE_COUNT; ++i)
    {
        uint32_t* t = s.stageStates[i];
        std::fill(t, t + TEXTURE_STAGE_STATE_COUNT, 0u);
        t[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        t[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        t[TSS_COLORARG1] = t[TSS_ALPHAARG1] = TA_TEXTURE;
        t[TSS_COLORARG2] = t[TSS_ALPHAARG2] = TA_CURRENT;
        t[TSS_COLORARG0] = t[TSS_ALPHAARG0] = t[TSS_RESULTARG] = TA_CURRENT;
        t[TSS_TEXCOORDINDEX] = i;
    }
    for (auto& m : s.world)
        m = Matrix::identity();
    s.view = s.projection = Matrix::identity();
    for (auto& m : s.texture)
        m = Matrix::identity();
    s.material = Material{};
    s.lights.clear();
    s.lightEnabled.clear();
    std::memset(s.clipPlanes, 0, sizeof s.clipPlanes);
    s.viewport = {0, 0, m_parameters.backBufferWidth, m_parameters.backBufferHeight, 0.0f, 1.0f};
    s.scissor = {0, 0, int32_t(m_parameters.backBufferWidth), int32_t(m_parameters.backBufferHeight)};
    s.softwareVertexProcessing = false;
    m_renderStatesDirty = true;
    m_samplerStatesDirty = m_texturesDirty = ALL_SAMPLERS;
    assign<VertexDeclaration>(m_fvfDeclaration, nullptr);
}

void Device::setVerticalSync(bool wait)
{
    window::setVerticalSync(m_window, wait);
}

Result Device::present()
{
    if (testCooperativeLevel() != OK)
        return DEVICELOST;
    presentHead(m_window, m_backBuffer, m_frontBuffer);
    for (const OtherHead& head : m_otherHeads)
        presentHead(head.window, head.backBuffer, head.frontBuffer);
    return OK;
}

void Device::presentHead(window::Window* window, Texture* backBuffer, Texture* frontBuffer)
{
    const uint32_t w = m_parameters.backBufferWidth, h = m_parameters.backBufferHeight;
    // Back buffer to front image (this also resolves a multisampled back buffer).
    Surface* back = Surface::ofTexture(backBuffer, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, back);
    back->release();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffer);
    Surface* front = Surface::ofTexture(frontBuffer, 0, 0);
    attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, front);
    attachDepth(GL_DRAW_FRAMEBUFFER, nullptr);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT, GL_NEAREST);

    // Front image to the window, turned over: the window's rows run bottom-up.
    if (glcontext::makeCurrentOn(window))
    {
        int dw = 0, dh = 0;
        window::drawableSize(window, &dw, &dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, front);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const bool same = dw == int(w) && dh == int(h);
        glBlitFramebuffer(0, 0, GLint(w), GLint(h), 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        window::swapBuffers(window);
        // Back on the context's own window, so that GL stays usable whatever
        // happens to this window.
        glcontext::makeCurrentHidden();
    }
    front->release();
    // The read attachment above held surfaces made for this call only.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    m_renderStatesDirty = true;
}

Result Device::getBackBuffer(uint32_t index, Surface** out)
{
    return getBackBuffer(0, index, out);
}

Result Device::getBackBuffer(uint32_t swapChain, uint32_t index, Surface** out)
{
    Texture* back = swapChain == 0                      ? m_backBuffer
                    : swapChain <= m_otherHeads.size() ? m_otherHeads[swapChain - 1].backBuffer
                                                        : nullptr;
    if (!out || index != 0 || !back)
        return INVALIDCALL;
    return back->getSurfaceLevel(0, out);
}

Result Device::readSurface(Surface* surface, std::vector<uint8_t>& bgra)
{
    uint32_t texture = 0, target = 0, level = 0;
    bool temporary = false;
    if (!isGpuSurface(surface) || !resolveSurface(surface, &texture, &target, &level, &temporary))
        return INVALIDCALL;
    const uint32_t w = surface->width(), h = surface->height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, GLint(level));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    bgra.resize(size_t(w) * h * 4);
    // Rows are stored top-down, so GL's first row is the top one.
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (temporary)
    {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    const uint32_t format = surface->format();
    if (format == FMT_X8R8G8B8 || format == FMT_X1R5G5B5 || format == FMT_R5G6B5)
        setOpaque(bgra.data(), bgra.size() / 4);
    return OK;
}

Result Device::readBackBuffer(std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height, uint32_t swapChain)
{
    Texture* back = swapChain == 0                      ? m_backBuffer
                    : swapChain <= m_otherHeads.size() ? m_otherHeads[swapChain - 1].backBuffer
                                                        : nullptr;
    if (!back)
        return INVALIDCALL;
    Surface* s = Surface::ofTexture(back, 0, 0);
    const Result r = readSurface(s, bgra);
    if (width)
        *width = s->width();
    if (height)
        *height = s->height();
    s->release();
    return r;
}

Result Device::readFrontBuffer(std::vector<uint8_t>& bgra, uint32_t* width, uint32_t* height, uint32_t swapChain)
{
    Texture* front = swapChain == 0                      ? m_frontBuffer
                     : swapChain <= m_otherHeads.size() ? m_otherHeads[swapChain - 1].frontBuffer
                                                         : nullptr;
    if (!front)
        return INVALIDCALL;
    Surface* s = Surface::ofTexture(front, 0, 0);
    const Result r = readSurface(s, bgra);
    if (width)
        *width = s->width();
    if (height)
        *height = s->height();
    s->release();
    return r;
}

Result Device::getFrontBufferData(Surface* destination)
{
    if (!destination || destination->texture() || destination->format() != FMT_A8R8G8B8)
        return INVALIDCALL;
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    const Result r = readFrontBuffer(bgra, &w, &h);
    if (failed(r))
        return r;
    // The destination stands for the screen: a surface of the back buffer's
    // size gets the picture alone, a larger one (the desktop's size) gets it
    // where the window sits, on black.
    std::vector<uint8_t>& out = destination->memory();
    const uint32_t dw = destination->width(), dh = destination->height();
    int32_t x0 = 0, y0 = 0;
    if (dw != w || dh != h)
    {
        std::fill(out.begin(), out.end(), uint8_t(0));
        const window::Rect placed = window::windowRect(m_window);
        x0 = placed.x, y0 = placed.y;
    }
    for (uint32_t y = 0; y < h; ++y)
    {
        const int64_t ty = int64_t(y0) + y;
        if (ty < 0 || ty >= int64_t(dh))
            continue;
        for (uint32_t x = 0; x < w; ++x)
        {
            const int64_t tx = int64_t(x0) + x;
            if (tx < 0 || tx >= int64_t(dw))
                continue;
            std::memcpy(&out[(size_t(ty) * dw + size_t(tx)) * 4], &bgra[(size_t(y) * w + x) * 4], 4);
        }
    }
    return OK;
}

// Gives a single-sampled texture image for a surface: its own, or a
// resolved copy of a multisampled one (then `temporary`).
bool Device::resolveSurface(Surface* surface, uint32_t* texture, uint32_t* target, uint32_t* level, bool* temporary)
{
    BaseTexture* t = surface->texture();
    *temporary = false;
    *level = surface->level();
    if (!t->samples())
    {
        *texture = t->glName();
        *target = t->kind() == BaseTexture::Kind::Cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->face()
                                                       : t->glTarget();
        return true;
    }
    GlFormat gl;
    if (!glFormatFor(t->format(), &gl) || gl.depth)
        return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(GL_TEXTURE0 + 20);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(gl.internalFormat), GLsizei(surface->width()), GLsizei(surface->height()),
                 0, gl.format, gl.type, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    attachDepth(GL_DRAW_FRAMEBUFFER, nullptr);
    glDisable(GL_SCISSOR_TEST);
    const GLint w = GLint(surface->width()), h = GLint(surface->height());
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    m_renderStatesDirty = true;
    *texture = name;
    *target = GL_TEXTURE_2D;
    *level = 0;
    *temporary = true;
    return true;
}

// --- frame -------------------------------------------------------------

Result Device::beginScene()
{
    return OK;
}

Result Device::endScene()
{
    glFlush();
    return OK;
}

void Device::bindTarget()
{
    if (glcontext::stateOwner() != this)
    {
        glcontext::stateOwner() = this;
        m_renderStatesDirty = true;
        m_samplerStatesDirty = m_texturesDirty = ALL_SAMPLERS;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    if (m_attachmentsKnown)
        return;
    attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_renderTarget);
    attachDepth(GL_DRAW_FRAMEBUFFER, m_depthStencil);
    glDrawBuffer(m_renderTarget ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    m_attachmentsKnown = true;
}

void Device::applyViewport()
{
    const Viewport& v = m_state.viewport;
    glViewport(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
    glDepthRange(v.minZ, v.maxZ);
}

Result Device::clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !m_depthStencil)
        return INVALIDCALL;
    if ((flags & CLEAR_STENCIL) && !pixelFormatInfo(m_depthStencil->format())->stencil)
        return INVALIDCALL;
    if (count > 0 && !rects)
        return INVALIDCALL;
    if (m_lost)
        return OK;
    bindTarget();
    GLbitfield mask = 0;
    if ((flags & CLEAR_TARGET) && m_renderTarget)
    {
        float c[4];
        colorFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
    {
        glClearStencil(GLint(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    const Viewport& v = m_state.viewport;
    const Rect viewport{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](const Rect& r) {
        const int32_t left = std::max(r.left, viewport.left), top = std::max(r.top, viewport.top);
        const int32_t right = std::min(r.right, viewport.right), bottom = std::min(r.bottom, viewport.bottom);
        if (left >= right || top >= bottom)
            return;
        glScissor(left, top, right - left, bottom - top);
        glClear(mask);
    };
    if (mask)
    {
        if (count == 0)
            clearRect(viewport);
        for (uint32_t i = 0; i < count; ++i)
            clearRect(rects[i]);
    }
    m_renderStatesDirty = true;
    return OK;
}

Result Device::setViewport(const Viewport& viewport)
{
    if (viewport.width == 0 || viewport.height == 0 || viewport.minZ < 0 || viewport.maxZ > 1 ||
        viewport.minZ > viewport.maxZ)
        return INVALIDCALL;
    if (m_renderTarget &&
        (viewport.x + viewport.width > m_renderTarget->width() || viewport.y + viewport.height > m_renderTarget->height()))
        return INVALIDCALL;
    m_state.viewport = viewport;
    return OK;
}

Result Device::getViewport(Viewport* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_state.viewport;
    return OK;
}

Result Device::setScissorRect(const Rect& rect)
{
    if (rect.left > rect.right || rect.top > rect.bottom)
        return INVALIDCALL;
    m_state.scissor = rect;
    m_renderStatesDirty = true;
    return OK;
}

Result Device::getScissorRect(Rect* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_state.scissor;
    return OK;
}

Result Device::setRenderTarget(uint32_t index, Surface* surface)
{
    if (index != 0 || !isGpuSurface(surface) || !(surface->texture()->usage() & USAGE_RENDERTARGET))
        return INVALIDCALL;
    assign(m_renderTarget, surface);
    m_attachmentsKnown = false;
    m_state.viewport = {0, 0, surface->width(), surface->height(), 0.0f, 1.0f};
    m_state.scissor = {0, 0, int32_t(surface->width()), int32_t(surface->height())};
    m_renderStatesDirty = true;
    return OK;
}

Result Device::getRenderTarget(uint32_t index, Surface** out)
{
    if (!out || index != 0 || !m_renderTarget)
        return INVALIDCALL;
    m_renderTarget->addRef();
    *out = m_renderTarget;
    return OK;
}

Result Device::setDepthStencilSurface(Surface* surface)
{
    if (surface && (!isGpuSurface(surface) || !(surface->texture()->usage() & USAGE_DEPTHSTENCIL)))
        return INVALIDCALL;
    assign(m_depthStencil, surface);
    m_attachmentsKnown = false;
    m_renderStatesDirty = true;
    return OK;
}

Result Device::getDepthStencilSurface(Surface** out)
{
    if (!out)
        return INVALIDCALL;
    if (!m_depthStencil)
    {
        *out = nullptr;
        return NOTAVAILABLE;
    }
    m_depthStencil->addRef();
    *out = m_depthStencil;
    return OK;
}

Result Device::stretchRect(Surface* source, const Rect* sourceRect, Surface* destination,
                           const Rect* destinationRect, uint32_t filter)
{
    if (!isGpuSurface(source) || !isGpuSurface(destination) || source == destination)
        return INVALIDCALL;
    if (isBlockFormat(source->format()) || isBlockFormat(destination->format()))
        return INVALIDCALL;
    const bool depth = isDepthFormat(source->format());
    if (depth != isDepthFormat(destination->format()))
        return INVALIDCALL;
    const Rect whole{0, 0, int32_t(source->width()), int32_t(source->height())};
    const Rect wholeDst{0, 0, int32_t(destination->width()), int32_t(destination->height())};
    const Rect s = sourceRect ? *sourceRect : whole;
    const Rect d = destinationRect ? *destinationRect : wholeDst;
    auto inside = [](const Rect& r, const Rect& bounds) {
        return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right && r.bottom <= bounds.bottom &&
               r.left < r.right && r.top < r.bottom;
    };
    if (!inside(s, whole) || !inside(d, wholeDst))
        return INVALIDCALL;
    if (depth && (sourceRect || destinationRect || source->format() != destination->format() ||
                  source->width() != destination->width() || source->height() != destination->height()))
        return INVALIDCALL;
    if (destination->texture()->samples() && (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top))
        return INVALIDCALL;

    uint32_t texture = 0, target = 0, level = 0;
    bool temporary = false;
    if (depth || (source->texture()->samples() && s.right - s.left == d.right - d.left &&
                  s.bottom - s.top == d.bottom - d.top))
    {
        // Same-size copies resolve a multisampled source directly.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        if (depth)
        {
            attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
            attachDepth(GL_READ_FRAMEBUFFER, source);
        }
        else
            attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, source);
    }
    else
    {
        if (!resolveSurface(source, &texture, &target, &level, &temporary))
            return INVALIDCALL;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, GLint(level));
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffer);
    if (depth)
    {
        attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
        attachDepth(GL_DRAW_FRAMEBUFFER, destination);
        glDrawBuffer(GL_NONE);
    }
    else
    {
        attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, destination);
        attachDepth(GL_DRAW_FRAMEBUFFER, nullptr);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLbitfield mask = depth ? (pixelFormatInfo(source->format())->stencil ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                                                : GL_DEPTH_BUFFER_BIT)
                                  : GL_COLOR_BUFFER_BIT;
    const GLenum glFilter = (!depth && filter == TEXF_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, glFilter);
    // Leave no surface attached to the copy frame buffers.
    attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    attachDepth(GL_DRAW_FRAMEBUFFER, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, nullptr);
    attachDepth(GL_READ_FRAMEBUFFER, nullptr);
    if (temporary)
    {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    m_renderStatesDirty = true;
    return OK;
}

// --- states --------------------------------------------------------------

Result Device::setRenderState(uint32_t state, uint32_t value)
{
    if (state >= RENDER_STATE_COUNT)
        return INVALIDCALL;
    if (m_state.renderStates[state] != value)
    {
        m_state.renderStates[state] = value;
        m_renderStatesDirty = true;
    }
    return OK;
}

Result Device::getRenderState(uint32_t state, uint32_t* value) const
{
    if (state >= RENDER_STATE_COUNT || !value)
        return INVALIDCALL;
    *value = m_state.renderStates[state];
    return OK;
}

Result Device::setSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    if (sampler >= SAMPLER_COUNT || type >= SAMPLER_STATE_COUNT)
        return INVALIDCALL;
    if (m_state.samplerStates[sampler][type] != value)
    {
        m_state.samplerStates[sampler][type] = value;
        m_samplerStatesDirty |= 1u << sampler;
    }
    return OK;
}

Result Device::getSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const
{
    if (sampler >= SAMPLER_COUNT || type >= SAMPLER_STATE_COUNT || !value)
        return INVALIDCALL;
    *value = m_state.samplerStates[sampler][type];
    return OK;
}

Result Device::setTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    if (stage >= TEXTURE_STAGE_COUNT || type >= TEXTURE_STAGE_STATE_COUNT)
        return INVALIDCALL;
    m_state.stageStates[stage][type] = value;
    return OK;
}

Result Device::getTextureStageState(uint32_t stage, uint32_t type, uint32_t* value) const
{
    if (stage >= TEXTURE_STAGE_COUNT || type >= TEXTURE_STAGE_STATE_COUNT || !value)
        return INVALIDCALL;
    *value = m_state.stageStates[stage][type];
    return OK;
}

namespace
{
Matrix* transformSlot(DeviceState& s, uint32_t state)
{
    if (state == TS_VIEW)
        return &s.view;
    if (state == TS_PROJECTION)
        return &s.projection;
    if (state >= TS_TEXTURE0 && state < TS_TEXTURE0 + TEXTURE_STAGE_COUNT)
        return &s.texture[state - TS_TEXTURE0];
    if (state >= TS_WORLD && state < TS_WORLD + 4)
        return &s.world[state - TS_WORLD];
    return nullptr;
}
}

Result Device::setTransform(uint32_t state, const Matrix& matrix)
{
    Matrix* slot = transformSlot(m_state, state);
    if (!slot)
        return INVALIDCALL;
    *slot = matrix;
    return OK;
}

Result Device::getTransform(uint32_t state, Matrix* out) const
{
    const Matrix* slot = transformSlot(const_cast<DeviceState&>(m_state), state);
    if (!slot || !out)
        return INVALIDCALL;
    *out = *slot;
    return OK;
}

Result Device::setMaterial(const Material& material)
{
    m_state.material = material;
    return OK;
}

Result Device::getMaterial(Material* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_state.material;
    return OK;
}

Result Device::setLight(uint32_t index, const Light& light)
{
    if (index >= 4096 || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL)
        return INVALIDCALL;
    if (index >= m_state.lights.size())
    {
        m_state.lights.resize(index + 1);
        m_state.lightEnabled.resize(index + 1, false);
    }
    m_state.lights[index] = light;
    return OK;
}

Result Device::getLight(uint32_t index, Light* out) const
{
    if (!out || index >= m_state.lights.size())
        return INVALIDCALL;
    *out = m_state.lights[index];
    return OK;
}

Result Device::lightEnable(uint32_t index, bool enable)
{
    if (index >= 4096)
        return INVALIDCALL;
    // Enabling a light never set gives it the default light, as in Direct3D.
    if (index >= m_state.lights.size())
    {
        m_state.lights.resize(index + 1);
        m_state.lightEnabled.resize(index + 1, false);
    }
    m_state.lightEnabled[index] = enable;
    return OK;
}

Result Device::getLightEnable(uint32_t index, bool* out) const
{
    if (!out || index >= m_state.lights.size())
        return INVALIDCALL;
    *out = m_state.lightEnabled[index];
    return OK;
}

void DeviceState::enabledClipPlanes(float out[24]) const
{
    const uint32_t enabled = renderStates[RS_CLIPPLANEENABLE];
    for (uint32_t i = 0; i < 6; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            out[i * 4 + j] = (enabled & (1u << i)) ? clipPlanes[i][j] : 0.0f;
}

Result Device::setClipPlane(uint32_t index, const float plane[4])
{
    if (index >= 6 || !plane)
        return INVALIDCALL;
    std::copy(plane, plane + 4, m_state.clipPlanes[index]);
    return OK;
}

Result Device::getClipPlane(uint32_t index, float plane[4]) const
{
    if (index >= 6 || !plane)
        return INVALIDCALL;
    std::copy(m_state.clipPlanes[index], m_state.clipPlanes[index] + 4, plane);
    return OK;
}

Result Device::setSoftwareVertexProcessing(bool software)
{
    m_state.softwareVertexProcessing = software;
    return OK;
}

Result Device::setTexture(uint32_t sampler, BaseTexture* texture)
{
    if (sampler >= SAMPLER_COUNT)
        return sampler >= 256 && sampler <= 260 ? OK : INVALIDCALL;  // vertex samplers: none here
    if (m_state.textures[sampler] != texture)
    {
        assign(m_state.textures[sampler], texture);
        m_texturesDirty |= 1u << sampler;
    }
    return OK;
}

Result Device::getTexture(uint32_t sampler, BaseTexture** out) const
{
    if (sampler >= SAMPLER_COUNT || !out)
        return INVALIDCALL;
    *out = m_state.textures[sampler];
    if (*out)
        (*out)->addRef();
    return OK;
}

void Device::applyRenderStates()
{
    const uint32_t* rs = m_state.renderStates;
    const bool hasDepth = m_depthStencil != nullptr;
    const bool hasStencil = hasDepth && pixelFormatInfo(m_depthStencil->format())->stencil;

    if (hasDepth && rs[RS_ZENABLE])
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compareFunction(rs[RS_ZFUNC]));
    }
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

    if (hasStencil && rs[RS_STENCILENABLE])
    {
        glEnable(GL_STENCIL_TEST);
        const GLint ref = GLint(rs[RS_STENCILREF] & 0xFF);
        // Front faces in GL are Direct3D's clockwise faces (see the cull mode).
        glStencilFuncSeparate(GL_FRONT, compareFunction(rs[RS_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
        glStencilOpSeparate(GL_FRONT, stencilOperation(rs[RS_STENCILFAIL]), stencilOperation(rs[RS_STENCILZFAIL]),
                            stencilOperation(rs[RS_STENCILPASS]));
        const bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
        glStencilFuncSeparate(GL_BACK, compareFunction(rs[twoSided ? RS_CCW_STENCILFUNC : RS_STENCILFUNC]), ref,
                              rs[RS_STENCILMASK]);
        glStencilOpSeparate(GL_BACK, stencilOperation(rs[twoSided ? RS_CCW_STENCILFAIL : RS_STENCILFAIL]),
                            stencilOperation(rs[twoSided ? RS_CCW_STENCILZFAIL : RS_STENCILZFAIL]),
                            stencilOperation(rs[twoSided ? RS_CCW_STENCILPASS : RS_STENCILPASS]));
        glStencilMask(rs[RS_STENCILWRITEMASK]);
    }
    else
    {
        glDisable(GL_STENCIL_TEST);
    }

    if (rs[RS_ALPHABLENDENABLE])
    {
        glEnable(GL_BLEND);
        GLenum s, d, sa, da;
        blendPair(rs[RS_SRCBLEND], rs[RS_DESTBLEND], &s, &d);
        if (rs[RS_SEPARATEALPHABLENDENABLE])
            blendPair(rs[RS_SRCBLENDALPHA], rs[RS_DESTBLENDALPHA], &sa, &da);
        else
            sa = s, da = d;
        glBlendFuncSeparate(s, d, sa, da);
        glBlendEquationSeparate(blendEquation(rs[RS_BLENDOP]),
                                blendEquation(rs[RS_SEPARATEALPHABLENDENABLE] ? rs[RS_BLENDOPALPHA] : rs[RS_BLENDOP]));
        float c[4];
        colorFloats(rs[RS_BLENDFACTOR], c);
        glBlendColor(c[0], c[1], c[2], c[3]);
    }
    else
        glDisable(GL_BLEND);

    // Rows are stored top-down, which mirrors the picture for GL: a triangle
    // clockwise on the screen is counter-clockwise to GL, so GL's front faces
    // are Direct3D's clockwise ones and CULL_CCW culls GL's back faces.
    glFrontFace(GL_CCW);
    switch (rs[RS_CULLMODE])
    {
    case CULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case CULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_POINT       ? GL_POINT
                                     : rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                                                         : GL_FILL);
    const uint32_t mask = rs[RS_COLORWRITEENABLE];
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);

    if (rs[RS_SCISSORTESTENABLE])
    {
        const Rect& r = m_state.scissor;
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    else
        glDisable(GL_SCISSOR_TEST);

    const float bias = bitsFloat(rs[RS_DEPTHBIAS]), slope = bitsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f)
    {
        // Direct3D's bias is in depth units; GL's in steps of the depth buffer.
        const float steps = hasDepth && m_depthStencil->format() == FMT_D16 ? 65535.0f : 16777215.0f;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(slope, bias * steps);
    }
    else
    {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    if (rs[RS_MULTISAMPLEANTIALIAS])
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    glEnable(GL_PROGRAM_POINT_SIZE);
    m_renderStatesDirty = false;
}

void Device::applySamplers()
{
    GLfloat maxAnisotropy = 1.0f;
    const bool anisotropic = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
    if (anisotropic)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
    for (uint32_t i = 0; i < SAMPLER_COUNT; ++i)
    {
        const uint32_t bit = 1u << i;
        if (m_texturesDirty & bit)
        {
            glActiveTexture(GL_TEXTURE0 + i);
            const BaseTexture* t = m_state.textures[i];
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glBindTexture(GL_TEXTURE_3D, 0);
            if (t)
                glBindTexture(t->glTarget(), t->glName());
            // As in Direct3D, a depth texture samples as the comparison of
            // the reference depth with the stored one (a shadow map).
            const bool compare = t && isDepthFormat(t->format());
            glSamplerParameteri(m_samplers[i], GL_TEXTURE_COMPARE_MODE,
                                compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
            glSamplerParameteri(m_samplers[i], GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        if (!(m_samplerStatesDirty & bit))
            continue;
        const uint32_t* ss = m_state.samplerStates[i];
        const GLuint sampler = m_samplers[i];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode(ss[SAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode(ss[SAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode(ss[SAMP_ADDRESSW]));
        float border[4];
        colorFloats(ss[SAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        const bool magLinear = ss[SAMP_MAGFILTER] >= TEXF_LINEAR;
        const bool minLinear = ss[SAMP_MINFILTER] >= TEXF_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (ss[SAMP_MIPFILTER] == TEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (ss[SAMP_MIPFILTER] >= TEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        if (anisotropic)
        {
            const bool aniso = ss[SAMP_MINFILTER] == TEXF_ANISOTROPIC || ss[SAMP_MAGFILTER] == TEXF_ANISOTROPIC;
            const float amount = aniso ? std::clamp(float(ss[SAMP_MAXANISOTROPY]), 1.0f, maxAnisotropy) : 1.0f;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
        }
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bitsFloat(ss[SAMP_MIPMAPLODBIAS]));
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[SAMP_MAXMIPLEVEL]));
        glBindSampler(i, sampler);
    }
    m_samplerStatesDirty = m_texturesDirty = 0;
}

// --- objects -------------------------------------------------------------

Result Device::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Texture** out)
{
    if (!out)
        return INVALIDCALL;
    Result r = OK;
    *out = static_cast<Texture*>(
        BaseTexture::create(this, BaseTexture::Kind::Texture2D, width, height, 1, levels, usage, format, pool, 0, &r));
    return r;
}

Result Device::createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                 CubeTexture** out)
{
    if (!out)
        return INVALIDCALL;
    Result r = OK;
    *out = static_cast<CubeTexture*>(
        BaseTexture::create(this, BaseTexture::Kind::Cube, edge, edge, 1, levels, usage, format, pool, 0, &r));
    return r;
}

Result Device::createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, VolumeTexture** out)
{
    if (!out)
        return INVALIDCALL;
    Result r = OK;
    *out = static_cast<VolumeTexture*>(BaseTexture::create(this, BaseTexture::Kind::Volume, width, height, depth,
                                                           levels, usage, format, pool, 0, &r));
    return r;
}

Result Device::createRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                  uint32_t /*quality*/, bool /*lockable*/, Surface** out)
{
    if (!out)
        return INVALIDCALL;
    Result r = OK;
    BaseTexture* t = BaseTexture::create(this, BaseTexture::Kind::Texture2D, width, height, 1, 1, USAGE_RENDERTARGET,
                                         format, POOL_DEFAULT, multiSample >= 2 ? multiSample : 0, &r);
    *out = nullptr;
    if (!t)
        return r;
    *out = Surface::ofTexture(t, 0, 0);
    t->release();
    return OK;
}

Result Device::createDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         uint32_t /*quality*/, bool /*discard*/, Surface** out)
{
    if (!out)
        return INVALIDCALL;
    Result r = OK;
    BaseTexture* t = BaseTexture::create(this, BaseTexture::Kind::Texture2D, width, height, 1, 1, USAGE_DEPTHSTENCIL,
                                         format, POOL_DEFAULT, multiSample >= 2 ? multiSample : 0, &r);
    *out = nullptr;
    if (!t)
        return r;
    *out = Surface::ofTexture(t, 0, 0);
    t->release();
    return OK;
}

Result Device::createOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                           Surface** out)
{
    if (!out)
        return INVALIDCALL;
    *out = Surface::inSystemMemory(width, height, format, pool);
    return *out ? OK : INVALIDCALL;
}

Result Device::createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, VertexBuffer** out)
{
    if (!out)
        return INVALIDCALL;
    *out = VertexBuffer::create(length, usage, fvf, pool);
    return *out ? OK : INVALIDCALL;
}

Result Device::createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, IndexBuffer** out)
{
    if (!out)
        return INVALIDCALL;
    *out = IndexBuffer::create(length, usage, format, pool);
    return *out ? OK : INVALIDCALL;
}

Result Device::createVertexDeclaration(const VertexElement* elements, VertexDeclaration** out)
{
    if (!out)
        return INVALIDCALL;
    *out = VertexDeclaration::create(elements);
    return *out ? OK : INVALIDCALL;
}

Result Device::createQuery(uint32_t type, Query** out)
{
    if (!out)
        return type == QUERYTYPE_OCCLUSION || type == QUERYTYPE_EVENT ? OK : NOTAVAILABLE;
    *out = Query::create(type);
    return *out ? OK : NOTAVAILABLE;
}

Result Device::createProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string* log,
                             Program** out)
{
    if (!out)
        return INVALIDCALL;
    *out = Program::create(vertexSource, fragmentSource, log);
    return *out ? OK : FAIL;
}

// --- vertex input ----------------------------------------------------------

Result Device::setVertexDeclaration(VertexDeclaration* declaration)
{
    assign(m_declaration, declaration);
    return OK;
}

Result Device::getVertexDeclaration(VertexDeclaration** out)
{
    if (!out)
        return INVALIDCALL;
    *out = m_declaration;
    if (*out)
        (*out)->addRef();
    return OK;
}

Result Device::setFVF(uint32_t fvf)
{
    if (m_fvfDeclaration && m_fvfDeclaration->fvf() == fvf && m_declaration == m_fvfDeclaration)
        return OK;
    VertexDeclaration* d = VertexDeclaration::fromFVF(fvf);
    if (!d)
        return INVALIDCALL;
    assign(m_fvfDeclaration, d);
    d->release();
    assign(m_declaration, d);
    return OK;
}

Result Device::getFVF(uint32_t* out) const
{
    if (!out)
        return INVALIDCALL;
    *out = m_declaration ? m_declaration->fvf() : 0;
    return OK;
}

Result Device::setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= 16)
        return INVALIDCALL;
    assign(m_streams[stream].buffer, buffer);
    m_streams[stream].offset = offset;
    m_streams[stream].stride = stride;
    return OK;
}

Result Device::getStreamSource(uint32_t stream, VertexBuffer** buffer, uint32_t* offset, uint32_t* stride)
{
    if (stream >= 16 || !buffer || !offset || !stride)
        return INVALIDCALL;
    *buffer = m_streams[stream].buffer;
    if (*buffer)
        (*buffer)->addRef();
    *offset = m_streams[stream].offset;
    *stride = m_streams[stream].stride;
    return OK;
}

Result Device::setIndices(IndexBuffer* buffer)
{
    assign(m_indices, buffer);
    return OK;
}

Result Device::getIndices(IndexBuffer** out)
{
    if (!out)
        return INVALIDCALL;
    *out = m_indices;
    if (*out)
        (*out)->addRef();
    return OK;
}

Result Device::setProgram(Program* program)
{
    assign(m_program, program);
    return OK;
}

void Device::setFixedFunctionPipeline(std::unique_ptr<FixedFunctionPipeline> pipeline)
{
    m_fixedFunction = pipeline ? std::move(pipeline) : std::make_unique<FixedFunctionEmulation>();
}

// --- draws -----------------------------------------------------------------

bool Device::bindVertexInput(const uint8_t* userVertices, uint32_t userStride, uint32_t firstVertex,
                             uint32_t vertexCount)
{
    glBindVertexArray(m_vertexArray);
    uint32_t wanted = 0;
    for (const VertexElement& e : m_declaration->elements())
    {
        const int location = attributeLocation(e.usage, e.usageIndex);
        if (location >= 0 && (!userVertices || e.stream == 0))
            wanted |= 1u << location;
    }
    if (wanted != m_enabledAttributes)
    {
        for (GLuint i = 0; i < MAX_VERTEX_ATTRIBUTES; ++i)
        {
            const uint32_t bit = 1u << i;
            if ((wanted & bit) && !(m_enabledAttributes & bit))
                glEnableVertexAttribArray(i);
            else if (!(wanted & bit) && (m_enabledAttributes & bit))
                glDisableVertexAttribArray(i);
        }
        m_enabledAttributes = wanted;
        // What a vertex without the element reads: white diffuse, black
        // specular, texture coordinates (0, 0, 0, 1).
        glVertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
        glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);
        for (GLuint i = 6; i < 14; ++i)
            glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 1.0f);
        glVertexAttrib4f(3, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    if (userVertices)
    {
        glBindBuffer(GL_ARRAY_BUFFER, m_userVertexBuffer);
        const size_t bytes = size_t(firstVertex + vertexCount) * userStride;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), userVertices, GL_STREAM_DRAW);
    }
    for (const VertexElement& e : m_declaration->elements())
    {
        const int location = attributeLocation(e.usage, e.usageIndex);
        const AttributeFormat f = attributeFormat(e.type);
        if (location < 0 || f.size == 0)
            continue;
        uint32_t stride, offset;
        if (userVertices)
        {
            if (e.stream != 0)
                continue;
            stride = userStride;
            offset = e.offset;
        }
        else
        {
            const Stream& s = m_streams[e.stream];
            if (!s.buffer)
                return false;
            // Every vertex the draw reads must lie inside the buffer.
            const uint64_t end = uint64_t(s.offset) + uint64_t(firstVertex + vertexCount - 1) * s.stride + e.offset +
                                 declTypeSize(e.type);
            if (vertexCount == 0 || end > s.buffer->length())
                return false;
            glBindBuffer(GL_ARRAY_BUFFER, s.buffer->glName());
            stride = s.stride;
            offset = s.offset + e.offset;
        }
        glVertexAttribPointer(GLuint(location), f.size, f.type, f.normalized, GLsizei(stride),
                              reinterpret_cast<const void*>(uintptr_t(offset)));
    }
    return true;
}

// Linear table fog for a program that applies it after its pixel entry:
// on the eye depth under a perspective projection (w from view-space z),
// else on the depth-buffer z, as the fixed-function emulation fogs.
void Device::applyProgramFog(const Program& program) const
{
    constexpr uint32_t FOG_LINEAR = 3;
    const uint32_t* rs = m_state.renderStates;
    GLint mode = 0;
    if (rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_LINEAR)
        mode = m_state.projection.m[2][3] != 0.0f ? 1 : 2;
    glUniform1i(program.m_fogMode, mode);
    if (!mode)
        return;
    float color[4];
    colorFloats(rs[RS_FOGCOLOR], color);
    glUniform4fv(program.m_fogColor, 1, color);
    const float start = bitsFloat(rs[RS_FOGSTART]), end = bitsFloat(rs[RS_FOGEND]);
    // Equal start and end fog everything beyond them fully.
    glUniform2f(program.m_fogRange, end, end != start ? 1.0f / (end - start) : 1e20f);
}

bool Device::prepareDraw()
{
    bindTarget();
    applyViewport();
    if (m_renderStatesDirty)
        applyRenderStates();
    if (m_samplerStatesDirty | m_texturesDirty)
        applySamplers();
    Program* program = m_program;
    const bool fixedFunction = program == nullptr;
    if (fixedFunction)
        program = m_fixedFunction->prepare(*this, *m_declaration);
    if (!program)
        return false;
    glUseProgram(program->glName());
    if (program->m_halfPixel >= 0)
        glUniform2f(program->m_halfPixel, 1.0f / float(m_state.viewport.width), 1.0f / float(m_state.viewport.height));
    if (program->m_alphaFunc >= 0)
    {
        const uint32_t* rs = m_state.renderStates;
        glUniform1i(program->m_alphaFunc, rs[RS_ALPHATESTENABLE] ? GLint(rs[RS_ALPHAFUNC]) : GLint(CMP_ALWAYS));
        glUniform1f(program->m_alphaRef, float(rs[RS_ALPHAREF] & 0xFF));
    }
    if (program->m_fogMode >= 0)
        applyProgramFog(*program);
    // User clip planes: the fixed-function programs write them for
    // untransformed vertices, other programs when they declare the planes.
    uint32_t planes = 0;
    if (fixedFunction)
        planes = m_declaration->pretransformed() ? 0 : m_state.renderStates[RS_CLIPPLANEENABLE];
    else if (program->m_clipPlanes >= 0)
    {
        float enabled[24];
        m_state.enabledClipPlanes(enabled);
        program->setFloats(program->m_clipPlanes, enabled, 24);
        planes = m_state.renderStates[RS_CLIPPLANEENABLE];
    }
    program->uploadChanged();
    for (uint32_t i = 0; i < 6; ++i)
    {
        if (planes & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    return true;
}

Result Device::drawCommon(uint32_t type, uint32_t primitiveCount, bool indexed, int32_t baseVertex,
                          uint32_t startIndex, uint32_t indexSize, const void* userIndices, const void* userVertices,
                          uint32_t userStride, uint32_t firstVertex, uint32_t vertexCount)
{
    const GLenum mode = primitiveMode(type);
    if (type < PT_POINTLIST || type > PT_TRIANGLEFAN || !m_declaration || primitiveCount > m_caps.maxPrimitiveCount)
        return INVALIDCALL;
    if (m_lost || primitiveCount == 0)
        return OK;
    const uint32_t count = vertexCountOf(type, primitiveCount);
    if (!indexed)
        vertexCount = count;
    if (!bindVertexInput(static_cast<const uint8_t*>(userVertices), userStride, firstVertex, vertexCount))
        return INVALIDCALL;
    if (!prepareDraw())
        return OK;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (!indexed)
        glDrawArrays(mode, GLint(firstVertex), GLsizei(count));
    else if (userIndices)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_userIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(count) * indexSize), userIndices, GL_STREAM_DRAW);
        glDrawElements(mode, GLsizei(count), indexType, nullptr);
    }
    else
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->glName());
        glDrawElementsBaseVertex(mode, GLsizei(count), indexType,
                                 reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize), baseVertex);
    }
    return OK;
}

Result Device::drawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    return drawCommon(type, primitiveCount, false, 0, 0, 2, nullptr, nullptr, 0, startVertex, 0);
}

Result Device::drawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t /*minIndex*/,
                                    uint32_t /*numVertices*/, uint32_t startIndex, uint32_t primitiveCount)
{
    if (!m_indices || primitiveCount > m_caps.maxPrimitiveCount)
        return INVALIDCALL;
    const uint32_t count = vertexCountOf(type, primitiveCount);
    const uint32_t size = m_indices->indexSize();
    if (count == 0)
        return drawCommon(type, primitiveCount, true, baseVertex, startIndex, size, nullptr, nullptr, 0, 0, 0);
    // The vertices the indices reach, found from the buffer's own copy so
    // that a wrong range from the caller cannot read outside a buffer.
    uint32_t lowest = 0, highest = 0;
    if (!m_indices->range(startIndex, count, &lowest, &highest))
        return INVALIDCALL;
    const int64_t first = int64_t(baseVertex) + lowest, last = int64_t(baseVertex) + highest;
    if (first < 0)
        return INVALIDCALL;
    // Attribute ranges are checked from vertex 0 to the highest one read.
    return drawCommon(type, primitiveCount, true, baseVertex, startIndex, size, nullptr, nullptr, 0, 0,
                      uint32_t(last + 1));
}

Result Device::drawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    if (!vertices || stride == 0)
        return INVALIDCALL;
    // Stream 0 is unbound afterwards, as in Direct3D.
    assign<VertexBuffer>(m_streams[0].buffer, nullptr);
    return drawCommon(type, primitiveCount, false, 0, 0, 2, nullptr, vertices, stride, 0, 0);
}

Result Device::drawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                      const void* indices, uint32_t indexFormat, const void* vertices, uint32_t stride)
{
    if (!indices || !vertices || stride == 0 || (indexFormat != FMT_INDEX16 && indexFormat != FMT_INDEX32))
        return INVALIDCALL;
    if (primitiveCount > m_caps.maxPrimitiveCount)
        return INVALIDCALL;
    const uint32_t size = indexFormat == FMT_INDEX32 ? 4 : 2;
    const uint32_t count = vertexCountOf(type, primitiveCount);
    // Indices outside [minIndex, minIndex + numVertices) would read past the caller's vertices.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t v;
        if (size == 4)
            std::memcpy(&v, static_cast<const uint8_t*>(indices) + 4 * i, 4);
        else
        {
            uint16_t s;
            std::memcpy(&s, static_cast<const uint8_t*>(indices) + 2 * i, 2);
            v = s;
        }
        if (v < minIndex || v >= uint64_t(minIndex) + numVertices)
            return INVALIDCALL;
    }
    assign<VertexBuffer>(m_streams[0].buffer, nullptr);
    assign<IndexBuffer>(m_indices, nullptr);
    return drawCommon(type, primitiveCount, true, 0, 0, size, indices, vertices, stride, 0, minIndex + numVertices);
}
}
