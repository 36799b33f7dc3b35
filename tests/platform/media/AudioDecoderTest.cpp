#include "platform/media/AudioDecoder.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace media;

namespace
{
using Bytes = std::vector<uint8_t>;

std::unique_ptr<AudioDecoder> openBytes(const Bytes& bytes, const std::string& name, int rate, int channels,
                                        std::string* error = nullptr)
{
    auto input = MediaInput::open(memoryInput(std::make_shared<const Bytes>(bytes)), name, error);
    if (!input)
        return nullptr;
    return AudioDecoder::open(std::move(input), rate, channels, error);
}

std::vector<int16_t> readAll(AudioDecoder& decoder, int block = 1000)
{
    std::vector<int16_t> all, part(size_t(block) * decoder.channels());
    for (;;)
    {
        const int n = decoder.read(part.data(), block);
        if (n <= 0)
            break;
        all.insert(all.end(), part.begin(), part.begin() + n * decoder.channels());
    }
    return all;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(count));
}

// Largest normalised cross-correlation of `b` against `a` over small lags,
// on mono signals: near 1 when b is a (possibly delayed) copy of a.
double similarity(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    double best = 0;
    const size_t n = std::min(a.size(), b.size()) - size_t(maxLag);
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < n; ++i)
        {
            ab += double(a[i]) * b[i + size_t(lag)];
            aa += double(a[i]) * a[i];
            bb += double(b[i + size_t(lag)]) * b[i + size_t(lag)];
        }
        best = std::max(best, ab / std::sqrt(aa * bb + 1e-9));
    }
    return best;
}

std::vector<int16_t> leftOf(const std::vector<int16_t>& stereo)
{
    std::vector<int16_t> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    return left;
}
}

TEST(AudioDecoder, WavAtItsOwnFormatComesOutUnchanged)
{
    const std::vector<int16_t> samples = testfiles::tone(30000, 2, 44100);
    std::string error;
    auto decoder = openBytes(testfiles::wav(samples, 2, 44100), "tune.wav", 44100, 2, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_NEAR(decoder->duration(), 30000 / 44100.0, 1e-3);
    EXPECT_EQ(readAll(*decoder, 777), samples);
    int16_t more[4];
    EXPECT_EQ(decoder->read(more, 2), 0) << "ended";
}

TEST(AudioDecoder, ConvertsRateAndChannels)
{
    const std::vector<int16_t> samples = testfiles::tone(44100, 1, 22050);
    auto decoder = openBytes(testfiles::wav(samples, 1, 22050), "mono.wav", 44100, 2);
    ASSERT_TRUE(decoder);
    const std::vector<int16_t> out = readAll(*decoder);
    EXPECT_NEAR(double(out.size()) / 2, 88200, 64);
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << "mono spread to both channels";
    // At full level: the same loudness over the same stretch of time.
    EXPECT_NEAR(rms(out, 20000, 40000), rms(samples, 5000, 10000), 100);
}

TEST(AudioDecoder, DecodesOggVorbis)
{
    const std::vector<int16_t> samples = testfiles::tone(44100, 2, 44100);
    const Bytes file = testfiles::ogg(samples, 2, 44100);
    ASSERT_FALSE(file.empty());
    std::string error;
    auto decoder = openBytes(file, "tune.ogg", 44100, 2, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_NEAR(decoder->duration(), 1.0, 0.01);
    const std::vector<int16_t> out = readAll(*decoder);
    EXPECT_NEAR(double(out.size()), double(samples.size()), 2 * 256) << "within a short Vorbis block";
    EXPECT_GT(similarity(leftOf(samples), leftOf(out), 0), 0.95);
}

TEST(AudioDecoder, DecodesMp3)
{
    const std::vector<int16_t> samples = testfiles::tone(44100, 2, 44100);
    std::string why;
    const Bytes file = testfiles::mp3(samples, 2, 44100, &why);
    if (file.empty())
        GTEST_SKIP() << why;
    std::string error;
    auto decoder = openBytes(file, "tune.mp3", 44100, 2, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_NEAR(decoder->duration(), 1.0, 0.05);
    const std::vector<int16_t> out = readAll(*decoder);
    // Within a frame of the original length, and sounding like it.
    EXPECT_NEAR(double(out.size()) / 2, 44100, 1152);
    EXPECT_GT(similarity(leftOf(samples), leftOf(out), 1200), 0.9);
}

TEST(AudioDecoder, SeeksToATime)
{
    const std::vector<int16_t> samples = testfiles::tone(44100, 2, 44100);
    auto decoder = openBytes(testfiles::wav(samples, 2, 44100), "tune.wav", 44100, 2);
    ASSERT_TRUE(decoder);
    readAll(*decoder);
    ASSERT_TRUE(decoder->seek(0.5));
    std::vector<int16_t> part(200);
    ASSERT_EQ(decoder->read(part.data(), 100), 100);
    EXPECT_EQ(part, std::vector<int16_t>(samples.begin() + 44100, samples.begin() + 44300));
    ASSERT_TRUE(decoder->seek(0.0));
    ASSERT_EQ(decoder->read(part.data(), 100), 100);
    EXPECT_EQ(part, std::vector<int16_t>(samples.begin(), samples.begin() + 200));
    EXPECT_FALSE(decoder->seek(-1.0));

    const Bytes ogg = testfiles::ogg(samples, 2, 44100);
    auto vorbis = openBytes(ogg, "tune.ogg", 44100, 2);
    ASSERT_TRUE(vorbis);
    const std::vector<int16_t> whole = readAll(*vorbis);
    ASSERT_TRUE(vorbis->seek(0.0));
    EXPECT_EQ(readAll(*vorbis), whole) << "starting over gives the same sound";
}

TEST(AudioDecoder, SeeksCompressedSoundToTheSampleAsked)
{
    // Compressed streams land on a packet well before the target (an Ogg
    // page holds many frames); what comes first after a seek is the sound
    // at the target, as decoding straight through gives it. The decoder's
    // first frame after a seek primes it, so the comparison starts later.
    const std::vector<int16_t> samples = testfiles::tone(44100 * 4, 2, 44100);
    std::string why;
    struct Case
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"tune.ogg", testfiles::ogg(samples, 2, 44100)},
        {"tune.mp3", testfiles::mp3(samples, 2, 44100, &why)},
    };
    constexpr long kPrimed = 3000, kCompared = 2000;
    for (const Case& c : cases)
    {
        if (c.file.empty())
        {
            std::printf("%s not tested: %s\n", c.name, why.c_str());
            continue;
        }
        auto straight = openBytes(c.file, c.name, 44100, 2);
        ASSERT_TRUE(straight) << c.name;
        const std::vector<int16_t> whole = readAll(*straight);
        for (double seconds : {0.5, 1.7, 3.0})
        {
            auto decoder = openBytes(c.file, c.name, 44100, 2);
            ASSERT_TRUE(decoder->seek(seconds)) << c.name;
            std::vector<int16_t> part(size_t(kPrimed + kCompared) * 2);
            for (long done = 0; done < kPrimed + kCompared;)
            {
                const int n = decoder->read(part.data() + done * 2, int(kPrimed + kCompared - done));
                ASSERT_GT(n, 0) << c.name << " at " << seconds;
                done += n;
            }
            const long from = long(seconds * 44100) + kPrimed;
            ASSERT_LE(size_t(from + kCompared) * 2, whole.size());
            EXPECT_TRUE(std::equal(part.begin() + kPrimed * 2, part.end(), whole.begin() + from * 2))
                << c.name << " at " << seconds << " s";
        }
    }
}

TEST(AudioDecoder, RefusesWhatIsNotSound)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty.mp3", {}},
        {"noise.mp3", Bytes(3000, 0x5A)},
        {"text.wav", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto decoder = openBytes(c.bytes, c.name, 44100, 2, &error);
        if (decoder)
        {
            std::vector<int16_t> out(2000);
            EXPECT_LE(decoder->read(out.data(), 1000), 0) << c.name;
        }
        else
        {
            EXPECT_FALSE(error.empty()) << c.name;
        }
    }
    auto input = MediaInput::open(memoryInput(std::make_shared<const Bytes>(testfiles::wav({1, 2}, 1, 8000))), "a.wav");
    ASSERT_TRUE(input);
    EXPECT_FALSE(AudioDecoder::open(std::move(input), 44100, 3));
}

TEST(AudioDecoder, RefusesRatesOutOfAllProportion)
{
    // A header claiming 1.3 GHz (or 10 Hz) would take a resampling filter
    // of gigabytes (or minutes of output per byte): no sound instead.
    for (int rate : {1313818203, 10})
    {
        Bytes file = testfiles::wav(testfiles::tone(3000, 1, 8000), 1, 8000);
        std::memcpy(file.data() + 24, &rate, 4);
        auto decoder = openBytes(file, "odd.wav", 44100, 2);
        if (decoder)
        {
            std::vector<int16_t> out(2000);
            EXPECT_LE(decoder->read(out.data(), 1000), 0) << rate;
        }
    }
}

TEST(AudioDecoder, OpensNoOtherFileThanItsInput)
{
    // A playlist naming a file that exists: the layer must not read it.
    const std::string list = "ffconcat version 1.0\nfile tune.wav\n";
    std::string error;
    auto decoder = openBytes(Bytes(list.begin(), list.end()), "list.ffconcat", 44100, 2, &error);
    if (decoder)
    {
        std::vector<int16_t> out(2000);
        EXPECT_LE(decoder->read(out.data(), 1000), 0);
    }
}

TEST(AudioDecoder, SurvivesTruncationAndDamage)
{
    const std::vector<int16_t> samples = testfiles::tone(22050, 2, 44100);
    std::vector<Bytes> files = {testfiles::wav(samples, 2, 44100), testfiles::ogg(samples, 2, 44100)};
    const Bytes mp3 = testfiles::mp3(samples, 2, 44100);
    if (!mp3.empty())
        files.push_back(mp3);
    const char* names[] = {"a.wav", "a.ogg", "a.mp3"};
    for (size_t f = 0; f < files.size(); ++f)
    {
        for (size_t cut : {size_t(10), files[f].size() / 3, files[f].size() - 7})
        {
            Bytes part(files[f].begin(), files[f].begin() + long(cut));
            auto decoder = openBytes(part, names[f], 44100, 2);
            if (decoder)
            {
                EXPECT_LT(readAll(*decoder).size(), samples.size() + 4096) << names[f] << " cut at " << cut;
            }
        }
        Bytes damaged = files[f];
        for (size_t i = 200; i < damaged.size(); i += 97)
            damaged[i] ^= 0x55;
        auto decoder = openBytes(damaged, names[f], 44100, 2);
        if (decoder)
            readAll(*decoder);
    }
}

TEST(AudioDecoder, ReadsThroughTheCallbacks)
{
    const Bytes file = testfiles::wav(testfiles::tone(100000, 1, 8000), 1, 8000);
    int reads = 0;
    int64_t position = 0;
    InputCallbacks io;
    io.read = [&](uint8_t* to, int count) {
        ++reads;
        // Fail once half the file has been read.
        if (position >= int64_t(file.size()) / 2)
            return -1;
        const int n = int(std::min<int64_t>(count, int64_t(file.size()) - position));
        std::copy_n(file.data() + position, n, to);
        position += n;
        return n;
    };
    io.seek = [&](int64_t to) {
        position = to;
        return true;
    };
    io.size = [&] { return int64_t(file.size()); };
    auto input = MediaInput::open(io, "x.wav");
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->hasAudio());
    auto decoder = AudioDecoder::open(std::move(input), 8000, 1);
    ASSERT_TRUE(decoder);
    const std::vector<int16_t> out = readAll(*decoder);
    EXPECT_GT(reads, 0);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), 100000u) << "decoding stops where reading failed";
}
