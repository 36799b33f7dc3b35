#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/VertexDeclaration.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(PixelFormat, ConversionsKeepWhatEachFormatCanHold)
{
    struct Case
    {
        uint32_t format;
        uint32_t in, out;
    } cases[] = {
        {FMT_A8R8G8B8, 0x80123456, 0x80123456},
        {FMT_X8R8G8B8, 0x80123456, 0xFF123456},
        {FMT_R5G6B5, 0x00FF8000, 0xFFFF8200},
        {FMT_X1R5G5B5, 0x00FF8000, 0xFFFF8400},
        {FMT_A1R5G5B5, 0x7FFFFFFF, 0x00FFFFFF},
        {FMT_A1R5G5B5, 0x80000000, 0xFF000000},
        {FMT_A4R4G4B4, 0x8844CCFF, 0x8844CCFF},
        {FMT_A8, 0x7F123456, 0x7F000000},
        {FMT_L8, 0x00FFFFFF, 0xFFFFFFFF},
        {FMT_L8, 0x00FF0000, 0xFF4D4D4D},
        {FMT_A8L8, 0x40808080, 0x40808080},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[4] = {};
        ASSERT_TRUE(encodeImage(c.format, &c.in, 1, 1, bytes, 4));
        uint32_t back = 0;
        ASSERT_TRUE(decodeImage(c.format, bytes, 4, 1, 1, &back));
        EXPECT_EQ(back, c.out) << pixelFormatInfo(c.format)->name << " " << std::hex << c.in;
    }
}

TEST(PixelFormat, BlockFormatsRoundTripFlatAndTwoColourBlocks)
{
    uint32_t image[64];
    for (int i = 0; i < 64; ++i)
        image[i] = (i % 8) < 4 ? 0xFFFF0000 : 0x000000FF;  // left blocks red, right transparent blue
    for (uint32_t format : {uint32_t(FMT_DXT1), uint32_t(FMT_DXT3), uint32_t(FMT_DXT5)})
    {
        std::vector<uint8_t> bytes(imageSize(format, 8, 8));
        ASSERT_TRUE(encodeImage(format, image, 8, 8, bytes.data(), rowPitch(format, 8)));
        uint32_t back[64];
        ASSERT_TRUE(decodeImage(format, bytes.data(), rowPitch(format, 8), 8, 8, back));
        EXPECT_EQ(back[0], 0xFFFF0000u) << pixelFormatInfo(format)->name;
        EXPECT_EQ(back[63] >> 24, 0u) << pixelFormatInfo(format)->name;
        if (format != FMT_DXT1)
        {
            EXPECT_EQ(back[63], 0x000000FFu);
        }
    }
    EXPECT_EQ(rowPitch(FMT_DXT1, 6), 16u);
    EXPECT_EQ(rowCount(FMT_DXT5, 6), 2u);
    EXPECT_EQ(imageSize(FMT_DXT5, 1, 1), 16u);
}

TEST(PixelFormat, BoxFilterHalvesOddAndThinImages)
{
    const std::vector<uint32_t> row = {0x00000000, 0x02020202, 0x04040404};
    const std::vector<uint32_t> half = boxFilterHalf(row, 3, 1);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0], 0x01010101u);
    EXPECT_EQ(boxFilterHalf({0xFF000000}, 1, 1), std::vector<uint32_t>{0xFF000000});
}

TEST(VertexDeclaration, FVFCodesBecomeDeclarations)
{
    struct Case
    {
        uint32_t fvf;
        uint32_t stride;
        std::vector<std::pair<uint8_t, uint8_t>> usageAndType;
    } cases[] = {
        {FVF_XYZ | FVF_DIFFUSE, 16, {{DECLUSAGE_POSITION, DECLTYPE_FLOAT3}, {DECLUSAGE_COLOR, DECLTYPE_D3DCOLOR}}},
        {FVF_XYZRHW | FVF_DIFFUSE | (1 << FVF_TEXCOUNT_SHIFT),
         28,
         {{DECLUSAGE_POSITIONT, DECLTYPE_FLOAT4}, {DECLUSAGE_COLOR, DECLTYPE_D3DCOLOR}, {DECLUSAGE_TEXCOORD, DECLTYPE_FLOAT2}}},
        {FVF_XYZ | FVF_NORMAL | (2 << FVF_TEXCOUNT_SHIFT) | fvfTexCoordSize(1, 1),
         44,
         {{DECLUSAGE_POSITION, DECLTYPE_FLOAT3},
          {DECLUSAGE_NORMAL, DECLTYPE_FLOAT3},
          {DECLUSAGE_TEXCOORD, DECLTYPE_FLOAT2},
          {DECLUSAGE_TEXCOORD, DECLTYPE_FLOAT3}}},
        {FVF_XYZB3 | FVF_LASTBETA_UBYTE4 | FVF_NORMAL,
         36,
         {{DECLUSAGE_POSITION, DECLTYPE_FLOAT3},
          {DECLUSAGE_BLENDWEIGHT, DECLTYPE_FLOAT2},
          {DECLUSAGE_BLENDINDICES, DECLTYPE_UBYTE4},
          {DECLUSAGE_NORMAL, DECLTYPE_FLOAT3}}},
        {FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_PSIZE,
         24,
         {{DECLUSAGE_POSITION, DECLTYPE_FLOAT3},
          {DECLUSAGE_PSIZE, DECLTYPE_FLOAT1},
          {DECLUSAGE_COLOR, DECLTYPE_D3DCOLOR},
          {DECLUSAGE_COLOR, DECLTYPE_D3DCOLOR}}},
    };
    for (const Case& c : cases)
    {
        VertexDeclaration* d = VertexDeclaration::fromFVF(c.fvf);
        ASSERT_NE(d, nullptr) << std::hex << c.fvf;
        EXPECT_EQ(d->stride(), c.stride) << std::hex << c.fvf;
        ASSERT_EQ(d->elements().size(), c.usageAndType.size());
        for (size_t i = 0; i < c.usageAndType.size(); ++i)
        {
            EXPECT_EQ(d->elements()[i].usage, c.usageAndType[i].first) << std::hex << c.fvf << " element " << i;
            EXPECT_EQ(d->elements()[i].type, c.usageAndType[i].second) << std::hex << c.fvf << " element " << i;
        }
        d->release();
    }
    EXPECT_EQ(VertexDeclaration::fromFVF(FVF_XYZ | (9 << FVF_TEXCOUNT_SHIFT)), nullptr);
    const VertexElement duplicate[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                       {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                       DECL_END};
    EXPECT_EQ(VertexDeclaration::create(duplicate), nullptr);

    // The binormal shares its attribute location with the point size, so one
    // declaration holds the one or the other.
    const VertexElement frame[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                   {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
                                   {0, 24, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
                                   DECL_END};
    VertexDeclaration* withFrame = VertexDeclaration::create(frame);
    ASSERT_NE(withFrame, nullptr);
    EXPECT_EQ(withFrame->stride(), 36u);
    withFrame->release();
    EXPECT_EQ(attributeLocation(DECLUSAGE_BINORMAL, 0), attributeLocation(DECLUSAGE_PSIZE, 0));
    EXPECT_EQ(attributeLocation(DECLUSAGE_BINORMAL, 1), -1);
    const VertexElement both[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                                  {0, 12, DECLTYPE_FLOAT1, 0, DECLUSAGE_PSIZE, 0},
                                  {0, 16, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
                                  DECL_END};
    EXPECT_EQ(VertexDeclaration::create(both), nullptr);
}
