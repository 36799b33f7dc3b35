#include "foundation/Bwt.h"
#include "foundation/ByteBuffer.h"
#include "foundation/FrequencyModel.h"
#include "foundation/Mtf.h"
#include "foundation/RangeCoder.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

ByteBuffer bufferOf(const Bytes& bytes)
{
    ByteBuffer b;
    b.write(bytes.data(), static_cast<int32_t>(bytes.size()));
    b.position = 0;
    return b;
}

Bytes bytesOf(const ByteBuffer& b)
{
    return Bytes(b.data, b.data + b.size);
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

Bytes randomBytes(size_t n, uint32_t seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(rng() % alphabet);
    return out;
}

Bytes rangeEncode(const Bytes& in)
{
    ByteBuffer src = bufferOf(in), dst;
    RangeEncoder::encode(src, dst);
    EXPECT_EQ(dst.position, 0);
    return bytesOf(dst);
}

// Inputs every stage must carry through unchanged, named for failure messages.
struct Sample
{
    const char* name;
    Bytes bytes;
};

std::vector<Sample> samples()
{
    Bytes pattern;
    for (int i = 0; i < 100000; ++i)
        pattern.push_back(static_cast<uint8_t>("abcab"[i % 5]));
    return {
        {"empty", {}},
        {"one byte", {7}},
        {"two bytes", {0xFF, 0}},
        {"255", randomBytes(255, 1)},
        {"256", randomBytes(256, 2)},
        {"16127", randomBytes(16127, 3, 4)},
        {"16128", randomBytes(16128, 4, 4)},
        {"1 MB of one value", Bytes(1 << 20, 0xAA)},
        {"1 MB random", randomBytes(1 << 20, 5)},
        {"repeating pattern", pattern},
        {"small alphabet", randomBytes(300000, 6, 3)},
    };
}
}

TEST(ByteBuffer, ReadsPastTheEndAsFFAndWritesZeroFillGaps)
{
    ByteBuffer b = bufferOf({1, 2});
    uint8_t out[4];
    b.read(out, 4);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 0xFF, 0xFF}));
    EXPECT_EQ(b.position, 4) << "the position always advances by the count";
    EXPECT_EQ(b.readByte(), 0xFF);

    b.position = 5;
    ASSERT_TRUE(b.write("x", 1));
    EXPECT_EQ(bytesOf(b), (Bytes{1, 2, 0, 0, 0, 'x'}));
    EXPECT_TRUE(b.resize(0));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_FALSE(b.resize(-1));
}

TEST(ByteBuffer, GrowsByTheStringRule)
{
    ByteBuffer b;
    b.resize(1);
    EXPECT_EQ(b.capacity, 4) << "the smallest step is 4";
    b.resize(800);
    EXPECT_EQ(b.capacity, 800) << "a request above capacity + step is taken as it is";
    b.resize(801);
    EXPECT_EQ(b.capacity, 900) << "step = size / 8";
}

TEST(FrequencyModel, FindsAndCountsThroughTheTree)
{
    FrequencyModel m(257, 1);
    EXPECT_EQ(m.total, 257u);
    EXPECT_EQ(m.topBit, 256u);
    m.update(10);
    m.update(10);
    EXPECT_EQ(m.cumulative(10), 10u);
    EXPECT_EQ(m.cumulative(11), 13u);
    EXPECT_EQ(m.find(9), 9u);
    EXPECT_EQ(m.find(10), 10u);
    EXPECT_EQ(m.find(12), 10u);
    EXPECT_EQ(m.find(13), 11u);
    EXPECT_EQ(m.find(258), 256u);
}

TEST(FrequencyModel, HalvesWhenTheTotalReachesTheLimit)
{
    FrequencyModel m(257, 1);
    for (int i = 0; i < 16126; ++i)
        m.update(0);
    EXPECT_EQ(m.total, 16383u);
    m.update(0);
    EXPECT_EQ(m.freq[0], (16128u + 1) / 2);
    EXPECT_EQ(m.freq[1], 1u) << "a frequency never reaches 0";
    EXPECT_EQ(m.total, 8064u + 256u);
    EXPECT_EQ(m.cumulative(257), m.total);
}

TEST(RangeCoder, KnownStreams)
{
    EXPECT_EQ(rangeEncode({}), (Bytes{0xb3, 0xff, 0x00, 0xfe}));
    EXPECT_EQ(rangeEncode(text("abc")), (Bytes{0xb3, 0x61, 0x01, 0x9d, 0x91, 0xab, 0xe2}));
    EXPECT_EQ(rangeEncode({99, 98, 99}).size(), 6u);
}

TEST(RangeCoder, RoundTrips)
{
    for (const Sample& s : samples())
    {
        ByteBuffer src = bufferOf(rangeEncode(s.bytes)), out;
        ASSERT_TRUE(RangeDecoder::decode(src, out)) << s.name;
        EXPECT_TRUE(bytesOf(out) == s.bytes) << s.name;
        // The exact count as a limit still finds the end symbol.
        ByteBuffer capped;
        src.position = 0;
        EXPECT_TRUE(RangeDecoder::decode(src, capped, static_cast<int32_t>(s.bytes.size()))) << s.name;
    }
}

TEST(RangeCoder, CodingBesideAnotherThreadGivesTheSameBytes)
{
    for (const Sample& s : samples())
    {
        const Bytes plain = rangeEncode(s.bytes);
        // The encoder waits for the bytes another thread writes piece by piece.
        const int32_t n = static_cast<int32_t>(s.bytes.size());
        ByteBuffer src, coded;
        ASSERT_TRUE(src.resize(n));
        std::atomic<int32_t> ready{0};
        std::thread writer([&] {
            for (int32_t at = 0; at < n; at += 4093)
            {
                const int32_t count = std::min(4093, n - at);
                std::copy_n(s.bytes.data() + at, count, src.data + at);
                ready.store(at + count, std::memory_order_release);
                ready.notify_all();
            }
        });
        RangeEncoder::encode(src, coded, ready);
        writer.join();
        EXPECT_TRUE(bytesOf(coded) == plain) << s.name;

        // The decoder tells its progress and ends on the finished mark.
        ByteBuffer in = bufferOf(plain), out;
        std::atomic<uint64_t> progress{0};
        EXPECT_TRUE(RangeDecoder::decode(in, out, n, progress)) << s.name;
        EXPECT_EQ(progress.load(), RangeDecoder::kFinished | uint64_t(n)) << s.name;
        EXPECT_TRUE(bytesOf(out) == s.bytes) << s.name;
    }
}

TEST(RangeCoder, DamagedStreamsEndWithoutFault)
{
    const Bytes input = randomBytes(5000, 9, 16);
    const Bytes coded = rangeEncode(input);
    // Truncated: the missing tail reads as 0xFF; the limit bounds the output.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), coded.size() / 2, coded.size() - 1})
    {
        ByteBuffer src = bufferOf(Bytes(coded.begin(), coded.begin() + cut)), out;
        RangeDecoder::decode(src, out, 5000);
        EXPECT_LE(out.size, 5000) << cut;
    }
    // A limit below the real length reports the stream as not ending there.
    ByteBuffer src = bufferOf(coded), out;
    EXPECT_FALSE(RangeDecoder::decode(src, out, 4999));
    EXPECT_EQ(out.size, 4999);
}

TEST(Mtf, RanksBytesByTheVariantRule)
{
    ByteBuffer src = bufferOf({5, 5, 6, 5}), ranks, back;
    ASSERT_TRUE(Mtf::encode(src, ranks));
    EXPECT_EQ(bytesOf(ranks), (Bytes{5, 0, 6, 0}));
    ASSERT_TRUE(Mtf::decode(ranks, back));
    EXPECT_EQ(bytesOf(back), (Bytes{5, 5, 6, 5}));

    ByteBuffer cab = bufferOf(text("cab"));
    Mtf::encode(cab, ranks);
    EXPECT_EQ(bytesOf(ranks), (Bytes{99, 98, 99}));
}

TEST(Mtf, RanksPieceByPieceAsAWhole)
{
    for (const Sample& s : samples())
    {
        ByteBuffer src = bufferOf(s.bytes), whole;
        ASSERT_TRUE(Mtf::encode(src, whole));
        Bytes ranks(s.bytes.size()), back(s.bytes.size());
        Mtf::Encoder encoder;
        Mtf::Decoder decoder;
        // Pieces of uneven sizes, the table carried from one to the next.
        for (size_t at = 0, piece = 1; at < s.bytes.size(); at += piece, piece = piece * 3 + 1)
        {
            const size_t count = std::min(piece, s.bytes.size() - at);
            encoder.encode(s.bytes.data() + at, ranks.data() + at, count);
            decoder.decode(ranks.data() + at, back.data() + at, count);
        }
        EXPECT_TRUE(ranks == bytesOf(whole)) << s.name;
        EXPECT_TRUE(back == s.bytes) << s.name;
    }
}

TEST(Bwt, KnownTransforms)
{
    struct Case
    {
        std::string in, out;
        int32_t primary;
    } cases[] = {
        {"", "", 0},
        {"x", "x", 1},
        {"banana", "annbaa", 4},
        {"abc", "cab", 1},
        {"aaaa", "aaaa", 4},
    };
    for (const Case& c : cases)
    {
        ByteBuffer src = bufferOf(text(c.in)), out, back;
        EXPECT_EQ(Bwt::forward(src, out), c.primary) << c.in;
        EXPECT_EQ(bytesOf(out), text(c.out)) << c.in;
        ASSERT_TRUE(Bwt::inverse(out, static_cast<uint32_t>(c.primary), back)) << c.in;
        EXPECT_EQ(bytesOf(back), text(c.in));
    }
}

TEST(Bwt, MatchesANaiveSuffixSort)
{
    for (uint32_t seed = 0; seed < 40; ++seed)
    {
        const Bytes in = randomBytes(1 + seed * 7, seed, 1 + seed % 4);
        std::vector<std::string> suffixes;
        for (size_t i = 0; i <= in.size(); ++i)
            suffixes.emplace_back(in.begin() + static_cast<long>(i), in.end());
        std::vector<size_t> rows(suffixes.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        std::sort(rows.begin(), rows.end(), [&](size_t a, size_t b) { return suffixes[a] < suffixes[b]; });
        Bytes expected;
        int32_t primary = -1;
        for (size_t r = 0; r < rows.size(); ++r)
        {
            if (rows[r] == 0)
                primary = static_cast<int32_t>(r);
            else
                expected.push_back(in[rows[r] - 1]);
        }
        ByteBuffer src = bufferOf(in), out;
        EXPECT_EQ(Bwt::forward(src, out), primary) << seed;
        EXPECT_EQ(bytesOf(out), expected) << seed;
    }
}

TEST(Bwt, TransformsRoundTrip)
{
    for (const Sample& s : samples())
    {
        ByteBuffer src = bufferOf(s.bytes), bwt, ranks, unranked, back;
        const int32_t primary = Bwt::forward(src, bwt);
        ASSERT_GE(primary, 0) << s.name;
        ASSERT_TRUE(Mtf::encode(bwt, ranks));
        ASSERT_TRUE(Mtf::decode(ranks, unranked));
        ASSERT_TRUE(Bwt::inverse(unranked, static_cast<uint32_t>(primary), back)) << s.name;
        EXPECT_TRUE(bytesOf(back) == s.bytes) << s.name;
    }
}

TEST(Bwt, InverseRefusesImpossibleInput)
{
    ByteBuffer annbaa = bufferOf(text("annbaa")), out;
    EXPECT_FALSE(Bwt::inverse(annbaa, 0, out)) << "a non-empty text has a primary index of at least 1";
    EXPECT_FALSE(Bwt::inverse(annbaa, 7, out)) << "beyond the row count";
    EXPECT_EQ(out.size, 0);
    ByteBuffer empty;
    EXPECT_TRUE(Bwt::inverse(empty, 0, out));
    EXPECT_FALSE(Bwt::inverse(empty, 1, out));
    // Every primary index for every arrangement of a few bytes either
    // rebuilds a text whose transform gives them back, or is refused.
    const std::string letters = "aabbc";
    std::string perm = letters;
    do
    {
        for (uint32_t p = 1; p <= perm.size(); ++p)
        {
            ByteBuffer in = bufferOf(text(perm)), back, again;
            if (!Bwt::inverse(in, p, back))
                continue;
            EXPECT_EQ(Bwt::forward(back, again), static_cast<int32_t>(p)) << perm << " " << p;
            EXPECT_EQ(bytesOf(again), text(perm)) << perm << " " << p;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
}

TEST(Bwt, DamageInLongTextsIsRefusedOrConsistent)
{
    // Long enough to be walked in many segments at once.
    const Bytes text = randomBytes(300000, 11, 4);
    ByteBuffer src = bufferOf(text), bwt;
    const int32_t primary = Bwt::forward(src, bwt);
    ASSERT_GT(primary, 0);
    const Bytes good = bytesOf(bwt);
    struct Damage
    {
        const char* what;
        size_t a, b;
        int32_t primary;
    } cases[] = {
        {"swapped bytes", 10, 200000, primary},
        {"swapped near the start", 0, 1, primary},
        {"primary index moved", 0, 0, primary + 1},
        {"primary index at the end", 0, 0, static_cast<int32_t>(text.size())},
        {"primary index 1", 0, 0, 1},
    };
    for (const Damage& d : cases)
    {
        Bytes bytes = good;
        std::swap(bytes[d.a], bytes[d.b]);
        ByteBuffer in = bufferOf(bytes), back, again;
        if (!Bwt::inverse(in, static_cast<uint32_t>(d.primary), back))
        {
            EXPECT_EQ(back.size, 0) << d.what;
            continue;
        }
        // Accepted only when the result truly transforms to what was given.
        EXPECT_EQ(Bwt::forward(back, again), d.primary) << d.what;
        EXPECT_TRUE(bytesOf(again) == bytes) << d.what;
    }
}

TEST(Bwt, TextsBeyondSixteenMegabytesRoundTrip)
{
    // Past 2^24 bytes the ranks need more than 24 bits, and several threads
    // walk the text.
    Bytes text(17u << 20);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>("glimmer"[i % 7]);
    for (size_t i = 0; i < text.size(); i += 1000003)
        text[i] = static_cast<uint8_t>(i);
    ByteBuffer src = bufferOf(text), bwt, back;
    const int32_t primary = Bwt::forward(src, bwt);
    ASSERT_GT(primary, 0);
    ASSERT_TRUE(Bwt::inverse(bwt, static_cast<uint32_t>(primary), back));
    EXPECT_TRUE(bytesOf(back) == text);
    EXPECT_FALSE(Bwt::inverse(bwt, static_cast<uint32_t>(primary) + 1, back));
}

TEST(Bwt, ReleasingInverseFreesItsSourceWhateverTheResult)
{
    const Bytes text = randomBytes(200000, 5, 3);
    ByteBuffer src = bufferOf(text), bwt, back;
    const int32_t primary = Bwt::forward(src, bwt);
    ASSERT_GT(primary, 0);
    const Bytes good = bytesOf(bwt);
    ASSERT_TRUE(Bwt::inverseReleasing(bwt, static_cast<uint32_t>(primary), back));
    EXPECT_TRUE(bytesOf(back) == text);
    EXPECT_EQ(bwt.size, 0);
    EXPECT_EQ(bwt.data, nullptr);

    ByteBuffer damaged = bufferOf(good);
    EXPECT_FALSE(Bwt::inverseReleasing(damaged, static_cast<uint32_t>(text.size()) + 1, back));
    EXPECT_EQ(damaged.size, 0);
    EXPECT_EQ(back.size, 0);
}
