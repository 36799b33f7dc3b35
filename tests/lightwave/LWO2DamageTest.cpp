// The LWO2 reader on damaged copies of the test objects: cut short, and
// with size fields set to 0, to an odd value or to all ones. Every copy
// must give null or a partial object with at most one load-error report,
// and the partial object binds into a meta (the sanitizer build checks for
// crashes and leaks on the way).
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWO2Binder.h"
#include "lightwave/LWO2Reader.h"
#include "render/meshes/LWObjectFile.h"
#include "scene/Meta.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::string DATA_DIR = std::string(GLIM_TEST_DATA_DIR) + "/lightwave/";

const char* const FILES[] = {
    "CellShader.lwo",
    "Subdivision.lwo",
    "box_2uv_1unused.lwo",
    "boxuv.lwo",
    "concave_self_intersecting.lwo",
    "formatDetection-lwo2",
    "hierarchy.lwo",
    "nonplanar_polygon.lwo",
    "simple_cube.lwo",
    "transparency.lwo",
};

// Cut at every byte up to this size, else around chunk boundaries.
constexpr size_t SMALL_FILE = 2048;

// Where the chunks and sub-chunks of a file begin and end, and where
// their size fields are.
struct Layout
{
    struct SizeField
    {
        size_t offset;
        size_t bytes;
    };
    std::set<size_t> boundaries;
    std::vector<SizeField> sizes;
};

uint32_t bigEndian(const std::string& s, size_t at, size_t bytes)
{
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v = v << 8 | uint8_t(s[at + i]);
    return v;
}

// Past a NUL-terminated string padded to an even length.
size_t skipString(const std::string& s, size_t pos, size_t end)
{
    const size_t start = pos;
    while (pos < end && s[pos] != '\0')
        ++pos;
    pos += 1 + ((pos - start + 1) & 1);
    return std::min(pos, end);
}

void walkSubChunks(const std::string& s, size_t pos, size_t end, Layout& layout)
{
    while (pos + 6 <= end)
    {
        const std::string id = s.substr(pos, 4);
        const size_t size = bigEndian(s, pos + 4, 2);
        const size_t dataEnd = std::min(pos + 6 + size, end);
        layout.sizes.push_back({pos + 4, 2});
        layout.boundaries.insert(pos);
        layout.boundaries.insert(dataEnd);
        if (id == "BLOK" || id == "TMAP")
            walkSubChunks(s, pos + 6, dataEnd, layout);
        else if (id == "IMAP" || id == "PROC" || id == "GRAD" || id == "SHDR")
            walkSubChunks(s, skipString(s, pos + 6, dataEnd), dataEnd, layout);
        pos = pos + 6 + size + (size & 1);
    }
}

Layout layoutOf(const std::string& s)
{
    Layout layout;
    layout.sizes.push_back({4, 4});
    size_t pos = 12;
    while (pos + 8 <= s.size())
    {
        const std::string id = s.substr(pos, 4);
        const size_t size = bigEndian(s, pos + 4, 4);
        const size_t body = pos + 8;
        const size_t end = std::min(body + size, s.size());
        layout.sizes.push_back({pos + 4, 4});
        layout.boundaries.insert(pos);
        layout.boundaries.insert(end);
        if (id == "SURF")
            walkSubChunks(s, skipString(s, skipString(s, body, end), end), end, layout);
        else if (id == "CLIP")
            walkSubChunks(s, body + 4, end, layout);
        else if (id == "ENVL")
            walkSubChunks(s, body + (uint8_t(s[body]) == 0xFF ? 4 : 2), end, layout);
        pos = body + size + (size & 1);
    }
    return layout;
}

class LWO2DamageTest : public ::testing::TestWithParam<const char*>
{
protected:
    // Reads the copy; expects a partial object (null when the header is
    // gone) and at most one load-error report.
    void expectSurvives(const std::string& bytes, const std::string& what)
    {
        ReportCapture::shown().clear();
        const auto object = LWO2Reader::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "d.lwo");
        EXPECT_EQ(object == nullptr, bytes.size() < 12) << what;
        // What was read binds into a meta without further reports.
        if (object)
        {
            Meta meta("damaged", nullptr);
            meta.objectFiles.push_back(LWO2Binder(meta, noFiles).bind(*object, "d.lwo"));
        }
        EXPECT_LE(ReportCapture::shown().size(), 1u) << what;
    }

    TempDir emptyDir;
    DiskFile noFiles{(emptyDir.path() + "/").c_str()};

    ReportCapture reports{REPORT_LOAD};
};

TEST_P(LWO2DamageTest, CutFilesGivePartialObjects)
{
    const std::string file = readWholeFile(DATA_DIR + GetParam());
    ASSERT_FALSE(file.empty());
    std::set<size_t> cuts;
    if (file.size() <= SMALL_FILE)
        for (size_t n = 0; n < file.size(); ++n)
            cuts.insert(n);
    else
        for (size_t b : layoutOf(file).boundaries)
            for (size_t n : {b - 1, b, b + 1})
                if (n < file.size())
                    cuts.insert(n);
    for (size_t n : cuts)
        expectSurvives(file.substr(0, n), "cut at " + std::to_string(n));
}

TEST_P(LWO2DamageTest, DamagedSizeFieldsAreSurvived)
{
    const std::string file = readWholeFile(DATA_DIR + GetParam());
    const Layout layout = layoutOf(file);
    ASSERT_GT(layout.sizes.size(), 3u);
    for (const Layout::SizeField& field : layout.sizes)
    {
        const uint32_t original = bigEndian(file, field.offset, field.bytes);
        const uint32_t all = field.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        for (uint32_t value : {0u, original ^ 1u, all})
        {
            std::string copy = file;
            for (size_t i = 0; i < field.bytes; ++i)
                copy[field.offset + i] = char(value >> (8 * (field.bytes - 1 - i)));
            expectSurvives(copy, "size at " + std::to_string(field.offset) + " = " + std::to_string(value));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LWO2DamageTest, ::testing::ValuesIn(FILES),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(uint8_t(c)))
                                     c = '_';
                             return name;
                         });
}
