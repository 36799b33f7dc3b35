// The LWO2 reader on fixtures built here, for what the test objects lack.
#include "lightwave/LWO2Reader.h"

#include "LwoBytes.h"
#include "ReportCapture.h"

#include <gtest/gtest.h>
#include <string>

using namespace lwo;

namespace
{
// Wraps the chunks in a FORM with a correct length and reads them. The byte string dies when the
// function returns, so the tests that inspect the result afterwards need an object that holds its
// own data. The name turns up at the front of load reports, as in the "bad.lwo" test.
std::unique_ptr<LWO2Object> parse(const std::string& chunks, const char* name = "test.lwo")
{
    const std::string bytes = form(chunks);
    return LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
}

// A layer 0 with the unit square's points, one quad and the given tags.
std::string squareLayer(const std::string& tags = "Surface")
{
    // TAGS comes first because surfaces are matched to tags by name: a test that adds a SURF must
    // name it like the tag given here. The argument becomes one string, hence one tag. Its polygon
    // has number 0 and its points 0 to 3, which later chunks refer to.
    return chunk("TAGS", s0(tags)) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
           chunk("POLS", "FACE" + quad(0, 1, 2, 3));
}

// After the name comes a second, empty string. It has to be there even when unused, since the
// sub-chunks begin right behind it.
std::string surfaceChunk(const std::string& name, const std::string& subChunks)
{
    return chunk("SURF", s0(name) + s0("") + subChunks);
}

// A block with an IMAP header of the given ordinal and channel.
std::string imageBlock(const std::string& ordinal, const char* channel, const std::string& rest = "")
{
    // The ordinal and CHAN belong inside the IMAP header, while rest lands beside the header,
    // still within the BLOK. Settings of the header itself, such as ENAB or OPAC, therefore cannot
    // be passed through rest.
    return sub("BLOK", sub("IMAP", s0(ordinal) + sub("CHAN", channel)) + rest);
}

class LWO2ReaderTest : public ::testing::Test
{
protected:
    // Counts what the capture in force has collected. Tests assert this count before they index
    // shown()[0], so that a missing report fails cleanly instead of reading past the end of the
    // list.
    static size_t shownCount() { return ReportCapture::shown().size(); }

    // GoogleTest builds a new fixture for each test, so a capture lives as long as its test. It is
    // made for load reports; tests that provoke the missing LAYR assertion add a second capture
    // for REPORT_ASSERT.
    ReportCapture reports{REPORT_LOAD};
};

// A vector carries a single envelope number n that stands for n, n + 1 and n + 2, one per
// component. The second block uses the longer form, where the three numbers are spelled out and
// taken as they are.
TEST_F(LWO2ReaderTest, TextureVectorsTakeOneEnvelopeNumberForThreeComponents)
{
    // CNTR as LightWave writes it: 12 bytes of floats and one VX, 14 in all.
    const std::string block =
        sub("BLOK", sub("IMAP", s0("\x80")) +
                        sub("TMAP", sub("CNTR", vec(1, 2, 3) + vx(5)) + sub("SIZE", vec(4, 5, 6) + vx(0x10000)) +
                                        sub("ROTA", vec(0, 0, 0) + vx(0)) +
                                        sub("m4x3", vec(1, 2, 3) + vec(4, 5, 6) + vec(7, 8, 9) + vec(10, 11, 12))) +
                        sub("PROJ", u2(5)));
    // The three-number form: a flag, then one number per component.
    const std::string threeNumbers =
        sub("BLOK", sub("IMAP", s0("\x81")) + sub("TMAP", sub("CNTR", vec(0, 0, 0) + u2(1) + u2(7) + u2(8) + u2(9))) +
                        sub("AXIS", u2(1)));
    // The clip behind the surface checks that the reader is still in step after vectors of both
    // lengths: a miscounted CNTR would show up in what follows it.
    const auto object = parse(squareLayer() + surfaceChunk("Surface", block + threeNumbers) +
                              chunk("CLIP", u4(3) + sub("STIL", s0("a"))));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->surfaces.size(), 1u);
    ASSERT_EQ(object->surfaces[0].blocks.size(), 2u);
    const LWO2Block& b = object->surfaces[0].blocks[0];
    EXPECT_FLOAT_EQ(b.center.value[2], 3.0f);
    // VX 5 gives the components envelopes 5, 6 and 7.
    EXPECT_EQ(b.center.envelope[0], 5u);
    EXPECT_EQ(b.center.envelope[1], 6u);
    EXPECT_EQ(b.center.envelope[2], 7u);
    EXPECT_FLOAT_EQ(b.size.value[0], 4.0f);
    // 0x10000 does not fit the two-byte VX, so SIZE has the four-byte form and is 16 bytes long.
    // The third component gets 0x10000 + 2.
    EXPECT_EQ(b.size.envelope[2], 0x10002u);
    // In a vector, number 0 means no envelope and must not be counted up to 0, 1, 2. Single values
    // differ: there a stored 0 stays 0, as the clip and surface tests expect.
    EXPECT_EQ(b.rotation.envelope[0], LWO2_NONE);
    EXPECT_TRUE(b.matrixValid);
    // The twelve floats fill the matrix row by row, three to a row, so [3][2] is number 3 * 3 + 2
    // = 11 counted from 0, the value 12.
    EXPECT_FLOAT_EQ(b.matrix[3][2], 12.0f);
    EXPECT_EQ(b.projection, 5);
    const LWO2Block& c = object->surfaces[0].blocks[1];
    // The flag before the numbers is 1. Read as a VX it would give envelopes 1, 2 and 3 in place
    // of 7, 8 and 9.
    EXPECT_EQ(c.center.envelope[0], 7u);
    EXPECT_EQ(c.center.envelope[2], 9u);
    EXPECT_EQ(c.axis, 1);
    ASSERT_EQ(object->clips.size(), 1u);
    EXPECT_EQ(object->clips[0].number, 3u);
}

// The reader has to move on by the stated length of a sub-chunk, not by what it consumed. The
// second TIME has 20 bytes instead of 12, and CONT behind it is found only if the two extra words
// are skipped.
TEST_F(LWO2ReaderTest, ClipSubChunksOfAnyLengthKeepTheirSuccessors)
{
    const std::string clips =
        // TIME as the format has it (12 bytes) and with two more words.
        chunk("CLIP", u4(1) + sub("STIL", s0("C:images/wood.jpg")) + sub("TIME", f4(0) + f4(2) + f4(25)) +
                          sub("BRIT", f4(0.25f) + vx(4))) +
        chunk("CLIP", u4(2) + sub("STIL", s0("images/wood.jpg")) + sub("TIME", f4(0) + f4(2) + f4(12) + u4(0) + u4(0)) +
                          sub("CONT", f4(0.5f) + vx(0))) +
        // ANIM without the flags and data after the names.
        chunk("CLIP", u4(3) + sub("ANIM", s0("D:clip.avi") + s0("")) + sub("FLAG", u4(5)) +
                          sub("HUE ", f4(0.1f) + vx(2)) + sub("SATR", f4(0.2f) + vx(3)) +
                          sub("GAMM", f4(2.2f) + vx(0)) + sub("AMOD", u2(1)) + sub("XXXX", "zz") + sub("NEGA", u2(1))) +
        chunk("CLIP", u4(4) + sub("XREF", u4(1) + s0("copy")));
    const auto object = parse(clips);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->clips.size(), 4u);

    const LWO2Clip& still = object->clips[0];
    EXPECT_EQ(still.kind, LWO2Clip::KIND_STILL);
    // A drive name directly followed by a path gets the missing slash: "C:images" becomes
    // "C:/images". A name without a drive, like that of the second clip, is left as it is.
    EXPECT_EQ(still.name, "C:/images/wood.jpg");
    ASSERT_TRUE(still.frameRate);
    // The frame rate is the third float of TIME, here 25 after 0 and 2.
    EXPECT_FLOAT_EQ(*still.frameRate, 25.0f);
    ASSERT_TRUE(still.brightness);
    EXPECT_FLOAT_EQ(still.brightness->value, 0.25f);
    EXPECT_EQ(still.brightness->envelope, 4u);
    // A setting without a sub-chunk stays empty, which differs from one stored with value 0.
    // Callers must test the optional before they read it.
    EXPECT_FALSE(still.contrast);

    const LWO2Clip& plain = object->clips[1];
    EXPECT_EQ(plain.name, "images/wood.jpg");
    EXPECT_FLOAT_EQ(*plain.frameRate, 12.0f);
    ASSERT_TRUE(plain.contrast);
    // The stored VX 0 is kept as 0 here, since this is a single value and not a vector.
    EXPECT_EQ(plain.contrast->envelope, 0u);

    const LWO2Clip& video = object->clips[2];
    EXPECT_EQ(video.kind, LWO2Clip::KIND_VIDEO);
    EXPECT_EQ(video.name, "D:/clip.avi");
    // FLAG is 5, with bit 0 set, so the clip's own mode 4 wins and the fallback 7 is not used.
    // FLAG stands behind ANIM as a sub-chunk of its own.
    EXPECT_EQ(video.playbackMode(7), 4u);
    EXPECT_FLOAT_EQ(video.hue->value, 0.1f);
    EXPECT_EQ(video.saturation->envelope, 3u);
    EXPECT_FLOAT_EQ(video.gamma->value, 2.2f);
    // AMOD is followed by the unknown XXXX and by NEGA. The unknown one must be passed over
    // without spoiling the clip.
    EXPECT_EQ(video.alphaMode, 1);
    EXPECT_FALSE(video.frameRate);

    const LWO2Clip& reference = object->clips[3];
    EXPECT_EQ(reference.kind, LWO2Clip::KIND_REFERENCE);
    // XREF holds the number of another clip and then a name. The number is stored as it is; clip 1
    // is not copied into this one.
    EXPECT_EQ(reference.referencedClip, 1u);
    EXPECT_EQ(reference.name, "copy");
}

// Bit 0 of the flag says whether the clip has a mode of its own. If it is clear or there is no
// flag, the argument is returned. Otherwise the cases expect the highest set bit: 3 gives 2, 5
// gives 4 and 0x107 gives 0x100 = 256, while 1 alone gives 1.
TEST(LWO2Clip, FlagBitsGiveThePlaybackMode)
{
    const struct
    {
        // An absent flag and a flag of 0 are separate inputs that must give the same fallback.
        std::optional<uint32_t> flag;
        uint32_t mode;
    } cases[] = {
        {std::nullopt, 9}, {0, 9}, {0x10, 9}, {1, 1}, {3, 2}, {5, 4}, {0x107, 256},
    };
    for (const auto& c : cases)
    {
        LWO2Clip clip;
        clip.flag = c.flag;
        // The message shows the flag of the failing case. The absent flag prints a marker, because
        // 0 is a case of its own.
        EXPECT_EQ(clip.playbackMode(9), c.mode) << (c.flag ? *c.flag : 0xDEAD);
    }
}

// Frame names are the prefix, the number padded with zeros to the stored digit count, and the
// suffix. The range includes both ends, so 1 to 3 has three frames.
TEST_F(LWO2ReaderTest, ImageSequencesNameTheirFrames)
{
    // The fields are digit count, flags, offset, a zero word, start, end, prefix and suffix. The
    // digit count is 3 and the offset 2 in each sequence made here.
    const auto iseq = [](uint16_t start, uint16_t end, const std::string& prefix) {
        return sub("ISEQ", u1(3) + u1(0) + u2(2) + u2(0) + u2(start) + u2(end) + s0(prefix) + s0(".jpg"));
    };
    const auto object = parse(chunk("CLIP", u4(0) + iseq(1, 3, "fire") + sub("FLAG", u4(1))) +
                              chunk("CLIP", u4(1) + iseq(5, 4, "smoke")) + chunk("CLIP", u4(2) + iseq(7, 7, "C:f")) +
                              chunk("CLIP", u4(3) + iseq(7, 7, "C:\\f")));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->clips.size(), 4u);
    const LWO2ImageSequence& fire = object->clips[0].sequence;
    EXPECT_EQ(object->clips[0].kind, LWO2Clip::KIND_SEQUENCE);
    EXPECT_EQ(object->clips[0].number, 0u);
    // The offset is stored but does not shift the names: frame 1 is still "fire001.jpg" below.
    EXPECT_EQ(fire.offset, 2);
    ASSERT_EQ(fire.frameCount(), 3u);
    EXPECT_EQ(fire.frameName(1), "fire001.jpg");
    EXPECT_EQ(fire.frameName(3), "fire003.jpg");
    // The digit count is a minimum width. A number with more digits is written in full and not cut
    // to three.
    EXPECT_EQ(fire.frameName(12345), "fire12345.jpg");
    EXPECT_EQ(object->clips[0].playbackMode(4), 1u);
    // The end before the start: no frames, no sequence.
    EXPECT_EQ(object->clips[1].sequence.frameCount(), 0u);
    // The drive rule for file names applies to the prefix too: "C:f" gains a slash.
    EXPECT_EQ(object->clips[2].sequence.frameName(7), "C:/f007.jpg");
    // A backslash after the drive already separates it from the path, so no slash is added and the
    // backslash is not converted.
    EXPECT_EQ(object->clips[3].sequence.frameName(7), "C:\\f007.jpg");
}

// A gradient is stored as keys of five floats: the input, then red, green, blue and alpha.
// gradientEnvelope(n) picks one of these four channels, 0 to 3, and turns the keys into envelope
// keys with the input as time.
TEST_F(LWO2ReaderTest, GradientKeysMakeTheChannelEnvelopes)
{
    // The three keys are red at 0, green at 0.5 and blue with alpha 0.5 at 1.
    const std::string keys = f4(0) + f4(1) + f4(0) + f4(0) + f4(1) + // input 0: red
                             f4(0.5f) + f4(0) + f4(1) + f4(0) + f4(1) + f4(1) + f4(0) + f4(0) + f4(1) + f4(0.5f);
    const std::string block =
        sub("BLOK", sub("GRAD", s0("\x80") + sub("CHAN", "COLR")) + sub("PNAM", s0("Slope")) + sub("GRST", f4(-1)) +
                        sub("GREN", f4(2)) + sub("FKEY", keys) + sub("IKEY", u2(0) + u2(2) + u2(1)) +
                        // A key and a half: the half is no key.
                        sub("FKEY", f4(3) + f4(1) + f4(1) + f4(1) + f4(1) + "0123456789"));
    const auto object = parse(squareLayer() + surfaceChunk("Surface", block));
    ASSERT_TRUE(object);
    // The checked at() makes a missing surface or block throw and fail the test, where [] would
    // read outside the list.
    const LWO2Block& b = object->surfaces.at(0).blocks.at(0);
    EXPECT_EQ(b.blockType, int32_t(lwoId("GRAD")));
    EXPECT_EQ(b.gradientInputName, "Slope");
    EXPECT_FLOAT_EQ(b.gradientStart, -1.0f);
    EXPECT_FLOAT_EQ(b.gradientEnd, 2.0f);
    // Three keys from the first FKEY and one from the second, which is 30 bytes long: 20 make a
    // key, the other 10 are dropped. The fourth key's input 3 lies beyond the gradient end of 2
    // and is kept all the same.
    ASSERT_EQ(b.gradientKeys.size(), 4u);
    EXPECT_EQ(b.gradientKeys[0].interpolation, 0);
    EXPECT_EQ(b.gradientKeys[1].interpolation, 2);
    // IKEY has three values and precedes the second FKEY, so this fourth key has no value of its
    // own there. It is still expected to have interpolation 1.
    EXPECT_EQ(b.gradientKeys[3].interpolation, 1);

    const LWO2Envelope green = b.gradientEnvelope(1);
    // No chunk sets these two; gradientEnvelope itself has to supply 1 for both ends.
    EXPECT_EQ(green.preBehaviour, 1);
    EXPECT_EQ(green.postBehaviour, 1);
    ASSERT_EQ(green.keys.size(), 4u);
    // The interpolations 0, 2, 1, 1 of the keys become the envelope shapes 3, 4, 0, 0. The two
    // numberings differ, so a value must not be copied across unchanged.
    const int shapes[] = {3, 4, 0, 0};
    const float times[] = {0, 0.5f, 1, 3};
    const float greens[] = {0, 1, 0, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(green.keys[i].time, times[i]) << i;
        EXPECT_FLOAT_EQ(green.keys[i].value, greens[i]) << i;
        EXPECT_EQ(green.keys[i].shape, shapes[i]) << i;
    }
    // Channel 3 is alpha, and the third key is the one with 0.5.
    EXPECT_FLOAT_EQ(b.gradientEnvelope(3).keys[2].value, 0.5f);
}

// A SPAN describes the KEY before it, so a key can be added only once it is clear that no further
// SPAN follows. Seven keys go in and six come out, because the one with the unknown shape is
// dropped.
TEST_F(LWO2ReaderTest, EnvelopeKeysAreAddedWhenTheNextKeyOrTheEndComes)
{
    // The keys below have a value one above their time. The loop at the end uses that to check
    // values without a third table, also across the gap left by the dropped key.
    const auto key = [](float t, float v) { return sub("KEY ", f4(t) + f4(v)); };
    const std::string envelope =
        chunk("ENVL", vx(3) + sub("NAME", s0("wobble")) + sub("TYPE", u2(0x0201)) + sub("PRE ", u2(2)) +
                          sub("POST", u2(4)) + key(0, 1) + sub("SPAN", "TCB " + f4(0.5f) + f4(0) + f4(-0.5f)) +
                          // Without a SPAN: TCB 0/0/0.
                          key(1, 2) +
                          // Two SPANs: one key, the later shape.
                          key(2, 3) + sub("SPAN", "TCB " + f4(1) + f4(1) + f4(1)) + sub("SPAN", "LINE") +
                          // An unknown shape: no key.
                          key(3, 4) + sub("SPAN", "ABCD") + key(4, 5) + sub("SPAN", "BEZ2" + vec(1, 2, 3) + f4(4)) +
                          key(5, 6) + sub("SPAN", "HERM" + f4(7) + f4(8)) +
                          // The last key, without a SPAN, at the end of the chunk.
                          key(6, 7));
    const auto object = parse(envelope);
    ASSERT_TRUE(object);
    // Envelopes are looked up by their number, not by their position: this is the first envelope
    // of the file, and its key is 3.
    const LWO2Envelope& e = object->envelopes.at(3);
    EXPECT_EQ(e.index, 3u);
    EXPECT_EQ(e.name, "wobble");
    EXPECT_EQ(e.type, 0x0201);
    EXPECT_EQ(e.preBehaviour, 2);
    EXPECT_EQ(e.postBehaviour, 4);
    ASSERT_EQ(e.keys.size(), 6u);
    // Time 3 is missing because of its "ABCD" span. The pending key must be discarded then, not
    // added with the shape of a neighbour.
    const float times[] = {0, 1, 2, 4, 5, 6};
    // The shapes are TCB, TCB by default, LINE, BEZ2, HERM and again the default TCB.
    const int shapes[] = {0, 0, 3, 5, 1, 0};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(e.keys[i].time, times[i]) << i;
        EXPECT_FLOAT_EQ(e.keys[i].value, times[i] + 1) << i;
        EXPECT_EQ(e.keys[i].shape, shapes[i]) << i;
    }
    EXPECT_FLOAT_EQ(e.keys[0].tension, 0.5f);
    // The three TCB floats are tension, continuity and bias, so the bias is the third one.
    EXPECT_FLOAT_EQ(e.keys[0].bias, -0.5f);
    EXPECT_FLOAT_EQ(e.keys[1].tension, 0.0f);
    // The first SPAN of this key set a tension of 1. The later LINE must clear it, not just change
    // the shape.
    EXPECT_FLOAT_EQ(e.keys[2].tension, 0.0f);
    EXPECT_FLOAT_EQ(e.keys[3].param[3], 4.0f);
    EXPECT_FLOAT_EQ(e.keys[4].param[1], 8.0f);
}

// Numbers are kept at full width and are not taken as signed. 40000 fits two bytes but has the top
// bit set, so a signed 16-bit read would make it negative. 70000 and 0x123456 would lose their
// upper part in 16 bits.
TEST_F(LWO2ReaderTest, LargeEnvelopeAndClipNumbersAreKept)
{
    // With wide set, even a small number is written in the four-byte form, as for 7 below. The
    // reader must choose the form by the first byte and not by the value.
    const auto envelope = [](uint32_t n, bool wide) { return chunk("ENVL", vx(n, wide) + sub("NAME", s0("e"))); };
    const std::string block = imageBlock("\x80", "COLR", sub("IMAG", vx(70000)) + sub("TAMP", f4(1) + vx(0x123456)));
    const auto object =
        parse(envelope(0xFF00, false) + envelope(40000, false) + envelope(7, true) + envelope(0x123456, false) +
              chunk("CLIP", u4(70000) + sub("STIL", s0("big.png"))) + chunk("CLIP", u4(40000) + sub("STIL", s0("b"))) +
              chunk("CLIP", u4(0) + sub("STIL", s0("zero.png"))) +
              // A wide number cut after its first half: no envelope (not one numbered 0).
              chunk("ENVL", u2(0xFF12)) + squareLayer() +
              surfaceChunk("Surface", sub("RIMG", vx(0)) + sub("DIFF", f4(0.5f) + vx(40000)) + block));
    ASSERT_TRUE(object);
    for (uint32_t n : {0xFF00u, 40000u, 7u, 0x123456u})
        EXPECT_EQ(object->envelopes.count(n), 1u) << n;
    // Four, not five: the cut ENVL starts with 0xFF, which announces four bytes, but only two are
    // there. It must not leave an entry behind.
    EXPECT_EQ(object->envelopes.size(), 4u);
    ASSERT_EQ(object->clips.size(), 3u);
    EXPECT_EQ(object->clips[0].number, 70000u);
    EXPECT_EQ(object->clips[1].number, 40000u);
    const LWO2Surface& s = object->surfaces.at(0);
    // Clip 0 exists in this file, so 0 is a real image number and must stay apart from LWO2_NONE.
    EXPECT_EQ(s.reflectionImage, 0u);
    EXPECT_EQ(s.diffuse.envelope, 40000u);
    EXPECT_EQ(s.blocks.at(0).image, 70000u);
    EXPECT_EQ(s.blocks.at(0).amplitude.envelope, 0x123456u);
}

// Each of the 2049 maps has a name of its own and one entry. The last one is checked by name and
// by value, so maps that were dropped, merged or overwritten would be noticed.
TEST_F(LWO2ReaderTest, LayerKeepsAnyNumberOfMaps)
{
    std::string maps;
    // The point number i % 4 stays within the square's four points, since entries for other points
    // are ignored. For i = 2048 it is 0.
    for (int i = 0; i < 2049; ++i)
        maps +=
            chunk("VMAP", "TXUV" + u2(2) + s0("uv" + std::to_string(i)) + vx(uint32_t(i % 4)) + f4(float(i)) + f4(0));
    const auto object = parse(squareLayer() + maps);
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    ASSERT_EQ(layer.vertexMaps.size(), 2049u);
    const LWO2VertexMap* last = layer.findUVMap("uv2048");
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->pointCount(), 1u);
    EXPECT_EQ(last->points[0], 0u);
    EXPECT_FLOAT_EQ(last->value(0)[0], 2048.0f);
}

// The polygon numbers in a PTAG count from the start of the latest POLS chunk. After the second
// FACE chunk, number 0 therefore means the layer's polygon 2. A PTAG that follows patches must
// touch none of the faces.
TEST_F(LWO2ReaderTest, PolygonTagsApplyToTheirOwnFacePolygonsOnly)
{
    const std::string chunks =
        chunk("TAGS", s0("A") + s0("B") + s0("C") + s0("Part")) + squarePoints() +
        chunk("POLS", "FACE" + quad(0, 1, 2, 3) + quad(3, 2, 1, 0)) + chunk("PTAG", "SURF" + vx(1) + u2(2)) +
        // Patches and their tags: the FACE polygons keep theirs.
        chunk("POLS", "PTCH" + quad(0, 1, 2, 3)) + chunk("PTAG", "SURF" + vx(0) + u2(1) + vx(1) + u2(1)) +
        chunk("POLS", "FACE" + quad(0, 1, 2, 3)) + chunk("PTAG", "SURF" + vx(0) + u2(1)) +
        chunk("PTAG", "PART" + vx(0) + u2(3)) + chunk("PTAG", "COLR" + vx(0) + u2(0));
    // The chunks have no LAYR in front of them, which is reported as an assertion and not as a
    // load report. The fixture's own capture is not made for that kind.
    ReportCapture asserts(REPORT_ASSERT);
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    // Patches are counted but not stored: polygons holds the three faces and nothing else.
    EXPECT_EQ(layer.patchCount, 1);
    EXPECT_EQ(layer.faceCount, 3);
    ASSERT_EQ(layer.polygons.size(), 3u);
    EXPECT_EQ(layer.polygons[0].surface, 0);
    // Tag 2 comes from the first PTAG. The one behind the patches names tag 1 for its polygons 0
    // and 1, so a mix-up would show here as 1.
    EXPECT_EQ(layer.polygons[1].surface, 2);
    EXPECT_EQ(layer.polygons[2].surface, 1);
    EXPECT_EQ(layer.polygons[2].part, 3);
    // Without a PART tag the part is -1, while the surface of an untagged polygon is 0, the first
    // tag.
    EXPECT_EQ(layer.polygons[0].part, -1);
    // Indices run through the face chunks and leave out the patch between them, hence 2 and not 3.
    EXPECT_EQ(layer.polygons[2].polygonIndex, 2);
    // The data came before any LAYR: a layer 0 of its own, reported once.
    EXPECT_EQ(layer.number, 0);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "loadLWO2: missing LAYR chunk!");
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Assertion failed");
}

// A polygon that names a missing point is left out, yet it keeps its number: PTAG and VMAD go on
// counting it. Bad indices in tags and maps are skipped without a report; the dropped polygon gets
// one.
TEST_F(LWO2ReaderTest, IndicesOutOfRangeAreIgnoredAndBadPolygonsLeftOut)
{
    const std::string chunks =
        chunk("TAGS", s0("A") + s0("B")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
        chunk("POLS", "FACE" + quad(0, 1, 2, 3) + quad(0, 1, 2, 9) + quad(3, 2, 1, 0)) +
        // Polygon 7 and tag 5 do not exist.
        chunk("PTAG", "SURF" + vx(7) + u2(1) + vx(0) + u2(5) + vx(2) + u2(1)) +
        chunk("VMAP", "RGB " + u2(3) + s0("paint") + vx(4) + vec(1, 1, 1) + vx(2) + vec(0.5f, 0, 0)) +
        chunk("VMAD", "RGB " + u2(3) + s0("paint") + vx(0) + vx(3) + vec(1, 1, 1) + vx(9) + vx(0) + vec(1, 1, 1) +
                          vx(1) + vx(2) + vec(0, 1, 0));
    const auto object = parse(chunks, "bad.lwo");
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    // faceCount includes the dropped polygon, so it can be larger than polygons.size().
    EXPECT_EQ(layer.faceCount, 3);
    ASSERT_EQ(layer.polygons.size(), 2u);
    EXPECT_EQ(layer.polygons[0].polygonIndex, 0);
    // The polygon at position 1 has index 2, because index 1 was the one that names point 9. Code
    // that resolves file numbers must go by polygonIndex, not by position.
    EXPECT_EQ(layer.polygons[1].polygonIndex, 2);
    // Tag 5 does not exist, so the polygon keeps surface 0.
    EXPECT_EQ(layer.polygons[0].surface, 0);
    EXPECT_EQ(layer.polygons[1].surface, 1);
    const LWO2VertexMap* paint = layer.findColorMap("paint");
    ASSERT_NE(paint, nullptr);
    // The points are 0 to 3, so the entry for point 4 is dropped. The entry after it must still be
    // read in step, with its own value 0.5.
    EXPECT_EQ(paint->points, std::vector<uint32_t>{2});
    EXPECT_FLOAT_EQ(paint->value(0)[0], 0.5f);
    // The VMAD entries name polygon 3, then point 9, then the valid pair of point 1 and polygon 2.
    // The stored 2 is a polygonIndex; polygons itself has just the positions 0 and 1.
    EXPECT_EQ(paint->polygonPolygons, std::vector<uint32_t>{2});
    EXPECT_EQ(paint->polygonPoints, std::vector<uint32_t>{1});
    ASSERT_EQ(shownCount(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message,
              "bad.lwo: 1 polygons name points that do not exist; they were left out!\n");
}

// Polygons without a tag refer to surface 0, so a file with polygons needs at least one tag for
// that number to mean something. Without polygons the list stays empty.
TEST_F(LWO2ReaderTest, FileWithPolygonsButNoTagsHasTheDefaultTag)
{
    const std::string layer = chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints();
    const auto withPolygons = parse(layer + chunk("POLS", "FACE" + quad(0, 1, 2, 3)));
    ASSERT_TRUE(withPolygons);
    EXPECT_EQ(withPolygons->tags, std::vector<std::string>{"Default"});
    const auto withoutPolygons = parse(layer);
    ASSERT_TRUE(withoutPolygons);
    EXPECT_TRUE(withoutPolygons->tags.empty());
}

// A repeated layer number starts the layer afresh: nothing of the first one, neither its points
// nor its polygons, may remain.
TEST_F(LWO2ReaderTest, LaterLayerOfANumberReplacesTheEarlierOne)
{
    const auto layr = [](uint16_t n, const char* name) {
        return chunk("LAYR", u2(n) + u2(0) + vec(0, 0, 0) + s0(name));
    };
    const auto object = parse(layr(1, "first") + squarePoints() + chunk("POLS", "FACE" + quad(0, 1, 2, 3)) +
                              layr(2, "other") + layr(1, "second") + chunk("PNTS", vec(5, 5, 5)) +
                              // Tags refer to the new layer's polygons only: it has none yet.
                              chunk("PTAG", "SURF" + vx(0) + u2(0)));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 2u);
    // Slots run from 0 to the highest number, here 2, and count the unused number 0. That makes 3
    // slots for two layers.
    EXPECT_EQ(object->layerSlotCount(), 3);
    const LWO2Layer* one = object->findLayer(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->name, "second");
    ASSERT_EQ(one->points.size(), 1u);
    EXPECT_FLOAT_EQ(one->points[0].x, 5.0f);
    // The PTAG names polygon 0, which existed only in the replaced layer. It must find nothing, so
    // the start numbers for polygons have to be reset along with the layer.
    EXPECT_TRUE(one->polygons.empty());
}

// A parent that is left out and one stored as 0xFFFF both give -1, while 0 is a real parent. The
// value is not checked against the layers present: 0x7FFF is kept although there is no such layer.
TEST_F(LWO2ReaderTest, LayerParentIsASignedNumber)
{
    const auto layr = [](uint16_t n, const std::string& parent) {
        return chunk("LAYR", u2(n) + u2(0) + vec(0, 0, 0) + s0("") + parent);
    };
    const auto object = parse(layr(0, "") + layr(1, u2(0)) + layr(2, u2(0xFFFF)) + layr(3, u2(0x7FFF)));
    ASSERT_TRUE(object);
    const int32_t parents[] = {-1, 0, -1, 0x7FFF};
    for (int32_t n = 0; n < 4; ++n)
    {
        ASSERT_NE(object->findLayer(n), nullptr);
        EXPECT_EQ(object->findLayer(n)->parent, parents[n]) << n;
    }
}

TEST_F(LWO2ReaderTest, LayersReplacedInTurnKeepTheLatestOfEachNumber)
{
    // Points before any LAYR (an implicit layer 0), then three rounds of
    // layers 0 to 999, each with one point that names its round.
    ReportCapture asserts(REPORT_ASSERT);
    // Large enough that replacing a layer at the wrong position, or finding one by a stale
    // position, would not go unnoticed.
    constexpr uint16_t COUNT = 1000;
    std::string chunks = chunk("PNTS", vec(-1, 0, 0));
    for (int round = 0; round < 3; ++round)
        for (uint16_t n = 0; n < COUNT; ++n)
            chunks += chunk("LAYR", u2(n) + u2(0) + vec(0, 0, 0) + s0("")) + chunk("PNTS", vec(float(round), n, 0));
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), COUNT);
    for (uint16_t n = 0; n < COUNT; ++n)
    {
        // The index is the layer number here, so replaced layers must also end up in ascending
        // order of number.
        const LWO2Layer& layer = object->layers[n];
        EXPECT_EQ(layer.number, n);
        // Appending instead of replacing would leave three points, and four in layer 0, which also
        // had the point from before the first LAYR.
        ASSERT_EQ(layer.points.size(), 1u) << n;
        EXPECT_FLOAT_EQ(layer.points[0].x, 2.0f) << n;
        EXPECT_FLOAT_EQ(layer.points[0].y, float(n));
    }
}

// Ordinals compare as strings of unsigned bytes: "1" is 0x31 and comes before 0x80, which as a
// signed char would be negative and come first. "\x80" comes before the longer "\x80\x80", and
// that before "\x90".
TEST_F(LWO2ReaderTest, BlocksAreSortedStablyByOrdinal)
{
    const auto object =
        parse(squareLayer() + surfaceChunk("Surface", imageBlock("\x80\x80", "DIFF") + imageBlock("\x90", "SPEC") +
                                                          imageBlock("\x80", "COLR") + imageBlock("\x80", "LUMI") +
                                                          imageBlock("1", "BUMP")));
    ASSERT_TRUE(object);
    std::vector<int32_t> channels;
    for (const LWO2Block& b : object->surfaces.at(0).blocks)
        channels.push_back(b.channel);
    // COLR and LUMI share the ordinal "\x80" and keep their order in the file. An unstable sort
    // might swap them.
    EXPECT_EQ(channels, (std::vector<int32_t>{int32_t(lwoId("BUMP")), int32_t(lwoId("COLR")), int32_t(lwoId("LUMI")),
                                              int32_t(lwoId("DIFF")), int32_t(lwoId("SPEC"))}));
}

// The three blocks differ in nothing but their WRAP. They share one ordinal, so sorting leaves
// them in file order and blocks[0] to blocks[2] can be checked by position.
TEST_F(LWO2ReaderTest, BlockSettingsAreRead)
{
    const std::string header = sub("IMAP", s0("\x80") + sub("CHAN", "TRAN") + sub("ENAB", u2(0)) + sub("NEGA", u2(1)) +
                                               sub("OPAC", u2(6) + f4(0.5f) + vx(9)));
    const auto block = [&](const std::string& wrap) {
        return sub("BLOK", header + wrap + sub("WRPW", f4(2) + vx(0)) + sub("WRPH", f4(3) + vx(0)) +
                               sub("AAST", u2(0) + f4(0.5f)) + sub("PIXB", u2(0)) + sub("VMAP", s0("uv")) +
                               sub("INAM", s0("ignored")) + sub("VPVL", f4(1) + vx(0)));
    };
    const auto object =
        parse(squareLayer() + surfaceChunk("Surface", block(sub("WRAP", u2(0) + u2(0))) +
                                                          block(sub("WRAP", u2(2) + u2(3))) + block("")));
    ASSERT_TRUE(object);
    const auto& blocks = object->surfaces.at(0).blocks;
    ASSERT_EQ(blocks.size(), 3u);
    const LWO2Block& b = blocks[0];
    EXPECT_EQ(b.channel, int32_t(lwoId("TRAN")));
    EXPECT_FALSE(b.enabled);
    EXPECT_TRUE(b.negative);
    EXPECT_EQ(b.opacityType, 6);
    EXPECT_FLOAT_EQ(b.opacity.value, 0.5f);
    EXPECT_EQ(b.opacity.envelope, 9u);
    // WRAP with two zeros is a setting, not a missing one. The last block has no WRAP at all and
    // must come out empty.
    ASSERT_TRUE(b.wrap);
    EXPECT_EQ(b.wrap->width, 0);
    EXPECT_EQ(b.wrap->height, 0);
    EXPECT_FLOAT_EQ(b.wrapWidth, 2.0f);
    EXPECT_FLOAT_EQ(b.wrapHeight, 3.0f);
    EXPECT_FALSE(b.antialias);
    // The AAST flag is 0, so the 0.5 behind it is not taken over and the strength remains 1.
    EXPECT_FLOAT_EQ(b.antialiasStrength, 1.0f);
    EXPECT_FALSE(b.pixelBlending);
    EXPECT_EQ(b.uvMapName, "uv");
    EXPECT_EQ(blocks[1].wrap->width, 2);
    EXPECT_EQ(blocks[1].wrap->height, 3);
    EXPECT_FALSE(blocks[2].wrap);
}

// Numbers in a chunk count from the start of the latest PNTS or POLS. Four points came before the
// second PNTS, so the triangle's corners 0, 1, 2 become 4, 5, 6. Its polygon number 0 becomes 1.
TEST_F(LWO2ReaderTest, SeveralPointAndPolygonChunksAppendWithOffsets)
{
    const std::string chunks =
        chunk("TAGS", s0("A") + s0("B")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
        chunk("POLS", "FACE" + quad(0, 1, 2, 3)) + chunk("PNTS", vec(2, 0, 0) + vec(3, 0, 0) + vec(3, 1, 0)) +
        chunk("POLS", "FACE" + u2(3) + vx(0) + vx(1) + vx(2)) + chunk("PTAG", "SURF" + vx(0) + u2(1)) +
        chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(0) + f4(0.5f) + f4(0.25f)) +
        chunk("VMAD", "TXUV" + u2(2) + s0("uv") + vx(1) + vx(0) + f4(1) + f4(1));
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    ASSERT_EQ(layer.points.size(), 7u);
    ASSERT_EQ(layer.polygons.size(), 2u);
    const LWO2Polygon& second = layer.polygons[1];
    EXPECT_EQ(second.polygonIndex, 1);
    EXPECT_EQ(second.surface, 1);
    EXPECT_EQ(layer.polygons[0].surface, 0);
    // The corners are a plain pointer without a length; vertexCount says how many may be read.
    const uint32_t* corners = layer.polygonIndices(second);
    EXPECT_EQ(std::vector<uint32_t>(corners, corners + second.vertexCount), (std::vector<uint32_t>{4, 5, 6}));
    const LWO2VertexMap* uv = layer.findUVMap("uv");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->points, std::vector<uint32_t>{4});
    // The VMAD entry names point 1 and polygon 0 of the latest chunks, which are point 5 and
    // polygon 1 of the layer.
    EXPECT_EQ(uv->polygonPoints, std::vector<uint32_t>{5});
    EXPECT_EQ(uv->polygonPolygons, std::vector<uint32_t>{1});
}

// The start numbers move on with each of the 5000 pairs. Corner 0 of pair i must become point i,
// and the PTAG's polygon 0 must become polygon i with tag i % 3.
TEST_F(LWO2ReaderTest, ManySmallPointAndPolygonChunksAppendInOrder)
{
    // One point and one point polygon per chunk pair, each tagged by its own PTAG.
    constexpr uint32_t COUNT = 5000;
    std::string chunks = chunk("TAGS", s0("A") + s0("B") + s0("C")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0(""));
    for (uint32_t i = 0; i < COUNT; ++i)
        chunks += chunk("PNTS", vec(float(i), 0, 0)) + chunk("POLS", "FACE" + u2(1) + vx(0)) +
                  chunk("PTAG", "SURF" + vx(0) + u2(uint16_t(i % 3)));
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    ASSERT_EQ(layer.points.size(), COUNT);
    ASSERT_EQ(layer.polygons.size(), COUNT);
    // Polygons with a single corner are counted separately as point polygons, yet are stored in
    // polygons like the others.
    EXPECT_EQ(layer.pointPolygonCount, int32_t(COUNT));
    for (uint32_t i = 0; i < COUNT; ++i)
    {
        const LWO2Polygon& polygon = layer.polygons[i];
        ASSERT_EQ(polygon.vertexCount, 1) << i;
        EXPECT_EQ(layer.polygonIndices(polygon)[0], i);
        EXPECT_EQ(polygon.polygonIndex, int32_t(i));
        EXPECT_EQ(polygon.surface, int32_t(i % 3));
    }
}

// What a map is good for follows from its dimension as well as its type: "max " with three values
// serves as UV map and as colour map. The map with one value is not kept, and a VMAD for the MORF
// map is ignored.
TEST_F(LWO2ReaderTest, VertexMapsFollowTheirDimension)
{
    const std::string chunks = squareLayer() +
                               // Five floats an entry: the first four are kept, the next entry is read in step.
                               chunk("VMAP", "RGBA" + u2(5) + s0("wide") + vx(1) + vec(1, 2, 3) + f4(4) + f4(5) +
                                                 vx(2) + vec(6, 7, 8) + f4(9) + f4(10)) +
                               chunk("VMAP", "max " + u2(3) + s0("both") + vx(0, true) + vec(0.5f, 0.25f, 1)) +
                               chunk("VMAP", "WGHT" + u2(1) + s0("weight") + vx(0) + f4(1)) +
                               chunk("VMAP", "MORF" + u2(3) + s0("morph") + vx(3) + vec(0, 0, 1)) +
                               // A VMAD of another dimension than its map, and one without a map.
                               chunk("VMAD", "TXUV" + u2(3) + s0("both") + vx(2) + vx(0) + vec(9, 8, 7)) +
                               chunk("VMAD", "RGB " + u2(3) + s0("new") + vx(3) + vx(0) + vec(1, 0, 0)) +
                               chunk("VMAD", "MORF" + u2(3) + s0("morph") + vx(3) + vx(0) + vec(1, 0, 0));
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    // The four are "wide", "both", "morph" and the "new" one made by its VMAD. "weight" is
    // missing, which is why the MORF map is at position 2 below.
    ASSERT_EQ(layer.vertexMaps.size(), 4u);

    const LWO2VertexMap* wide = layer.findColorMap("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->dimension, 5u);
    // dimension is the count in the file and width the count kept per entry. Stepping through the
    // file by width would start the second entry at the fifth float of the first.
    EXPECT_EQ(wide->width, 4u);
    ASSERT_EQ(wide->pointCount(), 2u);
    EXPECT_FLOAT_EQ(wide->value(1)[0], 6.0f);
    EXPECT_FLOAT_EQ(wide->value(1)[3], 9.0f);

    const LWO2VertexMap* both = layer.findUVMap("both");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both, layer.findColorMap("both"));
    ASSERT_EQ(both->polygonEntryCount(), 1u);
    EXPECT_FLOAT_EQ(both->polygonValue(0)[2], 7.0f);

    const LWO2VertexMap* created = layer.findColorMap("new");
    ASSERT_NE(created, nullptr);
    // A map that a VMAD creates has values for polygon corners but none for points, so
    // pointCount() may be 0 in a map that is in use.
    EXPECT_EQ(created->pointCount(), 0u);
    EXPECT_EQ(created->polygonPoints, std::vector<uint32_t>{3});
    EXPECT_EQ(created->type, lwoId("RGB "));

    EXPECT_EQ(layer.vertexMaps[2].type, lwoId("MORF"));
    EXPECT_TRUE(layer.vertexMaps[2].polygonPoints.empty());
}

// A VMAD looks for a map by name and kind within the current layer and takes the first that fits.
// If there is none, it makes a new one, which later VMADs of that name then find.
TEST_F(LWO2ReaderTest, PolygonMapValuesGoToTheFirstMapOfTheirKindInTheirLayer)
{
    const auto vmap = [](const char* type, const char* name, float v) {
        return chunk("VMAP", std::string(type) + u2(2) + s0(name) + vx(0) + f4(v) + f4(v));
    };
    const auto vmad = [](const char* type, const char* name, float v) {
        return chunk("VMAD", std::string(type) + u2(2) + s0(name) + vx(1) + vx(0) + f4(v) + f4(v));
    };
    // This gives the maps 0 to 3: two named "uv", then "both", then a colour map "uv" made by the
    // RGBA VMAD, because the existing "uv" maps hold no colours.
    std::string chunks = squareLayer() + vmap("TXUV", "uv", 1) + vmap("TXUV", "uv", 2) + vmap("max ", "both", 3) +
                         vmad("TXUV", "uv", 10) + vmad("RGB ", "both", 11) + vmad("RGBA", "uv", 12);
    // Many maps that only VMADs name.
    constexpr int NEW_MAPS = 3000;
    for (int i = 0; i < NEW_MAPS; ++i)
        chunks += vmad("TXUV", ("new" + std::to_string(i)).c_str(), float(i));
    chunks += vmad("TXUV", "new7", 20);
    // The next layer has maps of its own.
    chunks += chunk("LAYR", u2(1) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
              chunk("POLS", "FACE" + quad(0, 1, 2, 3)) + vmad("TXUV", "uv", 13);
    const auto object = parse(chunks);
    ASSERT_TRUE(object);

    const LWO2Layer& first = object->layers.at(0);
    ASSERT_EQ(first.vertexMaps.size(), size_t(4 + NEW_MAPS));
    // Both floats of an entry are the same number, so the first one is enough to tell which VMAD
    // it came from.
    const auto polygonValues = [](const LWO2VertexMap& map) {
        std::vector<float> values;
        for (size_t i = 0; i < map.polygonEntryCount(); ++i)
            values.push_back(map.polygonValue(i)[0]);
        return values;
    };
    EXPECT_EQ(polygonValues(first.vertexMaps[0]), std::vector<float>{10});
    // The second map named "uv" gets nothing: the first one hides it from VMADs.
    EXPECT_TRUE(first.vertexMaps[1].polygonPoints.empty());
    EXPECT_EQ(polygonValues(first.vertexMaps[2]), std::vector<float>{11});
    // A colour VMAD of a UV map's name makes a colour map of its own.
    EXPECT_EQ(first.vertexMaps[3].type, lwoId("RGBA"));
    EXPECT_EQ(polygonValues(first.vertexMaps[3]), std::vector<float>{12});
    const LWO2VertexMap* seventh = first.findUVMap("new7");
    ASSERT_NE(seventh, nullptr);
    // The later VMAD adds its entry behind the first one; it neither replaces the 7 nor makes a
    // second map.
    EXPECT_EQ(polygonValues(*seventh), (std::vector<float>{7, 20}));

    const LWO2Layer& second = object->layers.at(1);
    ASSERT_EQ(second.vertexMaps.size(), 1u);
    // The lookup must start empty in a new layer. Otherwise 13 would have gone to the "uv" map of
    // the first layer.
    EXPECT_EQ(polygonValues(second.vertexMaps[0]), std::vector<float>{13});
}

// The word 0xFC03 is split into a count, 0xFC03 & 0x3FF = 3, and the flags, 0xFC03 >> 10 = 0x3F.
// Taken as a count, the whole word would run far past the chunk.
TEST_F(LWO2ReaderTest, VertexCountIsTheLowTenBits)
{
    const auto object = parse(squareLayer() + chunk("POLS", "FACE" + u2(0xFC03) + vx(0) + vx(1) + vx(2)));
    ASSERT_TRUE(object);
    const LWO2Layer& layer = object->layers.at(0);
    ASSERT_EQ(layer.polygons.size(), 2u);
    EXPECT_EQ(layer.polygons[1].vertexCount, 3);
    EXPECT_EQ(layer.polygons[1].flags, 0x3F);
}

// Surfaces are kept for names that are tags, and the first SURF of a name wins. The back sub-chunk
// adds its name to the tags, which is what lets the "Inside" surface be kept although TAGS does
// not list it.
TEST_F(LWO2ReaderTest, SurfacesAreReadOncePerTagAndBackSurfacesGetATag)
{
    const std::string chunks =
        squareLayer("Front") + surfaceChunk("Unknown", sub("DIFF", f4(0.1f) + vx(0))) +
        surfaceChunk("Front", sub("COLR", vec(1, 0.5f, 0) + vx(4)) + sub("LUMI", f4(0.2f) + vx(0)) +
                                  sub("SPEC", f4(0.3f) + vx(2)) + sub("TRAN", f4(0) + vx(6)) + sub("SIDE", u2(3)) +
                                  sub("SMAN", f4(0.5f)) + sub("RFOP", u2(3)) + sub("RIMG", vx(2)) +
                                  sub("VCOL", f4(0.75f) + vx(0) + "RGBA" + s0("paint")) + sub("back", s0("Inside"))) +
        surfaceChunk("Front", sub("DIFF", f4(0.9f) + vx(0))) +
        surfaceChunk("Inside", sub("COLR", vec(0, 0, 1) + vx(0)));
    const auto object = parse(chunks);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->tags, (std::vector<std::string>{"Front", "Inside"}));
    ASSERT_EQ(object->surfaces.size(), 2u);
    const LWO2Surface& front = object->surfaces[0];
    EXPECT_EQ(front.name, "Front");
    EXPECT_FLOAT_EQ(front.color.value[1], 0.5f);
    EXPECT_EQ(front.color.envelope[0], 4u);
    EXPECT_EQ(front.color.envelope[2], 6u);
    EXPECT_FLOAT_EQ(front.luminosity.value, 0.2f);
    EXPECT_EQ(front.luminosity.envelope, 0u);
    EXPECT_EQ(front.specularity.envelope, 2u);
    EXPECT_EQ(front.transparency.envelope, 6u);
    // The 0.9 is in the second "Front" chunk, which must be ignored as a whole. The first sets no
    // DIFF, so the default 1 remains.
    EXPECT_FLOAT_EQ(front.diffuse.value, 1.0f);
    EXPECT_EQ(front.sidedness, 3);
    EXPECT_FLOAT_EQ(front.smoothingAngle, 0.5f);
    EXPECT_EQ(front.reflectionOptions, 3);
    EXPECT_EQ(front.reflectionImage, 2u);
    EXPECT_FLOAT_EQ(front.vertexColorIntensity.value, 0.75f);
    EXPECT_EQ(front.vertexColorMapType, lwoId("RGBA"));
    EXPECT_EQ(front.vertexColorMapName, "paint");
    // An index into tags and, in this file, into surfaces as well: "Inside" is number 1 in both.
    EXPECT_EQ(front.backSurfaceIndex, 1);
    const LWO2Surface& inside = object->surfaces[1];
    EXPECT_EQ(inside.name, "Inside");
    // The colour is a vector, so its VX 0 means no envelope, whereas the luminosity above keeps
    // its 0.
    EXPECT_EQ(inside.color.envelope[0], LWO2_NONE);
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2ReaderTest, StringsEndWithTheirChunk)
{
    // "abc" without its terminator, in an odd-sized chunk with its pad byte.
    const auto object = parse(chunk("TAGS", s0("first") + "abc") + chunk("ABCD", "xyz") + squarePoints());
    ASSERT_TRUE(object);
    // The last string ends with the chunk's 9 bytes. Reading on for a terminator would take in the
    // pad byte or the next chunk's header.
    EXPECT_EQ(object->tags, (std::vector<std::string>{"first", "abc"}));
    // The unknown ABCD chunk is odd-sized too. The points are found only if both pad bytes are
    // skipped.
    EXPECT_EQ(object->layers.at(0).points.size(), 4u);
}

// A sub-chunk's length is limited to what is left of its parent. The value that is there gets
// used, and the next chunk is read from where the SURF ends, not 100 bytes on.
TEST_F(LWO2ReaderTest, SubChunksEndWithTheirParent)
{
    // DIFF claims 100 bytes, the SURF ends after 4 of them.
    const std::string surface = chunk("SURF", s0("Surface") + s0("") + "DIFF" + u2(100) + f4(0.5f));
    const auto object = parse(squareLayer() + surface + chunk("TAGS", s0("Later")));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->surfaces.size(), 1u);
    EXPECT_FLOAT_EQ(object->surfaces[0].diffuse.value, 0.5f);
    // After the float no bytes are left for the envelope number. It must come out as missing and
    // not as 0, which would be a number.
    EXPECT_EQ(object->surfaces[0].diffuse.envelope, LWO2_NONE);
    EXPECT_EQ(object->tags.back(), "Later");
    EXPECT_TRUE(ReportCapture::shown().empty());
}

TEST_F(LWO2ReaderTest, ChunkRunningPastTheEndIsDroppedWithOneReport)
{
    std::string bytes = form(squareLayer() + chunk("POLS", "FACE" + quad(1, 2, 3, 0)));
    // The last POLS takes 22 bytes: 8 of header, 4 for "FACE" and 10 for a quad of one count and
    // four corners. The offset has to be computed before the bytes are cut.
    const size_t offset = bytes.size() - 22;
    bytes.resize(bytes.size() - 3);
    const auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "cut.lwo");
    ASSERT_TRUE(object);
    // The polygon of the first POLS remains. The cut chunk is dropped whole, even though part of
    // its quad is there.
    EXPECT_EQ(object->layers.at(0).polygons.size(), 1u);
    // The cut makes the FORM too short as well, but one damage gives one report, and that names
    // the inner chunk.
    ASSERT_EQ(shownCount(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message,
              "cut.lwo: the POLS chunk at offset " + std::to_string(offset) + " runs past the end of the file!\n");
}
}

// A file cut where a chunk ends, or right after its header, is as damaged
// as one cut inside a chunk: its FORM claims more than it holds. The chunks
// that are there are read.
TEST_F(LWO2ReaderTest, AFormClaimingMoreThanTheFileHoldsIsDamagedWithOneReport)
{
    const std::string whole = form(squareLayer() + chunk("POLS", "FACE" + quad(1, 2, 3, 0)));
    // Both forms start with the same chunks, so the size of the shorter one is the place in the
    // longer one where the layer's chunks end. Only the length in the FORM header differs.
    const size_t layerEnd = form(squareLayer()).size();
    // Twelve bytes are the FORM header of 8 and the type of 4, so the first cut leaves no chunk at
    // all and no layer. The second leaves the whole layer.
    for (size_t cut : {size_t(12), layerEnd})
    {
        SCOPED_TRACE(cut);
        // Hides the fixture's capture for one pass, so that the count of 1 below applies to this
        // cut alone.
        ReportCapture reports(REPORT_LOAD);
        const std::string bytes = whole.substr(0, cut);
        // Goes to the reader directly, since parse() would put a new FORM with a matching length
        // around the bytes and so undo the damage.
        const auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "cut.lwo");
        ASSERT_TRUE(object);
        // Damage does not make the read fail: the object is returned and carries the flag, so a
        // caller that cares has to check it.
        EXPECT_TRUE(object->damaged);
        EXPECT_EQ(object->layers.size(), cut == 12 ? 0u : 1u);
        ASSERT_EQ(shownCount(), 1u);
        EXPECT_EQ(ReportCapture::shown()[0].message, "cut.lwo: the FORM chunk at offset 0 runs past the end of the file!\n");
    }
}
