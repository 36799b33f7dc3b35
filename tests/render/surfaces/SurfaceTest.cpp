/*
 * Pins down how a Surface takes in texture layers, orders and counts them, and evaluates its
 * animated values at a given time. Layers are handed over as unique_ptr, and addLayer answers with
 * a raw pointer to the accepted layer or null on refusal, so the tests compare those pointers with
 * what the surface stores. Two orders exist side by side: activeLayers is sorted by channel, while
 * layers keeps the order of acceptance. The remaining tests cover sidedness, the smoothing
 * threshold and the release of shared vertex color maps.
 */
#include "SurfaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace surfacetest;

TEST(Surface, Defaults)
{
    Surface s(nullptr, "Body");
    EXPECT_EQ(s.name, "Body");
    for (const AnimatedFloat& c : s.color)
        EXPECT_FLOAT_EQ(c.value, 0.78431374f);
    EXPECT_FLOAT_EQ(s.diffuse.value, 1.0f);
    EXPECT_FLOAT_EQ(s.glossiness.value, 0.4f);
    EXPECT_FLOAT_EQ(s.bump.value, 1.0f);
    EXPECT_FLOAT_EQ(s.transparency.value, 0.0f);
    EXPECT_FALSE(s.smoothing);
    // This is the cosine of two degrees, about 0.99939083, less 0.000001, the same relation that
    // the SmoothingAngle test checks.
    EXPECT_NEAR(s.smoothingCosine, 0.99938983f, 1e-7f);
    EXPECT_FALSE(s.doubleSided);
    EXPECT_EQ(s.backSurfaceIndex, -1);
    EXPECT_EQ(s.reflectionOptions, 1);
    EXPECT_EQ(s.blended, 0);
    EXPECT_FALSE(s.defined);
    EXPECT_EQ(s.layerCount(), 0);
    EXPECT_EQ(s.reflectionCubeTexture, nullptr);
    EXPECT_EQ(s.reflectionCubeSize, 0);

    Surface unnamed(nullptr, nullptr);
    EXPECT_EQ(unnamed.name, "");
}

TEST(Surface, NineLayersKeepTheFirstEight)
{
    Surface s(nullptr, "s");
    // The ninth entry repeats COLR, a channel already accepted once, so its refusal comes from the
    // full slots and not from its channel.
    const int32_t channels[] = {TextureLayer::CHANNEL_COLR, TextureLayer::CHANNEL_DIFF, TextureLayer::CHANNEL_LUMI,
                                TextureLayer::CHANNEL_REFL, TextureLayer::CHANNEL_BUMP, TextureLayer::CHANNEL_TRNL,
                                TextureLayer::CHANNEL_SPEC, TextureLayer::CHANNEL_TRAN, TextureLayer::CHANNEL_COLR};
    TextureLayer* accepted[9];
    for (int i = 0; i < 9; ++i)
        accepted[i] = s.addLayer(imageLayer(channels[i]));
    // Slots in channel order: COLR, LUMI, DIFF, REFL, SPEC, TRAN, TRNL, BUMP.
    const int slotOfAccepted[8] = {0, 2, 1, 3, 7, 6, 4, 5};
    // The table is indexed by order of acceptance. DIFF is second in but lands in slot 2, because
    // COLR and LUMI sort before it; BUMP is fifth in and ends in slot 7.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NE(accepted[i], nullptr);
        EXPECT_EQ(s.activeLayers[slotOfAccepted[i]], accepted[i]) << "layer " << i;
        EXPECT_EQ(s.activeSlot(accepted[i]), slotOfAccepted[i]) << "layer " << i;
        EXPECT_EQ(s.channelCounts[i], 1) << "channel " << i;
    }
    EXPECT_EQ(accepted[8], nullptr);
    EXPECT_EQ(s.numActiveLayers, 8);
    EXPECT_EQ(s.layerCount(), 8);
    EXPECT_EQ(std::accumulate(std::begin(s.channelCounts), std::end(s.channelCounts), 0), 8);
    // A TRAN layer makes the surface blended.
    EXPECT_EQ(s.blended, 1);
}

TEST(Surface, LayersThatAreRefused)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<TextureLayer> layer;
    };
    Case cases[] = {
        {"null", nullptr},
        {"disabled", imageLayer(TextureLayer::CHANNEL_COLR, false)},
        {"without a texture", imageLayer(TextureLayer::CHANNEL_COLR, true, false)},
    };
    Surface s(nullptr, "s");
    // The cases are taken by non-const reference because addLayer takes ownership, so each layer
    // is moved out of the table.
    for (Case& c : cases)
        EXPECT_EQ(s.addLayer(std::move(c.layer)), nullptr) << c.name;
    EXPECT_EQ(s.numActiveLayers, 0);
    EXPECT_EQ(s.layerCount(), 0);
    EXPECT_EQ(s.channelCounts[0], 0);
}

TEST(Surface, GlossLayerTakesASlotButCountsNowhere)
{
    Surface s(nullptr, "s");
    TextureLayer* gloss = s.addLayer(imageLayer(TextureLayer::CHANNEL_GLOS));
    ASSERT_NE(gloss, nullptr);
    EXPECT_EQ(s.activeLayers[0], gloss);
    // Slots and counts are separate books: with a GLOS layer present the counts add up to less
    // than the number of layers, so neither figure can stand in for the other.
    EXPECT_EQ(std::accumulate(std::begin(s.channelCounts), std::end(s.channelCounts), 0), 0);
    EXPECT_EQ(s.blended, 0);
}

TEST(Surface, ActiveSlotsRunByChannelAndKeepTheOrderWithinOne)
{
    Surface s(nullptr, "s");
    const int32_t order[] = {TextureLayer::CHANNEL_BUMP, TextureLayer::CHANNEL_GLOS, TextureLayer::CHANNEL_DIFF,
                             TextureLayer::CHANNEL_COLR, TextureLayer::CHANNEL_TRAN, TextureLayer::CHANNEL_COLR,
                             TextureLayer::CHANNEL_DIFF, TextureLayer::CHANNEL_RIND};
    TextureLayer* accepted[8];
    for (int i = 0; i < 8; ++i)
        accepted[i] = s.addLayer(imageLayer(order[i]));
    // Two COLR, two DIFF, TRAN, BUMP, then GLOS and RIND as accepted: the
    // effects number the sets of the counted channels only.
    TextureLayer* const expected[8] = {accepted[3], accepted[5], accepted[2], accepted[6],
                                       accepted[4], accepted[0], accepted[1], accepted[7]};
    // BUMP is accepted first yet ends in slot 5, behind two COLR, two DIFF and a TRAN layer. A
    // slot number is therefore final only once the last layer has been added.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(s.activeLayers[i], expected[i]) << "slot " << i;
    // All eight slots are filled at this point, so the null look-up has no empty slot to match.
    EXPECT_EQ(s.activeSlot(nullptr), -1);
    // `layers` keeps the order of acceptance, which `findLayer` reads.
    EXPECT_EQ(s.layers[0].get(), accepted[0]);
    EXPECT_EQ(s.findLayer(TextureLayer::CHANNEL_COLR, 2), accepted[5]);
}

TEST(Surface, TransparentWithEitherTransparencyOrATranLayer)
{
    struct Case
    {
        const char* what;
        float transparency, additive;
        bool tranLayer;
        bool transparent;
    } cases[] = {
        {"opaque", 0, 0, false, false},
        {"transparency", 0.5f, 0, false, true},
        {"additive transparency", 0, 0.25f, false, true},
        {"TRAN layer", 0, 0, true, true},
    };
    for (const Case& c : cases)
    {
        Surface s(nullptr, "s");
        s.transparency.value = c.transparency;
        s.additiveTransparency.value = c.additive;
        if (c.tranLayer)
            s.addLayer(imageLayer(TextureLayer::CHANNEL_TRAN));
        EXPECT_EQ(s.isTransparent(0.0), c.transparent) << c.what;
    }
    // Read at the time asked.
    Surface s(nullptr, "s");
    // The ramp gives 0 at time 0 and 0.5 at time 0.5, so the same surface turns from opaque to
    // transparent as time moves on.
    s.transparency.envelope = ramp(0.0f, 1.0f);
    EXPECT_FALSE(s.isTransparent(0.0));
    EXPECT_TRUE(s.isTransparent(0.5));
}

TEST(Surface, FindAndCountLayers)
{
    Surface s(nullptr, "s");
    TextureLayer* first = s.addLayer(imageLayer(TextureLayer::CHANNEL_COLR));
    TextureLayer* bump = s.addLayer(imageLayer(TextureLayer::CHANNEL_BUMP));
    TextureLayer* second = s.addLayer(imageLayer(TextureLayer::CHANNEL_COLR));
    TextureLayer* third = s.addLayer(imageLayer(TextureLayer::CHANNEL_COLR));
    // Layers may be switched off after they were accepted.
    second->enabled = false;

    // The number n counts from 1 over the enabled layers of a channel. With the second COLR layer
    // switched off, n = 2 passes over it to the third and n = 3 finds nothing. Zero and negative
    // numbers give null instead of the first layer.
    struct Case
    {
        int32_t channel, n;
        TextureLayer* expected;
    } cases[] = {
        {TextureLayer::CHANNEL_COLR, 1, first},  {TextureLayer::CHANNEL_COLR, 2, third},
        {TextureLayer::CHANNEL_COLR, 3, nullptr}, {TextureLayer::CHANNEL_BUMP, 1, bump},
        {TextureLayer::CHANNEL_TRAN, 1, nullptr}, {TextureLayer::CHANNEL_COLR, 0, nullptr},
        {TextureLayer::CHANNEL_COLR, -1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.findLayer(c.channel, c.n), c.expected) << "n = " << c.n;
    // Three COLR layers were accepted, but the count looks at the enabled flag when asked and so
    // gives 2.
    EXPECT_EQ(s.countLayers(TextureLayer::CHANNEL_COLR), 2);
    EXPECT_EQ(s.countLayers(TextureLayer::CHANNEL_BUMP), 1);
    EXPECT_EQ(s.countLayers(TextureLayer::CHANNEL_TRAN), 0);
}

TEST(Surface, ImageLayer)
{
    Surface s(nullptr, "s");
    TextureLayer* layer = s.addImageLayer(textureStandIn());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(s.imageLayer, layer);
    EXPECT_EQ(layer->blockType, TextureLayer::BLOCK_IMAP);
    EXPECT_EQ(layer->channel, TextureLayer::CHANNEL_DIFF);
    EXPECT_EQ(layer->projection, TextureLayer::PROJECTION_UV);
    EXPECT_EQ(layer->texture, textureStandIn());
    // Index 1 is the DIFF counter, so an image layer is counted like a layer that came through
    // addLayer.
    EXPECT_EQ(s.channelCounts[1], 1);

    // Without a texture, or without a free slot, nothing changes.
    EXPECT_EQ(s.addImageLayer(nullptr), nullptr);
    // The loop starts at 1 because the image layer already holds a slot; the COLR layers fill the
    // rest.
    for (int i = 1; i < Surface::MAX_ACTIVE_LAYERS; ++i)
        s.addLayer(imageLayer(TextureLayer::CHANNEL_COLR));
    EXPECT_EQ(s.addImageLayer(textureStandIn()), nullptr);
    // A refused call must leave imageLayer on the layer accepted earlier, not reset it to null.
    EXPECT_EQ(s.imageLayer, layer);
}

TEST(Surface, ColorAtATime)
{
    Surface s(nullptr, "s");
    // Only green gets an envelope, so at time 0.25 it reads 0.25 from the ramp while red and blue
    // keep their constant default.
    s.color[1].envelope = ramp(0.0f, 1.0f);
    const Color4f c = s.getColor(0.25);
    EXPECT_FLOAT_EQ(c.r, 0.78431374f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    EXPECT_FLOAT_EQ(c.b, 0.78431374f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // The evaluated value is stored.
    EXPECT_FLOAT_EQ(s.color[1].value, 0.25f);
}

TEST(Surface, Sidedness)
{
    // The cases fit a test that both low bits are set: 3 and 7 have them, 1 and 2 have one each,
    // and 4 has neither although it is larger than 3.
    const struct
    {
        int32_t sides;
        bool doubleSided;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {7, true}, {4, false}};
    for (const auto& c : cases)
    {
        Surface s(nullptr, "s");
        s.setSidedness(c.sides);
        EXPECT_EQ(s.doubleSided, c.doubleSided) << c.sides;
    }
}

TEST(Surface, SmoothingAngle)
{
    const float twoDegrees = float(2.0 * 3.14159265358979323846 / 180.0);
    // The threshold is strict: exactly two degrees stays unsmoothed, and the next representable
    // float above it is smoothed.
    const struct
    {
        float angle;
        bool smoothing;
    } cases[] = {{0.0f, false}, {twoDegrees, false}, {std::nextafter(twoDegrees, 1.0f), true}, {1.5707964f, true}};
    for (const auto& c : cases)
    {
        Surface s(nullptr, "s");
        s.setSmoothingAngle(c.angle);
        EXPECT_EQ(s.smoothing, c.smoothing) << c.angle;
        // The cosine is stored whether or not smoothing is on; an angle of 0 gives 0.999999 with
        // smoothing still false.
        EXPECT_NEAR(s.smoothingCosine, std::cos(double(c.angle)) - 0.000001, 1e-7) << c.angle;
    }
}

TEST(Surface, ReleasesItsVertexColorMaps)
{
    // A new map starts with a count of 1, held by this raw pointer, and the CountedRef stored in
    // the surface raises it to 2.
    auto* map = new PolyMesh::VertexColorMap;  // the loader's reference
    {
        // The inner block ends the surface's life before the count is read again. Reading it
        // afterwards is valid only because the test still holds its own reference.
        Surface s(nullptr, "s");
        s.vertexColorMaps.resize(3);
        s.vertexColorMaps[2] = CountedRef<PolyMesh::VertexColorMap>(map);
        EXPECT_EQ(map->refCount, 2);
    }
    EXPECT_EQ(map->refCount, 1);
    // The last reference is given up through release, as the map is shared by count and not
    // deleted directly.
    map->release();
}
