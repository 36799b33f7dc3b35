/*
 * Builds sound files byte by byte or with the test encoders, loads them from memory or disk, and
 * compares what the sources deliver with known samples. Small helpers stack up a RIFF file:
 * numbers into chunk bodies, bodies into chunks, chunks into a file whose length is filled in
 * last. The tests then cover choosing a source by name, parsing and refusing files, playing
 * damaged ones, and reading to the end, looping and cloning. The kinds differ at their end: a wav
 * source that does not loop returns 0, while the Vorbis and media sources fill the request with
 * silence.
 */
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "sound/MediaSource.h"
#include "sound/VorbisSource.h"
#include "sound/WavSource.h"
#include "support/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;

// Takes the bytes by value and moves them into shared, read-only storage. A test table's const
// entry is copied on the way in, so the same case can be loaded twice.
SoundBytes shared(Bytes bytes)
{
    return std::make_shared<const Bytes>(std::move(bytes));
}

// Low byte first, as RIFF stores its numbers: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// The tag must have at least four characters. The stored size leaves out the pad byte: a body of 5
// bytes is stored as size 5 but takes 6, so that the next chunk starts at an even offset.
void chunk(Bytes& b, const char* tag, const Bytes& body)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(tag[i]));
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

// The byte rate and frame size are derived, so they agree with the other fields: 2 channels, 22050
// Hz and 16 bits give 88200 bytes a second and 4 bytes a frame. The body is 16 bytes long, and
// `extra` appends filler that a reader has to step over.
Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    Bytes f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * channels * bits / 8);
    put16(f, uint16_t(channels * bits / 8));
    put16(f, bits);
    f.resize(f.size() + extra, 0xEE);
    return f;
}

Bytes riff(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [tag, body] : chunks)
        chunk(b, tag, body);
    // The length can be filled in only once all chunks are there; it leaves out the 8 bytes of the
    // tag and the length field itself.
    const uint32_t length = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &length, 4);
    return b;
}

Bytes samplesBody(const std::vector<int16_t>& samples)
{
    Bytes b;
    // The cast keeps the bit pattern, so -2 is stored as FE FF.
    for (int16_t s : samples)
        put16(b, uint16_t(s));
    return b;
}

// Reads until `bytes` bytes have come (a decoder may deliver less per read).
std::vector<int16_t> readFully(SoundSource& source, int32_t bytes)
{
    // Sized for the whole request up front, so if the source stops early the rest of the result
    // stays zero and its size does not show it.
    std::vector<int16_t> out(size_t(bytes) / 2);
    for (int32_t done = 0; done < bytes;)
    {
        // The offset is added to a byte pointer because `done` counts bytes, not samples.
        const int32_t n = source.read(reinterpret_cast<uint8_t*>(out.data()) + done, bytes - done);
        if (n <= 0)
            break;
        done += n;
    }
    return out;
}

// Makes a single read and cuts the result to what came, so comparing vectors also checks the
// returned count. An error counts as no samples.
std::vector<int16_t> readSamples(SoundSource& source, int32_t bytes)
{
    std::vector<int16_t> out(size_t(bytes) / 2);
    const int32_t n = source.read(out.data(), bytes);
    out.resize(size_t(std::max(n, 0)) / 2);
    return out;
}
}

TEST(CreateSoundSource, ChoosesTheKindByTheNameEnding)
{
    TempDir dir;
    const std::vector<int16_t> tone = testfiles::tone(4410, 2, 44100);
    const Bytes wav = testfiles::wav(tone, 2, 44100);
    const Bytes ogg = testfiles::ogg(tone, 2, 44100);
    dir.write("a.wav", std::string(wav.begin(), wav.end()));
    dir.write("b.OGG", std::string(ogg.begin(), ogg.end()));
    dir.write("c.ogg", std::string(ogg.begin(), ogg.end()));
    // Valid Ogg data under an mp3 name: a refusal can then come only from the name, not from the
    // contents.
    dir.write("d.mp3", std::string(ogg.begin(), ogg.end()));
    DiskFile disk((dir.path() + "/").c_str());

    EXPECT_TRUE(dynamic_cast<WavSource*>(createSoundSource(disk, "a.wav").get()));
    EXPECT_TRUE(dynamic_cast<VorbisSource*>(createSoundSource(disk, "b.OGG").get()));
    EXPECT_TRUE(dynamic_cast<VorbisSource*>(createSoundSource(disk, "c.ogg").get()));
    EXPECT_FALSE(createSoundSource(disk, "d.mp3")) << "mp3 is the media layer's, not a sound source";
    // A name shorter than any of the endings must be refused without looking before its start.
    EXPECT_FALSE(createSoundSource(disk, "gg"));
    EXPECT_FALSE(createSoundSource(disk, "missing.wav"));
    EXPECT_FALSE(createSoundSource(disk, nullptr));
}

TEST(CreateSoundSource, ReportsFilesThatDoNotDecode)
{
    ReportCapture capture(1);
    EXPECT_FALSE(createSoundSource(shared(Bytes(100, 7)), "noise.ogg"));
    EXPECT_FALSE(createSoundSource(shared(Bytes(100, 7)), "noise.wav"));
    // One report for each failed load, in the order of the calls.
    ASSERT_EQ(ReportCapture::shown().size(), 2u);
    EXPECT_NE(ReportCapture::shown()[0].message.find("noise.ogg"), std::string::npos);
    EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
}

TEST(WavSource, FindsItsChunksByTag)
{
    // Three stereo frames of 16 bits, 12 bytes in all; each layout below has to yield exactly
    // these, whatever stands around or before the data.
    const std::vector<int16_t> samples = {1, -2, 3, -4, 5, -6};
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"plain", riff({{"fmt ", fmtBody(1, 2, 22050, 16)}, {"data", samplesBody(samples)}})},
        {"18-byte format chunk", riff({{"fmt ", fmtBody(1, 2, 22050, 16, 2)}, {"data", samplesBody(samples)}})},
        {"a list chunk between", riff({{"fmt ", fmtBody(1, 2, 22050, 16)},
                                       {"LIST", Bytes{'I', 'N', 'F', 'O', 'x'}},  // odd: padded
                                       {"data", samplesBody(samples)}})},
        {"data before format", riff({{"data", samplesBody(samples)}, {"fmt ", fmtBody(1, 2, 22050, 16)}})},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto source = WavSource::load(shared(c.file), &error);
        ASSERT_TRUE(source) << c.what << ": " << error;
        EXPECT_EQ(source->channels(), 2) << c.what;
        EXPECT_EQ(source->rate(), 22050) << c.what;
        EXPECT_EQ(source->bits(), 16) << c.what;
        EXPECT_EQ(source->totalBytes(), 12) << c.what;
        // Asks for 100 bytes where 12 exist, so bytes taken from a neighbouring chunk or a pad
        // byte would show up as extra samples.
        EXPECT_EQ(readSamples(*source, 100), samples) << c.what;
    }
}

TEST(WavSource, RefusesWhatItCannotPlay)
{
    // Sound data that is good in itself, so each case using it fails because of what surrounds it.
    const Bytes data = samplesBody({1, 2, 3, 4});
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"not WAVE", [&] {
             Bytes b = riff({{"fmt ", fmtBody(1, 2, 22050, 16)}, {"data", data}});
             // Offset 8 is the W of "WAVE", after the 4-byte tag and 4-byte length; the rest of
             // the file stays valid.
             b[8] = 'X';
             return b;
         }()},
        {"not PCM", riff({{"fmt ", fmtBody(3, 2, 22050, 32)}, {"data", data}})},
        {"24-bit", riff({{"fmt ", fmtBody(1, 2, 22050, 24)}, {"data", data}})},
        {"six channels", riff({{"fmt ", fmtBody(1, 6, 22050, 16)}, {"data", data}})},
        {"rate 0", riff({{"fmt ", fmtBody(1, 2, 0, 16)}, {"data", data}})},
        {"no format", riff({{"data", data}})},
        {"no data", riff({{"fmt ", fmtBody(1, 2, 22050, 16)}})},
        {"empty data", riff({{"fmt ", fmtBody(1, 2, 22050, 16)}, {"data", {}}})},
        {"short format", riff({{"fmt ", Bytes(10, 1)}, {"data", data}})},
        {"too short", Bytes{'R', 'I', 'F', 'F'}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(WavSource::load(shared(c.file), &error)) << c.what;
        // A refusal has to come with a reason, since callers have nothing else to report.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Null bytes are refused too, and the error argument may be left out.
    EXPECT_FALSE(WavSource::load(nullptr));
}

TEST(WavSource, TruncatedDataKeepsItsWholeFrames)
{
    Bytes file = riff({{"fmt ", fmtBody(1, 2, 22050, 16)}, {"data", samplesBody({1, 2, 3, 4, 5, 6})}});
    // The data chunk still claims 12 bytes but 9 are left. Frames take 4 bytes, so two whole ones,
    // 8 bytes, remain and the odd byte is dropped.
    file.resize(file.size() - 3);  // half a frame lost
    auto source = WavSource::load(shared(file));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->totalBytes(), 8);
    EXPECT_FLOAT_EQ(source->duration(), 2.0f / 22050);
}

// A file cut short or damaged around its sound plays what it holds, and
// says what is wrong with it in one report naming the file.
TEST(WavSource, DamagedFilesPlayWhatTheyHoldAndSaySo)
{
    const std::vector<int16_t> samples = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10};
    const Bytes whole = riff({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", samplesBody(samples)}});
    // Counts back from the end over the 20 bytes of samples and the 4 of the size field, which
    // gives offset 40 in this 64-byte file. This holds because data is the last chunk and, being
    // even, has no pad byte.
    const size_t dataSizeAt = whole.size() - samples.size() * 2 - 4;
    // Overwrites bytes in a fresh copy, so the length stays the same and the cases do not affect
    // each other.
    auto patched = [&](size_t at, const Bytes& with) {
        Bytes b = whole;
        std::copy(with.begin(), with.end(), b.begin() + ptrdiff_t(at));
        return b;
    };
    Bytes rf64 = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
    Bytes ds64(28, 0);
    // The low byte of the 64-bit data length, which follows the 64-bit file length. It is set
    // below the 20 bytes really present, so playing 8 shows that this length was used and not the
    // end of the file.
    ds64[8] = 8;  // the data's length: 8 bytes
    chunk(rf64, "ds64", ds64);
    chunk(rf64, "fmt ", fmtBody(1, 1, 8000, 16));
    chunk(rf64, "data", samplesBody(samples));
    // Replaces the size that chunk() has just written with the marker that sends a reader to ds64
    // for the real length.
    std::copy_n(Bytes{0xFF, 0xFF, 0xFF, 0xFF}.begin(), 4, rf64.end() - ptrdiff_t(samples.size() * 2 + 4));
    struct Case
    {
        const char* what;
        Bytes file;
        // Rounded down to whole frames of 2 bytes: cutting 11 bytes off the end leaves 9 of 20, so
        // 8 play, although the report names 9.
        int32_t bytes;       // of sound that play
        const char* damage;  // "" for a sound file
    } cases[] = {
        {"cut short", Bytes(whole.begin(), whole.end() - 11), 8, "the file ends after 9 of the 20 bytes of its sound"},
        {"RIFF flipped", patched(0, {'F', 'F', 'I', 'R'}), 20, "it does not begin with \"RIFF\""},
        {"length 0xFFFFFFFF", patched(dataSizeAt, {0xFF, 0xFF, 0xFF, 0xFF}), 20,
         "the length of its sound is not stored (0xFFFFFFFF), so it plays to the end of the file"},
        {"both", [&] {
             // Two kinds of damage in one file: both must be named, joined by a semicolon, in a
             // single report. Dropping 4 bytes leaves 16 of the 20.
             Bytes b = patched(0, {'R', 'I', 'F', 'X'});
             b.resize(b.size() - 4);
             return b;
         }(),
         16, "it does not begin with \"RIFF\"; the file ends after 16 of the 20 bytes of its sound"},
        {"RF64 with its length in ds64", rf64, 8, ""},
        {"whole", whole, 20, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        auto source = WavSource::load(shared(c.file), &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->totalBytes(), c.bytes);
        EXPECT_EQ(source->damage, c.damage);
        // Mono, so bytes / 2 is the number of leading samples that must come through unchanged.
        EXPECT_EQ(readSamples(*source, 100), std::vector<int16_t>(samples.begin(), samples.begin() + c.bytes / 2));

        // Begins after the direct load, so the reports counted here come from createSoundSource,
        // which turns the source's damage text into a message.
        ReportCapture capture(1);
        EXPECT_TRUE(createSoundSource(shared(c.file), "sounds/x.wav"));
        if (*c.damage)
        {
            ASSERT_EQ(ReportCapture::shown().size(), 1u);
            EXPECT_EQ(ReportCapture::shown()[0].message,
                      "Sound file \"sounds/x.wav\" is incomplete or damaged; the sound it holds plays: " +
                          std::string(c.damage) + "\n");
            EXPECT_EQ(ReportCapture::shown()[0].caption, "Error");
        }
        else
        {
            EXPECT_TRUE(ReportCapture::shown().empty());
        }
    }
}

TEST(WavSource, EndsOrLoopsWhenItsDataRunsOut)
{
    // An odd count keeps the loop points below from falling on the ends of the reads.
    const std::vector<int16_t> samples = {10, 20, 30, 40, 50};  // mono, an odd count
    auto source = WavSource::load(shared(riff({{"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", samplesBody(samples)}})));
    ASSERT_TRUE(source);
    EXPECT_EQ(readSamples(*source, 6), (std::vector<int16_t>{10, 20, 30}));
    // Only 4 of the 6 bytes asked for are left, so the read comes back short instead of being
    // filled up.
    EXPECT_EQ(readSamples(*source, 6), (std::vector<int16_t>{40, 50}));
    EXPECT_EQ(readSamples(*source, 6), std::vector<int16_t>{}) << "0 at the end";

    // Switched on after the end was reached: the next read must begin again at the first sample.
    source->setLoop(true);
    // Seven samples from a sound of five, so the wrap happens inside one read. It stops after 20,
    // which is why the next read begins with 30.
    EXPECT_EQ(readSamples(*source, 14), (std::vector<int16_t>{10, 20, 30, 40, 50, 10, 20}));
    EXPECT_EQ(readSamples(*source, 8), (std::vector<int16_t>{30, 40, 50, 10}));

    // At this point the source has played 10 and stands at 20, so the two reads below tell a fresh
    // position from a copied one.
    auto copy = source->clone();
    EXPECT_EQ(readSamples(*copy, 4), (std::vector<int16_t>{10, 20})) << "a clone reads from the start";
    EXPECT_EQ(readSamples(*source, 4), (std::vector<int16_t>{20, 30})) << "and leaves the original alone";
}

TEST(WavSource, EightBitIsKeptAsStored)
{
    // Three bytes make an odd chunk, and the pad byte after them is not part of the sound. The
    // value 255 would change if the samples were turned into signed ones.
    auto source = WavSource::load(shared(riff({{"fmt ", fmtBody(1, 1, 11025, 8)}, {"data", Bytes{128, 255, 0}}})));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->bits(), 8);
    uint8_t out[3];
    EXPECT_EQ(source->read(out, 3), 3);
    EXPECT_EQ(out[1], 255);
}

TEST(VorbisSource, ReadsTheStreamThenSilenceOrStartsOver)
{
    const std::vector<int16_t> tone = testfiles::tone(22050, 1, 22050);
    std::string error;
    auto source = VorbisSource::load(shared(testfiles::ogg(tone, 1, 22050)), &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->channels(), 1);
    EXPECT_EQ(source->rate(), 22050);
    EXPECT_EQ(source->bits(), 16);
    EXPECT_NEAR(source->duration(), 1.0f, 1e-3f);
    EXPECT_EQ(source->totalBytes(), 22050 * 2);

    std::vector<int16_t> first;
    std::vector<int16_t> block(2048);
    for (;;)
    {
        const int32_t n = source->read(block.data(), 4096);
        // Also keeps the loop from running forever: a source that stopped giving data would fail
        // here.
        ASSERT_GT(n, 0);
        // Once as many samples have come as were encoded, the next read has to be silence. Silence
        // that came too early would be collected in `first` and is not told apart here.
        if (first.size() >= tone.size())
        {
            // Past the end: the whole request, all silence.
            EXPECT_EQ(n, 4096);
            EXPECT_EQ(block, std::vector<int16_t>(2048, 0));
            break;
        }
        // Only the n bytes delivered are kept, since a read may end before the block is full.
        first.insert(first.end(), block.begin(), block.begin() + n / 2);
    }
    // Catches a last block that ran past the sound, for instance padding left in by the decoder.
    EXPECT_EQ(first.size(), tone.size());

    // As with the wav source, looping is set after the end. The comparison is with the first
    // decoded pass and not with `tone`, because Vorbis is lossy and does not give the input back
    // exactly.
    source->setLoop(true);
    const int32_t n = source->read(block.data(), 4096);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::vector<int16_t>(block.begin(), block.begin() + n / 2),
              std::vector<int16_t>(first.begin(), first.begin() + n / 2))
        << "a looping source starts over at its first sample";
}

TEST(VorbisSource, AClonedSourceDecodesOnItsOwn)
{
    const std::vector<int16_t> tone = testfiles::tone(8000, 2, 44100);
    auto source = VorbisSource::load(shared(testfiles::ogg(tone, 2, 44100)));
    ASSERT_TRUE(source);
    // 2000 bytes are 500 stereo frames, which moves the original well away from the start before
    // it is cloned.
    const std::vector<int16_t> a = readFully(*source, 2000);
    auto copy = source->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(readFully(*copy, 2000), a) << "the clone starts at the beginning";
    EXPECT_NE(readFully(*source, 2000), a) << "the original goes on where it was";
}

TEST(VorbisSource, RefusesDamagedStreams)
{
    const Bytes ogg = testfiles::ogg(testfiles::tone(88200, 2, 44100), 2, 44100);
    // Cut off after 40 bytes, long before the stream's headers are complete.
    EXPECT_FALSE(VorbisSource::load(shared(Bytes(ogg.begin(), ogg.begin() + 40))));
    EXPECT_FALSE(VorbisSource::load(shared({})));
    EXPECT_FALSE(VorbisSource::load(shared(Bytes(5000, 0x4F))));
    // Made by the same encoder, which leaks when it makes more than two
    // channels, so it is kept as a file.
    const std::string six = readWholeFile(GLIM_TEST_DATA_DIR "/sound/six-channels.ogg");
    ASSERT_FALSE(six.empty());
    std::string error;
    EXPECT_FALSE(VorbisSource::load(shared(Bytes(six.begin(), six.end())), &error));
    EXPECT_EQ(error, "only mono and stereo play");
    // Damage after the headers: reads fail or give sound, never more than asked.
    Bytes damaged = ogg;
    // Starting at two thirds leaves the headers whole, so the load succeeds and the damage is met
    // only while reading. XOR with a value other than 0 changes every byte it touches.
    for (size_t i = damaged.size() * 2 / 3; i < damaged.size(); i += 61)
        damaged[i] ^= 0xA5;
    auto source = VorbisSource::load(shared(damaged));
    ASSERT_TRUE(source);
    // Holds exactly the 4096 bytes asked for, so a read that delivered more would write past its
    // end.
    std::vector<int16_t> block(2048);
    for (int i = 0; i < 100; ++i)
        ASSERT_LE(source->read(block.data(), 4096), 4096);
}

TEST(MediaSource, DecodesToStereoAt44100AndLoopsWithinARead)
{
    // Mono at half the output rate: 1000 frames in become about 2000 stereo frames out, while the
    // duration stays the same.
    const std::vector<int16_t> samples = testfiles::tone(1000, 1, 22050);
    std::string error;
    auto source = MediaSource::load(shared(testfiles::wav(samples, 1, 22050)), "x.wav", &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->channels(), 2);
    EXPECT_EQ(source->rate(), 44100);
    EXPECT_NEAR(source->duration(), 1000 / 22050.0, 1e-3);
    // Room for 8000 stereo frames of 4 bytes, about four times the length of the sound.
    std::vector<int16_t> all(8000 * 2);
    EXPECT_EQ(source->read(all.data(), 8000 * 4), 8000 * 4) << "silence fills a sound that ended";
    // Frame 4000 lies about 2000 frames past the end, well clear of any tail from the rate
    // conversion.
    EXPECT_EQ(all[2 * 4000], 0);

    // Loaded anew so that the looping read starts at the first frame and not after the end reached
    // above.
    source = MediaSource::load(shared(testfiles::wav(samples, 1, 22050)), "x.wav");
    source->setLoop(true);
    EXPECT_EQ(source->read(all.data(), 8000 * 4), 8000 * 4);
    // About 2000 frames a pass: the fourth pass starts as the first did.
    EXPECT_EQ(std::vector<int16_t>(all.begin() + 6000 * 2, all.begin() + 6100 * 2),
              std::vector<int16_t>(all.begin(), all.begin() + 100 * 2));
    // Bytes that are no sound at all are refused at load instead of giving a source that plays
    // silence.
    EXPECT_FALSE(MediaSource::load(shared(Bytes(100, 1)), "x.mp3"));
}
