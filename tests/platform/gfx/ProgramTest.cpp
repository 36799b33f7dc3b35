#include "GfxFixture.h"

#include <cstring>

using namespace gfx;

namespace
{
const char* const VERTEX = R"(
in vec4 inPosition;
in vec4 inTexCoord0;
uniform mat4 matWorldViewProj;
out vec2 uv;
void main()
{
    uv = inTexCoord0.xy;
    gl_Position = glimPosition(matWorldViewProj * vec4(inPosition.xyz, 1.0));
}
)";

const char* const FRAGMENT = R"(
in vec2 uv;
uniform vec4 srfColor;
uniform sampler2D texCOLR0;
uniform sampler2D texDIFF0;
out vec4 outColor;
void main()
{
    vec4 c = srfColor * texture(texCOLR0, uv) + texture(texDIFF0, uv);
    glimAlphaTest(c.a);
    outColor = c;
}
)";
}

TEST_F(GfxFixture, ProgramsReflectUniformsAndSamplersAndDrawWithThem)
{
    std::string log;
    Program* program = nullptr;
    ASSERT_EQ(device->createProgram(VERTEX, FRAGMENT, &log, &program), OK) << log;
    const int color = program->find("srfColor");
    const int matrix = program->find("matWorldViewProj");
    const int colr = program->find("texCOLR0");
    const int diff = program->find("texDIFF0");
    ASSERT_GE(color, 0);
    ASSERT_GE(matrix, 0);
    ASSERT_GE(colr, 0);
    ASSERT_GE(diff, 0);
    EXPECT_EQ(program->find("notUsed"), -1);
    EXPECT_TRUE(program->uniforms()[size_t(colr)].sampler);
    EXPECT_NE(program->samplerUnit(colr), program->samplerUnit(diff));
    program->setFloats(-1, nullptr, 0);  // a name no shader uses is no error

    // A white texture on the colour sampler, black on the other.
    Texture* white = nullptr;
    Texture* black = nullptr;
    device->createTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &white);
    device->createTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &black);
    LockedRect lr{};
    white->lockRect(0, &lr, nullptr, 0);
    std::memset(lr.bits, 0xFF, 4);
    white->unlockRect(0);
    black->lockRect(0, &lr, nullptr, 0);
    std::memset(lr.bits, 0x00, 4);
    black->unlockRect(0);
    device->setTexture(uint32_t(program->samplerUnit(colr)), white);
    device->setTexture(uint32_t(program->samplerUnit(diff)), black);

    // Translate by +0.5 in x with a row-vector matrix, passed unchanged.
    Matrix m = Matrix::identity();
    m.m[3][0] = 0.5f;
    program->setFloats(matrix, &m.m[0][0], 16);
    const float c[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    program->setFloats(color, c, 4);
    ASSERT_EQ(device->setProgram(program), OK);
    struct Vertex
    {
        float x, y, z, u, v;
    } quad[4] = {{-0.5f, 1, 0.5f, 0, 0}, {0.5f, 1, 0.5f, 1, 0}, {-0.5f, -1, 0.5f, 0, 1}, {0.5f, -1, 0.5f, 1, 1}};
    clearAll(0xFF000000);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setFVF(FVF_XYZ | (1 << FVF_TEXCOUNT_SHIFT));
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), OK);
    read();
    // Clip x from 0 to 1: the right half of the screen minus its last quarter... exactly [32, 64).
    EXPECT_EQ(rgb(31, 24), 0u);
    EXPECT_EQ(rgb(32, 24), 0x00FF00u);
    EXPECT_EQ(rgb(63, 24), 0x00FF00u);

    // Alpha test applies to programs too.
    const float transparent[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    program->setFloats(color, transparent, 4);
    device->setRenderState(RS_ALPHATESTENABLE, 1);
    device->setRenderState(RS_ALPHAFUNC, CMP_GREATER);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    read();
    EXPECT_EQ(rgb(40, 24), 0x00FF00u);

    device->setProgram(nullptr);
    device->setTexture(0, nullptr);
    device->setTexture(1, nullptr);
    white->release();
    black->release();
    program->release();

    Program* broken = nullptr;
    EXPECT_EQ(device->createProgram("void main() { nonsense }", FRAGMENT, &log, &broken), FAIL);
    EXPECT_EQ(broken, nullptr);
    EXPECT_NE(log.find("vertex shader"), std::string::npos) << log;
}

TEST_F(GfxFixture, SamplerAddressModesAndBorderColour)
{
    // A 2 × 1 texture: black then white, drawn with u from -1 to 2 over 24 pixels.
    Texture* t = nullptr;
    ASSERT_EQ(device->createTexture(2, 1, 1, 0, FMT_X8R8G8B8, POOL_MANAGED, &t), OK);
    LockedRect lr{};
    t->lockRect(0, &lr, nullptr, 0);
    const uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
    std::memcpy(lr.bits, texels, 8);
    t->unlockRect(0);
    device->setTexture(0, t);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    const TVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, -1, 0},
                             {23.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                             {-0.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, -1, 1},
                             {23.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 2, 1}};
    // Pixels 0..7 have u in [-1, 0), 8..15 in [0, 1), 16..23 in [1, 2).
    struct Case
    {
        uint32_t address;
        uint32_t left[2], right[2];  // pixels 1 and 6, then 17 and 22
    } cases[] = {
        {TADDRESS_WRAP, {0x000000, 0xFFFFFF}, {0x000000, 0xFFFFFF}},
        {TADDRESS_MIRROR, {0xFFFFFF, 0x000000}, {0xFFFFFF, 0x000000}},
        {TADDRESS_CLAMP, {0x000000, 0x000000}, {0xFFFFFF, 0xFFFFFF}},
        {TADDRESS_BORDER, {0xFF0000, 0xFF0000}, {0xFF0000, 0xFF0000}},
    };
    for (const Case& c : cases)
    {
        device->setSamplerState(0, SAMP_ADDRESSU, c.address);
        device->setSamplerState(0, SAMP_BORDERCOLOR, 0xFFFF0000);
        clearAll(0xFF000000);
        device->setFVF(TVERTEX_FVF);
        device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(TVertex));
        read();
        EXPECT_EQ(rgb(1, 1), c.left[0]) << "address " << c.address;
        EXPECT_EQ(rgb(6, 1), c.left[1]) << "address " << c.address;
        EXPECT_EQ(rgb(9, 1), 0u) << "address " << c.address;
        EXPECT_EQ(rgb(14, 1), 0xFFFFFFu) << "address " << c.address;
        EXPECT_EQ(rgb(17, 1), c.right[0]) << "address " << c.address;
        EXPECT_EQ(rgb(22, 1), c.right[1]) << "address " << c.address;
    }
    device->setTexture(0, nullptr);
    t->release();
}

TEST_F(GfxFixture, ClipPlanesCutTransformedGeometry)
{
    struct Vertex
    {
        float x, y, z;
    } quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const float keepLeft[4] = {-1, 0, 0, 0};  // x <= 0 stays
    device->setClipPlane(0, keepLeft);
    device->setRenderState(RS_CLIPPLANEENABLE, 1);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_LIGHTING, 0);  // unlit, so the default white shows
    clearAll(0xFF000000);
    device->setFVF(FVF_XYZ);
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    read();
    EXPECT_EQ(rgb(10, 24), 0xFFFFFFu);
    EXPECT_EQ(rgb(50, 24), 0u);
    float back[4];
    device->getClipPlane(0, back);
    EXPECT_EQ(back[0], -1.0f);
}

TEST_F(GfxFixture, DeclarationsReadSeveralStreamsAndTypes)
{
    // Positions (FLOAT4 pretransformed) from stream 0, colours as UBYTE4N from stream 1.
    const VertexElement elements[] = {{0, 0, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITIONT, 0},
                                      {1, 4, DECLTYPE_UBYTE4N, 0, DECLUSAGE_COLOR, 0},
                                      DECL_END};
    VertexDeclaration* decl = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(elements, &decl), OK);
    const float positions[4][4] = {{-0.5f, -0.5f, 0.5f, 1}, {7.5f, -0.5f, 0.5f, 1}, {-0.5f, 7.5f, 0.5f, 1}, {7.5f, 7.5f, 0.5f, 1}};
    uint8_t colours[4][8] = {};
    for (auto& c : colours)
        c[4] = 255, c[5] = 128, c[6] = 0, c[7] = 255;  // r, g, b, a bytes after 4 padding bytes
    VertexBuffer* a = nullptr;
    VertexBuffer* b = nullptr;
    device->createVertexBuffer(sizeof positions, 0, 0, POOL_MANAGED, &a);
    device->createVertexBuffer(sizeof colours, 0, 0, POOL_MANAGED, &b);
    void* p = nullptr;
    a->lock(0, 0, &p, 0);
    std::memcpy(p, positions, sizeof positions);
    a->unlock();
    b->lock(0, 0, &p, LOCK_DISCARD);
    std::memcpy(p, colours, sizeof colours);
    b->unlock();
    device->setVertexDeclaration(decl);
    device->setStreamSource(0, a, 0, 16);
    device->setStreamSource(1, b, 0, 8);
    clearAll(0xFF000000);
    ASSERT_EQ(device->drawPrimitive(PT_TRIANGLESTRIP, 0, 2), OK);
    EXPECT_EQ(device->drawPrimitive(PT_TRIANGLESTRIP, 1, 2), INVALIDCALL) << "reads past the buffers";
    read();
    EXPECT_EQ(rgb(4, 4), 0xFF8000u);
    device->setStreamSource(0, nullptr, 0, 0);
    device->setStreamSource(1, nullptr, 0, 0);
    device->setVertexDeclaration(nullptr);
    a->release();
    b->release();
    decl->release();
}

TEST_F(GfxFixture, PointsTakeThePointSize)
{
    const TVertex point = {10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0};
    device->setRenderState(RS_POINTSIZE, floatBits(4.0f));
    clearAll(0xFF000000);
    device->setFVF(TVERTEX_FVF);
    ASSERT_EQ(device->drawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof point), OK);
    read();
    uint32_t lit = 0;
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            lit += rgb(x, y) != 0;
    EXPECT_EQ(lit, 16u);
    EXPECT_EQ(rgb(10, 10), 0xFFFFFFu);
}

TEST_F(GfxFixture, FiltersChooseTexelsAndMipLevels)
{
    // 2 × 2 level 0: black/white columns; level 1 is their average by the box filter.
    Texture* t = nullptr;
    ASSERT_EQ(device->createTexture(2, 2, 2, 0, FMT_X8R8G8B8, POOL_MANAGED, &t), OK);
    LockedRect lr{};
    t->lockRect(0, &lr, nullptr, 0);
    const uint32_t row[2] = {0xFF000000, 0xFFFFFFFF};
    std::memcpy(lr.bits, row, 8);
    std::memcpy(static_cast<uint8_t*>(lr.bits) + lr.pitch, row, 8);
    t->unlockRect(0);
    ASSERT_EQ(t->generateMips(), OK);
    device->setTexture(0, t);
    device->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->setSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device->setSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);

    // Magnified over 16 pixels: point gives a hard edge, linear a ramp.
    device->setSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
    clearAll(0xFF000000);
    drawRect(0, 0, 16, 4, 0);
    read();
    EXPECT_EQ(rgb(6, 1), 0u);
    EXPECT_EQ(rgb(9, 1), 0xFFFFFFu);
    device->setSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    drawRect(0, 0, 16, 4, 0);
    read();
    const uint32_t ramp = rgb(6, 1) & 0xFF;
    EXPECT_GT(ramp, 0x20u);
    EXPECT_LT(ramp, 0xE0u);

    // Minified to one pixel: with mip filtering the 1 × 1 level (grey) is read.
    device->setSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
    device->setSamplerState(0, SAMP_MIPFILTER, TEXF_POINT);
    drawRect(20, 0, 21, 1, 0);
    read();
    EXPECT_NEAR(double(rgb(20, 0) & 0xFF), 128.0, 1.0);
    device->setSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
    device->setSamplerState(0, SAMP_MINFILTER, TEXF_ANISOTROPIC);
    device->setSamplerState(0, SAMP_MAXANISOTROPY, 8);
    EXPECT_EQ(device->drawPrimitiveUP(PT_POINTLIST, 0, &lr, 4), OK) << "no primitives: nothing drawn";
    device->setTexture(0, nullptr);
    t->release();
}

TEST_F(GfxFixture, WireframeFillAndTwoSidedStencil)
{
    clearAll(0xFF000000);
    device->setRenderState(RS_FILLMODE, FILL_WIREFRAME);
    drawRect(10, 10, 30, 30, 0xFFFFFFFF);
    device->setRenderState(RS_FILLMODE, FILL_SOLID);
    read();
    EXPECT_EQ(rgb(20, 15), 0u) << "inside stays empty";
    EXPECT_EQ(rgb(9, 20) | rgb(10, 20), 0xFFFFFFu) << "the edge is drawn";

    // Clockwise faces write 1, counter-clockwise faces write 2.
    clearAll(0xFF000000);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setRenderState(RS_STENCILENABLE, 1);
    device->setRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    device->setRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->setRenderState(RS_STENCILPASS, STENCILOP_REPLACE);
    device->setRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    device->setRenderState(RS_CCW_STENCILPASS, STENCILOP_INCR);
    device->setRenderState(RS_STENCILREF, 1);
    device->setRenderState(RS_COLORWRITEENABLE, 0);
    const TVertex clockwise[3] = {{0, 0, 0.5f, 1, 0, 0, 0}, {20, 0, 0.5f, 1, 0, 0, 0}, {0, 20, 0.5f, 1, 0, 0, 0}};
    const TVertex counter[3] = {{30, 0, 0.5f, 1, 0, 0, 0}, {30, 20, 0.5f, 1, 0, 0, 0}, {50, 0, 0.5f, 1, 0, 0, 0}};
    device->setFVF(TVERTEX_FVF);
    device->drawPrimitiveUP(PT_TRIANGLELIST, 1, clockwise, sizeof(TVertex));
    device->drawPrimitiveUP(PT_TRIANGLELIST, 1, counter, sizeof(TVertex));
    device->drawPrimitiveUP(PT_TRIANGLELIST, 1, counter, sizeof(TVertex));
    device->setRenderState(RS_TWOSIDEDSTENCILMODE, 0);
    device->setRenderState(RS_COLORWRITEENABLE, 0xF);
    device->setRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    device->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->setRenderState(RS_STENCILREF, 1);
    drawRect(0, 0, WIDTH, HEIGHT, 0xFF00FF00);
    device->setRenderState(RS_STENCILREF, 2);
    drawRect(0, 0, WIDTH, HEIGHT, 0xFFFF0000);
    read();
    EXPECT_EQ(rgb(3, 3), 0x00FF00u);
    EXPECT_EQ(rgb(33, 3), 0xFF0000u);
}

// A program reads a tangent frame through "inTangent" and "inBinormal"; the
// binormal's location is the point size's, which the same program may not
// read.
TEST_F(GfxFixture, ProgramsReadTheTangentAndBinormalOfADeclaration)
{
    const char* const vertex = R"(
in vec4 inPosition;
in vec4 inTangent;
in vec4 inBinormal;
out vec3 frame;
void main()
{
    frame = vec3(inTangent.x, inBinormal.y, inTangent.z + inBinormal.z);
    gl_Position = glimPosition(vec4(inPosition.xyz, 1.0));
}
)";
    const char* const fragment = R"(
in vec3 frame;
out vec4 outColor;
void main()
{
    outColor = vec4(frame, 1.0);
}
)";
    std::string log;
    Program* program = nullptr;
    ASSERT_EQ(device->createProgram(vertex, fragment, &log, &program), OK) << log;
    const VertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                      {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
                                      {0, 24, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
                                      DECL_END};
    VertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->createVertexDeclaration(elements, &declaration), OK);
    struct Vertex
    {
        float x, y, z, tx, ty, tz, bx, by, bz;
    };
    // Tangent x gives red, binormal y green, the two z together blue.
    Vertex quad[4];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i][0], corners[i][1], 0.5f, 1.0f, 0.0f, 0.25f, 0.0f, 0.5f, 0.25f};
    clearAll(0xFF000000);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setVertexDeclaration(declaration);
    ASSERT_EQ(device->setProgram(program), OK);
    ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), OK);
    read();
    const uint32_t c = rgb(WIDTH / 2, HEIGHT / 2);
    EXPECT_EQ(c >> 16, 255u);
    EXPECT_NEAR(double(c >> 8 & 0xFF), 128.0, 1.0);
    EXPECT_NEAR(double(c & 0xFF), 128.0, 1.0);
    device->setProgram(nullptr);
    device->setVertexDeclaration(nullptr);
    declaration->release();
    program->release();
}
