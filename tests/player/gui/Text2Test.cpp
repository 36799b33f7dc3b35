/*
 * Builds 3D text scenes and checks which font layers become objects and where they stand. The
 * fixture opens the resource archive and installs a fake content loader, so the text class asks
 * for letters in the usual way but gets boxes of known width. Lines are laid out from their last
 * character leftwards, so the objects of a line are stored in reverse reading order. The fake also
 * logs opens and requests, which shows what was tried even when no object results. The last test
 * repeats the layout with the real loader and font.
 */
#include "player/gui/Text2.h"

#include "NoFiles.h"
#include "ReportCapture.h"
#include "foundation/ArchiveFile.h"
#include "foundation/ResourceFile.h"
#include "lightwave/LightWaveLoader.h"
#include "platform/resources/Resources.h"
#include "render/Engine.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/Mesh.h"
#include "scene/ContentLoader.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The 3D text's scene, with the letters served by a fake loader from the
// program's resource archive (which holds the generated "font.lwo").
namespace
{
// A letter that draws nothing, its box from x = lo to hi.
class LetterMesh : public Mesh
{
public:
    // Two opposite corners are enough to give the mesh its extents, which the layout uses for the
    // letter's width. The layer number lets a test tell afterwards which letter was placed.
    LetterMesh(float lo, float hi, int32_t layer) : Mesh(nullptr, nullptr)
    {
        const Vector3 box[2] = {{lo, -0.1f, -0.05f}, {hi, 0.6f, 0.05f}};
        computeBoundingSphere(box, 2);
        layerNumber = layer;
    }
    // The drawing side is stubbed out: the box from the constructor is the whole geometry, and
    // there are no vertices to hand out.
    bool build(int32_t) override { return true; }
    void prepareVertices() override {}
    void render(double, MeshOwner*, Node*, float) override {}
    Vector3* getVertices(double) override { return nullptr; }
};

// Layer i of the font has its box from x = 0.1 to 0.5 + i / 100, so each
// letter's width shows which layer was placed. Layers in `failing` cannot be
// loaded; with `unreadable` the file cannot be opened at all.
class FontLoader : public ContentLoader
{
public:
    static float lo(int32_t) { return 0.1f; }
    // Layer 0 ends at 0.5, layer 1 at 0.51 and layer 89 at 1.39, so placing a wrong layer shifts
    // the position visibly.
    static float hi(int32_t layer) { return 0.5f + float(layer) / 100.0f; }

    // Installing returns the loader that was active before. It is kept so that the destructor can
    // put it back and no pointer to this object remains installed.
    FontLoader() : m_previous(installContentLoader(this))
    {
        for (int32_t layer = 0; layer < 90; ++layer)
            m_file.layers.push_back(std::make_unique<LetterMesh>(lo(layer), hi(layer), layer));
    }
    ~FontLoader() override { installContentLoader(m_previous); }
    // A copy would restore the previous loader a second time, at the end of its own life.
    FontLoader(const FontLoader&) = delete;
    FontLoader& operator=(const FontLoader&) = delete;

    // Logs the attempt before it decides, so failed opens are counted too. The result points into
    // this loader, which must therefore outlive the scenes built from it.
    LWObjectFile* openObjectFile(Scene&, File* source, const std::string& fileName) override
    {
        opened.push_back(fileName);
        return source && fileName == "font.lwo" && !unreadable ? &m_file : nullptr;
    }
    // The layer is logged first, so a request that fails is still visible. Going through
    // openObjectFile makes each request count as an open as well.
    Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName, int32_t layer) override
    {
        requests.push_back(layer);
        if (!openObjectFile(scene, source, fileName) || failing.count(layer) || layer < 0 || layer >= 90)
            return nullptr;
        return m_file.layers[size_t(layer)].get();
    }
    bool loadScene(const std::string&, Scene&, File*, LoadingProgress*, float, float) override { return false; }

    std::vector<std::string> opened;
    std::vector<int32_t> requests;
    // Layers listed here return null although the file itself opens, which separates a bad letter
    // from a bad font.
    std::set<int32_t> failing;
    bool unreadable = false;

private:
    ContentLoader* m_previous;
    LWObjectFile m_file{nullptr, "font.lwo"};
};

struct Text2Scene : ::testing::Test
{
    // The order of the members matters: the archive holds a pointer to the resource, so it is
    // declared later and destroyed earlier. The loader restores its predecessor before both go.
    ResourceFile resource{"SARFILE", 132};
    ArchiveFile archive{&resource};
    Meta meta{"text", nullptr};
    FontLoader loader;
    ReportCapture reports{REPORT_LOAD};

    void SetUp() override
    {
        resources::Blob key;
        // A failed assertion here ends the setup and the test body does not run, so no test works
        // on an archive that is not open.
        ASSERT_TRUE(resources::find("SARKEY", 132, &key));
        ASSERT_TRUE(archive.openArchive(ResourceFile::keyName(key.data).c_str()));
    }

    // Lines left out are passed as null. The result must go before the fixture's archive, meta and
    // loader, which holds for locals of a test body.
    std::unique_ptr<Text2> make(const char* line1, const char* line2 = nullptr, const char* line3 = nullptr)
    {
        return std::make_unique<Text2>(line1, line2, line3, &archive, &meta);
    }

    // Uses at(), so an index beyond the objects throws instead of reading past the end.
    static Vector3 at(const Scene& scene, size_t i) { return scene.objects.at(i)->getPosition(0.0); }
    static int32_t layerOf(const Scene& scene, size_t i) { return scene.objects.at(i)->layerIndex(); }
};

TEST_F(Text2Scene, TheResourceArchiveHoldsTheFont)
{
    EXPECT_TRUE(archive.exists("font.lwo"));
}

TEST_F(Text2Scene, BuildsACurrentCameraInFrontAndALight)
{
    auto text = make("A");
    const Scene& scene = text->scene();
    ASSERT_EQ(scene.cameras.size(), 1u);
    EXPECT_EQ(scene.currentCamera, scene.cameras[0].get());
    // The letters stand at z = 1, so a camera at -54 looks at them from 55 units away.
    const Vector3 eye = scene.cameras[0]->getPosition(0.0);
    EXPECT_FLOAT_EQ(eye.x, 0.0f);
    EXPECT_FLOAT_EQ(eye.y, 0.0f);
    EXPECT_FLOAT_EQ(eye.z, -54.0f);
    EXPECT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.meta, &meta);
    EXPECT_TRUE(reports.shown().empty());
}

TEST_F(Text2Scene, LaysALineRightAlignedFromItsLastCharacter)
{
    auto text = make("A B");
    const Scene& scene = text->scene();
    ASSERT_EQ(scene.objects.size(), 2u);
    // B is layer 1 and A is layer 0: the last character is fetched first, and the space asks for
    // nothing.
    EXPECT_EQ(loader.requests, (std::vector<int32_t>{1, 0}));

    // B ends at 21.7; its left edge less the gap, then the space, is where A
    // ends.
    const float bX = 21.7f - FontLoader::hi(1);
    // With numbers: B stands at 21.7 - 0.51 = 21.19 and its box begins at 21.29. Less the gap of
    // 0.05 and the space of 0.7, A has to end at 20.54, so it stands at 20.04.
    const float aX = bX + FontLoader::lo(1) - 0.05f - 0.7f - FontLoader::hi(0);
    EXPECT_EQ(layerOf(scene, 0), 1);
    EXPECT_NEAR(at(scene, 0).x, bX, 1e-5f);
    EXPECT_EQ(layerOf(scene, 1), 0);
    EXPECT_NEAR(at(scene, 1).x, aX, 1e-5f);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(scene.objects[i]->name, "font.lwo");
        EXPECT_FLOAT_EQ(at(scene, i).y, -14.0f);
        EXPECT_FLOAT_EQ(at(scene, i).z, 1.0f);
    }
}

TEST_F(Text2Scene, EachLineHasItsOwnRow)
{
    auto text = make("A", "b", "0");
    const Scene& scene = text->scene();
    ASSERT_EQ(scene.objects.size(), 3u);
    const struct
    {
        // Capitals start at 0, small letters at 26 and digits at 80, so "b" is layer 27.
        int32_t layer;
        float y;
    } expected[] = {{0, -14.0f}, {27, -15.0f}, {80, -16.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(layerOf(scene, i), expected[i].layer);
        // The pen returns to 21.7 for each line, so a single letter ends there whatever the row.
        EXPECT_NEAR(at(scene, i).x, 21.7f - FontLoader::hi(expected[i].layer), 1e-5f);
        EXPECT_FLOAT_EQ(at(scene, i).y, expected[i].y);
    }
}

TEST_F(Text2Scene, NullLinesAreEmpty)
{
    auto none = make(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none->scene().objects.empty());
    EXPECT_EQ(none->scene().cameras.size(), 1u);

    // A null line still uses up its row: the second line stays at -15 and does not move up to -14.
    auto second = make(nullptr, "A", nullptr);
    ASSERT_EQ(second->scene().objects.size(), 1u);
    EXPECT_FLOAT_EQ(at(second->scene(), 0).y, -15.0f);
    EXPECT_TRUE(reports.shown().empty());
}

TEST_F(Text2Scene, ALineOfUnknownCharactersCreatesNoObjects)
{
    // Mixes ASCII signs without a letter, a tab, a lone 0xE9 byte and spaces. A space only moves
    // the pen, so it creates no object either.
    auto text = make("~^<>|\t\xE9 \\ `");
    EXPECT_TRUE(text->scene().objects.empty());
    // Unknown characters are sorted out before the loader is asked, not by a failed load.
    EXPECT_TRUE(loader.requests.empty());
    EXPECT_TRUE(reports.shown().empty());
}

TEST_F(Text2Scene, UnknownCharactersDoNotMoveThePen)
{
    auto plain = make("AB");
    // One unknown character between the letters and one at the end, where the layout begins; both
    // places could shift the pen.
    auto mixed = make("A~B^");
    ASSERT_EQ(mixed->scene().objects.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ(at(mixed->scene(), i).x, at(plain->scene(), i).x);
}

TEST_F(Text2Scene, ALetterThatCannotBeLoadedTakesNoRoom)
{
    // B is known and is requested, but it fails. The pen stays at 21.7, so A ends there as if it
    // were the last character.
    loader.failing = {1};
    auto text = make("AB");
    ASSERT_EQ(text->scene().objects.size(), 1u);
    EXPECT_EQ(layerOf(text->scene(), 0), 0);
    EXPECT_NEAR(at(text->scene(), 0).x, 21.7f - FontLoader::hi(0), 1e-5f);
}

TEST_F(Text2Scene, AMissingFontIsReportedOnceAndLeavesAnEmptyScene)
{
    NoFiles empty;
    // An archive without files and no archive at all must behave the same. The casts give both
    // list entries one type.
    for (File* source : {static_cast<File*>(&empty), static_cast<File*>(nullptr)})
    {
        // Cleared for each source, so the count of one below belongs to that source alone.
        reports.shown().clear();
        Text2 text("Hello", "World", "!", source, &meta);
        EXPECT_TRUE(text.scene().objects.empty());
        EXPECT_EQ(text.scene().cameras.size(), 1u);
        // The missing file is noticed before any letter is requested, so eleven characters lead to
        // one report and not to eleven.
        EXPECT_TRUE(loader.requests.empty());
        ASSERT_EQ(reports.shown().size(), 1u);
        EXPECT_NE(reports.shown()[0].message.find("font.lwo"), std::string::npos);
    }
}

TEST_F(Text2Scene, AnUnreadableFontIsOpenedOnce)
{
    loader.unreadable = true;
    auto text = make("Hello", "World");
    EXPECT_TRUE(text->scene().objects.empty());
    // One failed open ends the work for both lines; retrying per letter would add further entries
    // here.
    EXPECT_EQ(loader.opened, (std::vector<std::string>{"font.lwo"}));
    EXPECT_TRUE(loader.requests.empty());
}

// Uses no fixture, because the fixture would install a loader and this test needs none to be
// present.
TEST(Text2WithoutLoader, ReportsAndBuildsNoLetters)
{
    ReportCapture reports{REPORT_LOAD};
    // The loader is process-wide state, so the previous one is remembered and put back after the
    // text is gone.
    ContentLoader* previous = installContentLoader(nullptr);
    NoFiles archive;
    {
        Text2 text("A", nullptr, nullptr, &archive, nullptr);
        EXPECT_TRUE(text.scene().objects.empty());
    }
    installContentLoader(previous);
    EXPECT_EQ(reports.shown().size(), 1u);
}

TEST_F(Text2Scene, MapsCharactersToFontLayers)
{
    const struct
    {
        // Umlauts and the euro sign may come as UTF-8 or as a single Windows-1252 byte:
        // \xE2\x82\xAC and \x80 both lead to layer 66. The three kinds of opening bracket share
        // one layer, and so do the closing ones.
        const char* text;
        // -1 means that no object appears. That holds for a space too, although it moves the pen.
        int32_t layer;
    } cases[] = {
        {"A", 0},
        {"Z", 25},
        {"a", 26},
        {"z", 51},
        {".", 52},
        {",", 53},
        {"/", 54},
        {"@", 55},
        {"-", 56},
        {"_", 57},
        {":", 58},
        {"?", 59},
        {"!", 60},
        {"+", 61},
        {"(", 62},
        {"[", 62},
        {"{", 62},
        {")", 63},
        {"]", 63},
        {"}", 63},
        {"\"", 64},
        {"$", 65},
        {"\xE2\x82\xAC", 66},
        {"\x80", 66},
        {"%", 67},
        {"&", 68},
        {"=", 69},
        {"*", 70},
        {"#", 71},
        {";", 72},
        {"\xC3\x84", 73},
        {"\xD6", 74},
        {"\xC3\x9C", 75},
        {"\xE4", 76},
        {"\xC3\xB6", 77},
        {"\xFC", 78},
        {"\xC3\x9F", 79},
        {"0", 80},
        {"9", 89},
        {" ", -1},
        {"~", -1},
        {"'", -1},
        {"\xE9", -1},
        {"\t", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto text = make(c.text);
        if (c.layer < 0)
        {
            EXPECT_TRUE(text->scene().objects.empty());
        }
        else
        {
            ASSERT_EQ(text->scene().objects.size(), 1u);
            EXPECT_EQ(layerOf(text->scene(), 0), c.layer);
        }
    }
}

// The generated "font.lwo" of the resource archive through the program's own loader.
TEST(Text2WithTheProgramsFont, LaysALineWithTheRealLetters)
{
    ReportCapture reports{REPORT_LOAD};
    LightWaveLoader loader;
    // The loader is a local variable, so it has to be uninstalled before the test returns.
    ContentLoader* previous = installContentLoader(&loader);
    ResourceFile resource{"SARFILE", 132};
    ArchiveFile archive{&resource};
    resources::Blob key;
    ASSERT_TRUE(resources::find("SARKEY", 132, &key));
    ASSERT_TRUE(archive.openArchive(ResourceFile::keyName(key.data).c_str()));
    Engine engine{nullptr};
    Meta meta{"text", &engine};
    {
        Text2 text("A B", "\xC4 0", nullptr, &archive, &meta);
        const Scene& scene = text.scene();
        // Two lines of text share one loaded font file; a second entry would mean that it was
        // loaded again.
        ASSERT_EQ(meta.objectFiles.size(), 1u);
        const LWObjectFile& font = *meta.objectFiles[0];
        EXPECT_EQ(font.layers.size(), 90u);
        ASSERT_EQ(scene.objects.size(), 4u);
        const struct
        {
            // Listed in the order of placement: B before A, then 0 before the capital A umlaut,
            // which is layer 73.
            int32_t layer;
            float y;
        } expected[] = {{1, -14.0f}, {0, -14.0f}, {80, -15.0f}, {73, -15.0f}};
        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            ASSERT_EQ(scene.objects[i]->firstMesh(), font.layers.at(size_t(expected[i].layer)).get());
            EXPECT_FLOAT_EQ(scene.objects[i]->getPosition(0.0).y, expected[i].y);
        }
        // Each line's last letter ends at 21.7; the letter before it ends a
        // gap and a space left of where the last one begins.
        for (size_t last : {size_t(0), size_t(2)})
        {
            const Mesh& right = *scene.objects[last]->firstMesh();
            const Mesh& left = *scene.objects[last + 1]->firstMesh();
            const float rightX = scene.objects[last]->getPosition(0.0).x;
            // Corner 0 carries the low x and corner 7 the high x; the sums below rely on that.
            EXPECT_LT(right.corners[0].x, right.corners[7].x);
            EXPECT_NEAR(rightX + right.corners[7].x, 21.7f, 1e-5f);
            // The same spacing rule as with the fake letters, taken here from the real boxes: the
            // left edge of the right letter less 0.05 and 0.7.
            EXPECT_NEAR(scene.objects[last + 1]->getPosition(0.0).x + left.corners[7].x,
                        rightX + right.corners[0].x - 0.05f - 0.7f, 1e-5f);
        }
    }
    installContentLoader(previous);
    EXPECT_TRUE(reports.shown().empty());
}
}
