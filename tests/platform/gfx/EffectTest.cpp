#include "GfxFixture.h"

#include "platform/gfx/ConstantTable.h"
#include "platform/gfx/EffectCompiler.h"
#include "platform/gfx/SamplerTable.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace gfx;

namespace
{
bool readEffectFile(const std::string& name, std::string* text)
{
    std::ifstream in(std::string(GLIM_TEST_DATA_DIR) + "/effects/" + name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

struct QuadVertex
{
    float x, y, z, u, v;
};
}

struct Effect : GfxFixture
{
    EffectCompiler compiler;
    std::string errors;

    void load(const std::string& name)
    {
        std::string source;
        ASSERT_TRUE(readEffectFile(name, &source));
        ASSERT_TRUE(compiler.load(name, source, readEffectFile, &errors)) << errors;
    }

    // test.fx without layers and highlight: srfColor through matWorldViewProj.
    Program* compilePlain()
    {
        load("test.fx");
        compiler.setSwitch("numTexCOLR", 0);
        const int32_t blendops[4] = {};
        compiler.setSwitch("metaTexDIFFBlendop", blendops, 4);
        compiler.setSwitch("specularEnabled", 0);
        Program* program = compiler.compile("vshader", "pshader", &errors);
        EXPECT_NE(program, nullptr) << errors;
        return program;
    }

    Texture* solid(uint32_t argb)
    {
        Texture* t = nullptr;
        EXPECT_EQ(device->createTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &t), OK);
        LockedRect lr{};
        t->lockRect(0, &lr, nullptr, 0);
        std::memcpy(lr.bits, &argb, 4);
        t->unlockRect(0);
        return t;
    }

    // The left half of the screen: clip x from -1 to 0.
    void drawLeftHalf(Program* program)
    {
        const QuadVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}};
        clearAll(0xFF000000);
        device->setRenderState(RS_CULLMODE, CULL_NONE);
        device->setProgram(program);
        device->setFVF(FVF_XYZ | (1 << FVF_TEXCOUNT_SHIFT));
        ASSERT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)), OK);
        device->setProgram(nullptr);
        read();
    }
};

TEST_F(Effect, CompilesEntriesWithSwitchesAndBindsByName)
{
    load("test.fx");
    compiler.setSwitch("numTexCOLR", 1);
    const int32_t blendops[4] = {0, 1, 0, 0};
    compiler.setSwitch("metaTexDIFFBlendop", blendops, 4);
    compiler.setSwitch("specularEnabled", 0);
    compiler.setSwitch("notInTheFile", 7);  // changes nothing
    Program* program = compiler.compile("vshader", "pshader", &errors);
    ASSERT_NE(program, nullptr) << errors;

    ConstantTable constants(program);
    const Matrix identity = Matrix::identity();
    EXPECT_TRUE(constants.setFloats("matWorldViewProj", &identity.m[0][0], 16));
    const float colour[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    EXPECT_TRUE(constants.setFloats("srfColor", colour, 4));
    EXPECT_FALSE(constants.setFloats("metaTexLUMIOpacity", colour, 4)) << "a name the effect does not use";

    SamplerTable samplers(*program);
    ASSERT_EQ(samplers.count(), 2u);
    const int colr = samplers.unit("texCOLR0"), diff = samplers.unit("texDIFF0");
    ASSERT_GE(colr, 0);
    ASSERT_GE(diff, 0);
    EXPECT_EQ(samplers.name(uint32_t(colr)), "texCOLR0");
    EXPECT_EQ(samplers.unit("texSPEC0"), -1);

    Texture* grey = solid(0xFF808080);
    Texture* blue = solid(0xFF000080);
    device->setTexture(uint32_t(colr), grey);
    device->setTexture(uint32_t(diff), blue);
    drawLeftHalf(program);
    // srfColor × COLR + DIFF = (0.25, 0.5, 0) + (0, 0, 0.5)
    EXPECT_NEAR(double((rgb(16, 24) >> 16) & 255), 64.0, 2.0);
    EXPECT_NEAR(double((rgb(16, 24) >> 8) & 255), 128.0, 2.0);
    EXPECT_NEAR(double(rgb(16, 24) & 255), 128.0, 2.0);
    EXPECT_EQ(rgb(48, 24), 0u);

    // Other switch values make another variant: no COLR layer, and the
    // included highlight halves green and blue.
    compiler.setSwitch("numTexCOLR", 0);
    compiler.setSwitch("specularEnabled", 1);
    Program* other = compiler.compile("vshaderM", "pshader", &errors);
    ASSERT_NE(other, nullptr) << errors;
    SamplerTable otherSamplers(*other);
    EXPECT_EQ(otherSamplers.unit("texCOLR0"), -1) << "the switch removed the sampler";
    ASSERT_GE(otherSamplers.unit("texDIFF0"), 0);
    ConstantTable otherConstants(other);
    otherConstants.setFloats("matWorldViewProj", &identity.m[0][0], 16);
    otherConstants.setFloats("srfColor", colour, 4);
    device->setTexture(uint32_t(otherSamplers.unit("texDIFF0")), blue);
    drawLeftHalf(other);
    EXPECT_EQ(rgb(16, 24), 0u) << "the mirrored entry draws the right half";
    EXPECT_NEAR(double((rgb(48, 24) >> 16) & 255), 128.0, 2.0);
    EXPECT_NEAR(double((rgb(48, 24) >> 8) & 255), 128.0, 2.0);
    EXPECT_NEAR(double(rgb(48, 24) & 255), 64.0, 2.0);

    for (uint32_t i = 0; i < 2; ++i)
        device->setTexture(i, nullptr);
    grey->release();
    blue->release();
    other->release();
    program->release();
}

TEST_F(Effect, UserClipPlanesApplyInClipSpace)
{
    Program* program = compilePlain();
    ASSERT_NE(program, nullptr);
    ConstantTable constants(program);
    // Scale x by 2: the quad from clip x -2 to 0, the left half of the screen.
    Matrix m = Matrix::identity();
    m.m[0][0] = 2;
    constants.setFloats("matWorldViewProj", &m.m[0][0], 16);
    const float white[4] = {1, 1, 1, 1};
    constants.setFloats("srfColor", white, 4);
    const float keepLeftQuarter[4] = {-1, 0, 0, -0.5f};  // clip x <= -0.5
    device->setClipPlane(0, keepLeftQuarter);
    device->setRenderState(RS_CLIPPLANEENABLE, 1);
    const QuadVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {0, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}};
    clearAll(0xFF000000);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setProgram(program);
    device->setFVF(FVF_XYZ | (1 << FVF_TEXCOUNT_SHIFT));
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    device->setProgram(nullptr);
    read();
    EXPECT_EQ(rgb(8, 24), 0xFFFFFFu) << "clip x -0.75";
    EXPECT_EQ(rgb(24, 24), 0u) << "clip x -0.25 is cut (object x -0.125 would not be)";
    program->release();
}

TEST_F(Effect, ADisabledClipPlaneLeftSetCutsNothing)
{
    Program* program = compilePlain();
    ASSERT_NE(program, nullptr);
    ConstantTable constants(program);
    const Matrix identity = Matrix::identity();
    constants.setFloats("matWorldViewProj", &identity.m[0][0], 16);
    const float white[4] = {1, 1, 1, 1};
    constants.setFloats("srfColor", white, 4);
    const float cutEverything[4] = {0, 0, 0, -1};
    device->setClipPlane(0, cutEverything);
    device->setRenderState(RS_CLIPPLANEENABLE, 0);
    const QuadVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    clearAll(0xFF000000);
    device->setRenderState(RS_CULLMODE, CULL_NONE);
    device->setProgram(program);
    device->setFVF(FVF_XYZ | (1 << FVF_TEXCOUNT_SHIFT));
    device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    device->setProgram(nullptr);
    read();
    EXPECT_EQ(rgb(32, 24), 0xFFFFFFu);
    program->release();
}

TEST_F(Effect, TableFogAppliesAfterThePixelEntry)
{
    Program* program = compilePlain();
    ASSERT_NE(program, nullptr);
    ConstantTable constants(program);
    const Matrix identity = Matrix::identity();
    constants.setFloats("matWorldViewProj", &identity.m[0][0], 16);
    const float white[4] = {1, 1, 1, 1};
    constants.setFloats("srfColor", white, 4);
    device->setRenderState(RS_FOGCOLOR, 0xFFFF0000);
    device->setRenderState(RS_FOGTABLEMODE, 3);
    device->setRenderState(RS_FOGSTART, floatBits(0.0f));
    device->setRenderState(RS_FOGEND, floatBits(1.0f));

    struct Case
    {
        const char* what;
        bool enabled;
        float projection23;  // the device's projection: perspective when not 0
        uint32_t expected;
    } cases[] = {
        {"fog off", false, 0.0f, 0xFFFFFF},
        // The quad lies at depth 0.5: half fogged.
        {"on the depth-buffer z", true, 0.0f, 0xFF8080},
        // w is 1, the fog end: all fog.
        {"on the eye depth", true, 1.0f, 0xFF0000},
    };
    for (const Case& c : cases)
    {
        device->setRenderState(RS_FOGENABLE, c.enabled);
        Matrix projection = Matrix::identity();
        projection.m[2][3] = c.projection23;
        device->setTransform(TS_PROJECTION, projection);
        drawLeftHalf(program);
        const uint32_t p = rgb(16, 24);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(double((p >> shift) & 255), double((c.expected >> shift) & 255), 2.0) << c.what;
    }
    device->setRenderState(RS_FOGENABLE, 0);
    program->release();
}

TEST_F(Effect, ErrorsNameTheFileAndLine)
{
    struct Case
    {
        const char* file;
        const char* vertex;
        const char* expected;  // in the errors
        bool loads;
    } cases[] = {
        {"broken.fx", "vshader", "broken.fx(8", true},
        {"brokeninclude.fx", "vshader", "broken.fxh(3", true},
        {"afterinclude.fx", "vshader", "afterinclude.fx(5", true},
        {"test.fx", "vshaderS3", "entry point \"vshaderS3\" not found", true},
        {"loop.fx", "vshader", "loop.fx(1): error: \"loop.fx\" includes itself", false},
    };
    for (const Case& c : cases)
    {
        std::string source;
        ASSERT_TRUE(readEffectFile(c.file, &source));
        EffectCompiler effect;
        ASSERT_EQ(effect.load(c.file, source, readEffectFile, &errors), c.loads) << errors;
        if (c.loads)
        {
            effect.setSwitch("numTexCOLR", 0);
            effect.setSwitch("specularEnabled", 0);
            const int32_t blendops[4] = {};
            effect.setSwitch("metaTexDIFFBlendop", blendops, 4);
            EXPECT_EQ(effect.compile(c.vertex, "pshader", &errors), nullptr);
        }
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.file << ":\n" << errors;
    }

    // A byte-order mark and CR LF line ends, as editors save them, compile.
    EffectCompiler marked;
    ASSERT_TRUE(marked.load("marked.fx", "\xEF\xBB\xBFvec4 vshader() { return vec4(0.0); }\r\n"
                                         "vec4 pshader() { return vec4(1.0); }\r\n",
                            readEffectFile, &errors));
    Program* program = marked.compile("vshader", "pshader", &errors);
    EXPECT_NE(program, nullptr) << errors;
    if (program)
        program->release();

    EffectCompiler missing;
    const std::string source = "// first line\n#include \"test.fxh\"\n#include \"test.fxh\"\n#include \"test.fxh\"\n"
                               "#include \"nowhere.fxh\"\n";
    EXPECT_FALSE(missing.load("effect.fx", source, readEffectFile, &errors));
    EXPECT_NE(errors.find("effect.fx(5): error: cannot open include file \"nowhere.fxh\""), std::string::npos)
        << errors;
    EXPECT_EQ(missing.compile("vshader", "pshader", &errors), nullptr);
}
