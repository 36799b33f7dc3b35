// The LWO2 writer: objects loaded, written and loaded again in a fresh
// meta give the same object and, written again, the same bytes; and the
// bytes of small objects made by the tests.
#include "lightwave/LwoWriter.h"

#include "LwWriterTestSupport.h"
#include "LwoBytes.h"
#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "Sanitizer.h"
#include "TestSupport.h"
#include "animation/Envelope.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "render/Engine.h"
#include "render/Surface.h"
#include "render/TextureLayer.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// One object file loaded into a meta of its own.
struct LoadedObject
{
    // The engine comes before the meta because the meta takes its address. Members are destroyed
    // in reverse order, so the meta, and with it the scene it was given, goes before the engine
    // does.
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    // The meta takes over the scene through the unique pointer. This member and `file` are plain
    // pointers, good only while the LoadedObject lives.
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    std::unique_ptr<DiskFile> disk;
    LWObjectFile* file = nullptr;

    // The folder text ends up as a list of folders parted by semicolons, so a caller can pass more
    // than one: roundTrip hands in "tmp/;data", which becomes "tmp/;data/;". A load that fails
    // shows as a null `file`, which callers assert on before they use it.
    LoadedObject(const std::string& folder, const std::string& name)
        : disk(std::make_unique<DiskFile>((folder + "/;").c_str()))
    {
        file = openLWObjectFile(*scene, disk.get(), name);
    }
};

// Writes the object in memory and copies the bytes out, because the writer and its buffer end with
// this function. A failed save is noted with EXPECT, since ASSERT can only be used in a function
// that returns nothing; the caller then still gets whatever bytes were written.
std::vector<uint8_t> image(const LWObjectFile& file)
{
    LwoWriter writer;
    EXPECT_TRUE(saveLWO2(file, writer));
    return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
}

// A loaded surface is named "file@tag", and the two loads of a round trip have different file
// names. With the prefix cut off, "box.lwo@Skin" and "written_box.lwo@Skin" both give "Skin" and
// can be compared. A name without the prefix comes back whole.
std::string tagOf(const Surface& surface, const std::string& fileName)
{
    const std::string prefix = fileName + '@';
    return surface.name.rfind(prefix, 0) == 0 ? surface.name.substr(prefix.size()) : surface.name;
}

// The plain number is compared on top of the shared check because it can differ from what the
// envelope gives. In the bump-amplitude case the file holds 0.4 beside an envelope whose key is 2,
// and the 0.4 has to survive too.
void expectSameValueAndPlain(const AnimatedFloat& a, const AnimatedFloat& b, const std::string& what)
{
    expectSameValue(a, b, what);
    EXPECT_EQ(a.value, b.value) << what;
}

// A template so that UV maps and vertex colour maps, which have the same fields, share one
// comparison. Either pointer may be null.
template <class Map>
void expectSameMap(const Map* a, const Map* b, const std::string& what)
{
    SCOPED_TRACE(what);
    // Passes when both are set or both are null. From here on one null test on `a` therefore
    // speaks for `b` as well. A failing ASSERT leaves this helper only, so the calling comparison
    // goes on with its next item.
    ASSERT_EQ(a != nullptr, b != nullptr);
    if (!a)
        return;
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->values, b->values);
    EXPECT_EQ(a->listed, b->listed);
    EXPECT_EQ(a->sparsePoints, b->sparsePoints);
    EXPECT_EQ(a->polygonKeys, b->polygonKeys);
    // The sizes must agree before the loop, which indexes `b` by the count of `a`. The values are
    // compared with == and no tolerance, as floats stored as four bytes must read back unchanged.
    ASSERT_EQ(a->polygons.size(), b->polygons.size());
    for (size_t i = 0; i < a->polygons.size(); ++i)
    {
        EXPECT_EQ(a->polygons[i].points, b->polygons[i].points);
        EXPECT_EQ(a->polygons[i].values, b->polygons[i].values);
    }
}

void expectSameTexture(const Texture* a, const Texture* b, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(a != nullptr, b != nullptr);
    if (!a)
        return;
    // typeid of the objects, not of the pointers, gives the class they really have. A sequence
    // that came back as a still image fails here even if its name and settings match.
    EXPECT_EQ(typeid(*a), typeid(*b));
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->loopMode, b->loopMode);
    EXPECT_EQ(a->frameRate, b->frameRate);
    EXPECT_EQ(a->alphaMode, b->alphaMode);
    // The two arrays list the five settings in the same order, so that entry i of `x` and entry i
    // of `y` are the same setting.
    const ClipValue* x[] = {&a->brightness, &a->contrast, &a->saturation, &a->hue, &a->gamma};
    const ClipValue* y[] = {&b->brightness, &b->contrast, &b->saturation, &b->hue, &b->gamma};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(x[i]->value, y[i]->value);
        // Has to be an ASSERT: the line after the test dereferences the envelope of both sides
        // while testing only the first.
        ASSERT_EQ(x[i]->envelope != nullptr, y[i]->envelope != nullptr);
        if (x[i]->envelope)
            expectSameEnvelope(*x[i]->envelope->asEnvelope(), *y[i]->envelope->asEnvelope(), "filter");
    }
    const auto* sa = dynamic_cast<const SequenceTexture*>(a);
    const auto* sb = dynamic_cast<const SequenceTexture*>(b);
    // Both casts succeed only when both textures are sequences. If one is and the other is not,
    // the typeid check above has already failed, and this part is passed over.
    if (sa && sb)
    {
        EXPECT_EQ(sa->firstFrame, sb->firstFrame);
        EXPECT_EQ(sa->lastFrame, sb->lastFrame);
        EXPECT_EQ(sa->frameOffset, sb->frameOffset);
        EXPECT_EQ(sa->digits, sb->digits);
        EXPECT_EQ(sa->suffix, sb->suffix);
        // Frames are matched by whether they are there, slot by slot, not by their pictures. A
        // sequence whose files are missing has to come back with the same slots empty.
        ASSERT_EQ(sa->frames.size(), sb->frames.size());
        for (size_t i = 0; i < sa->frames.size(); ++i)
            EXPECT_EQ(sa->frames[i] != nullptr, sb->frames[i] != nullptr);
    }
}

void expectSameLayer(const TextureLayer& a, const TextureLayer& b, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(a.blockType, b.blockType);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.opacityType, b.opacityType);
    expectSameValueAndPlain(a.opacity, b.opacity, "opacity");
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.negative, b.negative);
    EXPECT_EQ(a.proceduralName, b.proceduralName);
    // An image block's texture comes from a clip that the writer stores, so it is compared in
    // full. For gradient and procedural blocks it is enough that both sides have a texture or both
    // have none.
    if (a.blockType == TextureLayer::BLOCK_IMAP)
        expectSameTexture(a.texture, b.texture, "image");
    else
        EXPECT_EQ(a.texture != nullptr, b.texture != nullptr);
    // Asserted before the loop because the keys of `b` are reached through the index of `a`. Order
    // counts as well: the same keys in another order fail.
    ASSERT_EQ(a.gradientKeys.size(), b.gradientKeys.size());
    for (size_t k = 0; k < a.gradientKeys.size(); ++k)
    {
        const GradientKey& x = a.gradientKeys[k];
        const GradientKey& y = b.gradientKeys[k];
        EXPECT_EQ(x.input, y.input);
        EXPECT_EQ(x.red, y.red);
        EXPECT_EQ(x.green, y.green);
        EXPECT_EQ(x.blue, y.blue);
        EXPECT_EQ(x.alpha, y.alpha);
        EXPECT_EQ(x.interpolation, y.interpolation);
    }
    EXPECT_EQ(a.gradientStart, b.gradientStart);
    EXPECT_EQ(a.gradientEnd, b.gradientEnd);
    EXPECT_EQ(a.gradientInput, b.gradientInput);
    for (int i = 0; i < 3; ++i)
    {
        expectSameValueAndPlain(a.center[i], b.center[i], "centre");
        expectSameValueAndPlain(a.rotation[i], b.rotation[i], "rotation");
        expectSameValueAndPlain(a.size[i], b.size[i], "size");
    }
    EXPECT_EQ(a.wrapWidth, b.wrapWidth);
    EXPECT_EQ(a.wrapHeight, b.wrapHeight);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.projection, b.projection);
    EXPECT_EQ(a.addressU, b.addressU);
    EXPECT_EQ(a.addressV, b.addressV);
    EXPECT_EQ(a.wrapModeWidth, b.wrapModeWidth);
    EXPECT_EQ(a.wrapModeHeight, b.wrapModeHeight);
    EXPECT_EQ(a.antialias, b.antialias);
    EXPECT_EQ(a.antialiasStrength, b.antialiasStrength);
    EXPECT_EQ(a.pixelBlending, b.pixelBlending);
    expectSameValueAndPlain(a.amplitude, b.amplitude, "amplitude");
    EXPECT_EQ(a.matrixValid, b.matrixValid);
    // When just one side has a valid matrix, the line above has reported it, and comparing
    // elements would add sixteen more failures that say nothing new.
    if (a.matrixValid && b.matrixValid)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(a.matrix(r, c), b.matrix(r, c));
            }
    }
    // The order of the maps is compared too, since entry i is set against entry i. An entry may be
    // null, which expectSameMap allows as long as the other side is null as well.
    ASSERT_EQ(a.uvMaps.size(), b.uvMaps.size());
    for (size_t i = 0; i < a.uvMaps.size(); ++i)
        expectSameMap(a.uvMaps[i].get(), b.uvMaps[i].get(), "UV map of layer " + std::to_string(i));
}

// The two files are passed along because the surface names can be compared only once each has lost
// the name of its own file.
void expectSameSurface(const Surface& a, const Surface& b, const LWObjectFile& fa, const LWObjectFile& fb)
{
    SCOPED_TRACE(a.name);
    EXPECT_EQ(tagOf(a, fa.name), tagOf(b, fb.name));
    EXPECT_EQ(a.sourceName, b.sourceName);
    EXPECT_EQ(a.defined, b.defined);
    for (int i = 0; i < 3; ++i)
        expectSameValueAndPlain(a.color[i], b.color[i], "colour " + std::to_string(i));
    // Pointers to members let one loop compare these values. A failure is named by its place in
    // this list, counted from 0: "value 5" is the transparency and "value 9" the bump. Adding an
    // entry in the middle shifts the numbers that follow.
    const AnimatedFloat Surface::*values[] = {
        &Surface::luminosity,   &Surface::diffuse,         &Surface::specularity,
        &Surface::glossiness,   &Surface::reflectivity,    &Surface::transparency,
        &Surface::additiveTransparency, &Surface::refractiveIndex, &Surface::colorHighlights,
        &Surface::bump,         &Surface::vertexColorIntensity,
    };
    for (size_t i = 0; i < std::size(values); ++i)
        expectSameValueAndPlain(a.*values[i], b.*values[i], "value " + std::to_string(i));
    EXPECT_EQ(a.doubleSided, b.doubleSided);
    EXPECT_EQ(a.smoothing, b.smoothing);
    EXPECT_EQ(a.smoothingCosine, b.smoothingCosine);
    EXPECT_EQ(a.smoothingAngle, b.smoothingAngle);
    EXPECT_EQ(a.reflectionOptions, b.reflectionOptions);
    EXPECT_EQ(a.blended, b.blended);
    // The back surface is held as an index into the file's surface table. It compares equal only
    // if the second load builds that table in the same order, which expectSameObject also relies
    // on when it pairs surfaces by position.
    EXPECT_EQ(a.backSurfaceIndex, b.backSurfaceIndex);
    expectSameTexture(a.reflectionImage, b.reflectionImage, "reflection image");
    ASSERT_EQ(a.vertexColorMaps.size(), b.vertexColorMaps.size());
    for (size_t i = 0; i < a.vertexColorMaps.size(); ++i)
        expectSameMap(a.vertexColorMaps[i].get(), b.vertexColorMaps[i].get(), "colour map");
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (size_t i = 0; i < a.layers.size(); ++i)
        expectSameLayer(*a.layers[i], *b.layers[i], "layer " + std::to_string(i));
}

void expectSameObject(const LWObjectFile& a, const LWObjectFile& b)
{
    // Slots without a polygon mesh are not written: past the last written
    // one the fresh load has no slot.
    auto meshAt = [](const LWObjectFile& file, size_t i) {
        // Gives null for a slot past the end, an empty slot, a mesh that is no PolyMesh and a
        // PolyMesh without polygons. These four count as the same thing: nothing to write.
        Mesh* mesh = i < file.layers.size() ? file.layers[i].get() : nullptr;
        PolyMesh* poly = mesh ? mesh->asPolyMesh() : nullptr;
        return poly && !poly->polygons.empty() ? poly : nullptr;
    };
    // Runs to the longer of the two tables, so that a mesh found in a slot the other object lacks
    // is noticed. With 3 slots against 1, slots 1 and 2 pass only if the longer table holds
    // nothing to write there.
    for (size_t i = 0; i < std::max(a.layers.size(), b.layers.size()); ++i)
    {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        const PolyMesh* x = meshAt(a, i);
        const PolyMesh* y = meshAt(b, i);
        ASSERT_EQ(x != nullptr, y != nullptr);
        if (!x)
            continue;
        ASSERT_EQ(x->pointArray.size(), y->pointArray.size());
        for (size_t p = 0; p < x->pointArray.size(); ++p)
        {
            EXPECT_EQ(x->pointArray[p].x, y->pointArray[p].x);
            EXPECT_EQ(x->pointArray[p].y, y->pointArray[p].y);
            EXPECT_EQ(x->pointArray[p].z, y->pointArray[p].z);
        }
        ASSERT_EQ(x->polygons.size(), y->polygons.size());
        for (size_t p = 0; p < x->polygons.size(); ++p)
        {
            // The corner indices must match in order, not just as a set, because their order sets
            // the direction the polygon faces. The surface index is compared as a number, which
            // again needs the surface table in the same order.
            EXPECT_EQ(x->polygons[p].indices, y->polygons[p].indices);
            EXPECT_EQ(x->polygons[p].surfaceIndex, y->polygons[p].surfaceIndex);
        }
        // The mesh name ends in the same layer number and name.
        EXPECT_EQ(x->name.substr(a.name.size()), y->name.substr(b.name.size()));
    }
    // Surfaces are paired by position. An object whose second load adds or drops a table entry,
    // such as a back surface that is also a tag, stops here, and that is why its case passes
    // sameObject as false.
    ASSERT_EQ(a.surfaces.size(), b.surfaces.size());
    for (size_t i = 0; i < a.surfaces.size(); ++i)
        expectSameSurface(*a.surfaces[i], *b.surfaces[i], a, b);
}

// Loads, writes, loads the written file in a fresh meta, compares (unless
// the object holds what is rightly not written), and writes that again.
void roundTrip(const std::string& folder, const std::string& name, bool sameObject = true)
{
    SCOPED_TRACE(name);
    ReportCapture reports(REPORT_LOAD);
    LoadedObject original(folder, name);
    ASSERT_NE(original.file, nullptr);
    TempDir dir;
    // The new name keeps the two files apart in the joined folder list used below. Under the old
    // name, a lookup could be answered by the original, and the test would compare the original
    // with itself.
    const std::string written = dir / ("written_" + name);
    ASSERT_TRUE(saveLWO2(*original.file, written));
    // The written file is read beside the original's images.
    LoadedObject again(dir.path() + "/;" + folder, "written_" + name);
    ASSERT_NE(again.file, nullptr);
    if (sameObject)
        expectSameObject(*original.file, *again.file);
    // Written from the original a second time, in memory. The last check sets these bytes against
    // the file saved earlier, so it shows both that the two ways of saving agree and that saving
    // does not change the object.
    const std::vector<uint8_t> first = image(*original.file);
    const std::vector<uint8_t> second = image(*again.file);
    EXPECT_EQ(first.size(), second.size());
    // Checked whatever `sameObject` says: an object that loses something in the first writing must
    // still settle, giving the same bytes from then on.
    EXPECT_TRUE(first == second) << "the second writing differs";
    EXPECT_EQ(readWholeFile(written), std::string(first.begin(), first.end()));
}

// Finds `bytes` in the image; the offset, or npos.
size_t find(const std::vector<uint8_t>& image, const std::vector<uint8_t>& bytes)
{
    // An empty `bytes` would be found at offset 0, so a caller has to pass at least one byte for
    // the answer to mean anything.
    const auto at = std::search(image.begin(), image.end(), bytes.begin(), bytes.end());
    return at == image.end() ? std::string::npos : size_t(at - image.begin());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The content of the first chunk or sub-chunk with the ID after `from`:
// `sizeBytes` is 4 for chunks, 2 for sub-chunks.
std::vector<uint8_t> contentOf(const std::vector<uint8_t>& image, const std::string& id, size_t sizeBytes,
                               size_t from = 0)
{
    // A plain search for four bytes, with no regard for chunk borders, so the ID is also found
    // inside a name or a nested chunk. Tests therefore pass `from` where an ID occurs in more than
    // one place. A match that starts exactly at `from` counts; to get past one, start at least a
    // byte after it.
    const std::vector<uint8_t> tag = bytesOf(id);
    const auto at = std::search(image.begin() + long(from), image.end(), tag.begin(), tag.end());
    // A missing chunk and a chunk with no content both come back empty. Tests that need to tell
    // them apart check the size or use find().
    if (at == image.end())
        return {};
    const size_t p = size_t(at - image.begin()) + 4;
    // Sizes are stored with the highest byte first. For a sub-chunk, the bytes 00 06 give 0 << 8 |
    // 0 = 0 and then 0 << 8 | 6 = 6, so six bytes are returned, starting right after the size
    // field.
    size_t size = 0;
    for (size_t i = 0; i < sizeBytes; ++i)
        size = size << 8 | image[p + i];
    return std::vector<uint8_t>(image.begin() + long(p + sizeBytes), image.begin() + long(p + sizeBytes + size));
}

// The contents of every chunk or sub-chunk with the ID, in order.
std::vector<std::vector<uint8_t>> contentsOf(const std::vector<uint8_t>& image, const std::string& id,
                                             size_t sizeBytes)
{
    std::vector<std::vector<uint8_t>> contents;
    const std::vector<uint8_t> tag = bytesOf(id);
    // Steps just past the four letters of a match, not past its content, so nested chunks with the
    // same ID are listed too. contentOf starts at the match itself and so reads that very one.
    for (auto at = std::search(image.begin(), image.end(), tag.begin(), tag.end()); at != image.end();
         at = std::search(at + 4, image.end(), tag.begin(), tag.end()))
        contents.push_back(contentOf(image, id, sizeBytes, size_t(at - image.begin())));
    return contents;
}

// A small object built by the tests: one surface "Skin" and one layer in
// the slot given, a quad.
struct BuiltObject
{
    // The meta needs the engine and the file needs the meta, hence this order. The surface is
    // owned by the meta; the file's table and `surface` hold plain pointers to it.
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    LWObjectFile file{&meta, "built.lwo"};
    Surface* surface = nullptr;

    // The defaults give a quad in slot 0. Tests change the slot to leave empty ones before it, or
    // the corners to reach limits of the format.
    explicit BuiltObject(size_t slot = 0, const std::string& tag = "Skin", std::vector<uint32_t> corners = {0, 1, 2, 3})
    {
        // The name has to start with the file's own name and '@', the form a loaded surface has.
        // The LayerSlotNameAndExtent test expects the tag to come out as plain "Skin".
        meta.surfaces.push_back(std::make_unique<Surface>(&meta, ("built.lwo@" + tag).c_str()));
        surface = meta.surfaces.back().get();
        surface->defined = true;
        file.surfaces.push_back(surface);
        // Worked out before the corners are moved into the polygon further down; afterwards the
        // vector would be empty. Corners 0 to 3 give highest 3 and so 4 points, while 0xFFFFFF
        // would ask for 16 million and is held to 2048.
        uint32_t highest = 0;
        for (uint32_t c : corners)
            highest = std::max(highest, c);
        // Indices past the points are kept as they are (a writer test may
        // name one far beyond them).
        std::vector<Vector3> points(std::min<size_t>(size_t(highest) + 1, 2048));
        // Gives points that differ and have a known extent: point 1 is (1, 1, -1), point 2 is (2,
        // 2, -2) and point 3 is (3, 3, 0). The BBOX test depends on these numbers.
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = {float(i), float(i % 7), -float(i % 3)};
        std::vector<MeshPolygon> polygons(1);
        polygons[0].indices = std::move(corners);
        // Leaves the slots before this one null. Slot 2 gives a table of three with the mesh last.
        file.layers.resize(slot + 1);
        auto mesh = std::make_unique<PolyMesh>(&engine, &file, std::move(polygons), std::move(points));
        // The layer number counts from 0 but the number in the name counts from 1: slot 2 has
        // layerNumber 2 and the name "built.lwo:3 Hull". The writer is expected to store 2 as the
        // layer's number and "Hull" as its name.
        mesh->layerNumber = int32_t(slot);
        mesh->name = "built.lwo:" + std::to_string(slot + 1) + " Hull";
        file.layers[slot] = std::move(mesh);
    }

    std::vector<uint8_t> write()
    {
        LwoWriter writer;
        EXPECT_TRUE(saveLWO2(file, writer));
        return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
    }

    // Saves in memory and to a file, expecting both to succeed when the
    // object `fits` and otherwise to fail with a report each and no file
    // left; gives the image when it fits.
    std::vector<uint8_t> writeOrRefuse(bool fits)
    {
        // Collects the reports of both saves below. One failed save gives one report, so an object
        // that does not fit ends with two.
        ReportCapture reports(REPORT_LOAD);
        LwoWriter writer;
        EXPECT_EQ(saveLWO2(file, writer), fits);
        TempDir dir;
        EXPECT_EQ(saveLWO2(file, dir / "out.lwo"), fits);
        // When the save fails, no half-written file may be left under the name. The folder is new,
        // so a file found here can only come from the save above.
        EXPECT_EQ(std::filesystem::exists(dir / "out.lwo"), fits);
        EXPECT_EQ(reports.shown().size(), fits ? 0u : 2u);
        // After a failed save the writer may hold part of an object, which is not handed on.
        if (!fits)
            return {};
        return std::vector<uint8_t>(writer.data(), writer.data() + writer.size());
    }
};

// The first key keeps the default time and parameters; the second is at time 1 with parameters
// 0.25 and -0.5. EnvelopeSpans looks for those two numbers in the second span, so changing them
// here changes what it has to expect.
std::unique_ptr<Envelope> twoKeys(float a, float b, int shape = Envelope::SHAPE_TCB)
{
    auto envelope = std::make_unique<Envelope>();
    EnvelopeKey key;
    key.shape = shape;
    key.value = a;
    envelope->addKey(key);
    key.time = 1.0f;
    key.value = b;
    key.param[0] = 0.25f;
    key.param[1] = -0.5f;
    envelope->addKey(key);
    return envelope;
}

// Reads four bytes, highest first: 00 00 01 02 gives 1 << 8 | 2 = 258. The casts matter, as a byte
// would otherwise be widened to a signed int, and one of 0x80 or more shifted by 24 would not fit
// in it.
uint32_t u4At(const std::vector<uint8_t>& image, size_t p)
{
    return uint32_t(image[p]) << 24 | uint32_t(image[p + 1]) << 16 | uint32_t(image[p + 2]) << 8 | image[p + 3];
}
}

TEST(LwoWriter, OutsideObjectsRoundTrip)
{
    // An ASSERT that fails inside roundTrip ends the trip of that one object; the loop goes on
    // with the rest, and the trace in roundTrip tells which name failed.
    for (const char* name : {"CellShader.lwo", "Subdivision.lwo", "box_2uv_1unused.lwo", "boxuv.lwo",
                             "concave_self_intersecting.lwo", "hierarchy.lwo", "nonplanar_polygon.lwo",
                             "simple_cube.lwo", "transparency.lwo", "formatDetection-lwo2"})
        roundTrip(lightwaveData(""), name);
}

#ifdef SAMPLE_CONTENT_DIR
TEST(LwoWriter, SampleObjectsRoundTrip)
{
    for (const char* name :
         {"crystal.lwo", "floor.lwo", "letters.lwo", "monitor.lwo", "titlecard.lwo", "tube.lwo", "tunnel.lwo"})
        roundTrip(SAMPLE_CONTENT_DIR, name);
}
#endif

// An object of many kinds of content, made by the test: two layers with an
// empty slot between them, UV and colour maps with per-polygon values,
// still, sequence and video clips with settings, envelopes of every shape
// (one shared by several values, one vector with envelopes on some
// components), every surface setting, back surfaces, and image, gradient
// and procedural blocks.
TEST(LwoWriter, RichObjectRoundTrip)
{
    using namespace lwo;
    // A key is followed by the SPAN that belongs to it. `span` starts with the four-letter shape
    // and goes on with its parameters, of which LINE and STEP have none.
    auto key = [](float time, float value, const std::string& span) {
        return sub("KEY ", f4(time) + f4(value)) + sub("SPAN", span);
    };
    auto envelope = [](uint32_t number, const std::string& keys, uint16_t pre = 1, uint16_t post = 1) {
        return chunk("ENVL", vx(number) + sub("TYPE", u2(0x0200)) + sub("NAME", s0("Env" + std::to_string(number))) +
                                 sub("PRE ", u2(pre)) + keys + sub("POST", u2(post)));
    };
    // A surface value is a float followed by the number of its envelope, where 0 stands for no
    // envelope.
    auto value = [](const char* id, float v, uint32_t e) { return sub(id, f4(v) + vx(e)); };
    // The gaps in the numbers are meant. A vector names one number and its components take that
    // one and the next two: COLR names 5, so red looks for 5, which is absent, while green gets 6
    // and blue 7. SIZE names 8 and finds 8 and 10 but no 9. Envelope 1 serves both LUMI and DIFF.
    const std::string envelopes =
        envelope(1, key(0, 0, "TCB " + f4(0.5f) + f4(-0.25f) + f4(0.125f)) + key(1, 1, "HERM" + f4(0.5f) + f4(-1)),
                 2, 3) +
        envelope(2, key(0, 0.5f, "BEZI" + f4(0.25f) + f4(0.75f)) + key(2, 1, "LINE")) +
        envelope(3, key(0, 1, "STEP") + key(1, 2, "BEZ2" + f4(-0.5f) + f4(0.1f) + f4(0.5f) + f4(0.2f)), 4, 5) +
        envelope(6, key(0, 0.2f, "TCB " + f4(0) + f4(0) + f4(0)) + key(3, 0.9f, "LINE")) +
        envelope(7, key(0, 0.1f, "STEP") + key(1, 0.3f, "STEP")) +
        envelope(8, key(0, 1, "LINE") + key(1, 2, "LINE")) + envelope(10, key(0, 3, "LINE") + key(2, 4, "LINE"));
    // Clip 1 is a still whose brightness runs on envelope 7, which the blue of "Skin" uses as
    // well. Clip 2 is a sequence of frames 1 to 3 with an offset of 2, and clip 3 a video. The
    // blocks further down name them by these numbers.
    const std::string clips =
        chunk("CLIP", u4(1) + sub("STIL", s0("wood.jpg")) + sub("FLAG", u4(4)) +
                          sub("TIME", f4(0) + f4(1) + f4(24) + u4(0) + u4(0)) + sub("BRIT", f4(0.5f) + vx(7)) +
                          sub("GAMM", f4(2.2f) + vx(0)) + sub("AMOD", u2(1))) +
        chunk("CLIP", u4(2) + sub("ISEQ", u1(3) + u1(0) + u2(2) + u2(0) + u2(1) + u2(3) + s0("fire") + s0(".jpg"))) +
        chunk("CLIP", u4(3) + sub("ANIM", s0("movie.avi") + s0("") + u2(0) + u2(0)));
    // The VMAD chunk gives point 0 the value (0.25, 0.75) in polygon 1, the triangle, while the
    // quad keeps (0, 0) from the VMAP for the same point. It comes after POLS because it refers to
    // polygons by number. "paint" covers just points 0 and 2.
    const std::string layer0 =
        chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("Hull")) + squarePoints() +
        chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(0) + f4(0) + f4(0) + vx(1) + f4(1) + f4(0) + vx(2) + f4(1) +
                          f4(1) + vx(3) + f4(0) + f4(1)) +
        chunk("VMAP", "RGBA" + u2(4) + s0("paint") + vx(0) + f4(1) + f4(0) + f4(0) + f4(0.5f) + vx(2) + f4(0) + f4(1) +
                          f4(0) + f4(1)) +
        chunk("POLS", "FACE" + quad(0, 1, 2, 3) + u2(3) + vx(0) + vx(1) + vx(2)) +
        chunk("PTAG", "SURF" + vx(0) + u2(0) + vx(1) + u2(2)) +
        chunk("VMAD", "TXUV" + u2(2) + s0("uv") + vx(0) + vx(1) + f4(0.25f) + f4(0.75f));
    // Numbered 2, so slot 1 stays empty. Its map is called "uv" like the one of the first layer
    // but has a value for point 1 alone, and its layer name is empty.
    const std::string layer2 = chunk("LAYR", u2(2) + u2(0) + vec(0, 0, 0) + s0("")) +
                               chunk("PNTS", vec(0, 0, 1) + vec(2, 0, 1) + vec(0, 2, 1)) +
                               chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(1) + f4(0.5f) + f4(0.5f)) +
                               chunk("POLS", "FACE" + u2(3) + vx(0) + vx(1) + vx(2)) + chunk("PTAG", "SURF" + vx(0) + u2(1));
    // Uses a value with an envelope in three places: the opacity names envelope 2, the size 8 and
    // the amplitude 3. The matrix is three unit rows followed by the offset (4, 5, 6).
    const std::string imageBlock =
        sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", "COLR") + sub("ENAB", u2(1)) + sub("NEGA", u2(1)) +
                                    sub("OPAC", u2(2) + f4(0.9f) + vx(2))) +
                        sub("TMAP", sub("CNTR", vec(1, 2, 3) + vx(0)) + sub("SIZE", vec(2, 2, 2) + vx(8)) +
                                        sub("ROTA", vec(0.1f, 0.2f, 0.3f) + vx(0)) +
                                        sub("m4x3", vec(1, 0, 0) + vec(0, 1, 0) + vec(0, 0, 1) + vec(4, 5, 6))) +
                        sub("PROJ", u2(5)) + sub("AXIS", u2(1)) + sub("IMAG", vx(1)) + sub("WRAP", u2(2) + u2(3)) +
                        sub("WRPW", f4(2) + vx(0)) + sub("WRPH", f4(3) + vx(0)) + sub("VMAP", s0("uv")) +
                        sub("AAST", u2(1) + f4(0.5f)) + sub("PIXB", u2(0)) + sub("TAMP", f4(0.4f) + vx(3)));
    // Five blocks in rising ordinals: images of clips 1, 2 and 3, a gradient and a procedural. The
    // FKEY holds two keys of five floats, the input and then four colour parts: at 0 it is (1, 0,
    // 0, 1) and at 1 it is (0, 0, 1, 0.5). IKEY has one number for each key.
    const std::string blocks =
        imageBlock +
        sub("BLOK", sub("IMAP", s0("\x90") + sub("CHAN", "DIFF")) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) +
                        sub("IMAG", vx(2)) + sub("WRAP", u2(0) + u2(1))) +
        sub("BLOK", sub("IMAP", s0("\xA0") + sub("CHAN", "LUMI")) + sub("PROJ", u2(2)) + sub("IMAG", vx(3))) +
        sub("BLOK", sub("GRAD", s0("\xB0") + sub("CHAN", "SPEC")) + sub("PNAM", s0("Slope")) + sub("GRST", f4(-1)) +
                        sub("GREN", f4(2)) +
                        sub("FKEY", f4(0) + f4(1) + f4(0) + f4(0) + f4(1) + f4(1) + f4(0) + f4(0) + f4(1) + f4(0.5f)) +
                        sub("IKEY", u2(0) + u2(2))) +
        sub("BLOK", sub("PROC", s0("\xC0") + sub("CHAN", "GLOS")) + sub("FUNC", s0("Turbulence")) +
                        sub("TMAP", sub("SIZE", vec(0.5f, 0.5f, 0.5f) + vx(0))));
    // "Inner" is named as the back of "Skin" but is not among the tags, so it has to be added to
    // the surface table behind them. "Base", the source of "Skin", has no chunk here, and the tag
    // "Other" is used by the triangle without being defined.
    const std::string surfaces =
        chunk("SURF", s0("Skin") + s0("Base") + sub("COLR", vec(0.1f, 0.2f, 0.3f) + vx(5)) + value("LUMI", 0.5f, 1) +
                          value("DIFF", 0.8f, 1) + value("SPEC", 0.3f, 2) + value("GLOS", 0.6f, 0) +
                          value("REFL", 0.1f, 0) + value("TRAN", 0.25f, 0) + value("ADTR", 0.05f, 0) +
                          value("RIND", 1.3f, 0) + value("CLRH", 0.2f, 0) + value("BUMP", 0.7f, 3) +
                          sub("SIDE", u2(3)) + sub("SMAN", f4(1.2f)) + sub("RFOP", u2(2)) + sub("RIMG", vx(1)) +
                          sub("VCOL", f4(0.6f) + vx(0) + "RGBA" + s0("paint")) + sub("back", s0("Inner")) + blocks) +
        chunk("SURF", s0("Glass") + s0("") + value("TRAN", 0.5f, 6) + sub("RFOP", u2(0))) +
        chunk("SURF", s0("Inner") + s0("") + value("DIFF", 0.5f, 0) + sub("SMAN", f4(0.01f)));
    // The order of TAGS gives the numbers that the PTAG chunks use: "Skin" is 0, "Glass" 1 and
    // "Other" 2.
    const std::string bytes = form(chunk("TAGS", s0("Skin") + s0("Glass") + s0("Other")) + layer0 + layer2 + clips +
                                   envelopes + surfaces);
    TempDir dir;
    dir.write("rich.lwo", bytes);
    {
        // Checked before the round trip because content dropped while loading would be missing
        // from both objects, and they would then compare equal. The braces end this load before
        // roundTrip makes its own.
        LoadedObject loaded(dir.path(), "rich.lwo");
        ASSERT_NE(loaded.file, nullptr);
        // What the test means to cover did load.
        const Surface& skin = *loaded.file->surfaces[0];
        ASSERT_EQ(skin.layers.size(), 5u);
        EXPECT_NE(keyedEnvelope(skin.color[1]), nullptr);
        EXPECT_EQ(keyedEnvelope(skin.color[0]), nullptr);
        EXPECT_NE(keyedEnvelope(skin.layers[0]->size[2]), nullptr);
        EXPECT_NE(dynamic_cast<SequenceTexture*>(skin.layers[1]->texture), nullptr);
        EXPECT_NE(dynamic_cast<VideoTexture*>(skin.layers[2]->texture), nullptr);
        // The three tags take 0 to 2, so a back surface that is not a tag sits at 3 or later.
        EXPECT_GE(skin.backSurfaceIndex, 3);
        EXPECT_FALSE(skin.vertexColorMaps.empty());
        ASSERT_FALSE(skin.layers[0]->uvMaps.empty());
        EXPECT_FALSE(skin.layers[0]->uvMaps[0]->polygons.empty());
        EXPECT_NE(skin.reflectionImage, nullptr);
        EXPECT_NE(skin.reflectionImage->brightness.envelope, nullptr);
    }
    roundTrip(dir.path(), "rich.lwo");
}

// The vertex map chunks (VMAP or VMAD) of an image whose indices are all
// below 0xFF00: type, dimension, name and number of entries.
struct MapChunk
{
    std::string type;
    uint32_t dimension = 0;
    std::string name;
    size_t entries = 0;
};

std::vector<MapChunk> mapChunks(const std::vector<uint8_t>& image, const std::string& id)
{
    std::vector<MapChunk> maps;
    // A VMAP entry starts with a point index, a VMAD entry with a point and a polygon index. Below
    // 0xFF00 an index takes two bytes, which makes 2 and 4.
    const size_t indexBytes = id == "VMAD" ? 4 : 2;
    // Starts behind "FORM", its size and "LWO2", 12 bytes in all, and goes from one outer chunk to
    // the next. The VMAP sub-chunks within a surface's blocks are stepped over, which contentsOf
    // would not do.
    for (size_t at = 12; at + 8 <= image.size();)
    {
        const size_t size = u4At(image, at + 4);
        if (std::string(image.begin() + long(at), image.begin() + long(at) + 4) == id)
        {
            MapChunk map;
            const size_t body = at + 8;
            map.type.assign(image.begin() + long(body), image.begin() + long(body) + 4);
            map.dimension = uint32_t(image[body + 4]) << 8 | image[body + 5];
            map.name = reinterpret_cast<const char*>(image.data() + body + 6);
            // Takes off the type and dimension, 6 bytes, and the name with its end byte, padded to
            // an even length: "paint" takes (5 + 2) & ~1 = 6. An RGB map of two points has size
            // 40, so 40 - 6 - 6 = 28 bytes are left, and 28 / (2 + 4 * 3) = 2 entries.
            const size_t values = size - 6 - ((map.name.size() + 2) & ~size_t(1));
            map.entries = values / (indexBytes + 4 * map.dimension);
            maps.push_back(map);
        }
        // A chunk of odd size is followed by a pad byte that its size leaves out; without the last
        // term the walk would be a byte off from there on.
        at += 8 + size + (size & 1);
    }
    return maps;
}

// The image holds one `chunkId` map chunk, of `type` and `dimension` with
// `entries` values.
void expectOneMap(const std::vector<uint8_t>& image, const char* chunkId, const std::string& type,
                  uint32_t dimension, size_t entries)
{
    SCOPED_TRACE(chunkId);
    const std::vector<MapChunk> maps = mapChunks(image, chunkId);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].type, type);
    EXPECT_EQ(maps[0].dimension, dimension);
    EXPECT_EQ(maps[0].entries, entries);
}

// The parts of a small object: one layer of a quad and a triangle, the
// surface "Skin" of both, a still clip 1.
struct CraftedParts
{
    // The cases name the parts they set, and C++ wants such names in the order of declaration.
    // Moving a field means reordering the cases. A part left out stays empty, except the clips,
    // which hold clip 1.
    std::string maps = {};
    std::string polygonMaps = {};
    std::string clips = lwo::chunk("CLIP", lwo::u4(1) + lwo::sub("STIL", lwo::s0("a.jpg")));
    std::string envelopes = {};
    std::string surface = {};
    // Chunks after the surface.
    std::string after = {};
};

std::string craftedObject(const CraftedParts& parts)
{
    using namespace lwo;
    // Point maps stand before POLS and polygon maps after it, as the latter name polygons by
    // number: the quad is 0 and the triangle 1. Clips and envelopes come before the surface that
    // refers to them. There is no PTAG unless a case adds one.
    return form(chunk("TAGS", s0("Skin")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
                parts.maps + chunk("POLS", "FACE" + quad(0, 1, 2, 3) + u2(3) + vx(0) + vx(1) + vx(2)) +
                parts.polygonMaps + parts.clips + parts.envelopes + chunk("SURF", s0("Skin") + s0("") + parts.surface) +
                parts.after);
}

// An image block of clip 1 with further sub-chunks.
std::string imageBlock(const std::string& ordinal, const std::string& more)
{
    using namespace lwo;
    // `more` goes inside the BLOK, after the sub-chunks given here. The ordinal may be empty, and
    // a number of cases use it so.
    return sub("BLOK", sub("IMAP", s0(ordinal) + sub("CHAN", "COLR")) + sub("PROJ", u2(5)) + sub("IMAG", vx(1)) + more);
}

// Small objects, each with one thing that once did not write back as it
// was read.
TEST(LwoWriter, CraftedObjectsRoundTrip)
{
    using namespace lwo;
    const std::string uvBlock = imageBlock("\x80", sub("VMAP", s0("uv")));
    const std::string uv = chunk("VMAP", "TXUV" + u2(2) + s0("uv") + vx(0) + f4(0) + f4(0) + vx(2) + f4(1) + f4(1));
    // Builds the sub-chunk that ties the surface to the vertex colour map "paint". The type is
    // given by the case, because it is one of the things that must be written back as it was.
    auto paint = [](const std::string& type) { return sub("VCOL", f4(1) + vx(0) + type + s0("paint")); };
    // One entry of a map of dimension 3. An entry of dimension 4 is made by adding a float behind
    // it, and a polygon map entry by putting the point index in front, so that the number given
    // here is the polygon.
    auto rgb = [](uint32_t point, float r, float g, float b) { return vx(point) + f4(r) + f4(g) + f4(b); };
    auto noCheck = [](const std::vector<uint8_t>&) {};
    const struct
    {
        const char* name;
        std::string bytes;
        // False where the object holds what is rightly not written.
        bool sameObject;
        std::function<void(const std::vector<uint8_t>&)> check;
    } cases[] = {
        // The triangle, the only polygon with per-polygon values, names a
        // point that does not exist and is left out: the map has none left
        // to write (the values of that polygon are not written).
        {"empty-polygon-map.lwo",
         form(chunk("TAGS", s0("Skin")) + chunk("LAYR", u2(0) + u2(0) + vec(0, 0, 0) + s0("")) + squarePoints() +
              uv + chunk("POLS", "FACE" + quad(0, 1, 2, 3) + u2(3) + vx(0) + vx(1) + vx(9)) +
              chunk("VMAD", "TXUV" + u2(2) + s0("uv") + vx(0) + vx(1) + f4(0.5f) + f4(0.5f)) +
              chunk("CLIP", u4(1) + sub("STIL", s0("a.jpg"))) + chunk("SURF", s0("Skin") + s0("") + uvBlock)),
         false, noCheck},
        // An RGB map of two of the four points keeps its type, dimension
        // and entries: the points it leaves out stay uncoloured.
        {"partial-rgb-map.lwo",
         craftedObject({.maps = chunk("VMAP", "RGB " + u2(3) + s0("paint") + rgb(1, 1, 0, 0) + rgb(3, 0, 0, 1)),
                        .surface = paint("RGB ")}),
         true,
         [](const std::vector<uint8_t>& image) {
             // Two entries, not four: filling in the other two points with a colour would turn
             // uncoloured points into coloured ones.
             expectOneMap(image, "VMAP", "RGB ", 3, 2);
             // The first six bytes are the intensity, a float, and the envelope number 0 in two
             // bytes. What follows is the map's type and name, which must say "RGB " and not
             // "RGBA".
             const std::vector<uint8_t> vcol = contentOf(image, "VCOL", 2);
             EXPECT_EQ(std::string(vcol.begin() + 6, vcol.end()), "RGB " + s0("paint"));
         }},
        // An RGB map with per-polygon values on two corners of the triangle:
        // both chunks keep their type, dimension and entries.
        {"partial-polygon-map.lwo",
         craftedObject({.maps = chunk("VMAP", "RGB " + u2(3) + s0("paint") + rgb(0, 1, 1, 1) + rgb(1, 1, 1, 1) +
                                                  rgb(2, 1, 1, 1)),
                        .polygonMaps = chunk("VMAD", "RGB " + u2(3) + s0("paint") + vx(0) + rgb(1, 0, 1, 0) + vx(1) +
                                                         rgb(1, 0, 0, 1)),
                        .surface = paint("RGB ")}),
         true,
         [](const std::vector<uint8_t>& image) {
             // The point map keeps its three points, and the polygon map the two corners that
             // differ, not the triangle's third.
             expectOneMap(image, "VMAP", "RGB ", 3, 3);
             expectOneMap(image, "VMAD", "RGB ", 3, 2);
         }},
        // A clip named in the "device:path" form is written in that form.
        {"drive-letter-clip.lwo",
         craftedObject({.clips = chunk("CLIP", u4(1) + sub("STIL", s0("Q:dir/x.jpg"))) +
                                 chunk("CLIP", u4(2) + sub("ANIM", s0("C:Users/v.avi") + s0("") + u2(0) + u2(0))),
                        .surface = imageBlock("\x80", "") +
                                   sub("BLOK", sub("IMAP", s0("\x90")) + sub("IMAG", vx(2)))}),
         true,
         [](const std::vector<uint8_t>& image) {
             EXPECT_EQ(contentOf(image, "STIL", 2), bytesOf(s0("Q:dir/x.jpg")));
             EXPECT_EQ(contentOf(image, "ANIM", 2), bytesOf(s0("C:Users/v.avi") + s0("") + u2(0) + u2(0)));
         }},
        // A transparency envelope without keys still makes the surface
        // blended.
        {"keyless-envelope.lwo",
         craftedObject({.envelopes = chunk("ENVL", vx(1) + sub("TYPE", u2(0x0200))),
                        .surface = sub("TRAN", f4(0) + vx(1))}),
         true, [](const std::vector<uint8_t>& image) { EXPECT_FALSE(contentOf(image, "ENVL", 4).empty()); }},
        // A PTAG after the SURF that added a back surface names it: the
        // back surface stays a tag (read back, the surface table has it
        // twice, as a tag and as the back surface).
        {"polygon-on-back-surface.lwo",
         craftedObject({.surface = sub("back", s0("Inner")),
                        .after = chunk("SURF", s0("Inner") + s0("") + sub("DIFF", f4(0.5f) + vx(0))) +
                                 chunk("PTAG", "SURF" + vx(1) + u2(1))}),
         false,
         [](const std::vector<uint8_t>& image) {
             // "Inner" was no tag in the file as read but is now written as the second. The quad,
             // which had no pair in that file, comes out with tag 0 and the triangle with tag 1.
             EXPECT_EQ(contentOf(image, "TAGS", 4), bytesOf(s0("Skin") + s0("Inner")));
             EXPECT_EQ(contentOf(image, "PTAG", 4), bytesOf("SURF" + vx(0) + u2(0) + vx(1) + u2(1)));
         }},
        // A colour map before the "max " map of its name: the surface's
        // vertex colours are the colour map's, its block's UV map the
        // "max " map.
        {"colour-map-before-max.lwo",
         craftedObject({.maps = chunk("VMAP", "RGBA" + u2(4) + s0("m") + rgb(0, 1, 0, 0) + f4(0.5f)) +
                                chunk("VMAP", "max " + u2(3) + s0("m") + rgb(1, 0.5f, 0.5f, 2)),
                        .surface = sub("VCOL", f4(1) + vx(0) + "RGBA" + s0("m")) +
                                   imageBlock("", sub("VMAP", s0("m")))}),
         true, noCheck},
        // An angle beyond half a turn: the cosine of the smoothing is that
        // of a smaller angle.
        {"smoothing-angle-5.lwo", craftedObject({.surface = sub("SMAN", f4(5.0f))}), true,
         [](const std::vector<uint8_t>& image) { EXPECT_EQ(contentOf(image, "SMAN", 2), bytesOf(f4(5.0f))); }},
        // A sequence whose frames are not there, at a rate of 0.
        {"sequence-without-frames.lwo",
         craftedObject({.clips = chunk("CLIP", u4(1) + sub("ISEQ", u1(3) + u1(0) + u2(0) + u2(0) + u2(1) + u2(3) +
                                                                     s0("fire") + s0(".jpg")) +
                                                   sub("TIME", f4(0) + f4(1) + f4(0) + u4(0) + u4(0))),
                        .surface = imageBlock("", "")}),
         true,
         [](const std::vector<uint8_t>& image) {
             const std::vector<uint8_t> sequence = contentOf(image, "ISEQ", 2);
             EXPECT_EQ(sequence, bytesOf(u1(3) + u1(0) + u2(0) + u2(0) + u2(1) + u2(3) + s0("fire") + s0(".jpg")));
         }},
        // A bump block's amplitude with an envelope keeps the plain value
        // the file gave.
        {"bump-amplitude.lwo",
         craftedObject({.envelopes = chunk("ENVL", vx(1) + sub("KEY ", f4(0) + f4(2)) + sub("SPAN", "LINE")),
                        .surface = sub("BLOK", sub("IMAP", s0("") + sub("CHAN", "BUMP")) + sub("IMAG", vx(1)) +
                                                   sub("TAMP", f4(0.4f) + vx(1)))}),
         true,
         [](const std::vector<uint8_t>& image) {
             // The 0.4 stays in front of the envelope number although the envelope's one key has
             // the value 2.
             EXPECT_EQ(contentOf(image, "TAMP", 2), bytesOf(f4(0.4f) + vx(1)));
         }},
        // A block's UV map of the empty name.
        {"empty-uv-map-name.lwo",
         craftedObject({.maps = chunk("VMAP", "TXUV" + u2(2) + s0("") + vx(0) + f4(0.25f) + f4(0.75f)),
                        .surface = imageBlock("", sub("VMAP", s0("")))}),
         true,
         [](const std::vector<uint8_t>& image) {
             // The search starts at the block because the layer's own VMAP chunk comes earlier
             // under the same ID and has a size field of four bytes, not two.
             EXPECT_EQ(contentOf(image, "VMAP", 2, find(image, bytesOf("BLOK"))), bytesOf(s0("")));
         }},
        // A block without WRAP whose image keeps its size (which clamps the
        // modes a WRAP gives): no WRAP is written either.
        {"noscale-without-wrap.lwo",
         craftedObject({.clips = chunk("CLIP", u4(1) + sub("STIL", s0("any_noscale"))),
                        .surface = imageBlock("\x80", sub("AXIS", u2(2)))}),
         true, [](const std::vector<uint8_t>& image) { EXPECT_TRUE(contentOf(image, "WRAP", 2).empty()); }},
        // Reference clips under the name of another clip and under the
        // empty name: each stays a texture of its own, a copy, whose blocks
        // keep it. The clips that are no copies come first (read after the
        // copy of its name, "b.jpg" would be that copy).
        {"reference-clips.lwo",
         craftedObject({.clips = chunk("CLIP", u4(1) + sub("STIL", s0("b.jpg"))) +
                                 chunk("CLIP", u4(2) + sub("STIL", s0("a.jpg")) + sub("FLAG", u4(2))) +
                                 chunk("CLIP", u4(3) + sub("XREF", u4(2) + s0("b.jpg"))) +
                                 chunk("CLIP", u4(4) + sub("XREF", u4(3) + s0(""))),
                        .surface = sub("BLOK", sub("IMAP", s0("\x80")) + sub("IMAG", vx(3))) +
                                   sub("BLOK", sub("IMAP", s0("\x90")) + sub("IMAG", vx(4))) +
                                   sub("BLOK", sub("IMAP", s0("\xA0")) + sub("IMAG", vx(1)))}),
         true,
         [](const std::vector<uint8_t>& image) {
             // The clips get new numbers: "a.jpg" goes from 2 to 1 and "b.jpg" from 1 to 2, while
             // the copies stay 3 and 4. The XREF of clip 3 must follow its source from 2 to 1.
             // That of clip 4 still names 3, a copy of a copy.
             EXPECT_EQ(contentsOf(image, "CLIP", 4), (std::vector<std::vector<uint8_t>>{
                                  bytesOf(u4(1) + sub("STIL", s0("a.jpg")) + sub("FLAG", u4(2))),
                                  bytesOf(u4(2) + sub("STIL", s0("b.jpg"))),
                                  bytesOf(u4(3) + sub("XREF", u4(1) + s0("b.jpg"))),
                                  bytesOf(u4(4) + sub("XREF", u4(3) + s0(""))),
                              }));
             // The third block named clip 1, "b.jpg", and now has to name 2. The blocks of the two
             // copies keep 3 and 4, and do not fall back to the clip the copies were made from.
             EXPECT_EQ(contentsOf(image, "IMAG", 2),
                       (std::vector<std::vector<uint8_t>>{bytesOf(vx(3)), bytesOf(vx(4)), bytesOf(vx(2))}));
         }},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        roundTrip(dir.path(), c.name, c.sameObject);
        // A load of its own, since roundTrip keeps its objects to itself. The check sees the bytes
        // of the first writing, made straight from the crafted file.
        LoadedObject loaded(dir.path(), c.name);
        ASSERT_NE(loaded.file, nullptr);
        c.check(image(*loaded.file));
    }
}

TEST(LwoWriter, Primitives)
{
    LwoWriter w;
    w.begin("test");
    // 65279 is 0xFEFF, the largest index written in two bytes. From 65280, or 0xFF00, on, a first
    // byte of 0xFF marks the four-byte form, with the index in the other three: FF 00 FF 00.
    EXPECT_EQ(w.writeVX(65279), 2u);
    EXPECT_EQ(w.writeVX(65280), 4u);
    // A string takes an end byte and is then padded to an even length: "Skin" needs 4 + 1 and gets
    // 6, "Surface" needs 7 + 1 = 8 and gets no padding.
    EXPECT_EQ(w.writeS0("Skin"), 6u);
    EXPECT_EQ(w.writeS0("Surface"), 8u);
    EXPECT_EQ(w.writeF4(1.0f), 4u);
    EXPECT_EQ(w.writeI4(-2), 4u);
    const std::vector<uint8_t> expected = {0xFE, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 'S',  'k',  'i',  'n',  0,    0,
                                           'S',  'u',  'r',  'f',  'a',  'c',  'e',  0,    0x3F, 0x80, 0x00, 0x00,
                                           0xFF, 0xFF, 0xFF, 0xFE};
    ASSERT_EQ(w.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), w.data()));
    // A chunk's size counts what follows its size field, the second ID too.
    w.begin("test");
    // The size field is left open when the chunk begins and filled in by patchU4Size once the
    // content is there. The content is "LWO2" and one two-byte number, so 6; with the ID and the
    // size field the whole is 14 bytes. Offsets count from 0 again after begin().
    const uint32_t at = w.beginChunk("FORM", "LWO2");
    w.writeU2(7);
    w.patchU4Size(at);
    EXPECT_EQ(u4At(w.buffer, 4), 6u);
    EXPECT_EQ(w.tell(), 14u);
}

TEST(LwoWriter, LayerSlotNameAndExtent)
{
    BuiltObject built(2);
    const std::vector<uint8_t> image = built.write();
    const std::vector<uint8_t> layer = contentOf(image, "LAYR", 4);
    // The number, the flags and the pivot take 2 + 2 + 12 = 16 bytes, and "Hull" with its end byte
    // and padding another 6. The size is asserted because the lines below read at fixed offsets.
    ASSERT_GE(layer.size(), 16u + 6);
    EXPECT_EQ(layer[0], 0);
    EXPECT_EQ(layer[1], 2);
    EXPECT_EQ(std::string(layer.begin() + 16, layer.begin() + 20), "Hull");
    // The length 6 is given because a string made from the literal alone would stop at the first
    // zero byte and lose the padding.
    EXPECT_EQ(contentOf(image, "TAGS", 4), bytesOf(std::string("Skin\0\0", 6)));
    // Points 0 to 3: x 0 to 3, y 0 to 3, z 0, −1, −2, 0.
    const std::vector<uint8_t> box = contentOf(image, "BBOX", 4);
    ASSERT_EQ(box.size(), 24u);
    // The three lowest coordinates, then the three highest. The z of points 0 and 3 is made as
    // minus zero, which compares equal to 0 as a float, so the check is on values and not on
    // bytes.
    const float expected[] = {0, 0, -2, 3, 3, 0};
    for (int i = 0; i < 6; ++i)
    {
        const uint32_t bits = u4At(box, size_t(4 * i));
        float f;
        std::memcpy(&f, &bits, 4);
        EXPECT_EQ(f, expected[i]) << i;
    }
}

TEST(LwoWriter, ClipsAndImages)
{
    // Two layers share one texture, and it must be written as a single clip. The meta owns the
    // texture; the layers and this test keep a plain pointer.
    BuiltObject built;
    auto still = std::make_unique<ImageTexture>(&built.engine);
    still->name = "images/wood.jpg";
    Texture* texture = still.get();
    built.meta.textures.push_back(std::move(still));
    for (int i = 0; i < 2; ++i)
    {
        auto layer = std::make_unique<TextureLayer>();
        layer->blockType = TextureLayer::BLOCK_IMAP;
        layer->channel = i == 0 ? TextureLayer::CHANNEL_COLR : TextureLayer::CHANNEL_DIFF;
        layer->texture = texture;
        ASSERT_NE(built.surface->addLayer(std::move(layer)), nullptr);
    }
    const std::vector<uint8_t> image = built.write();
    // One clip, numbered 1; both blocks name it.
    const std::vector<uint8_t> clip = contentOf(image, "CLIP", 4);
    ASSERT_GE(clip.size(), 4u);
    EXPECT_EQ(u4At(clip, 0), 1u);
    size_t clips = 0;
    for (size_t at = find(image, bytesOf("CLIP")); at != std::string::npos;)
    {
        ++clips;
        const auto next = std::search(image.begin() + long(at) + 4, image.end(), image.begin() + long(at),
                                      image.begin() + long(at) + 4);
        at = next == image.end() ? std::string::npos : size_t(next - image.begin());
    }
    EXPECT_EQ(clips, 1u);
    EXPECT_EQ(contentOf(image, "IMAG", 2), (std::vector<uint8_t>{0x00, 0x01}));
    // The search starts one byte after the first CHAN and so finds the second, which belongs to
    // the second block.
    EXPECT_EQ(contentOf(image, "CHAN", 2, find(image, bytesOf("CHAN")) + 1), bytesOf("DIFF"));
}

TEST(LwoWriter, ColourEnvelopesReserveThreeNumbers)
{
    // Red only: ENVL 1, COLR names 1, the next envelope is 4; green only:
    // ENVL 2, COLR names 1.
    for (int channel : {0, 1})
    {
        SCOPED_TRACE(channel);
        BuiltObject built;
        built.surface->color[channel].envelope = twoKeys(0.25f, 0.75f);
        built.surface->luminosity.envelope = twoKeys(0.0f, 1.0f);
        const std::vector<uint8_t> image = built.write();
        const std::vector<uint8_t> colour = contentOf(image, "COLR", 2);
        // Three floats make 12 bytes, and the envelope number takes the last two. A reader adds
        // the component's place to it: with green alone, COLR names 1, green's place is 1, and the
        // envelope is found under 1 + 1 = 2.
        ASSERT_EQ(colour.size(), 14u);
        EXPECT_EQ(colour[12], 0x00);
        EXPECT_EQ(colour[13], 0x01);
        const std::vector<uint8_t> first = contentOf(image, "ENVL", 4);
        ASSERT_GE(first.size(), 2u);
        EXPECT_EQ(first[1], channel == 0 ? 1 : 2);
        const std::vector<uint8_t> luminosity = contentOf(image, "LUMI", 2);
        ASSERT_EQ(luminosity.size(), 6u);
        // The low byte of the number after the float. It is 4 in both rounds: the colour holds on
        // to 1, 2 and 3 even though just one of them is used.
        EXPECT_EQ(luminosity[5], 4);
    }
}

TEST(LwoWriter, SmoothingAngle)
{
    // The first case never sets an angle: the SMAN is still expected, with the value 0.
    const struct
    {
        bool smoothed;
        float angle;
        float written;
    } cases[] = {
        {false, 0.0f, 0.0f},
        {true, float(M_PI / 3), 1.0471976f},
        {true, 0.05f, 0.05f},
        {true, 1.2f, 1.2f},
    };
    for (const auto& c : cases)
    {
        BuiltObject built;
        if (c.smoothed)
        {
            built.surface->setSmoothingAngle(c.angle);
            EXPECT_NEAR(built.surface->smoothingCosine, std::cos(c.angle), 0.0000011);
        }
        const std::vector<uint8_t> sman = contentOf(built.write(), "SMAN", 2);
        ASSERT_EQ(sman.size(), 4u);
        const uint32_t bits = u4At(sman, 0);
        float f;
        std::memcpy(&f, &bits, 4);
        // Near 0 many angles keep the same cosine: the angle written is one
        // of them, so that the cosine reads back exactly.
        EXPECT_NEAR(f, c.written, 0.000002);
        // Stands in for a second load: it gets the written angle through the same setter, and its
        // cosine must match exactly, with no tolerance.
        Surface back(nullptr, "back");
        if (c.smoothed)
        {
            back.setSmoothingAngle(f);
            EXPECT_EQ(back.smoothingCosine, built.surface->smoothingCosine);
        }
    }
}

TEST(LwoWriter, EnvelopeSpans)
{
    const struct
    {
        int shape;
        const char* span;
        size_t parameters;
    } cases[] = {
        {Envelope::SHAPE_TCB, "TCB ", 3},  {Envelope::SHAPE_HERMITE, "HERM", 2}, {Envelope::SHAPE_BEZIER, "BEZI", 2},
        {Envelope::SHAPE_LINEAR, "LINE", 0}, {Envelope::SHAPE_STEPPED, "STEP", 0}, {Envelope::SHAPE_BEZIER2D, "BEZ2", 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.span);
        BuiltObject built;
        built.surface->diffuse.envelope = twoKeys(0.0f, 1.0f, c.shape);
        const std::vector<uint8_t> image = built.write();
        const size_t envl = find(image, bytesOf("ENVL"));
        ASSERT_NE(envl, std::string::npos);
        const std::vector<uint8_t> span = contentOf(image, "SPAN", 2, envl);
        // The four-letter shape and then one float for each parameter: a TCB span has 4 + 4 * 3 =
        // 16 bytes, a LINE span just 4.
        ASSERT_EQ(span.size(), 4 + 4 * c.parameters);
        EXPECT_EQ(std::string(span.begin(), span.begin() + 4), c.span);
        if (c.shape == Envelope::SHAPE_BEZIER)
        {
            // The second key's handles.
            const std::vector<uint8_t> id = bytesOf("SPAN");
            const size_t firstSpan = size_t(std::search(image.begin() + long(envl), image.end(), id.begin(), id.end()) -
                                            image.begin());
            // Starting four bytes after the first SPAN skips it, so this is the span of the second
            // key. The first key's handles are the defaults and would not show whether the two
            // parameters are written in the right order.
            const std::vector<uint8_t> second = contentOf(image, "SPAN", 2, firstSpan + 4);
            ASSERT_EQ(second.size(), 12u);
            float in, out;
            uint32_t bits = u4At(second, 4);
            std::memcpy(&in, &bits, 4);
            bits = u4At(second, 8);
            std::memcpy(&out, &bits, 4);
            EXPECT_EQ(in, 0.25f);
            EXPECT_EQ(out, -0.5f);
        }
    }
}

TEST(LwoWriter, BlockOrdinalsAscend)
{
    BuiltObject built;
    auto still = std::make_unique<ImageTexture>(&built.engine);
    still->name = "a.jpg";
    Texture* texture = still.get();
    built.meta.textures.push_back(std::move(still));
    // Six blocks on six different channels, so that the order must hold over the whole surface and
    // not just within one channel.
    const int32_t channels[] = {TextureLayer::CHANNEL_COLR, TextureLayer::CHANNEL_DIFF, TextureLayer::CHANNEL_LUMI,
                                TextureLayer::CHANNEL_SPEC, TextureLayer::CHANNEL_REFL, TextureLayer::CHANNEL_GLOS};
    for (int32_t channel : channels)
    {
        auto layer = std::make_unique<TextureLayer>();
        layer->blockType = TextureLayer::BLOCK_IMAP;
        layer->channel = channel;
        layer->texture = texture;
        ASSERT_NE(built.surface->addLayer(std::move(layer)), nullptr);
    }
    const std::vector<uint8_t> image = built.write();
    std::vector<uint8_t> ordinals;
    for (size_t at = find(image, bytesOf("IMAP")); at != std::string::npos;)
    {
        // The ordinal string starts after the four letters of IMAP and its two-byte size, so its
        // first byte is at + 6. The bytes are unsigned, and a value such as 0x80 therefore sorts
        // above the letters, not below 0.
        ordinals.push_back(image[at + 6]);
        const std::vector<uint8_t> id = bytesOf("IMAP");
        const auto next = std::search(image.begin() + long(at) + 4, image.end(), id.begin(), id.end());
        at = next == image.end() ? std::string::npos : size_t(next - image.begin());
    }
    ASSERT_EQ(ordinals.size(), 6u);
    for (size_t i = 1; i < ordinals.size(); ++i)
        EXPECT_LT(ordinals[i - 1], ordinals[i]);
}

TEST(LwoWriter, ObjectsTheFormatCannotHoldFail)
{
    // iota fills in 0, 1, 2 and so on, so no polygon uses a point twice and the points needed stay
    // below the constructor's limit of 2048.
    std::vector<uint32_t> corners1023(1023), corners1024(1024);
    std::iota(corners1023.begin(), corners1023.end(), 0u);
    std::iota(corners1024.begin(), corners1024.end(), 0u);
    // A polygon has at most 1023 corners, and an index has 24 bits.
    const struct
    {
        // The cases come in pairs around a limit: the last that fits and the first that does not.
        // 0xFFFFFF fills the three bytes after the 0xFF mark, which gives the four FF bytes
        // expected, and 0x1000000 needs a 25th bit.
        const char* what;
        std::vector<uint32_t> corners;
        bool fits;
        // The POLS content of a polygon that fits, when the case checks it.
        std::string polygons;
    } cases[] = {
        {"1023 corners", corners1023, true, ""},
        {"1024 corners", corners1024, false, ""},
        {"index 0xFFFFFF", {0, 1, 0xFFFFFF}, true, "FACE" + lwo::u2(3) + lwo::vx(0) + lwo::vx(1) + "\xFF\xFF\xFF\xFF"},
        {"index 0x1000000", {0, 1, 0x1000000}, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BuiltObject built(0, "Skin", c.corners);
        const std::vector<uint8_t> image = built.writeOrRefuse(c.fits);
        if (c.fits && !c.polygons.empty())
        {
            EXPECT_EQ(contentOf(image, "POLS", 4), bytesOf(c.polygons));
        }
    }
}

TEST(LwoWriter, PolygonTagsTheFormatCannotHoldFail)
{
    // A PTAG pair names its polygon by a 24-bit number and its surface by
    // 16 bits. The layer's polygons past the first have no corners. (A
    // layer whose last tagged polygon is 0xFFFFFF fits, but its image takes
    // seconds and a gigabyte to write.)
    const struct
    {
        // 0xFFFF is the highest surface number that 16 bits hold. Polygons are numbered from 0, so
        // it takes 0x1000001 of them for the last to have the number 0x1000000, one more than 24
        // bits hold.
        const char* what;
        size_t polygons;
        int32_t lastSurface;
        bool fits;
        // The PTAG content, when it fits.
        std::string tags;
    } cases[] = {
        {"surface 0xFFFF", 1, 0xFFFF, true, "SURF" + lwo::vx(0) + lwo::u2(0xFFFF)},
        {"surface 0x10000", 1, 0x10000, false, ""},
        {"polygon 0x1000000", 0x1000001, 0, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
#if defined(GLIM_ADDRESS_SANITIZER)
        // 16 million polygons take most of a minute under the sanitizer;
        // the optimised build checks them in seconds.
        if (c.polygons > 1)
            continue;
#endif
        BuiltObject built;
        std::vector<MeshPolygon>& polygons = built.file.layers[0]->asPolyMesh()->polygons;
        // A size of 1 keeps the quad as it was, and the line below then sets the quad's own
        // surface. A larger size adds polygons without corners behind it, and the last of those
        // gets the surface.
        polygons.resize(c.polygons);
        polygons.back().surfaceIndex = c.lastSurface;
        const std::vector<uint8_t> image = built.writeOrRefuse(c.fits);
        if (c.fits)
        {
            EXPECT_EQ(contentOf(image, "PTAG", 4), bytesOf(c.tags));
        }
    }
}

TEST(LwoWriter, UnwritablePathFailsWithOneReport)
{
    BuiltObject built;
    ReportCapture reports(REPORT_LOAD);
    EXPECT_FALSE(saveLWO2(built.file, std::string("/nonexistent-folder/out.lwo")));
    // Asserted before the first report is read. The message must hold the path, so that whoever
    // sees the report knows which file could not be written.
    ASSERT_EQ(reports.shown().size(), 1u);
    EXPECT_NE(reports.shown()[0].message.find("/nonexistent-folder/out.lwo"), std::string::npos);
}
