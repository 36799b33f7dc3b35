// The binding of read records into a meta, on fixtures built in the test:
// gradients, clips of every kind with their settings, address modes, the
// numbering of envelopes and clips, layers and their maps.
#include "LwoBytes.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "platform/gfx/GfxTypes.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/textures/GradientTexture.h"
#include "render/textures/ProceduralTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Meta.h"
#include "NoFiles.h"

#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <string>

using namespace lwo;

namespace
{
// The layer number is zero-based in the chunk, while bound layers are named from one: layer(2,
// "new") ends up at index 2 of the file's layers under the name "fixture.lwo:3 new".
std::string layer(uint16_t number, const std::string& name = "")
{
    return chunk("LAYR", u2(number) + u2(0) + vec(0, 0, 0) + s0(name));
}

// The unit square as one FACE polygon of surface tag `tag`.
std::string square(uint16_t tag = 0)
{
    // The order matters: POLS refers to the points ahead of it, and PTAG to the polygons ahead of
    // it. The PTAG entry gives polygon 0 the tag with index `tag`, so the caller has to supply a
    // TAGS chunk with that many names, or rely on the default surface.
    return squarePoints() + chunk("POLS", "FACE" + quad(0, 1, 2, 3)) + chunk("PTAG", "SURF" + vx(0) + u2(tag));
}

// An object of one layer holding the square, whose surface "Skin" is
// defined by `surfaceChunks`, after `before` (clips, envelopes).
std::string object(const std::string& before, const std::string& surfaceChunks)
{
    // "Skin" is the sole entry of TAGS, so it is tag 0, the one square() uses by default. A
    // surface reaches its polygons through that name, so the SURF chunk has to repeat it exactly.
    return form(chunk("TAGS", s0("Skin")) + layer(0) + square() + before + chunk("SURF", s0("Skin") + s0("") + surfaceChunks));
}

// Builds one texture block. The first sub-chunk is the block's header, named by `type`, and holds
// the ordinal, the channel and whatever `header` adds, such as ENAB. `subChunks` follow the header
// as its siblings. A setting passed through the wrong one of the two parameters lands at the wrong
// level of nesting.
std::string block(const std::string& type, const std::string& ordinal, const std::string& channel,
                  const std::string& subChunks, const std::string& header = "")
{
    return sub("BLOK", sub(type, s0(ordinal) + sub("CHAN", channel) + header) + subChunks);
}

// An image map on the colour channel with projection 5, the UV projection. `clip` has to match the
// number of a CLIP chunk in the same object; `more` goes beside PROJ and IMAG, which is where
// tests put WRAP, TMAP, TAMP or VMAP.
std::string imageBlock(uint32_t clip, const std::string& ordinal = "\x80", const std::string& more = "")
{
    return block("IMAP", ordinal, "COLR", sub("PROJ", u2(5)) + sub("IMAG", vx(clip)) + more);
}

// A clip showing one image file. `number` is what IMAG and XREF refer to, and `more` adds
// sub-chunks after the source, such as BRIT or GAMM.
std::string still(uint32_t number, const std::string& name, const std::string& more = "")
{
    return chunk("CLIP", u4(number) + sub("STIL", s0(name)) + more);
}

// An envelope of one linear key.
std::string envelope(uint32_t number, float value)
{
    // The key lies at time 0, so evaluating the envelope there gives `value` itself. SPAN
    // describes the key before it and therefore comes second.
    return chunk("ENVL", vx(number) + sub("KEY ", f4(0) + f4(value)) + sub("SPAN", "LINE"));
}

// Gives each test a fresh meta, a temporary directory and a capture of load reports. Tests build
// bytes, pass them to bind() and then look at what arrived in `meta`. Those that need several
// independent metas make local ones and run the reader and binder themselves.
class LWO2BindingTest : public ::testing::Test
{
protected:
    // Runs the whole path from bytes to a bound file: the reader makes records, the binder turns
    // them into engine objects in `meta`. Returns null if the reader gives nothing. The meta owns
    // the file, so the returned pointer lasts only as long as its entry in meta.objectFiles.
    // `name` becomes the prefix of surface and layer names, so two objects in one meta need
    // different names.
    LWObjectFile* bind(const std::string& bytes, const char* name = "fixture.lwo")
    {
        auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
        if (!object)
            return nullptr;
        LWO2Binder binder(meta, disk);
        // Has to be set before bind(), because the address modes of the layers are settled while
        // binding.
        binder.addressCaps = addressCaps;
        meta.objectFiles.push_back(binder.bind(*object, name));
        return meta.objectFiles.back().get();
    }

    // Looks under the default file name, so it serves objects bound without a name of their own. A
    // missing surface marks the test as failed but still yields a reference, the meta's first
    // surface, since ASSERT macros cannot be used in a function that returns a value.
    Surface& skin()
    {
        Surface* surface = meta.findSurface("fixture.lwo@Skin");
        EXPECT_NE(surface, nullptr);
        return surface ? *surface : *meta.surfaces.front();
    }

    // Returns null after recording a failure when the count differs from one, so callers assert on
    // the pointer before using it. This also proves that other blocks of the fixture were dropped.
    TextureLayer* onlyLayer()
    {
        Surface& surface = skin();
        EXPECT_EQ(surface.numActiveLayers, 1);
        return surface.numActiveLayers == 1 ? surface.activeLayers[0] : nullptr;
    }

    ReportCapture reports{REPORT_LOAD};
    TempDir dir;
    // Takes its path from `dir`, so it has to be declared after it: members are constructed in
    // order of declaration. Files a test writes through `dir` are then found by the binder.
    DiskFile disk{(dir.path() + "/").c_str()};
    Meta meta{"fixtures", nullptr};
    // What the binder is told the device can do. A test that wants a weaker device changes it
    // before calling bind().
    uint32_t addressCaps = ADDRESS_CAPS_ALL;
};
}

// Binds a ramp from red to blue and samples its channels at, between and outside the keys, once
// for each interpolation.
TEST_F(LWO2BindingTest, GradientKeysShapeTheRampChannels)
{
    // Red falls from 1 at the first key to 0 at the second. Interpolation 0 blends, giving 0.5
    // halfway; 2 holds the earlier key's value, giving 1.
    const struct
    {
        uint16_t interpolation;
        float redAtHalf;
    } cases[] = {{0, 0.5f}, {2, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interpolation);
        // A meta per case keeps the texture count at one and lets both cases use the same surface
        // name.
        Meta local("gradient", nullptr);
        // Each key is five floats: a position, then red, green, blue and alpha. The first is
        // opaque red at 0, the second opaque blue at 1. IKEY below carries one interpolation per
        // key.
        const std::string keys = f4(0) + f4(1) + f4(0) + f4(0) + f4(1) + /**/ f4(1) + f4(0) + f4(0) + f4(1) + f4(1);
        const std::string bytes = object(
            "", block("GRAD", "\x80", "COLR",
                      sub("PNAM", s0("Slope")) + sub("GRST", f4(0)) + sub("GREN", f4(1)) + sub("FKEY", keys) +
                          sub("IKEY", u2(c.interpolation) + u2(c.interpolation))));
        auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fixture.lwo");
        ASSERT_TRUE(object);
        local.objectFiles.push_back(LWO2Binder(local, disk).bind(*object, "fixture.lwo"));
        Surface* surface = local.findSurface("fixture.lwo@Skin");
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->numActiveLayers, 1);
        TextureLayer& layer = *surface->activeLayers[0];
        // The parameter name is turned into a number while binding; "Slope" becomes 2.
        EXPECT_EQ(layer.gradientInput, 2);
        ASSERT_EQ(layer.gradientKeys.size(), 2u);
        EXPECT_EQ(layer.gradientKeys[1].interpolation, c.interpolation);
        auto* ramp = dynamic_cast<GradientTexture*>(layer.texture);
        ASSERT_NE(ramp, nullptr);
        // The ramp points at the surface's own layer, not at a copy, so it reads the keys and
        // channels checked here and depends on the layer staying at its address.
        EXPECT_EQ(ramp->layer, &layer);
        ASSERT_EQ(local.textures.size(), 1u);
        EXPECT_NEAR(layer.gradientColor[0].get(0.0), 1.0, 1e-6);
        EXPECT_NEAR(layer.gradientColor[0].get(0.5), c.redAtHalf, 1e-6);
        EXPECT_NEAR(layer.gradientColor[2].get(1.0), 1.0, 1e-6);
        EXPECT_NEAR(layer.gradientColor[3].get(0.5), 1.0, 1e-6);
        // Constant before the first key and after the last.
        EXPECT_NEAR(layer.gradientColor[0].get(-1.0), 1.0, 1e-6);
        EXPECT_NEAR(layer.gradientColor[2].get(2.0), 1.0, 1e-6);
    }
}

// ENAB 0 sits in the block's header. The block has a valid key, so it is the flag that keeps both
// the layer and its ramp texture out.
TEST_F(LWO2BindingTest, DisabledGradientLeavesNoTextureBehind)
{
    const std::string keys = f4(0) + f4(1) + f4(0) + f4(0) + f4(1);
    bind(object("", block("GRAD", "\x80", "COLR", sub("FKEY", keys), sub("ENAB", u2(0)))));
    EXPECT_EQ(skin().numActiveLayers, 0);
    EXPECT_TRUE(meta.textures.empty());
}

// Two procedural blocks go in, but only the turbulence one comes out: the wood block gets neither
// a layer nor a texture, which onlyLayer() and the final count confirm.
TEST_F(LWO2BindingTest, ProceduralTexturesOnlyForTheirThreePatterns)
{
    bind(object("", block("PROC", "\x80", "COLR", sub("FUNC", s0("Turbulence")) + sub("WRAP", u2(2) + u2(3))) +
                        block("PROC", "\x81", "DIFF", sub("FUNC", s0("Wood")))));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    auto* texture = dynamic_cast<ProceduralTexture*>(layer->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->layer.proceduralName, "Turbulence");
    // The texture's copy of the settings has the address modes.
    EXPECT_EQ(texture->layer.addressU, gfx::TADDRESS_MIRROR);
    // WRAP holds the width mode first and the height mode second: 2 becomes mirror for U, and 3
    // becomes clamp for V.
    EXPECT_EQ(texture->layer.addressV, gfx::TADDRESS_CLAMP);
    EXPECT_EQ(meta.textures.size(), 1u);
}

TEST_F(LWO2BindingTest, ImageSequenceFramesThatExist)
{
    // The contents are no pictures and the frames are still expected, so binding goes by the
    // presence of the files. A file with .dds appended also stands for the frame: fire003.jpg.dds
    // makes frame 3 exist, under the name fire003.jpg.
    dir.write("fire001.jpg", "not a picture");
    dir.write("fire003.jpg.dds", "not a picture either");
    // In order: 3 digits, flags 0, frame offset 2, a reserved 0, first frame 1, last frame 3, then
    // prefix and suffix. Frame 1 is thus "fire" + "001" + ".jpg".
    const std::string sequence = u1(3) + u1(0) + u2(2) + u2(0) + u2(1) + u2(3) + s0("fire") + s0(".jpg");
    bind(object(chunk("CLIP", u4(1) + sub("ISEQ", sequence)), imageBlock(1)));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    auto* texture = dynamic_cast<SequenceTexture*>(layer->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name, "fire");
    EXPECT_EQ(texture->firstFrame, 1u);
    EXPECT_EQ(texture->lastFrame, 3u);
    EXPECT_EQ(texture->frameOffset, 2);
    // Without a TIME sub-chunk the rate is 30 frames a second.
    EXPECT_FLOAT_EQ(texture->frameRate, 30.0f);
    ASSERT_EQ(texture->frames.size(), 3u);
    ASSERT_NE(texture->frames[0], nullptr);
    EXPECT_EQ(texture->frames[0]->name, "fire001.jpg");
    // A missing frame leaves a null in its place rather than closing the gap, so frame n stays at
    // index n - firstFrame: frame 3 is at 3 - 1 = 2. Code walking the frames has to expect nulls.
    EXPECT_EQ(texture->frames[1], nullptr);
    ASSERT_NE(texture->frames[2], nullptr);
    EXPECT_EQ(texture->frames[2]->name, "fire003.jpg");
    // Only the sequence is the meta's; its frames are its own.
    EXPECT_EQ(meta.textures.size(), 1u);
}

// The range runs from 5 to 4, so last - first + 1 is 0 frames. The clip then gives no texture, and
// the block that names it takes no layer.
TEST_F(LWO2BindingTest, SequenceEndingBeforeItsStartMakesNoTexture)
{
    const std::string sequence = u1(3) + u1(0) + u2(0) + u2(0) + u2(5) + u2(4) + s0("fire") + s0(".jpg");
    bind(object(chunk("CLIP", u4(1) + sub("ISEQ", sequence)), imageBlock(1)));
    EXPECT_EQ(skin().numActiveLayers, 0);
    EXPECT_TRUE(meta.textures.empty());
}

// TIME holds start, duration and rate, here 0, 2 and 24, and the third value replaces the default
// of 30. Neither smoke frame is on disk, yet the sequence still gets its texture.
TEST_F(LWO2BindingTest, TimeOfTwelveBytesSetsTheFrameRate)
{
    const std::string sequence = u1(1) + u1(0) + u2(0) + u2(0) + u2(1) + u2(2) + s0("smoke") + s0(".jpg");
    bind(object(chunk("CLIP", u4(1) + sub("ISEQ", sequence) + sub("TIME", f4(0) + f4(2) + f4(24))),
                imageBlock(1)));
    ASSERT_EQ(meta.textures.size(), 1u);
    EXPECT_FLOAT_EQ(meta.textures[0]->frameRate, 24.0f);
}

TEST_F(LWO2BindingTest, VideoClipsMakeVideoTexturesByName)
{
    // No data: no name, so no texture.
    bind(object(chunk("CLIP", u4(1) + sub("ANIM", "")), imageBlock(1)));
    EXPECT_EQ(skin().numActiveLayers, 0);
    EXPECT_TRUE(meta.textures.empty());

    // A second meta lets the named clip use the same file and surface names without meeting what
    // the first bind left.
    Meta other("video", nullptr);
    dir.write("movie.avi", "");
    // The ANIM data starts with the file name, followed by the server name and its data; the
    // texture takes its name from the first string and its loop mode from FLAG.
    const std::string bytes =
        object(chunk("CLIP", u4(1) + sub("ANIM", s0("movie.avi") + s0("server") + u4(0)) + sub("FLAG", u4(2))),
               imageBlock(1));
    auto read = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fixture.lwo");
    ASSERT_TRUE(read);
    other.objectFiles.push_back(LWO2Binder(other, disk).bind(*read, "fixture.lwo"));
    ASSERT_EQ(other.textures.size(), 1u);
    auto* video = dynamic_cast<VideoTexture*>(other.textures[0].get());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->name, "movie.avi");
    EXPECT_EQ(video->loopMode, 2u);
}

// Checks how the FLAG bits of a clip become a single loop mode.
TEST_F(LWO2BindingTest, FlagBitsChooseThePlaybackMode)
{
    const struct
    {
        // Where several mode bits are set, the highest wins in these cases: 5 is 4 | 1 and gives
        // 4, 0x103 is 0x100 | 2 | 1 and gives 0x100. The bit 0x8 is no mode, so that clip falls
        // back to repeating.
        uint32_t flag;
        uint32_t mode;
    } cases[] = {{5, 4}, {1, 1}, {0x103, 0x100}, {0x8, SequenceTexture::LOOP_REPEAT}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        Meta local("flags", nullptr);
        const std::string sequence = u1(1) + u1(0) + u2(0) + u2(0) + u2(1) + u2(2) + s0("f") + s0(".jpg");
        // No block uses the clip, and a texture is still expected: clips become textures whether
        // or not a surface names them.
        const std::string bytes = object(chunk("CLIP", u4(1) + sub("ISEQ", sequence) + sub("FLAG", u4(c.flag))), "");
        auto read = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fixture.lwo");
        ASSERT_TRUE(read);
        local.objectFiles.push_back(LWO2Binder(local, disk).bind(*read, "fixture.lwo"));
        ASSERT_EQ(local.textures.size(), 1u);
        EXPECT_EQ(local.textures[0]->loopMode, c.mode);
    }
}

// Filter values of a clip carry a plain number and an envelope number, and both have to reach the
// texture.
TEST_F(LWO2BindingTest, ClipFilterValuesWithTheirEnvelopes)
{
    bind(object(envelope(3, 0.25f) + still(1, "wood.jpg",
                                           sub("BRIT", f4(0.5f) + vx(3)) + sub("GAMM", f4(2.2f) + vx(0)) +
                                               sub("AMOD", u2(1))),
                imageBlock(1)));
    ASSERT_EQ(meta.textures.size(), 1u);
    Texture& texture = *meta.textures[0];
    EXPECT_FLOAT_EQ(texture.brightness.value, 0.5f);
    ASSERT_NE(texture.brightness.envelope, nullptr);
    // With an envelope present, get() returns the envelope's value, 0.25, while the plain 0.5
    // stays readable in `value`.
    EXPECT_DOUBLE_EQ(texture.brightness.get(0.0), 0.25);
    EXPECT_FLOAT_EQ(texture.gamma.value, 2.2f);
    // Envelope number 0 finds nothing here because the object defines only envelope 3. Zero is not
    // reserved: where an envelope 0 exists, it is used, as LargeEnvelopeAndClipNumbers checks.
    EXPECT_EQ(texture.gamma.envelope, nullptr);
    EXPECT_EQ(texture.alphaMode, 1);
}

// Markers inside the file name steer the texture flags: "_nodxt" takes away staging, and with
// "_noscale" added the texture keeps its own size and loses its mipmaps too.
TEST_F(LWO2BindingTest, StillImageFlagsFollowTheirNames)
{
    const struct
    {
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"C:images/wood.jpg", TEXTURE_STAGED | TEXTURE_MIPMAPPED},
        {"wood_nodxt.jpg", TEXTURE_MIPMAPPED},
        {"wood_nodxt_noscale.jpg", TEXTURE_NON_POW2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Meta local("stills", nullptr);
        // Unbound, so no channel flag is added.
        const std::string bytes = object(still(1, c.name), "");
        auto read = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fixture.lwo");
        ASSERT_TRUE(read);
        local.objectFiles.push_back(LWO2Binder(local, disk).bind(*read, "fixture.lwo"));
        ASSERT_EQ(local.textures.size(), 1u);
        EXPECT_EQ(local.textures[0]->flags, c.flags);
    }
    // The loop bound into local metas, so the fixture's meta is still empty and textures[0] below
    // can only come from the next bind.
    ASSERT_EQ(meta.textures.size(), 0u);
    // LWO2 writes a path as volume, colon, then the rest without a slash; binding inserts the
    // slash after the colon.
    bind(object(still(1, "C:images/wood.jpg"), imageBlock(1)));
    EXPECT_EQ(meta.textures[0]->name, "C:/images/wood.jpg");
}

// Clip numbers count within one object file, so the same image is number 1 in one and 7 in the
// other. Sharing goes by the image, and both layers end up with the same texture pointer.
TEST_F(LWO2BindingTest, ObjectsOfOneMetaShareAStillImage)
{
    bind(object(still(1, "wood.jpg"), imageBlock(1)), "first.lwo");
    bind(object(still(7, "wood.jpg"), imageBlock(7)), "second.lwo");
    ASSERT_EQ(meta.textures.size(), 1u);
    EXPECT_EQ(meta.findSurface("first.lwo@Skin")->activeLayers[0]->texture,
              meta.findSurface("second.lwo@Skin")->activeLayers[0]->texture);
}

// Clip 2 refers to clip 1 and gets a texture of its own under the name given in XREF. Clip 3
// refers to number 9, which does not exist, so it gives no texture and its block no layer. That
// leaves two textures and one layer from three clips and two blocks.
TEST_F(LWO2BindingTest, ReferencedClipIsACopyUnderItsOwnName)
{
    bind(object(still(1, "wood.jpg") + chunk("CLIP", u4(2) + sub("XREF", u4(1) + s0("wood copy"))) +
                    chunk("CLIP", u4(3) + sub("XREF", u4(9) + s0("nothing"))),
                imageBlock(2) + imageBlock(3, "\x81")));
    ASSERT_EQ(meta.textures.size(), 2u);
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->texture, meta.textures[1].get());
    EXPECT_EQ(layer->texture->name, "wood copy");
}

// Feeds wrapAddressModes() directly with modes, projections and device capabilities, then repeats
// one case through a whole block.
TEST_F(LWO2BindingTest, WrapAddressModesFollowTheDevice)
{
    constexpr uint32_t ALL = ADDRESS_CAPS_ALL;
    // Modes are 1 wrap, 2 mirror, 3 clamp and 4 border; WRAP value 0 asks for border. Without
    // border support 0 falls to clamp, and without clamp to wrap. Mirror falls to wrap. If U and V
    // cannot differ, both take V's mode after its fallback: (2, 3) gives 3, 3, while (3, 2)
    // without mirror gives 1, 1. Projection 1 forces wrap on U, projection 2 on both, and a
    // texture that is not a power of two is clamped on both.
    const struct
    {
        uint16_t width, height;
        int32_t projection;
        uint32_t flags, caps;
        int32_t u, v;
    } cases[] = {
        {0, 0, 5, 0, ALL, 4, 4},
        {0, 0, 5, 0, ADDRESS_CAPS_CLAMP | ADDRESS_CAPS_INDEPENDENT_UV, 3, 3},
        {0, 0, 5, 0, 0, 1, 1},
        {2, 3, 5, 0, ALL, 2, 3},
        {2, 3, 5, 0, ALL & ~uint32_t(ADDRESS_CAPS_BORDER), 2, 3},
        {2, 3, 5, 0, ALL & ~uint32_t(ADDRESS_CAPS_INDEPENDENT_UV), 3, 3},
        {3, 2, 5, 0, ALL & ~uint32_t(ADDRESS_CAPS_INDEPENDENT_UV | ADDRESS_CAPS_MIRROR), 1, 1},
        {2, 3, 5, 0, ALL & ~uint32_t(ADDRESS_CAPS_MIRROR), 1, 3},
        {1, 0, 5, 0, ALL, 1, 4},
        {2, 3, 1, 0, ALL, 1, 3},
        {2, 3, 2, 0, ALL, 1, 1},
        {2, 0, 5, TEXTURE_NON_POW2, ALL, 3, 3},
        {7, 9, 5, 0, ALL, 7, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << ',' << c.height << " projection " << c.projection
                                        << " caps " << c.caps);
        // -1 is no address mode, so an output the function failed to set shows up in the
        // comparison.
        int32_t u = -1, v = -1;
        wrapAddressModes({c.width, c.height}, c.projection, c.flags, c.caps, u, v);
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }

    // Through a block: WRAP (2, 3) on a device without border.
    addressCaps = ALL & ~uint32_t(ADDRESS_CAPS_BORDER);
    bind(object(still(1, "wood.jpg"), imageBlock(1, "\x80", sub("WRAP", u2(2) + u2(3)))));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->addressU, gfx::TADDRESS_MIRROR);
    EXPECT_EQ(layer->addressV, gfx::TADDRESS_CLAMP);
}

TEST_F(LWO2BindingTest, LargeEnvelopeAndClipNumbers)
{
    // vx() numbers take two bytes below 0xFF00 and four from there on, so 0xFF00 is the first to
    // need the long form. 0x8000 has the top bit of the short form set and would turn negative if
    // read as signed. 0 has to work as an ordinary number.
    const uint32_t numbers[] = {0, 0xFF00, 0x8000, 0x123456};
    std::string before, blocks;
    // Raised by one per block, so the slots come out in the order of `numbers` and the loop below
    // can use one index for both.
    char ordinal = '\x80';
    for (uint32_t n : numbers)
    {
        before += envelope(n, float(n)) + still(n, "image" + std::to_string(n) + ".jpg");
        blocks += block("IMAP", std::string(1, ordinal++), "COLR",
                        sub("IMAG", vx(n)) + sub("TAMP", f4(1) + vx(n)) + sub("PROJ", u2(5)));
    }
    bind(object(before, blocks));
    Surface& surface = skin();
    ASSERT_EQ(surface.numActiveLayers, 4);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(numbers[i]);
        TextureLayer& layer = *surface.activeLayers[i];
        ASSERT_NE(layer.texture, nullptr);
        EXPECT_EQ(layer.texture->name, "image" + std::to_string(numbers[i]) + ".jpg");
        ASSERT_NE(layer.amplitude.envelope, nullptr);
        EXPECT_EQ(layer.amplitude.envelope->asEnvelope()->index, int32_t(numbers[i]));
        // The numbers are all below 2^24, which a float holds exactly, so the value can be
        // compared without tolerance.
        EXPECT_DOUBLE_EQ(layer.amplitude.get(0.0), double(float(numbers[i])));
    }
}

// Several settings may name one envelope. Each gets a holder of its own, while the keys behind the
// holders are shared, so releasing one setting must leave the others working.
TEST_F(LWO2BindingTest, EachUseOfAnEnvelopeHasItsOwnHolder)
{
    // COLR 5 animates red, green and blue with 5, 6 and 7; LUMI and DIFF
    // both name 6.
    bind(object(envelope(5, 0.1f) + envelope(6, 0.2f) + envelope(7, 0.3f) + envelope(1, 9.0f),
                sub("COLR", vec(1, 1, 1) + vx(5)) + sub("LUMI", f4(0) + vx(6)) + sub("DIFF", f4(0) + vx(6))));
    Surface& surface = skin();
    const float expected[3] = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(surface.color[i].envelope, nullptr);
        EXPECT_NEAR(surface.color[i].get(0.0), expected[i], 1e-6);
    }
    ASSERT_NE(surface.luminosity.envelope, nullptr);
    ASSERT_NE(surface.diffuse.envelope, nullptr);
    EXPECT_NE(surface.luminosity.envelope.get(), surface.diffuse.envelope.get());
    EXPECT_NE(surface.luminosity.envelope.get(), surface.color[1].envelope.get());
    EXPECT_NEAR(surface.diffuse.get(0.0), 0.2, 1e-6);
    // The uses share the keys of envelope 6.
    EXPECT_EQ(surface.luminosity.envelope->asEnvelope(), surface.diffuse.envelope->asEnvelope());
    EXPECT_EQ(surface.diffuse.envelope->asEnvelope()->index, 6);
    // Each holder lets go of its own: the last one frees the keys.
    surface.luminosity.envelope.reset();
    // Green was the third user of envelope 6, because COLR counts up from 5. After both resets the
    // diffuse setting is the last one holding those keys.
    surface.color[1].envelope.reset();
    EXPECT_NEAR(surface.diffuse.get(0.0), 0.2, 1e-6);
}

// Blocks are given out of order, as 0x90, 0x80 and 0x88. Colour blocks come out sorted, 0x80
// before 0x90, but the transparency block at 0x88 lands after both: ordinals order blocks within a
// channel, not across these two channels.
TEST_F(LWO2BindingTest, BlocksTakeTheirSlotsInOrdinalOrder)
{
    bind(object(still(1, "second.jpg") + still(2, "first.jpg"),
                imageBlock(1, "\x90") + imageBlock(2, "\x80") +
                    block("IMAP", "\x88", "TRAN", sub("IMAG", vx(1)) + sub("PROJ", u2(5)))));
    Surface& surface = skin();
    ASSERT_EQ(surface.numActiveLayers, 3);
    EXPECT_EQ(surface.activeLayers[0]->texture->name, "first.jpg");
    EXPECT_EQ(surface.activeLayers[1]->texture->name, "second.jpg");
    EXPECT_EQ(surface.activeLayers[2]->channel, TextureLayer::CHANNEL_TRAN);
    // The transparency layer makes the surface blended and its image alpha.
    EXPECT_EQ(surface.blended, 1);
    EXPECT_TRUE(surface.activeLayers[2]->texture->flags & TEXTURE_ALPHA_ONLY);
    EXPECT_TRUE(meta.objectFiles[0]->layers[0]->hasTransparency);
}

// One surface with many settings, also checking what should stay unset: a TRAN of 0 without an
// envelope leaves the surface opaque and the layer without transparency.
TEST_F(LWO2BindingTest, SurfaceSettings)
{
    bind(object("", sub("SIDE", u2(3)) + sub("SMAN", f4(0.0523598776f)) + sub("RFOP", u2(3)) +
                        sub("TRAN", f4(0) + vx(0)) + sub("back", s0("Inside"))));
    Surface& surface = skin();
    EXPECT_TRUE(surface.doubleSided);
    EXPECT_TRUE(surface.smoothing);
    // The angle is 3 degrees in radians. The surface stores its cosine, about 0.99863, lowered by
    // 0.000001.
    EXPECT_NEAR(surface.smoothingCosine, std::cos(0.0523598776) - 0.000001, 1e-6);
    EXPECT_EQ(surface.reflectionOptions, 3);
    // No device: no cube.
    EXPECT_EQ(surface.reflectionCubeTexture, nullptr);
    EXPECT_EQ(surface.blended, 0);
    LWObjectFile& file = *meta.objectFiles[0];
    ASSERT_EQ(file.surfaceCount(), 2);
    // "Inside" is named as the back surface but has no SURF chunk. It still gets an entry, at
    // index 1 after "Skin", so the index is valid; `defined` stays false to mark it as a mere
    // name.
    EXPECT_EQ(surface.backSurfaceIndex, 1);
    EXPECT_EQ(file.surfaceAt(1)->name, "fixture.lwo@Inside");
    EXPECT_FALSE(file.surfaceAt(1)->defined);
    EXPECT_FALSE(file.layers[0]->hasTransparency);
}

// RFOP 0 asks for the backdrop alone. The surface has no transparency setting, so the reflection
// option by itself turns blending on.
TEST_F(LWO2BindingTest, AReflectionOnlyOfTheBackdropBlends)
{
    bind(object("", sub("RFOP", u2(0))));
    EXPECT_EQ(skin().blended, 1);
}

// Covers geometry ahead of any LAYR, a gap in the layer numbers, a number used twice, and an
// object with no TAGS chunk.
TEST_F(LWO2BindingTest, LayersWithoutLayerChunkOrTagsAndReplacedLayers)
{
    // The first square has no LAYR and goes to layer 0. Layer 2 appears twice, and the later one
    // counts. Its second FACE polygon names point 9 although there are four points, and its PTCH
    // polygon does not show up in the mesh.
    const std::string bytes =
        form(square() + layer(2, "old") + square() + layer(2, "new") + squarePoints() +
             chunk("POLS", "FACE" + quad(0, 1, 2, 3) + quad(0, 1, 2, 9) + quad(3, 2, 1, 0)) +
             chunk("POLS", "PTCH" + quad(0, 1, 2, 3)) + chunk("PTAG", "SURF" + vx(0) + u2(0)));
    LWObjectFile* file = bind(bytes);
    ASSERT_NE(file, nullptr);
    // The list is indexed by layer number, so its size is the highest number plus one, and the
    // unused number 1 holds a null.
    ASSERT_EQ(file->layers.size(), 3u);
    ASSERT_NE(file->layers[0], nullptr);
    EXPECT_EQ(file->layers[0]->name, "fixture.lwo:1");
    EXPECT_EQ(file->layers[1], nullptr);
    ASSERT_NE(file->layers[2], nullptr);
    EXPECT_EQ(file->layers[2]->name, "fixture.lwo:3 new");
    PolyMesh* mesh = file->layers[2]->asPolyMesh();
    ASSERT_EQ(mesh->polygonCount(), 2);
    // The polygon naming point 9 is gone; the next keeps its index.
    EXPECT_EQ(mesh->polygons[1].polygonIndex, 2);
    EXPECT_EQ(mesh->polygons[1].indices, (std::vector<uint32_t>{3, 2, 1, 0}));
    ASSERT_EQ(file->surfaceCount(), 1);
    // Tag 0 has no name to refer to, so the polygons go to a surface called "Default".
    EXPECT_EQ(file->surfaceAt(0)->name, "fixture.lwo@Default");
}

// Follows maps from their chunks to the layers and surface that name them: a UV map with per-point
// and per-polygon values, a colour map, and one map picked out of a long list.
TEST_F(LWO2BindingTest, UVAndColourMapsOfTheLayersABlockAndASurfaceName)
{
    // Per-point values for points 0 and 2 only: (0.5, 0.25) and (1, 1).
    std::string maps = chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(0) + f4(0.5f) + f4(0.25f) + vx(2) + f4(1) + f4(1));
    // A VMAD entry names a point and then a polygon. This one gives point 0 a different value,
    // (0.75, 0.125), within polygon 0 and leaves its general value as it was.
    maps += chunk("VMAD", "TXUV" + u2(2) + s0("uv") + vx(0) + vx(0) + f4(0.75f) + f4(0.125f));
    maps += chunk("VMAP", "RGB " + u2(3) + s0("paint") + vx(1) + vec(1, 0.5f, 0));
    // Many maps that nobody names cost nothing.
    for (int i = 0; i < 2049; ++i)
        maps += chunk("VMAP", "TXUV" + u2(2) + s0("spare" + std::to_string(i)) + vx(3) + f4(float(i)) + f4(0));
    const std::string bytes = form(chunk("TAGS", s0("Skin")) + layer(0) + square() + maps +
                                   still(1, "wood.jpg") +
                                   chunk("SURF", s0("Skin") + s0("") +
                                                     imageBlock(1, "\x80", sub("VMAP", s0("uv"))) +
                                                     block("IMAP", "\x81", "DIFF",
                                                           sub("IMAG", vx(1)) + sub("VMAP", s0("spare2048"))) +
                                                     sub("VCOL", f4(1) + vx(0) + "RGB " + s0("paint"))));
    bind(bytes);
    Surface& surface = skin();
    ASSERT_EQ(surface.numActiveLayers, 2);
    TextureLayer& colour = *surface.activeLayers[0];
    ASSERT_EQ(colour.uvMaps.size(), 1u);
    const PolyMesh::UVMap& uv = *colour.uvMaps[0];
    EXPECT_EQ(uv.name, "uv");
    ASSERT_NE(uv.pointValue(0), nullptr);
    EXPECT_FLOAT_EQ(uv.pointValue(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(uv.pointValue(0)[1], 0.25f);
    // UV maps are stored with three floats per point; a map of dimension two leaves the third at
    // 0.
    EXPECT_FLOAT_EQ(uv.pointValue(0)[2], 0.0f);
    EXPECT_FLOAT_EQ(uv.pointValue(2)[0], 1.0f);
    const PolygonMapValues* record = uv.polygonValues(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->points, std::vector<uint32_t>{0});
    EXPECT_FLOAT_EQ(PolyMesh::UVMap::entryValue(*record, 0)[0], 0.75f);

    const PolyMesh::UVMap& spare = *surface.activeLayers[1]->uvMaps[0];
    EXPECT_EQ(spare.name, "spare2048");
    // "spare2048" is the last of the 2049 maps, and point 3 of each holds the map's number, so the
    // value shows that the right one was found.
    EXPECT_FLOAT_EQ(spare.pointValue(3)[0], 2048.0f);

    ASSERT_TRUE(surface.hasVertexColors());
    const PolyMesh::VertexColorMap& paint = *surface.vertexColorMaps[0];
    EXPECT_EQ(paint.name, "paint");
    const float* c = paint.pointValue(1);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    // An RGB map has three values per point, and the fourth is filled with 1, making the colour
    // opaque.
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_FLOAT_EQ(surface.vertexColorIntensity.value, 1.0f);
}

// "Ghost" is not in TAGS, so no polygon can use it. Its SURF chunk is passed over without a
// report, and the one after it is still applied.
TEST_F(LWO2BindingTest, SurfaceOfAnUnknownTagIsSkipped)
{
    LWObjectFile* file = bind(form(chunk("TAGS", s0("Skin")) + layer(0) + square() +
                                   chunk("SURF", s0("Ghost") + s0("") + sub("SIDE", u2(3))) +
                                   chunk("SURF", s0("Skin") + s0("") + sub("SIDE", u2(3)))));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(skin().doubleSided);
    EXPECT_EQ(meta.findSurface("fixture.lwo@Ghost"), nullptr);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2BindingTest, MapsOfFewPointsKeepOnlyTheirs)
{
    // 16 points; the map lists points 9 and 3 (twice: the later value
    // counts), and per-polygon values for the second polygon only.
    std::string points;
    for (int i = 0; i < 16; ++i)
        points += vec(float(i), 0, 0);
    // VMAP lists point 9, then point 3 twice. VMAD gives polygon 1 values for points 6 and 5, in
    // that order; polygon 0 gets none.
    const std::string maps =
        chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(9) + f4(9) + f4(9) + vx(3) + f4(1) + f4(1) + vx(3) + f4(3) + f4(3)) +
        chunk("VMAD", "TXUV" + u2(2) + s0("uv") + vx(6) + vx(1) + f4(6) + f4(6) + vx(5) + vx(1) + f4(5) + f4(5));
    bind(form(chunk("TAGS", s0("Skin")) + layer(0) + chunk("PNTS", points) +
              chunk("POLS", "FACE" + quad(0, 1, 2, 3) + quad(4, 5, 6, 7)) + maps + still(1, "wood.jpg") +
              chunk("SURF", s0("Skin") + s0("") + imageBlock(1, "\x80", sub("VMAP", s0("uv"))))));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->uvMaps.size(), 1u);
    const PolyMesh::UVMap& uv = *layer->uvMaps[0];
    // Points are kept sorted and without duplicates, whatever their order in the chunk. Two points
    // of three floats make the 6 values checked next.
    EXPECT_EQ(uv.sparsePoints, (std::vector<uint32_t>{3, 9}));
    EXPECT_EQ(uv.values.size(), 6u);
    ASSERT_NE(uv.pointValue(3), nullptr);
    EXPECT_FLOAT_EQ(uv.pointValue(3)[0], 3.0f);
    EXPECT_FLOAT_EQ(uv.pointValue(9)[1], 9.0f);
    // Point 4 exists but is not in the map, and point 100 does not exist at all. Both give null,
    // so callers have to check before reading.
    EXPECT_EQ(uv.pointValue(4), nullptr);
    EXPECT_EQ(uv.pointValue(100), nullptr);

    // Only polygons that have values of their own are listed.
    EXPECT_EQ(uv.polygonKeys, std::vector<int32_t>{1});
    EXPECT_EQ(uv.polygonValues(0), nullptr);
    const PolygonMapValues* record = uv.polygonValues(1);
    ASSERT_NE(record, nullptr);
    // Unlike the sparse points, the points of a polygon's record keep their order from the chunk,
    // so entry 1 belongs to point 5.
    EXPECT_EQ(record->points, (std::vector<uint32_t>{6, 5}));
    EXPECT_FLOAT_EQ(PolyMesh::UVMap::entryValue(*record, 1)[0], 5.0f);
}

TEST_F(LWO2BindingTest, EnvelopedCentreOfFourteenBytes)
{
    // CNTR: three floats and one envelope number for the three components.
    bind(object(envelope(5, 0.1f) + envelope(6, 0.2f) + envelope(7, 0.3f) + still(1, "wood.jpg"),
                imageBlock(1, "\x80", sub("TMAP", sub("CNTR", vec(1, 2, 3) + vx(5)) + sub("SIZE", vec(2, 2, 2) + vx(0))))));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isTransformAnimated());
    const float expected[3] = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(layer->center[i].value, float(i + 1));
        ASSERT_NE(layer->center[i].envelope, nullptr);
        EXPECT_NEAR(layer->center[i].get(0.0), expected[i], 1e-6);
        EXPECT_FLOAT_EQ(layer->size[i].value, 2.0f);
        EXPECT_EQ(layer->size[i].envelope, nullptr);
    }
}

// A layer whose polygons are a single particle gets a mesh object that is no PolyMesh. With two
// particles or a metaball, the layer's entry is null, though the list still has its one place.
TEST_F(LWO2BindingTest, ALayerOfOnePartigonGetsAnEmptyMesh)
{
    const struct
    {
        std::string polygons;
        bool mesh;
    } cases[] = {
        {chunk("POLS", "PTCL" + u2(1) + vx(0)), true},
        {chunk("POLS", "PTCL" + u2(1) + vx(0) + u2(1) + vx(1)), false},
        {chunk("POLS", "MBAL" + u2(1) + vx(0)), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mesh);
        // Each case binds under the same file name, so the file of the case before is removed
        // first; pointers to it end here.
        meta.objectFiles.clear();
        LWObjectFile* file = bind(form(layer(0) + squarePoints() + c.polygons));
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->layers.size(), 1u);
        EXPECT_EQ(file->layers[0] != nullptr, c.mesh);
        if (file->layers[0])
        {
            EXPECT_EQ(file->layers[0]->asPolyMesh(), nullptr);
            EXPECT_EQ(file->layers[0]->name, "fixture.lwo:1");
        }
    }
}

TEST_F(LWO2BindingTest, SequencesOfOneFileHaveAFrameBudget)
{
    // Sixteen sequences of 65 536 frames fill it; the seventeenth gives no
    // texture.
    std::string clips;
    for (uint32_t i = 0; i < 17; ++i)
        clips += chunk("CLIP", u4(i) + sub("ISEQ", u1(5) + u1(0) + u2(0) + u2(0) + u2(0) + u2(0xFFFF) +
                                                       s0("seq" + std::to_string(i) + "_") + s0(".jpg")));
    const std::string bytes = object(clips, "");
    auto read = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "fixture.lwo");
    ASSERT_TRUE(read);
    // Takes the place of the fixture's disk, because the binder looks for the file of each frame
    // and there are over a million of them.
    NoFiles files;
    meta.objectFiles.push_back(LWO2Binder(meta, files).bind(*read, "fixture.lwo"));
    ASSERT_EQ(meta.textures.size(), 16u);
    EXPECT_EQ(meta.textures[15]->name, "seq15_");
    // The sixteenth sequence is complete, so the budget of 16 × 65536 = 1048576 frames may be
    // filled exactly and is not cut off early.
    EXPECT_EQ(static_cast<SequenceTexture&>(*meta.textures[15]).frames.size(), 65536u);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

// A layer's map list is indexed by layer number, so one high number makes each list long. 32 × 8 ×
// 65536 = 16777216 entries are allowed.
TEST_F(LWO2BindingTest, PerLayerMapListsOfOneFileHaveABudget)
{
    // A UV map on layer 65535: every list naming it has 65 536 entries. 32
    // surfaces of 8 such blocks fill the budget; the 33rd surface's blocks
    // get no maps.
    std::string tags, surfaces;
    for (int i = 0; i < 33; ++i)
    {
        // Appended, not concatenated: GCC 12 at -O3 warns falsely on "S" + string.
        std::string name = "S";
        name += std::to_string(i);
        tags += s0(name);
        std::string blocks;
        for (int b = 0; b < 8; ++b)
            blocks += imageBlock(1, std::string(1, char(0x80 + b)), sub("VMAP", s0("uv")));
        surfaces += chunk("SURF", s0(name) + s0("") + blocks);
    }
    bind(form(chunk("TAGS", tags) + layer(0xFFFF) + square() +
              chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(0) + f4(1) + f4(1)) + still(1, "wood.jpg") + surfaces));
    // The first surface, the last that fits and the first beyond the budget.
    for (int i : {0, 31, 32})
    {
        SCOPED_TRACE(i);
        Surface* surface = meta.findSurface("fixture.lwo@S" + std::to_string(i));
        ASSERT_NE(surface, nullptr);
        // Holds for surface 32 too: a block past the budget keeps its layer and loses only its map
        // list.
        ASSERT_EQ(surface->numActiveLayers, 8);
        // The last of the eight blocks, so for surface 31 this is the very list that fills the
        // budget.
        const auto& maps = surface->activeLayers[7]->uvMaps;
        if (i < 32)
        {
            ASSERT_EQ(maps.size(), 65536u);
            EXPECT_TRUE(maps[65535]);
        }
        else
            EXPECT_TRUE(maps.empty());
    }
}

// The scale written to the texture is the surface's bump times the layer's amplitude.
TEST_F(LWO2BindingTest, BumpLayerScalesItsTextureByAmplitudeAndSurfaceBump)
{
    // The amplitude and the surface's bump, plain or from an envelope, are
    // taken at time 0.
    struct Case
    {
        const char* name;
        std::string before, surfaceBump, amplitude;
        float expected;
    };
    // Plain: 3 × 0.5 = 1.5. Without BUMP the surface's factor is 1, so 1 × 2.5 = 2.5. Without TAMP
    // the amplitude is 0 and so is the product. Enveloped: the plain 9s give way to the envelopes,
    // 2 × 0.25 = 0.5.
    const Case cases[] = {
        {"plain", "", sub("BUMP", f4(3.0f) + vx(0)), sub("TAMP", f4(0.5f) + vx(0)), 1.5f},
        {"default bump", "", "", sub("TAMP", f4(2.5f) + vx(0)), 2.5f},
        {"no amplitude", "", sub("BUMP", f4(4.0f) + vx(0)), "", 0.0f},
        {"enveloped", envelope(1, 2.0f) + envelope(2, 0.25f), sub("BUMP", f4(9.0f) + vx(1)),
         sub("TAMP", f4(9.0f) + vx(2)), 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case its own file and image, so nothing is shared.
        const std::string file = std::string(c.name) + ".lwo";
        bind(object(c.before + still(1, std::string(c.name) + ".png"),
                    c.surfaceBump +
                        block("IMAP", "\x80", "BUMP", sub("PROJ", u2(5)) + sub("IMAG", vx(1)) + c.amplitude)),
             file.c_str());
        Surface* surface = meta.findSurface(file + "@Skin");
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->numActiveLayers, 1);
        TextureLayer* layer = surface->activeLayers[0];
        ASSERT_NE(layer->texture, nullptr);
        EXPECT_FLOAT_EQ(layer->texture->bumpScale, c.expected);
        // An image used for bumps is marked as a height map and is not staged, unlike an ordinary
        // still image.
        EXPECT_TRUE(layer->texture->flags & TEXTURE_HEIGHT_MAP);
        EXPECT_FALSE(layer->texture->flags & TEXTURE_STAGED);
        // A clone has to carry the scale along, or a copied texture would lose the strength of its
        // bumps.
        std::unique_ptr<Texture> copy(layer->texture->clone());
        EXPECT_FLOAT_EQ(copy->bumpScale, c.expected);
    }
}

// The surface has a bump of 3 and the layer an amplitude of 0.5, which on a bump channel would
// give 1.5. On the colour channel the texture keeps its default scale of 1.
TEST_F(LWO2BindingTest, ColourLayerLeavesTheBumpScaleAlone)
{
    bind(object(still(1, "colour.png"),
                sub("BUMP", f4(3.0f) + vx(0)) + imageBlock(1, "\x80", sub("TAMP", f4(0.5f) + vx(0)))));
    TextureLayer* layer = onlyLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->texture, nullptr);
    EXPECT_FLOAT_EQ(layer->texture->bumpScale, 1.0f);
}
