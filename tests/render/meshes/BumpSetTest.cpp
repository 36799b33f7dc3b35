#include "../shaders/ShaderFixtures.h"
#include "FrameReadback.h"
#include "HeadlessEngine.h"
#include "MeshFixtures.h"
#include "ReportCapture.h"
#include "foundation/DiskFile.h"
#include "render/shaders/EffectParameters.h"
#include "render/shaders/ShaderStateFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace meshtest;

// The bump layers of a surface read the coordinate set the mesh writes for
// them, whatever other layers the surface has. Every layer other than the
// bump is projected with u running along −x, the bump with u along +x; the
// bump texel tilts the normal towards +u, and a light from the +x side
// shows which way it tilted.
namespace
{
constexpr uint32_t WHITE = 0xFFFFFFFF, BLACK = 0xFF000000;
// A normal turned by about 37° towards +u: (0.6, 0, 0.8) as a texel.
constexpr uint32_t TILTED = 0xFFCC80E6;

struct BumpSet : ::testing::Test
{
    void SetUp() override
    {
        headless = std::make_unique<HeadlessEngine>(1, 64, 48);
        ASSERT_TRUE(headless->ready());
        headless->display.settings->fixedFunction = false;
        headless->engine = std::make_unique<Engine>(&headless->display);
        engine = headless->engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        ASSERT_TRUE(engine->loadEffects(search));
        ASSERT_FALSE(engine->fixedFunction);
    }
    void TearDown() override
    {
        object.reset();
        textures.clear();
    }

    Texture* pixel(uint32_t argb)
    {
        textures.push_back(std::make_unique<shadertest::PixelTexture>(engine, 1, 1, std::vector<uint32_t>{argb}));
        return textures.back().get();
    }

    // A planar layer along z, u along +x, or along −x when `flipped`.
    void addLayer(Surface& s, int32_t channel, uint32_t texel, bool flipped)
    {
        auto layer = std::make_unique<TextureLayer>();
        layer->blockType = TextureLayer::BLOCK_IMAP;
        layer->channel = channel;
        layer->projection = TextureLayer::PROJECTION_PLANAR;
        layer->axis = TextureLayer::AXIS_Z;
        layer->size[0].value = flipped ? -4.0f : 4.0f;
        layer->size[1].value = 4.0f;
        layer->texture = pixel(texel);
        ASSERT_NE(s.addLayer(std::move(layer)), nullptr);
    }

    // The centre of a white quad lit by a distant light from the +x side,
    // with the surface's layers.
    uint32_t drawn(const std::vector<int32_t>& others, bool bumpFlipped = false)
    {
        object = std::make_unique<ObjectFixture>(engine);
        Surface& s = object->surface(0);
        for (int i = 0; i < 3; ++i)
            s.color[i].value = 1.0f;
        s.luminosity.value = 0.0f;
        s.diffuse.value = 1.0f;
        s.specularity.value = 0.0f;
        // The first bump layer's set gives the frame of every bump layer.
        addLayer(s, TextureLayer::CHANNEL_BUMP, TILTED, bumpFlipped);
        for (int32_t channel : others)
        {
            // Each other channel's texel leaves the lighting as it is.
            const bool white = channel == TextureLayer::CHANNEL_COLR || channel == TextureLayer::CHANNEL_DIFF;
            addLayer(s, channel, channel == TextureLayer::CHANNEL_BUMP ? TILTED : white ? WHITE : BLACK, true);
        }
        PolyMesh& mesh = object->mesh({polygon({0, 1, 2, 3})}, {{-4, 3, 0}, {4, 3, 0}, {4, -3, 0}, {-4, -3, 0}});
        EXPECT_TRUE(mesh.build(1));
        owner.firstMesh = &mesh;

        clearFrame(*engine, BLACK);
        setTestCamera(*engine, 8.0f);
        EffectParameters& p = *engine->effectParameters;
        ShaderStateFlags& f = *engine->shaderStateFlags;
        std::fill_n(p.ambientLightColor, 3, 0.0f);
        const float light[3] = {0.6f, 0.0f, -0.8f}, colour[3] = {1.0f, 1.0f, 1.0f};
        std::copy_n(light, 3, p.distantLightDir);
        std::copy_n(colour, 3, p.distantLightColor);
        *f.numActiveDistantLights = 1;
        *f.numActivePointLights = *f.numActiveSpotLights = *f.numShadows = 0;
        engine->frameCounters = {};
        mesh.render(0.0, &owner, nullptr, 10.0f);
        EXPECT_EQ(engine->frameCounters.drawCalls, 1);
        return FrameReadback(*engine).rgb(32, 24) & 0xFF;
    }

    std::unique_ptr<HeadlessEngine> headless;
    Engine* engine = nullptr;
    std::vector<std::unique_ptr<Texture>> textures;
    std::unique_ptr<ObjectFixture> object;
    StandInObject owner;
};

const char* channelName(int32_t channel)
{
    static thread_local char name[5];
    for (int i = 0; i < 4; ++i)
        name[i] = char(uint32_t(channel) >> (8 * i));
    return name;
}
}

TEST_F(BumpSet, TheBumpReadsItsOwnSetWithEveryCombinationOfLayers)
{
    ReportCapture capture(REPORT_LOAD);
    using T = TextureLayer;
    // Towards the light, and away from it.
    const uint32_t towards = drawn({});
    const uint32_t away = drawn({}, true);
    ASSERT_GT(towards, away + 100) << "the bump's direction shows in the light";

    const std::vector<std::vector<int32_t>> combinations = {
        {T::CHANNEL_GLOS},
        {T::CHANNEL_RIND},
        {T::CHANNEL_GLOS, T::CHANNEL_RIND},
        {T::CHANNEL_COLR},
        {T::CHANNEL_COLR, T::CHANNEL_GLOS},
        {T::CHANNEL_DIFF, T::CHANNEL_RIND, T::CHANNEL_GLOS},
        {T::CHANNEL_LUMI, T::CHANNEL_SPEC, T::CHANNEL_GLOS},
        {T::CHANNEL_REFL, T::CHANNEL_TRNL, T::CHANNEL_RIND},
        {T::CHANNEL_GLOS, T::CHANNEL_BUMP},
        {T::CHANNEL_COLR, T::CHANNEL_LUMI, T::CHANNEL_DIFF, T::CHANNEL_SPEC, T::CHANNEL_GLOS, T::CHANNEL_RIND},
        {T::CHANNEL_COLR, T::CHANNEL_COLR, T::CHANNEL_GLOS, T::CHANNEL_GLOS, T::CHANNEL_RIND, T::CHANNEL_TRNL,
         T::CHANNEL_DIFF},
    };
    for (const std::vector<int32_t>& others : combinations)
    {
        std::string name;
        for (int32_t channel : others)
            name += std::string(channelName(channel)) + " ";
        SCOPED_TRACE(name + "BUMP");
        const uint32_t value = drawn(others);
        EXPECT_NEAR(int(value), int(towards), 3) << "away from the light: " << away;
    }
    EXPECT_TRUE(ReportCapture::shown().empty()) << ReportCapture::shown().front().message;
}
