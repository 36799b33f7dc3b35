#pragma once

#include <bit>
#include <cstdint>

// Value types and numeric codes of the graphics device. The codes are those
// of the Direct3D 9 device the program is written against (render and
// sampler states, formats, FVF bits, pools, usages, primitive types, clear
// flags, query types), so code that drives the device reads the same here.
namespace gfx
{
using Result = int32_t;

// Results.
enum : Result
{
    OK = 0,
    FALSE_RESULT = 1,                              // a query's data is not ready yet
    FAIL = static_cast<Result>(0x80004005),
    OUTOFMEMORY = static_cast<Result>(0x8007000E),
    INVALIDARG = static_cast<Result>(0x80070057),
    OUTOFVIDEOMEMORY = static_cast<Result>(0x8876017C),
    DEVICELOST = static_cast<Result>(0x88760868),
    DEVICENOTRESET = static_cast<Result>(0x88760869),
    NOTAVAILABLE = static_cast<Result>(0x8876086A),
    INVALIDCALL = static_cast<Result>(0x8876086C),
};

inline bool succeeded(Result r) { return r >= 0; }
inline bool failed(Result r) { return r < 0; }

// Surface, texture, buffer and index formats.
constexpr uint32_t makeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

enum Format : uint32_t
{
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_A8 = 28,
    FMT_X4R4G4B4 = 30,
    FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33,
    FMT_A2R10G10B10 = 35,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_D32F_LOCKABLE = 82,
    FMT_D24FS8 = 83,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_R16F = 111,
    FMT_G16R16F = 112,
    FMT_A16B16G16R16F = 113,
    FMT_R32F = 114,
    FMT_G32R32F = 115,
    FMT_A32B32G32R32F = 116,
    FMT_DXT1 = makeFourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = makeFourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = makeFourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = makeFourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

enum Pool : uint32_t
{
    POOL_DEFAULT = 0,
    POOL_MANAGED = 1,
    POOL_SYSTEMMEM = 2,
    POOL_SCRATCH = 3,
};

enum Usage : uint32_t
{
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_SOFTWAREPROCESSING = 0x10,
    USAGE_DONOTCLIP = 0x20,
    USAGE_POINTS = 0x40,
    USAGE_DYNAMIC = 0x200,
    USAGE_AUTOGENMIPMAP = 0x400,
    USAGE_DMAP = 0x4000,
};

enum ResourceType : uint32_t
{
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};

enum LockFlags : uint32_t
{
    LOCK_READONLY = 0x10,
    LOCK_DISCARD = 0x2000,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_NOSYSLOCK = 0x800,
};

enum PrimitiveType : uint32_t
{
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

enum ClearFlags : uint32_t
{
    CLEAR_TARGET = 1,
    CLEAR_ZBUFFER = 2,
    CLEAR_STENCIL = 4,
};

enum QueryType : uint32_t
{
    QUERYTYPE_EVENT = 8,
    QUERYTYPE_OCCLUSION = 9,
};

enum QueryIssue : uint32_t
{
    ISSUE_END = 1,
    ISSUE_BEGIN = 2,
};

enum : uint32_t
{
    GETDATA_FLUSH = 1,
};

enum CubeFace : uint32_t
{
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum TextureFilter : uint32_t
{
    TEXF_NONE = 0,
    TEXF_POINT = 1,
    TEXF_LINEAR = 2,
    TEXF_ANISOTROPIC = 3,
};

enum MultisampleType : uint32_t
{
    MULTISAMPLE_NONE = 0,
    MULTISAMPLE_NONMASKABLE = 1,
    // 2..16: that many samples
};

enum DeviceType : uint32_t
{
    DEVTYPE_HAL = 1,
    DEVTYPE_REF = 2,
};

// Render states.
enum RenderState : uint32_t
{
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_POINTSIZE_MAX = 166,
    RS_INDEXEDVERTEXBLENDENABLE = 167,
    RS_COLORWRITEENABLE = 168,
    RS_TWEENFACTOR = 170,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    RS_ANTIALIASEDLINEENABLE = 176,
    RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_COLORWRITEENABLE1 = 190,
    RS_COLORWRITEENABLE2 = 191,
    RS_COLORWRITEENABLE3 = 192,
    RS_BLENDFACTOR = 193,
    RS_SRGBWRITEENABLE = 194,
    RS_DEPTHBIAS = 195,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};
constexpr uint32_t RENDER_STATE_COUNT = 210;

enum Blend : uint32_t
{
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
    BLEND_BLENDFACTOR = 14,
    BLEND_INVBLENDFACTOR = 15,
};

enum BlendOp : uint32_t
{
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT = 2,
    BLENDOP_REVSUBTRACT = 3,
    BLENDOP_MIN = 4,
    BLENDOP_MAX = 5,
};

enum Cmp : uint32_t
{
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};

enum StencilOp : uint32_t
{
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};

enum Cull : uint32_t
{
    CULL_NONE = 1,
    CULL_CW = 2,
    CULL_CCW = 3,
};

enum FillMode : uint32_t
{
    FILL_POINT = 1,
    FILL_WIREFRAME = 2,
    FILL_SOLID = 3,
};

enum MaterialColorSource : uint32_t
{
    MCS_MATERIAL = 0,
    MCS_COLOR1 = 1,
    MCS_COLOR2 = 2,
};

// Sampler states.
enum SamplerState : uint32_t
{
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
    SAMP_ELEMENTINDEX = 12,
    SAMP_DMAPOFFSET = 13,
};
constexpr uint32_t SAMPLER_STATE_COUNT = 14;
constexpr uint32_t SAMPLER_COUNT = 16;

enum TextureAddress : uint32_t
{
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR = 2,
    TADDRESS_CLAMP = 3,
    TADDRESS_BORDER = 4,
    TADDRESS_MIRRORONCE = 5,
};

// Texture-stage states, kept for the fixed-function pipeline.
enum TextureStageState : uint32_t
{
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
};
constexpr uint32_t TEXTURE_STAGE_STATE_COUNT = 33;
constexpr uint32_t TEXTURE_STAGE_COUNT = 8;

enum TextureOp : uint32_t
{
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
};

enum TextureArg : uint32_t
{
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_CONSTANT = 6,
    TA_SELECTMASK = 0xF,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};

enum : uint32_t
{
    TSS_TCI_PASSTHRU = 0,
    TSS_TCI_CAMERASPACENORMAL = 0x10000,
    TSS_TCI_CAMERASPACEPOSITION = 0x20000,
    TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
    TSS_TCI_SPHEREMAP = 0x40000,
    TTFF_DISABLE = 0,
    TTFF_COUNT1 = 1,
    TTFF_COUNT2 = 2,
    TTFF_COUNT3 = 3,
    TTFF_COUNT4 = 4,
    TTFF_PROJECTED = 256,
};

// Transform slots.
enum TransformState : uint32_t
{
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_WORLD = 256,
};

// Flexible vertex format bits.
enum : uint32_t
{
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_XYZB1 = 0x006,
    FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00A,
    FVF_XYZB4 = 0x00C,
    FVF_XYZB5 = 0x00E,
    FVF_XYZW = 0x4002,
    FVF_POSITION_MASK = 0x400E,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000,
};
// The size code of texture-coordinate set `index` in an FVF: 0 = two
// floats, 1 = three, 2 = four, 3 = one.
constexpr uint32_t fvfTexCoordSize(uint32_t size, uint32_t index) { return size << (index * 2 + 16); }

// Vertex declarations.
enum DeclType : uint8_t
{
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5,
    DECLTYPE_SHORT2 = 6,
    DECLTYPE_SHORT4 = 7,
    DECLTYPE_UBYTE4N = 8,
    DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10,
    DECLTYPE_USHORT2N = 11,
    DECLTYPE_USHORT4N = 12,
    DECLTYPE_FLOAT16_2 = 15,
    DECLTYPE_FLOAT16_4 = 16,
    DECLTYPE_UNUSED = 17,
};

enum DeclUsage : uint8_t
{
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
};

struct VertexElement
{
    uint16_t stream;
    uint16_t offset;
    uint8_t type;        // DeclType
    uint8_t method;      // 0
    uint8_t usage;       // DeclUsage
    uint8_t usageIndex;
};
// Ends a declaration array.
constexpr VertexElement DECL_END = {0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};

// Row-vector matrix as Direct3D lays it out: m[row][column], translation in row 3.
struct Matrix
{
    float m[4][4];
    static Matrix identity()
    {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }
};

struct ColorValue
{
    float r, g, b, a;
};

struct Vector3
{
    float x, y, z;
};

enum LightType : uint32_t
{
    LIGHT_POINT = 1,
    LIGHT_SPOT = 2,
    LIGHT_DIRECTIONAL = 3,
};

struct Light
{
    uint32_t type = LIGHT_DIRECTIONAL;
    ColorValue diffuse{1, 1, 1, 0};
    ColorValue specular{0, 0, 0, 0};
    ColorValue ambient{0, 0, 0, 0};
    Vector3 position{0, 0, 0};
    Vector3 direction{0, 0, 1};
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};

struct Material
{
    ColorValue diffuse{0, 0, 0, 0};
    ColorValue ambient{0, 0, 0, 0};
    ColorValue specular{0, 0, 0, 0};
    ColorValue emissive{0, 0, 0, 0};
    float power = 0;
};

struct Viewport
{
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

// A rectangle of pixels: left and top inside, right and bottom outside.
struct Rect
{
    int32_t left, top, right, bottom;
};

struct Box
{
    uint32_t left, top, right, bottom, front, back;
};

struct LockedRect
{
    int32_t pitch;   // bytes from one row to the next (one row of 4×4 blocks for block formats)
    void* bits;
};

struct LockedBox
{
    int32_t rowPitch;
    int32_t slicePitch;
    void* bits;
};

struct SurfaceDesc
{
    uint32_t format = FMT_UNKNOWN;
    uint32_t type = RTYPE_SURFACE;
    uint32_t usage = 0;
    uint32_t pool = POOL_DEFAULT;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0, height = 0;
};

struct VolumeDesc
{
    uint32_t format = FMT_UNKNOWN;
    uint32_t usage = 0;
    uint32_t pool = POOL_DEFAULT;
    uint32_t width = 0, height = 0, depth = 0;
};

enum : uint32_t
{
    SWAPEFFECT_DISCARD = 1,
    PRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2,
    // Behaviour flag of device creation: one device for every head of the
    // adapter group, one swap chain (window) per head.
    CREATE_ADAPTERGROUP_DEVICE = 0x200,
};

}

namespace window
{
class Window;
}

namespace gfx
{
// How a device presents: as in Direct3D, a width or height of 0 in a window
// takes the window's client size.
struct PresentParameters
{
    window::Window* deviceWindow = nullptr;  // null: the focus window given at creation
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = FMT_UNKNOWN;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = SWAPEFFECT_DISCARD;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    uint32_t autoDepthStencilFormat = FMT_UNKNOWN;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
};

// Capability bits the program tests.
enum : uint32_t
{
    DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    PTEXTURECAPS_POW2 = 0x2,
    PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
    PTEXTURECAPS_MIPMAP = 0x4000,
    PTEXTURECAPS_CUBEMAP = 0x800,
    PTEXTURECAPS_VOLUMEMAP = 0x2000,
    PTEXTURECAPS_MIPCUBEMAP = 0x10000,
};

constexpr uint32_t shaderVersionVS(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t shaderVersionPS(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

struct Caps
{
    uint32_t deviceType = DEVTYPE_HAL;
    uint32_t adapterOrdinal = 0;
    uint32_t devCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0, maxVolumeExtent = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t maxTextureBlendStages = TEXTURE_STAGE_COUNT;
    uint32_t maxSimultaneousTextures = TEXTURE_STAGE_COUNT;
    uint32_t maxActiveLights = 8;
    uint32_t maxUserClipPlanes = 6;
    uint32_t maxVertexBlendMatrices = 4;
    float maxPointSize = 1;
    uint32_t maxPrimitiveCount = 0xFFFFFF;
    uint32_t maxVertexIndex = 0xFFFFFF;
    uint32_t maxStreams = 16;
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;
    uint32_t maxVertexShaderConst = 256;
    uint32_t masterAdapterOrdinal = 0;
    uint32_t adapterOrdinalInGroup = 0;
    uint32_t numberOfAdaptersInGroup = 1;
    uint32_t numSimultaneousRTs = 1;
};

struct AdapterIdentifier
{
    char driver[512] = {};
    char description[512] = {};
    char deviceName[32] = {};
    uint64_t driverVersion = 0;  // four 16-bit parts, most significant first
    uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
};

struct DisplayMode
{
    uint32_t width = 0, height = 0, refreshRate = 0;
    uint32_t format = FMT_UNKNOWN;
};

// Packs a colour as Direct3D's 32-bit ARGB word.
constexpr uint32_t colorARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// Float states (point size, fog start, depth bias) travel as their bits.
inline uint32_t floatBits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

inline float bitsFloat(uint32_t u)
{
    return std::bit_cast<float>(u);
}
}
