/*
 * Runs the sample generator as a separate process and checks what it writes, then checks the
 * sample's scenes and script against those files. One fixture generates both sets once into a
 * shared temporary folder, and the tests only read from it. Objects go through a strict LWO2
 * walker that fills a summary, from which later tests take layer counts, clips and surfaces. The
 * tune, the chime and the pictures are decoded and measured. The script test replays the commands
 * in order, tracking the metas, scenes and fades they leave behind.
 */
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/ArchiveFile.h"
#include "foundation/DiskFile.h"
#include "foundation/TokenReader.h"
#include "player/ScriptCommand.h"
#include "render/textures/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <vorbis/vorbisfile.h>

namespace fs = std::filesystem;

namespace
{
// Kept sorted, because the whole vector is compared with what filesIn() lists, so a new output has
// to go in at its sorted place. "title.jpg" stands before "titlecard.lwo" since '.' sorts below
// 'c'.
const std::vector<std::string> SAMPLE_FILES = {
    "burst.jpg",   "checker.bmp", "chime.wav",     "crystal.lwo", "envmap.jpg", "floor.lwo",
    "letters.lwo", "monitor.lwo", "sky.jpg",       "static.jpg",  "tiles.bmp",  "title.jpg",
    "titlecard.lwo", "tube.lwo",  "tune.ogg",      "tunnel.lwo",
};
const std::vector<std::string> RESOURCE_FILES = {"font.lwo", "loading.jpg", "logo.jpg", "logo_alpha.bmp",
                                                 "url.bmp"};

// Gives the generator's exit code, or -1 when the process did not exit normally, so that a crash
// can't pass for one of the expected codes 0, 1 and 2. The arguments reach the shell unquoted:
// paths in them must be free of spaces and shell characters.
int run(const std::string& args)
{
    const int status = std::system((std::string(SAMPLE_GENERATOR_PATH) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both sets, generated once for all tests.
class Generated : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        // `/` binds tighter than `+`, so the argument is the word "sample " followed by the
        // complete path of the output folder.
        ASSERT_EQ(run("sample " + *dir / "sample"), 0);
        ASSERT_EQ(run("resources " + *dir / "resources"), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static std::string sample(const std::string& name) { return readWholeFile(*dir / ("sample/" + name)); }
    static std::string resource(const std::string& name) { return readWholeFile(*dir / ("resources/" + name)); }
    // Scenes and scripts are not generator output: they come from SAMPLE_TEXT_DIR, so this doesn't
    // look in `dir`.
    static std::string text(const std::string& name) { return readWholeFile(std::string(SAMPLE_TEXT_DIR) + "/" + name); }

    static TempDir* dir;
};
TempDir* Generated::dir = nullptr;

// ---------------------------------------------------------------- LWO2

// Big-endian reading over a byte range, failing softly past its end.
struct Bytes
{
    // Held by reference, so the string must outlive the reader. Readers for nested chunks share
    // the same bytes and differ only in their range; `pos` and `end` are offsets into the whole
    // file.
    const std::string& data;
    size_t pos, end;
    // Stays set once a read has failed. need() then keeps returning false, and u(), vx() and id4()
    // give 0 or an empty string without moving, so a caller can read several fields and check once
    // afterwards.
    bool bad = false;

    bool need(size_t n)
    {
        if (pos + n > end)
            bad = true;
        return !bad;
    }
    // Builds the number from its highest byte down: the bytes 01 02 give 1 << 8 | 2 = 258. `n` may
    // be at most 4, the width of the result.
    uint32_t u(int n)
    {
        if (!need(static_cast<size_t>(n)))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | static_cast<uint8_t>(data[pos++]);
        return v;
    }
    std::string id4()
    {
        if (!need(4))
            return "";
        pos += 4;
        return data.substr(pos - 4, 4);
    }
    // An index of variable length: two bytes, or four when the first is FF, of which the low 24
    // bits count. 00 2A gives 42 and FF 01 00 00 gives 65536. The first byte is only peeked at,
    // because u() reads it again as part of the number.
    uint32_t vx()
    {
        if (need(1) && static_cast<uint8_t>(data[pos]) == 0xFF)
            return u(4) & 0xFFFFFF;
        return u(2);
    }
    // A zero-terminated string padded to an even length.
    std::string s0()
    {
        // The search isn't limited to this range and may find a zero in a later chunk, so one at
        // or after `end` counts as missing.
        const size_t zero = data.find('\0', pos);
        if (zero == std::string::npos || zero >= end)
        {
            bad = true;
            return "";
        }
        std::string s = data.substr(pos, zero - pos);
        // The padding depends on the length from the string's start, zero included, so the
        // right-hand side still needs the old `pos`. "ab" takes 3 bytes and one of padding, "abc"
        // takes 4 and none.
        pos = zero + 1 + ((zero + 1 - pos) % 2);
        if (pos > end)
            bad = true;
        return s;
    }
};

struct Lwo2Layer
{
    uint32_t points = 0, polygons = 0;
};

struct Lwo2Summary
{
    // PTAG refers to these by index and SURF by name, so their order must stay that of the file.
    std::vector<std::string> tags;
    std::vector<Lwo2Layer> layers;
    // The still image of each clip. Clip numbers in the file start at 1, so clip n is clips[n -
    // 1].
    std::vector<std::string> clips;
    std::set<std::string> surfaces;
    std::string firstPoints; // the first three points of the first layer, 36 bytes
};

// Walks the sub-chunks (ID4, U2 size) from `b.pos` to `b.end`, calling
// `each` with a reader over each sub-chunk's data, which must consume it.
void subChunks(Bytes& b, const std::function<void(const std::string&, Bytes&)>& each, std::string& problem)
{
    while (problem.empty() && b.pos < b.end)
    {
        const std::string id = b.id4();
        const uint32_t size = b.u(2);
        // `pos` is already behind the 6-byte header here, so the size is counted from the first
        // data byte.
        if (b.bad || b.pos + size > b.end)
        {
            problem = "sub-chunk " + id + " runs past its parent";
            return;
        }
        // The callback gets a reader of its own that ends with this sub-chunk, so a wrong read
        // can't run into the next one. The parent moves on by the stated size, whatever the
        // callback consumed.
        Bytes inner{b.data, b.pos, b.pos + size};
        each(id, inner);
        // A problem the callback has already reported is kept in preference to the size mismatch.
        if (inner.bad || inner.pos != inner.end)
            problem = problem.empty() ? "sub-chunk " + id + " is not read exactly to its size" : problem;
        b.pos += size;
    }
}

// Checks the chunk structure of an LWO2 file as the program's loader reads
// it, and that every index stays in range; returns a problem or "".
std::string checkLwo2(const std::string& data, Lwo2Summary& s)
{
    if (data.size() < 12 || data.substr(0, 4) != "FORM" || data.substr(8, 4) != "LWO2")
        return "no FORM ... LWO2 header";
    Bytes header{data, 4, 8};
    // The FORM size leaves out the 8 bytes of the ID and the size itself: a file of 1000 bytes
    // states 992.
    if (header.u(4) != data.size() - 8)
        return "the FORM size is not the file size less 8";
    std::string problem;
    size_t pos = 12;
    // Chunks are checked in file order against what was collected so far. Points must therefore
    // come before the maps and polygons that index them, tags and polygons before PTAG, and tags
    // and clips before the surfaces that name them. The first chunk with a problem ends the walk.
    while (problem.empty() && pos < data.size())
    {
        Bytes h{data, pos, data.size()};
        const std::string id = h.id4();
        const uint32_t size = h.u(4);
        if (h.bad || h.pos + size > data.size())
            return "chunk " + id + " runs past the end";
        if (size % 2)
            return "chunk " + id + " has an odd size";
        Bytes b{data, h.pos, h.pos + size};
        // Looked up anew for each chunk, because adding a layer may move the vector's elements and
        // leave an older pointer dangling.
        Lwo2Layer* layer = s.layers.empty() ? nullptr : &s.layers.back();
        if (id == "TAGS")
            while (!b.bad && b.pos < b.end)
                s.tags.push_back(b.s0());
        else if (id == "LAYR")
        {
            if (b.u(2) != s.layers.size())
                problem = "layers are not numbered 0, 1, 2, ...";
            // Passes over the flags, then the pivot of three 4-byte floats, to reach the layer's
            // name. If the skip leaves the chunk, s0() sets `bad`.
            b.u(2);
            b.pos += 12;
            b.s0();
            s.layers.emplace_back();
        }
        else if (!layer && (id == "PNTS" || id == "VMAP" || id == "POLS" || id == "PTAG"))
            problem = id + " before the first LAYR";
        else if (id == "PNTS")
        {
            if (size % 12)
                problem = "PNTS not a whole number of points";
            // Three points of three 4-byte floats make 36 bytes. With fewer points in the first
            // layer `firstPoints` stays empty, which the floor test asserts against.
            if (s.layers.size() == 1 && size >= 36)
                s.firstPoints = data.substr(b.pos, 36);
            layer->points = size / 12;
            b.pos = b.end;
        }
        else if (id == "VMAP")
        {
            const std::string type = b.id4();
            const uint32_t dimension = b.u(2);
            b.s0();
            if (type != "TXUV" && type != "RGB " && type != "RGBA")
                problem = "unexpected vertex map type " + type;
            while (problem.empty() && !b.bad && b.pos < b.end)
            {
                if (b.vx() >= layer->points)
                    problem = "VMAP point index out of range";
                // Steps over the entry's 4-byte floats, 8 bytes for a dimension of 2. A cut-off
                // last entry carries `pos` beyond `end`, which ends the loop and fails the size
                // check after the chunk.
                b.pos += 4 * dimension;
            }
        }
        else if (id == "POLS")
        {
            if (b.id4() != "FACE")
                problem = "polygons other than FACE";
            while (problem.empty() && !b.bad && b.pos < b.end)
            {
                const uint32_t count = b.u(2);
                // LWO2 keeps the corner count in the low 10 bits, hence 1023, and flags in the
                // bits above. A polygon with flags set is therefore refused too.
                if (count < 3 || count > 1023)
                    problem = "a polygon with " + std::to_string(count) + " corners";
                for (uint32_t i = 0; i < count; ++i)
                    if (b.vx() >= layer->points)
                        problem = "polygon corner out of range";
                ++layer->polygons;
            }
        }
        else if (id == "PTAG")
        {
            if (b.id4() != "SURF")
                problem = "PTAG other than SURF";
            // Each pair is a polygon index followed by a tag index, and `||` reads them in that
            // order. When the first is out of range the second stays unread, which does no harm
            // because the loop then ends.
            while (problem.empty() && !b.bad && b.pos < b.end)
                if (b.vx() >= layer->polygons || b.u(2) >= s.tags.size())
                    problem = "PTAG polygon or tag out of range";
        }
        else if (id == "CLIP")
        {
            // Compared before the new clip is added, so the first must say 0 + 1 = 1.
            if (b.u(4) != s.clips.size() + 1)
                problem = "clips are not numbered 1, 2, 3, ...";
            s.clips.emplace_back();
            subChunks(
                b,
                [&](const std::string& sub, Bytes& c) {
                    // Any other sub-chunk that has data stays unread, and subChunks() reports
                    // that, so a clip can hold nothing but its still image.
                    if (sub == "STIL")
                        s.clips.back() = c.s0();
                },
                problem);
            if (s.clips.back().empty())
                problem = "a clip without a still image";
        }
        else if (id == "SURF")
        {
            const std::string name = b.s0();
            b.s0();
            if (std::find(s.tags.begin(), s.tags.end(), name) == s.tags.end())
                problem = "surface " + name + " that no tag names";
            s.surfaces.insert(name);
            const auto clipRef = [&](Bytes& c) {
                // Valid references run from 1 to the number of clips read so far: with two clips,
                // 1 and 2 pass while 0 and 3 fail.
                const uint32_t clip = c.vx();
                if (clip == 0 || clip > s.clips.size())
                    problem = "a clip reference out of range";
            };
            // The exact sizes the loader reads for the sub-chunks it knows.
            const std::map<std::string, size_t> sizes = {{"COLR", 14}, {"DIFF", 6}, {"LUMI", 6}, {"SPEC", 6},
                                                         {"GLOS", 6}, {"REFL", 6}, {"TRAN", 6}, {"SIDE", 2},
                                                         {"SMAN", 4}, {"RFOP", 2}, {"RIMG", 2}};
            subChunks(
                b,
                [&](const std::string& sub, Bytes& c) {
                    // Nothing of `c` has been read yet, so this difference is its full size. COLR,
                    // for one, is three 4-byte floats and a 2-byte envelope index, 3 * 4 + 2 = 14.
                    if (sizes.count(sub) && c.end - c.pos != sizes.at(sub))
                        problem = "SURF " + sub + " of the wrong size";
                    if (sub == "RIMG")
                        clipRef(c);
                    if (sub == "BLOK")
                        subChunks(
                            c,
                            [&](const std::string& blok, Bytes& d) {
                                if (blok == "IMAP")
                                {
                                    // The string at the start has to be passed before the nested
                                    // sub-chunks line up. Of those only the bounds are checked, so
                                    // their callback jumps straight to the end.
                                    d.s0();
                                    subChunks(d, [](const std::string&, Bytes& e) { e.pos = e.end; }, problem);
                                }
                                else if (blok == "IMAG")
                                    clipRef(d);
                                else if (blok == "TMAP")
                                    subChunks(d, [](const std::string&, Bytes& e) { e.pos = e.end; }, problem);
                                d.pos = d.end;
                            },
                            problem);
                    // Counts the rest as consumed, which lets sub-chunks without a check of their
                    // own pass. A read beyond the end still fails through `bad`.
                    c.pos = c.end;
                },
                problem);
        }
        else
            b.pos = b.end;
        // Shared by all the branches above: data left over fails just as reading too far does. An
        // earlier, more exact problem is not overwritten.
        if (problem.empty() && (b.bad || b.pos != b.end))
            problem = "chunk " + id + " is not read exactly to its size";
        pos += 8 + size;
    }
    return problem;
}

// A seekable stream over bytes in memory, for vorbisfile.
struct MemoryStream
{
    const std::string& bytes;
    size_t pos;

    static ov_callbacks callbacks()
    {
        // Zeroing leaves close_func null, so ov_clear() closes nothing. The bytes stay with the
        // test, and both they and the stream must outlive the decoder.
        ov_callbacks c{};
        c.read_func = [](void* out, size_t size, size_t count, void* self) {
            auto* m = static_cast<MemoryStream*>(self);
            // Cut to what is left, so a read at the end copies nothing and returns 0, which
            // vorbisfile takes as the end of the file.
            const size_t n = std::min(size * count, m->bytes.size() - m->pos);
            std::memcpy(out, m->bytes.data() + m->pos, n);
            m->pos += n;
            return size ? n / size : 0;
        };
        c.seek_func = [](void* self, ogg_int64_t offset, int whence) {
            auto* m = static_cast<MemoryStream*>(self);
            const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                                 : static_cast<ogg_int64_t>(m->bytes.size());
            // Going exactly to the end is allowed, as vorbisfile does so to find the length of the
            // stream. Any other place outside the data gives -1 and leaves `pos` alone.
            if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->bytes.size()))
                return -1;
            m->pos = static_cast<size_t>(base + offset);
            return 0;
        };
        c.tell_func = [](void* self) { return static_cast<long>(static_cast<MemoryStream*>(self)->pos); };
        return c;
    }
};

// Reads a big-endian float. The shifts give the same bits on any host, and memcpy turns them into
// a float without breaking aliasing rules: 3F 80 00 00 gives 1.0. The caller must make sure that
// four bytes follow `at`.
float f4(const std::string& bytes, size_t at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | static_cast<uint8_t>(bytes[at + i]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
}

TEST(SampleGenerator, RefusesWrongUsage)
{
    TempDir dir;
    // Wrong arguments give 2, whether missing, unknown or without a folder; a set that can't be
    // written gives 1.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("everything " + dir / "out"), 2);
    EXPECT_EQ(run("sample"), 2);
    dir.write("blocked", "a file where the folder should be");
    EXPECT_EQ(run("resources " + dir / "blocked"), 1);
}

TEST_F(Generated, WritesEveryFileOfBothSetsAndNothingElse)
{
    EXPECT_EQ(filesIn(*dir / "sample"), SAMPLE_FILES);
    EXPECT_EQ(filesIn(*dir / "resources"), RESOURCE_FILES);
}

TEST_F(Generated, WritesTheSameBytesEveryTime)
{
    // A second run into another folder, so output that depended on the time, the path or a random
    // seed would differ from the fixture's.
    TempDir again;
    ASSERT_EQ(run("sample " + again / "sample"), 0);
    ASSERT_EQ(run("resources " + again / "resources"), 0);
    for (const std::string& name : SAMPLE_FILES)
        EXPECT_EQ(readWholeFile(again / ("sample/" + name)), sample(name)) << name;
    for (const std::string& name : RESOURCE_FILES)
        EXPECT_EQ(readWholeFile(again / ("resources/" + name)), resource(name)) << name;
}

TEST_F(Generated, ObjectsHaveSoundChunksAndIndicesInRange)
{
    const struct
    {
        const char* name;
        bool resource;
        size_t layers;
        size_t clips;
    } cases[] = {
        {"floor.lwo", false, 1, 1},   {"crystal.lwo", false, 1, 1}, {"tube.lwo", false, 2, 0},
        {"monitor.lwo", false, 1, 1}, {"titlecard.lwo", false, 1, 2}, {"tunnel.lwo", false, 1, 1},
        {"letters.lwo", false, 12, 0}, {"font.lwo", true, 90, 0},
    };
    // The binary search below needs this list sorted. Listing the sample folder alone is enough,
    // since the one object from the resource set, font.lwo, is expected to have no clips.
    const std::vector<std::string> generated = filesIn(*dir / "sample");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Lwo2Summary s;
        EXPECT_EQ(checkLwo2(c.resource ? resource(c.name) : sample(c.name), s), "");
        EXPECT_EQ(s.layers.size(), c.layers);
        EXPECT_EQ(s.clips.size(), c.clips);
        // checkLwo2() accepts only surfaces that a tag names, and the set drops duplicates. Equal
        // sizes therefore mean full coverage, as long as no tag occurs twice.
        EXPECT_EQ(s.surfaces.size(), s.tags.size()) << "every tag has its SURF chunk";
        for (const Lwo2Layer& l : s.layers)
            EXPECT_GT(l.polygons, 0u) << "every layer has polygons";
        for (const std::string& clip : s.clips)
            EXPECT_TRUE(std::binary_search(generated.begin(), generated.end(), clip)) << clip << " is generated";
    }
}

TEST_F(Generated, TheFloorMirrorsTowardsTheSceneAboveIt)
{
    // A planar mirror takes its plane from the mesh's first three points:
    // the normal (p0 - p1) x (p0 - p2) must point up, to the reflected side.
    Lwo2Summary s;
    ASSERT_EQ(checkLwo2(sample("floor.lwo"), s), "");
    ASSERT_EQ(s.firstPoints.size(), 36u);
    float p[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            p[i][k] = f4(s.firstPoints, static_cast<size_t>(12 * i + 4 * k));
    const float a[3] = {p[0][0] - p[1][0], p[0][1] - p[1][1], p[0][2] - p[1][2]};
    const float b[3] = {p[0][0] - p[2][0], p[0][1] - p[2][1], p[0][2] - p[2][2]};
    // The y part of the cross product a x b. With p0 = (0,0,0), p1 = (0,0,1) and p2 = (1,0,0), a
    // is (0,0,-1) and b is (-1,0,0), giving (-1) * (-1) - 0 = 1, which points up. Swapping p1 and
    // p2 would turn the sign.
    EXPECT_GT(a[2] * b[0] - a[0] * b[2], 0.0f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[1][1], 0.0f);
    EXPECT_EQ(p[2][1], 0.0f);
}

TEST_F(Generated, TheTuneDecodesToExactlyItsLengthAt44100HzStereoWithClearBeats)
{
    const std::string ogg = sample("tune.ogg");
    MemoryStream stream{ogg, 0};
    OggVorbis_File vf;
    ASSERT_EQ(ov_open_callbacks(&stream, &vf, nullptr, 0, MemoryStream::callbacks()), 0);
    const vorbis_info* info = ov_info(&vf, -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->channels, 2);
    // 36 seconds, or 1,587,600 frames. The script test expects its last command at the same 36000
    // ms, so a tune of another length means changing both.
    constexpr long FRAMES = 36 * 44100;
    EXPECT_EQ(ov_pcm_total(&vf, -1), FRAMES);

    std::vector<int16_t> pcm;
    char buffer[8192];
    int section = 0;
    long n;
    // Asks for little-endian, 2-byte, signed samples. ov_read() returns bytes, which is why the
    // end of the range is `buffer + n` before the cast. It gives 0 at the end and a negative value
    // on an error, told apart after the loop.
    while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
        pcm.insert(pcm.end(), reinterpret_cast<int16_t*>(buffer), reinterpret_cast<int16_t*>(buffer + n));
    ov_clear(&vf);
    EXPECT_EQ(n, 0) << "decoding ends cleanly";
    // energy() indexes the samples unchecked up to second 36, so a shorter tune has to stop the
    // test here.
    ASSERT_EQ(pcm.size(), static_cast<size_t>(FRAMES) * 2);

    // Sums the squares of both channels over the frames in [from, to). The sum isn't divided by
    // the length, so only windows of equal length can be compared.
    const auto energy = [&](double from, double to) {
        double e = 0;
        for (long i = std::lround(from * 44100); i < std::lround(to * 44100); ++i)
            e += double(pcm[2 * i]) * pcm[2 * i] + double(pcm[2 * i + 1]) * pcm[2 * i + 1];
        return e;
    };
    // In the grooves every beat (0.4 s apart) starts with a kick: much more
    // sound just after the beat than just before it.
    for (int beat = 16; beat < 80; ++beat)
    {
        if (beat >= 40 && beat < 56)
            continue; // the break, with a kick only on the first beat of a bar
        // Beat 16 falls at 6.4 s: the 50 ms from 6.40 must hold over twice the energy of the 50 ms
        // from 6.33. The 20 ms left out before the beat keep a slightly early attack from counting
        // as silence.
        const double t = beat * 0.4;
        EXPECT_GT(energy(t, t + 0.05), 2 * energy(t - 0.07, t - 0.02)) << "beat at " << t << " s";
    }
    // A tenth of the energy is about a third of the amplitude.
    EXPECT_LT(energy(35.9, 36.0), energy(35.0, 35.1) * 0.1) << "the end fades out";
}

TEST_F(Generated, TheChimeIsAPlainPcmWaveFile)
{
    const std::string wav = sample("chime.wav");
    // 44 bytes are the 12 of the RIFF header, 24 of the format chunk and 8 of the data chunk's
    // header. The readers below don't check their range and rely on this.
    ASSERT_GE(wav.size(), 44u);
    const auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u) << "a plain 16-byte format chunk";
    EXPECT_EQ(u16(20), 1u) << "PCM";
    EXPECT_EQ(u16(22), 1u) << "mono";
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 44100u) << "bytes a second";
    EXPECT_EQ(u16(32), 2u) << "block alignment";
    EXPECT_EQ(u16(34), 16u) << "bits a sample";
    EXPECT_EQ(wav.substr(36, 4), "data") << "the data chunk follows the format chunk directly";
    // The samples reach to the end of the file, so no chunk follows them. Two seconds are 88200
    // bytes, in a file of 88244.
    EXPECT_EQ(u32(40), wav.size() - 44);
    EXPECT_EQ(u32(40), 2u * 22050 * 2) << "two seconds";
}

TEST_F(Generated, PicturesDecodeThroughTheProgramsImageReaders)
{
    const struct
    {
        const char* name;
        bool resource;
        int width, height;
    } cases[] = {
        {"title.jpg", false, 512, 256},   {"burst.jpg", false, 256, 256},    {"envmap.jpg", false, 256, 256},
        {"sky.jpg", false, 512, 256},     {"static.jpg", false, 256, 256},   {"checker.bmp", false, 256, 256},
        {"tiles.bmp", false, 128, 128},   {"loading.jpg", true, 640, 480},   {"logo.jpg", true, 128, 64},
        {"logo_alpha.bmp", true, 128, 64}, {"url.bmp", true, 256, 32},
    };
    DiskFile file("");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReportCapture reports(REPORT_LOAD);
        const std::string path = *dir / ((c.resource ? "resources/" : "sample/") + std::string(c.name));
        // Images are given back through release(), not delete. The deleter does so even when an
        // assertion leaves the loop early.
        std::unique_ptr<Image, void (*)(Image*)> image(
            hasExtension(c.name, "bmp") ? loadBMP(path.c_str(), file, true) : loadJPEG(path.c_str(), file, true),
            [](Image* i) { i->release(); });
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_TRUE(ReportCapture::shown().empty());
    }
}

TEST_F(Generated, TheLoadingPictureLeavesADarkGrooveWhereTheProgressBarRuns)
{
    DiskFile file("");
    Image* image = loadJPEG((*dir / "resources/loading.jpg").c_str(), file, false);
    ASSERT_TRUE(image);
    // The bar spans 6.57 % to 93.43 % of the width, 45.5 % to 46.2 % of the height.
    for (double x : {0.07, 0.5, 0.93})
    {
        // Samples the middle of the bar's height, row 220, at columns 44, 320 and 595: just inside
        // both ends and in the centre. Red, green and blue together must stay under 60, an average
        // below 20 of 255.
        const uint32_t p = image->row(static_cast<int32_t>(0.4585 * 480))[static_cast<int>(x * 640)];
        EXPECT_LT(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF), 60u) << x;
    }
    image->release();
}

// ------------------------------------------------------- text files

namespace
{
std::vector<std::string> tokens(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string t;
    while (in >> t)
        out.push_back(t);
    return out;
}

// Ignores case and lets a name stand for a longer one, so "Hall" matches "hall.lws". The length is
// compared first, so a prefix longer than the name never matches.
bool startsWithNoCase(const std::string& name, const std::string& prefix)
{
    return name.size() >= prefix.size() && strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// What a LightWave scene of the sample loads.
struct SceneUse
{
    std::vector<std::pair<int, std::string>> layers; // LoadObjectLayer: 1-based layer, file
    std::vector<std::string> files;                  // pictures and sounds
};
}

TEST_F(Generated, ScenesLoadOnlyGeneratedFilesAndExistingLayers)
{
    std::map<std::string, size_t> layerCounts;
    for (const std::string& name : SAMPLE_FILES)
        if (hasExtension(name.c_str(), "lwo"))
        {
            Lwo2Summary s;
            // The result is left unused because another test checks the structure; only the layer
            // count matters here.
            checkLwo2(sample(name), s);
            layerCounts[name] = s.layers.size();
        }
    for (const char* scene : {"title.lws", "hall.lws", "spinner.lws", "monitor.lws", "tunnel.lws", "letters.lws"})
    {
        SCOPED_TRACE(scene);
        const std::vector<std::string> t = tokens(text(scene));
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], "LWSC");
        EXPECT_EQ(t[1], "3");
        int objects = 0, lights = 0, cameras = 0;
        // Counted in a pass of its own, because a parent or target may refer to an item that comes
        // later in the file. Null objects share their numbering with loaded layers.
        for (size_t i = 2; i < t.size(); ++i)
        {
            objects += t[i] == "LoadObjectLayer" || t[i] == "AddNullObject";
            lights += t[i] == "AddLight";
            cameras += t[i] == "CameraMotion";
        }
        EXPECT_GT(cameras, 0);
        for (size_t i = 2; i + 1 < t.size(); ++i)
        {
            if (t[i] == "LoadObjectLayer")
            {
                // Has to stop the test on an unknown file: the lookup with [] below would
                // otherwise add it with no layers.
                ASSERT_TRUE(layerCounts.count(t[i + 2])) << t[i + 2];
                EXPECT_GE(std::stoi(t[i + 1]), 1);
                EXPECT_LE(static_cast<size_t>(std::stoi(t[i + 1])), layerCounts[t[i + 2]]) << t[i + 2];
            }
            // A picture's name follows "Still" directly, while a sound is named one token later,
            // after the pair "//" and "sound".
            if (t[i] == "Still" || (t[i] == "//" && t[i + 1] == "sound"))
            {
                const std::string& file = t[i] == "Still" ? t[i + 1] : t[i + 2];
                EXPECT_TRUE(std::count(SAMPLE_FILES.begin(), SAMPLE_FILES.end(), file)) << file;
            }
            if (t[i] == "ParentItem" || t[i] == "TargetItem")
            {
                const unsigned long id = std::stoul(t[i + 1], nullptr, 16);
                // The top 4 of the 32 bits give the kind of item and the low 28 its index from 0.
                // 10000002 is kind 1, index 2, so it needs at least three objects. An unlisted
                // kind gets a count of 0 and so fails for each index.
                const unsigned long kind = id >> 28, index = id & 0xFFFFFFF;
                const int count = kind == 1 ? objects : kind == 2 ? lights : kind == 3 ? cameras : 0;
                EXPECT_LT(index, static_cast<unsigned long>(count)) << t[i] << " " << t[i + 1];
            }
            if (t[i] == "FX_Emitter")
            {
                // The emitter's settings are read by position: 60 values
                // from the server name to "EndPlugin".
                const auto end = std::find(t.begin() + static_cast<long>(i), t.end(), "EndPlugin");
                EXPECT_EQ(end - (t.begin() + static_cast<long>(i)) - 1, 60);
                EXPECT_EQ(t[i + 7], "p0");
            }
        }
    }
}

TEST_F(Generated, TheScriptParsesAndNamesOnlyWhatExistsWhenItRuns)
{
    ReportCapture reports(3);
    const std::string script = text("scene.scr");
    TokenReader reader(nullptr);
    reader.loadText(script.data(), static_cast<uint32_t>(script.size()));
    std::vector<ScriptCommand> commands;
    ASSERT_TRUE(parseScript(reader, commands));
    EXPECT_TRUE(ReportCapture::shown().empty());
    ASSERT_FALSE(commands.empty());

    // Which scenes each meta script loads, and which surfaces each object has.
    std::map<std::string, std::vector<std::string>> sceneObjects; // scene file -> object files
    // The first token of each line that isn't blank is a scene file; whatever follows on the line
    // is ignored.
    const auto sceneFiles = [&](const std::string& meta) {
        std::vector<std::string> scenes;
        std::istringstream in(text(meta));
        std::string line;
        while (std::getline(in, line))
            if (!tokens(line).empty())
                scenes.push_back(tokens(line)[0]);
        return scenes;
    };
    const auto surfacesOf = [&](const std::string& object) {
        Lwo2Summary s;
        checkLwo2(sample(object), s);
        return s.surfaces;
    };

    // From here the script is replayed in command order. `metas` and `active` follow loading,
    // creating, activating and freeing, so each name is checked against what exists at that point
    // and not against everything the script ever loads.
    std::map<std::string, std::vector<std::string>> metas; // name -> scene names
    std::string active;
    bool sawTune = false, logosOff = false;
    double fadeOutEnd = -1;
    for (const ScriptCommand& c : commands)
    {
        const std::string at = "command at " + std::to_string(c.time) + " ms";
        const char* s0 = c.args[0].s;
        // Looks only in the active meta, where the script's name may be shortened: "hall" finds
        // "hall.lws".
        const auto scene = [&](const char* name) {
            const auto& list = metas[active];
            return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return startsWithNoCase(n, name); });
        };
        // Turns a possibly shortened name into the full key, or an empty string if none fits.
        // Unlike scene names, the case must match. The map is sorted, so the first fit in that
        // order wins.
        const auto meta = [&](const char* name) {
            for (const auto& [n, scenes] : metas)
                if (n.compare(0, std::strlen(name), name) == 0)
                    return n;
            return std::string();
        };
        // A key has the form object@surface. The object must be loaded by a scene of the active
        // meta, and its file must then contain that surface; a key without '@' names nothing.
        const auto surface = [&](const std::string& key) {
            const size_t at = key.find('@');
            if (at == std::string::npos)
                return false;
            const std::string object = key.substr(0, at);
            for (const std::string& sceneName : metas[active])
            {
                const std::vector<std::string> t = tokens(text(sceneName));
                for (size_t i = 0; i + 2 < t.size(); ++i)
                    if (t[i] == "LoadObjectLayer" && t[i + 2] == object)
                        return surfacesOf(object).count(key.substr(at + 1)) > 0;
            }
            return false;
        };
        switch (c.id)
        {
        case SCRIPT_LOADMETASCRIPT:
            metas[s0] = sceneFiles(s0);
            for (const std::string& f : metas[s0])
                EXPECT_FALSE(text(f).empty()) << f;
            break;
        // Starts without scenes and doesn't become active by itself; SCRIPT_CREATESCENE fills
        // whichever meta is active at the time.
        case SCRIPT_CREATEMETA: metas[s0] = {}; break;
        case SCRIPT_ACTIVEMETA:
            active = meta(s0);
            EXPECT_FALSE(active.empty()) << at;
            break;
        case SCRIPT_FREEMETA:
            EXPECT_FALSE(meta(s0).empty()) << at;
            // Freeing the active meta would take away the list that the later scene and surface
            // lookups use.
            EXPECT_NE(meta(s0), active) << "the active meta stays";
            metas.erase(meta(s0));
            break;
        case SCRIPT_CREATESCENE: metas[active].push_back(s0); break;
        case SCRIPT_CAM:
        case SCRIPT_HOLD:
        case SCRIPT_START:
        case SCRIPT_STOP:
        case SCRIPT_CLEAR:
        case SCRIPT_VIEW:
        case SCRIPT_SETPOS:
        case SCRIPT_SCREENSHOT:
        case SCRIPT_CONTINUE:
        case SCRIPT_BLUR:
        case SCRIPT_XFADE:
        case SCRIPT_SETUSERCAMSCENE:
        case SCRIPT_LOADOBJECTLAYER: EXPECT_TRUE(scene(s0)) << at << ": no scene " << s0; break;
        case SCRIPT_SETRT:
            EXPECT_TRUE(scene(s0)) << at;
            EXPECT_TRUE(surface(c.args[1].s)) << at << ": no surface " << c.args[1].s;
            break;
        case SCRIPT_PICFADEIN:
        case SCRIPT_PICFADEOUT:
        case SCRIPT_PICFLASH: EXPECT_TRUE(surface(c.args[1].s)) << at << ": no surface " << c.args[1].s; break;
        case SCRIPT_PLAYOGGONCE:
            EXPECT_TRUE(std::count(SAMPLE_FILES.begin(), SAMPLE_FILES.end(), s0)) << s0;
            sawTune = true;
            break;
        case SCRIPT_FLASH:
            // The brightest moment of a flash is half its length after its
            // start; both fall on frames of a 5-frames-a-second recording.
            EXPECT_EQ(c.time % 200, 0) << at;
            // The length is in seconds, so times 500 is half of it in milliseconds. A flash at
            // 4000 lasting 0.8 s peaks at 4400 and passes; one lasting 0.6 s peaks at 4300,
            // between two frames.
            EXPECT_EQ((c.time + std::lround(c.args[0].f * 500)) % 200, 0) << at;
            EXPECT_EQ(c.args[1].i, 0xFFFFFF) << at;
            break;
        case SCRIPT_FADEOUT: fadeOutEnd = c.time + c.args[0].f * 1000; break;
        case SCRIPT_DISABLELOGOS: logosOff = c.args[0].i != 0; break;
        default: break;
        }
        // These bring a picture back or start a new effect, so an earlier fade-out no longer
        // settles how the script ends. The value is 0 or more after the loop only if none of them
        // follows the last fade-out.
        if (c.id == SCRIPT_FADEIN || c.id == SCRIPT_FLASH || c.id == SCRIPT_PICFADEIN || c.id == SCRIPT_PICFLASH ||
            c.id == SCRIPT_BLUR || c.id == SCRIPT_XFADE)
            fadeOutEnd = -1;
    }
    EXPECT_TRUE(sawTune);
    // The last frame is black: the final fade-out is complete, the logos
    // are off, and "stopdemo" ends it when the tune ends.
    EXPECT_EQ(commands.back().id, SCRIPT_STOPDEMO);
    EXPECT_EQ(commands.back().time, 36000);
    EXPECT_GE(fadeOutEnd, 0);
    EXPECT_LE(fadeOutEnd, commands.back().time);
    EXPECT_TRUE(logosOff);
}

// Looks into the archive made by the build, not into the fixture's folder, and so covers the
// packing of both written texts and generated files.
TEST(SamplePresentation, TheBuildPacksItIntoDemoSar)
{
    DiskFile disk("");
    ArchiveFile archive(&disk);
    ASSERT_TRUE(archive.openArchive(DEMO_SAR_PATH));
    for (const char* name : {"scene.scr", "meta1.mts", "meta2.mts", "hall.lws", "tune.ogg", "letters.lwo", "checker.bmp"})
    {
        EXPECT_TRUE(archive.open(name)) << name;
        EXPECT_GT(archive.size, 0u) << name;
    }
    // Opened again because `size` and read() go with the entry opened last, which after the loop
    // is another file.
    ASSERT_TRUE(archive.open("scene.scr"));
    std::string script(archive.size, '\0');
    archive.read(script.data(), archive.size);
    EXPECT_EQ(script, readWholeFile(std::string(SAMPLE_TEXT_DIR) + "/scene.scr"));
}
