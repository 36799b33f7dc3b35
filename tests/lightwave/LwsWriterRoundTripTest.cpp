// The LWSC writer and reader are inverse for every keyword the writer
// writes: scenes whose every written field holds generated values (flags,
// modes and enumerations at and past their ends, numbers that do not fit,
// empty and odd names, objects replaced by plug-ins, links in cycles),
// written, read back and written again, give the same text, and the reading
// reports nothing. The inputs the scene fuzz target keeps as seeds go the
// same way.
#include "lightwave/LwsWriter.h"

#include "LwsFakeLoader.h"
#include "ReportCapture.h"
#include "animation/Envelope.h"
#include "lightwave/LwsSceneReader.h"
#include "render/Engine.h"
#include "render/textures/ImageTexture.h"
#include "render/textures/VideoTexture.h"
#include "scene/AntiPortal.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The members must stay in this order: meta takes the engine's address and the scene the meta's,
// and members are constructed from the top down and destroyed from the bottom up. addScene takes
// the scene over; the pointer here only refers to it.
struct SceneHolder
{
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
};

std::string written(const Scene& scene)
{
    std::string text;
    LwsWriter(text).writeScene(scene);
    return text;
}

// The first line where two texts differ, with its number.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int n = 1;; ++n)
    {
        // Both streams are read before either result is looked at, so the two stay on the same
        // line number. A text that ends early shows as <end>. getline drops the line break, so
        // texts that differ in a last line break alone give "none".
        const bool gx = bool(std::getline(x, lx)), gy = bool(std::getline(y, ly));
        if (!gx && !gy)
            return "none";
        if (!gx || !gy || lx != ly)
            return "line " + std::to_string(n) + ": \"" + (gx ? lx : "<end>") + "\" then \"" + (gy ? ly : "<end>") +
                   "\"";
    }
}

// Reads the written text into a fresh scene, writes that, and compares.
void expectWrittenAgainAlike(const std::string& first, const std::string& what)
{
    SCOPED_TRACE(what);
    // The capture is made before the reader, so that reports of the reading land in it; each one
    // becomes a failure below. The ASSERT leaves this function only, so a caller with a loop has
    // to ask HasFailure itself.
    ReportCapture reports(0);
    SceneHolder again;
    LwsSceneReader reader(*again.scene, nullptr, nullptr, 0.0f, 1.0f);
    ASSERT_TRUE(reader.readText(first, "written.lws")) << first;
    for (const auto& shown : reports.shown())
        ADD_FAILURE() << "reading what was written reported: " << shown.message;
    const std::string second = written(*again.scene);
    EXPECT_TRUE(second == first) << "the second writing differs at " << firstDifference(first, second);
}

// Besides plain names these hold keywords of the format, quotes, braces, blanks at the ends and
// line breaks, which a text made of lines can confuse with its own syntax. The name with the
// control character is in two pieces because c is a hex digit: joined, \x01control would begin
// with the single escape \x01c.
const char* const ITEM_NAMES[] = {
    "", "null", "Camera", "Key light", " leading blank", "trailing blank ", "two  blanks", "tab\there",
    "line\nbreak", "return\rbreak", "quote\"inside", "\"leading quote", "a \"b c", "\"", "{ braces }", "}",
    "AddLight", "addlight", "CameraMotion", "LoadObjectLayer", "AddNullObject x", "FX_Emitter", "// sound x.wav",
    "(envelope)", "Plugin ObjReplacementHandler", "QZ_CameraTarget", "\xc3\xbc" "mlaut", "\x01" "control",
    "quote\" and\nbreak", "EndPlugin",
};

const char* const OBJECT_FILES[] = {
    "box.lwo", "objects/my box.lwo", "AntiPortal.lwo", "rooms/CullingPlane.lwo", "QZ_CameraTarget.lwo",
    "C:x.lwo", "C:\\objects\\x.lwo", "Q:dir/x.lwo", "a.lwo b.lwo", "quote\"d.lwo", "line\nbreak.lwo",
    "\"leading.lwo", " leading.lwo", "x\"y z\nq.lwo", "AddLight x.lwo", "CameraMotion.lwo", "BOX.LWO",
    "tab\tx.lwo", "{ brace }.lwo",
};

const char* const CLIP_FILES[] = {
    "", "wood.jpg", "Q:ASSIMP/textures/earthSpherical.jpg", "C:Users/me/x.png", "Q:/dir/x.jpg", "a\nb.jpg",
    "{b}.jpg", "} x.jpg", "}", " leading.jpg", "say \"cheese\".jpg", "q\"\nq.jpg", "plain_nodxt.png",
    "tab\tx.png", "AddLight.png", "two  blanks.png",
};

// An animated value's dynamic value of another kind than an envelope.
struct Constant : DynamicValue
{
    explicit Constant(double v) : value(v) {}
    double evaluate(double) const override { return value; }
    double value;
};

// Fills a scene with generated values, from a seed.
class SceneGenerator
{
public:
    SceneGenerator(SceneHolder& holder, uint32_t seed) : m_holder(holder), m_scene(*holder.scene), m_random(seed) {}

    // The order matters. node() collects each node in m_nodes, links() then needs that list
    // complete, and the null entries come last, since a reset destroys its node and links() writes
    // through the collected pointers.
    void fill()
    {
        Scene& s = m_scene;
        s.firstFrame = frame();
        s.lastFrame = frame();
        s.previewFirstFrame = frame();
        s.previewLastFrame = frame();
        s.framesPerSecond = pick(4) ? double(real()) : (pick(2) ? 1e300 : 29.97);
        s.setAmbientColour(real(), real(), real(), 1.0f);
        animated(s.ambientIntensity, false);
        animated(s.globalLightIntensity, false);
        animated(s.globalFlareIntensity, false);
        s.backdropColour = {real(), real(), real(), 0.0f};
        // -1 wraps to 4294967295, and 4 and 5 lie just past the modes 0 to 3.
        s.fogType = uint32_t(integer(-1, 5));
        s.fogStart = real();
        s.fogEnd = real();
        s.fogColour = {real(), real(), real(), 1.0f};
        s.gridNumber = anyInt();
        s.gridSize = real();

        // At least one light and one camera are made, so m_nodes is not empty when links() draws
        // from it, even without objects.
        const int objects = integer(0, 5), lights = integer(1, 3), cameras = integer(1, 3);
        for (int i = 0; i < objects; ++i)
            object();
        for (int i = 0; i < lights; ++i)
            light();
        for (int i = 0; i < cameras; ++i)
            camera();
        links();
        // A null entry takes no number and is not written; one light and
        // one camera stay (a scene read has them).
        nullEntry(s.objects, 0);
        nullEntry(s.lights, 1);
        nullEntry(s.cameras, 1);
    }

private:
    // Both ends are included, so pick(4) gives 0 to 3 and, as a condition, is true three times in
    // four. lo must not exceed hi: pick(0) would ask for the range 0 to -1, which the distribution
    // does not allow.
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
    int pick(int n) { return integer(0, n - 1); }

    int32_t anyInt()
    {
        const int32_t edges[] = {0, 1, -1, 2, 7, 40, INT32_MAX, INT32_MIN, 0x7fff, -123456};
        return pick(3) ? edges[pick(int(std::size(edges)))] : int32_t(m_random());
    }

    float real()
    {
        // Cases 4 to 7 fall to the default, so half of the draws are ordinary numbers, and an
        // eighth each are whole numbers, sevenths, special values and raw bits. A seventh such as
        // 1/7 has no finite decimal or binary form, so it tests the digits written.
        switch (pick(8))
        {
        case 0: return float(integer(-100, 100));
        case 1: return float(integer(-1000, 1000)) / 7.0f;
        case 2:
        {
            const float odd[] = {0.0f, -0.0f, NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, 1e30f,
                                 0.1f, 1.0f / 3.0f};
            return odd[pick(int(std::size(odd)))];
        }
        case 3:
        {
            // Any bit pattern.
            const uint32_t bits = m_random();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default: return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(m_random);
        }
    }

    double frame()
    {
        const double odd[] = {0.0, 60.0, -5.5, 2.5, 1e300, NAN, 2147483646.7, -2147483648.0};
        return pick(2) ? odd[pick(int(std::size(odd)))] : double(integer(-100000, 100000));
    }

    // Resets at most one entry, one time in four, and only in a list longer than keep: with keep 1
    // a single light stays, while one of three may go.
    template <typename List>
    void nullEntry(List& list, size_t keep)
    {
        if (pick(4) == 0 && list.size() > keep)
            list[size_t(integer(0, int(list.size()) - 1))].reset();
    }

    template <size_t N>
    std::string from(const char* const (&names)[N])
    {
        return names[pick(int(N))];
    }

    std::string itemName()
    {
        // The length is given because a string made from the pointer alone would stop at the zero
        // byte, after three characters.
        if (pick(10) == 0)
            return std::string("nul\0byte", 8);
        return from(ITEM_NAMES);
    }

    std::unique_ptr<Envelope> envelope()
    {
        auto e = std::make_unique<Envelope>();
        const int keys = integer(0, 4);
        for (int k = 0; k < keys; ++k)
        {
            EnvelopeKey key;
            key.value = real();
            // Two keys in three are timed by their number; the others take any number, so times
            // may run backwards, coincide or be NaN.
            key.time = pick(3) ? float(k) : real();
            key.shape = integer(-1, 7);
            key.tension = real();
            key.continuity = real();
            key.bias = real();
            for (float& p : key.param)
                p = real();
            e->addKey(key);
        }
        e->preBehaviour = pick(2) ? integer(0, 6) : anyInt();
        e->postBehaviour = pick(2) ? integer(0, 6) : anyInt();
        return e;
    }

    // A plain value, an envelope, or a dynamic value of another kind.
    void animated(AnimatedFloat& value, bool angle)
    {
        // Half of the angles are whole degrees turned into radians, 90 becoming about 1.5707963,
        // since the writer gives angles in degrees. && binds tighter than ?:, so a value that is
        // no angle goes straight to real().
        value.value = angle && pick(2) ? float(integer(-720, 720)) * 0.017453292f : real();
        switch (pick(6))
        {
        case 0:
        case 1: value.envelope = envelope(); break;
        case 2: value.envelope = std::make_unique<Constant>(pick(4) ? double(real()) : 1e300); break;
        default: break;
        }
    }

    void node(Node& n)
    {
        for (AnimatedFloat& p : n.position)
            animated(p, false);
        animated(n.heading, true);
        animated(n.pitch, true);
        animated(n.bank, true);
        // A camera's scale is filled in one time in four for each axis. Otherwise it keeps the
        // values it was made with, as a camera with an untouched scale is written with six
        // channels and not nine.
        for (AnimatedFloat& s : n.scale)
            if (n.type != Node::TYPE_CAMERA || pick(4) == 0)
                animated(s, false);
        n.pivotPosition = {real(), real(), real()};
        for (float& r : n.pivotRotation)
            r = pick(2) ? real() : float(integer(-360, 360)) * 0.017453292f;
        n.hController = anyInt();
        n.pController = anyInt();
        n.bController = anyInt();
        n.pathAlignLookAhead = real();
        m_nodes.push_back(&n);
    }

    Mesh* mesh(const std::string& file)
    {
        return m_loader.loadObjectLayerByNumber(m_scene, nullptr, file, integer(0, 15));
    }

    void object()
    {
        Object* o = pick(6) == 0 ? m_scene.addOccluder() : m_scene.addObject();
        o->name = itemName();
        switch (pick(4))
        {
        case 0: break;  // a null object
        case 1:
            // Replaced by the plug-in only: its own layer did not load.
            o->addLOD(mesh(from(OBJECT_FILES)), pick(2) ? 1.0f : -1.0f);
            break;
        default:
            o->name = from(OBJECT_FILES);
            o->addLOD(mesh(o->name), 0.0f);
            if (pick(2))
                o->addLOD(mesh(from(OBJECT_FILES)), pick(2) ? 20.0f : 0.0f);
            break;
        }
        node(*o);
        o->hidden = pick(2);
        o->noFog = pick(2);
        o->shadowOptions = uint32_t(anyInt());
        o->displacement = pick(2);
        // There are one to three lights, numbered from 0, so -1, 3 and 4 name none; a number can
        // also come twice.
        for (int i = integer(0, 3); i > 0; --i)
            o->excludedLights.push_back(integer(-1, 4));
    }

    void light()
    {
        Light& l = *m_scene.addLight();
        l.name = itemName();
        node(l);
        for (AnimatedFloat& c : l.colour)
            animated(c, false);
        animated(l.intensity, false);
        l.lightType = pick(2) ? integer(-1, 4) : anyInt();
        l.falloffType = pick(2) ? integer(-1, 4) : anyInt();
        animated(l.range, false);
        animated(l.coneAngle, true);
        animated(l.edgeAngle, true);
        l.noDiffuse = pick(2);
        l.noSpecular = pick(2);
        l.noOpenGL = pick(2);
        l.lensFlareFlag = pick(2);
        animated(l.FlareIntensity, false);
        l.LensFlareFade = anyInt();
        l.LensFlareOptions = anyInt();
        l.FlareNominalDistance = real();
        animated(l.FlareRotationAngle, false);
        l.shadowType = pick(2) ? integer(-1, 3) : anyInt();
        l.shadowMapSize = anyInt();
        // Half of the values are minus a power of two: a draw of 3 gives -0.125, a large negative
        // draw overflows to -INFINITY and a large positive one shrinks to -0.
        l.shadowSoftness = pick(2) ? -std::pow(2.0f, -real()) : real();
        if (pick(2))
        {
            std::unique_ptr<Texture> texture;
            if (pick(3) == 0)
                texture = std::make_unique<VideoTexture>(&m_holder.engine);
            else
                texture = std::make_unique<ImageTexture>(&m_holder.engine);
            texture->name = from(CLIP_FILES);
            // Taken before the move below, after which texture is null. The meta owns the texture;
            // the light only points to it.
            l.texProj = texture.get();
            m_holder.meta.textures.push_back(std::move(texture));
        }
    }

    void camera()
    {
        Camera& c = *m_scene.addCamera(false);
        c.name = itemName();
        node(c);
        animated(c.zoom, false);
        c.eyeSeparation = real();
    }

    // Parents and targets anywhere, cycles and the node itself included.
    void links()
    {
        auto any = [this]() -> Node* {
            return pick(3) == 0 ? nullptr : m_nodes[size_t(integer(0, int(m_nodes.size()) - 1))];
        };
        for (Node* n : m_nodes)
        {
            n->parent = any();
            n->target = any();
        }
    }

    SceneHolder& m_holder;
    Scene& m_scene;
    std::mt19937 m_random;
    LwsFakeLoader m_loader;
    std::vector<Node*> m_nodes;
};
}

TEST(LwsWriterRoundTrip, GeneratedScenesWriteAgainAlike)
{
    for (uint32_t seed = 1; seed <= 400; ++seed)
    {
        SceneHolder holder;
        // The generator and the loader inside it live to the end of this statement only, so
        // another loader is made for the reading below.
        SceneGenerator(holder, seed).fill();
        const std::string first = written(*holder.scene);
        LwsFakeLoader loader;
        expectWrittenAgainAlike(first, "seed " + std::to_string(seed));
        // Stops at the first failing seed, which the trace names, instead of going on through the
        // rest of the 400.
        if (HasFailure())
            break;
    }
}

TEST(LwsWriterRoundTrip, ChainsLongerThanTheReaderKeepsAreCut)
{
    SceneHolder holder;
    Scene& scene = *holder.scene;
    scene.addLight();
    scene.addCamera(false);
    const int count = LwsSceneReader::MAX_CHAIN + 20;
    for (int i = 0; i < count; ++i)
        scene.addObject();
    // Object i hangs on object i - 1, so the last has MAX_CHAIN + 19 ancestors. The chain is built
    // in memory and not read, so the first text can equal the second only if the writer itself
    // leaves out the links that the reader would drop.
    for (int i = 1; i < count; ++i)
        scene.objects[size_t(i)]->parent = scene.objects[size_t(i - 1)].get();
    expectWrittenAgainAlike(written(scene), "a chain of " + std::to_string(count));
}

// Every seed of the scene fuzz target, read as the target reads it, writes
// a text that writes again alike.
TEST(LwsWriterRoundTrip, FuzzSeedsWriteAgainAlike)
{
    const std::filesystem::path folder = std::filesystem::path(GLIM_TEST_DATA_DIR) / "fuzz" / "fuzz_lws_scene";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A seed without the header gets one, with a camera. A text shorter than four bytes
        // compares unequal too and is treated the same way.
        if (text.compare(0, 4, "LWSC") != 0)
            text = "LWSC\n3\nAddCamera\nCameraMotion\nNumChannels 0\n" + text;
        LwsFakeLoader loader;
        SceneHolder holder;
        {
            // These reports are not looked at, as a seed may be malformed. The block ends the
            // capture before expectWrittenAgainAlike sets up its own.
            ReportCapture quiet(INT_MAX);
            LwsSceneReader reader(*holder.scene, nullptr, nullptr, 0.0f, 1.0f);
            if (!reader.readText(text, "seed.lws"))
                continue;
        }
        ++seeds;
        expectWrittenAgainAlike(written(*holder.scene), entry.path().filename().string());
    }
    // Seeds that cannot be read are skipped, so without this count the test would pass on a folder
    // where none could.
    EXPECT_GE(seeds, 3u);
}
