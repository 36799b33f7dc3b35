/*
 * Checks walking figures drawn as flat quads, first one at a time and then as a crowd of 2800. The
 * single-figure tests go from map cell to blocked place, step, frame and view, each resting on the
 * one before. The crowd tests fill a mesh through populate() with four frameless types and a walk
 * map in memory, so no engine is needed. Random numbers come from one shared stream: a test that
 * expects exact values must seed it first, and the order of draws is part of what is checked.
 */
#include "ReportCapture.h"
#include "foundation/Matrix.h"
#include "foundation/Random.h"
#include "render/meshes/ImposterMesh.h"
#include "render/textures/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Lets a unique_ptr hold an Image, which is given up through release() and not through delete.
struct Releaser
{
    void operator()(Image* image) const { image->release(); }
};
using ImageRef = std::unique_ptr<Image, Releaser>;

// A walk map of free pixels (0), its rows held bottom row first.
Image* freeMap(int32_t width = 512, int32_t height = 512)
{
    // The caller takes over the new image: the tests put it in an ImageRef or hand it to a mesh as
    // its walkMap.
    return new Image("walk", width, height);
}

Imposter walker(const Vector3& velocity, const Vector3& position = {0.0f, 0.0f, 0.0f})
{
    // No views, a white tint and index 0, which is enough for tests of movement and timing.
    return Imposter({}, {1.0f, 1.0f, 1.0f, 1.0f}, velocity, position, 0);
}

// The random numbers the stream gives next, leaving it where it was.
std::vector<int> peekRandom(unsigned seed, int count)
{
    // Seeding before and after means the stream ends at the start of `seed`, whatever was drawn
    // earlier. A caller in the middle of a sequence must therefore draw its own next number before
    // calling this.
    runtimeSrand(seed);
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        out.push_back(runtimeRand());
    runtimeSrand(seed);
    return out;
}
}

TEST(Imposter, MapCellsCoverTheGroundSquare)
{
    // The expected cells fit size − 1 steps across −11 to 11, rounded to the nearest: 5.5 on 512
    // is 0.75 × 511 = 383.25, so 383, and 0 is 255.5, so 256. Coordinates outside the square are
    // held to the edge cells, and NaN gives cell 0.
    const struct
    {
        float coordinate;
        int32_t size, cell;
    } cases[] = {{-11.0f, 512, 0}, {0.0f, 512, 256}, {11.0f, 512, 511}, {-20.0f, 512, 0},
                 {20.0f, 512, 511}, {11.0f, 256, 255}, {-11.0f, 256, 0},  {0.0f, 1, 0},
                 {NAN, 512, 0},     {5.5f, 512, 383}};
    for (const auto& c : cases)
        EXPECT_EQ(Imposter::mapCell(c.coordinate, c.size), c.cell) << c.coordinate << " on " << c.size;
}

TEST(Imposter, BlockedPlacesAreTheLow20BitsOfTheMap)
{
    ImageRef map(freeMap());
    // Row 511 is the picture's top row: z = 11, seen from above.
    map->row(511)[0] = 0xFF123456;
    // This pixel is not zero, but 0xFFF00000 & 0xFFFFF is, so the corner at (11, −11) must still
    // read as free.
    map->row(0)[511] = 0xFFF00000;  // no colour in the low 20 bits: free
    EXPECT_EQ(Imposter::isBlocked(*map, -11.0f, 11.0f), 0x23456u);
    EXPECT_EQ(Imposter::isBlocked(*map, -11.0f, -11.0f), 0u);
    EXPECT_EQ(Imposter::isBlocked(*map, 11.0f, -11.0f), 0u);
    // Far outside the square the lookup lands on the nearest corner, here the blocked one at (−11,
    // 11).
    EXPECT_EQ(Imposter::isBlocked(*map, -30.0f, 40.0f), 0x23456u);

    // A map of another size is read at its own scale.
    ImageRef small(freeMap(256, 4));
    // Four rows of 256: z = 11 reaches row 3 and x = 11 column 255, while x = 10 falls about
    // twelve columns short of it and is free.
    small->row(3)[255] = 0x1;
    EXPECT_EQ(Imposter::isBlocked(*small, 11.0f, 11.0f), 1u);
    EXPECT_EQ(Imposter::isBlocked(*small, 10.0f, 11.0f), 0u);
}

TEST(Imposter, FreeStepMovesBlockedStepTurns)
{
    ImageRef map(freeMap());
    Imposter free = walker({0.3f, 0.0f, 0.4f}, {1.0f, 0.0f, 2.0f});
    runtimeSrand(7);
    // The expected move is velocity × time × 0.165, so x goes from 1 to 1 + 0.3 × 2 × 0.165 =
    // 1.099.
    free.step(map.get(), 2.0);
    EXPECT_FLOAT_EQ(free.position.x, 1.0f + 0.3f * 2.0f * 0.165f);
    EXPECT_FLOAT_EQ(free.position.z, 2.0f + 0.4f * 2.0f * 0.165f);
    EXPECT_FLOAT_EQ(free.velocity.x, 0.3f);
    // The stream is read before it is peeked at, which seeds it again.
    const int next = runtimeRand();
    // Index 1 is the second number after seed 7. It comes next only if the free step drew exactly
    // one number, although it had no turn to make.
    EXPECT_EQ(next, peekRandom(7, 2)[1]) << "one random number per step";

    // Every place blocked: the figure stays and turns by (r mod 8) × 45°.
    for (uint32_t i = 0; i < 512u * 512u; ++i)
        map->pixels()[i] = 0x10;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u})
    {
        // Peeking leaves the stream at the seed, so the step below draws this same r.
        const int r = peekRandom(seed, 1)[0];
        Imposter blocked = walker({0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 2.0f});
        blocked.step(map.get(), 1.0);
        EXPECT_EQ(blocked.position, (Vector3{1.0f, 0.0f, 2.0f}));
        // The factor is π/4. With r = 11 the remainder is 3, the turn 135°, and the velocity (0.5,
        // 0, 0) becomes about (−0.354, 0, 0.354).
        const double a = (r % 8) * 0.7853981633974483;
        EXPECT_NEAR(blocked.velocity.x, 0.5 * std::cos(a), 1e-6) << "r = " << r;
        EXPECT_NEAR(blocked.velocity.z, 0.5 * std::sin(a), 1e-6) << "r = " << r;
        // A turn must keep the speed, or figures would slow down or speed up with each blocked
        // step.
        EXPECT_NEAR(blocked.velocity.lengthOf(), 0.5f, 1e-6f);
        EXPECT_EQ(blocked.velocity.y, 0.0f);
    }
    // Without a map every place is free.
    Imposter mapless = walker({1.0f, 0.0f, 0.0f});
    mapless.step(nullptr, 1.0);
    EXPECT_FLOAT_EQ(mapless.position.x, 0.165f);
}

TEST(Imposter, AnimationFrames)
{
    Imposter w = walker({0.0f, 0.0f, 0.5f});
    // A speed of 0.5 gives 5 frames a second in a cycle of ten: t = 1.9 is 9.5, so frame 9, and t
    // = 2.0 is 10, which wraps to 0. Negative and huge times give frame 0.
    EXPECT_FLOAT_EQ(w.walkSpeed(), 5.0f);
    const struct
    {
        double t;
        int32_t frame;
    } cases[] = {{0.0, 0}, {0.19, 0}, {0.2, 1}, {0.4, 2}, {1.9, 9}, {2.0, 0}, {2.2, 1}, {-1.0, 0}, {-0.1, 0},
                 {1e300, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(w.frameAt(c.t), c.frame) << "t = " << c.t;
    // A figure that stands still keeps its first frame.
    EXPECT_EQ(walker({0.0f, 0.0f, 0.0f}).frameAt(3.0), 0);
}

TEST(Imposter, ViewAndMirroringFollowTheWalkingDirection)
{
    // The frames stay empty because a view is recognised by its address alone.
    Imposter::Frames back{}, front{}, right{};
    const Imposter::Views views{&back, &front, &right};
    // Turned about y: the camera looks along its third row.
    for (float heading : {0.0f, 1.0f, -2.5f})
    {
        // Row 2 of the camera's matrix is the direction it looks in and row 0 its right side.
        // Building the velocities from these rows makes each case hold for all three headings.
        const Matrix camera = Matrix::rotationY(heading) * Matrix::translation(3.0f, 1.0f, -2.0f);
        const Vector3 forward{camera(2, 0), 0.0f, camera(2, 2)}, side{camera(0, 0), 0.0f, camera(0, 2)};
        const struct
        {
            const char* what;
            Vector3 velocity;
            const Imposter::Frames* view;
            bool mirrored;
        } cases[] = {
            {"away", forward * 0.5f, &back, false},
            {"towards", forward * -0.5f, &front, false},
            {"right", side * 0.5f, &right, false},
            {"left", side * -0.5f, &right, true},
            {"away, a little left", (forward * 2.0f - side) * 0.3f, &back, true},
            {"towards, a little right", (forward * -2.0f + side) * 0.3f, &front, false},
        };
        // The inverse takes world places into camera space, both for the quad and for the expected
        // position below.
        Matrix inverse;
        matrixInverseAffine(&inverse, camera);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            // There is no left view: walking left shows the right one with u swapped. The larger
            // part of the direction picks the view, so twice as much away as left still shows the
            // back, but mirrored. Index 3 gives first vertex 6 × 3 = 18.
            Imposter w({views}, {0.5f, 1.0f, 1.0f, 1.0f}, c.velocity, {1.0f, 0.0f, 4.0f}, 3);
            EXPECT_EQ(w.selectView(camera), c.view);
            Imposter::Vertex v[6];
            w.updateCorners(camera, inverse, v);
            EXPECT_EQ(v[0].u, c.mirrored ? 1.0f : 0.0f);
            EXPECT_EQ(v[2].u, c.mirrored ? 0.0f : 1.0f);
            // The quad stands around the position in camera space.
            const Vector3 p = Vector3::transformCoord(w.position, inverse);
            // The quad is 0.25 wide and 0.25 high, but not centred in height: it runs from 0.216
            // below the position to 0.034 above it.
            EXPECT_NEAR(v[0].x, p.x - 0.125f, 1e-5f);
            EXPECT_NEAR(v[2].x, p.x + 0.125f, 1e-5f);
            EXPECT_NEAR(v[0].y, p.y - 0.216f, 1e-5f);
            EXPECT_NEAR(v[1].y, p.y + 0.034f, 1e-5f);
            EXPECT_EQ(v[0].v, 0.0f);
            EXPECT_EQ(v[1].v, 1.0f);
            EXPECT_EQ(v[5].x, v[0].x);
            EXPECT_EQ(v[3].y, v[2].y);
            EXPECT_EQ(v[0].color, (Color4f{0.5f, 1.0f, 1.0f, 1.0f}.toARGB()));
            EXPECT_EQ(w.firstVertex, 18);
        }
    }
}

namespace
{
// A crowd with four types of no frames over a walk map made in memory.
struct Crowd : ::testing::Test
{
    void SetUp() override
    {
        for (const char* name : ImposterMesh::FIGURE_TYPES)
        {
            // Types are held by pointer, so the address of a type's views stays the same while the
            // list grows; typeOf() depends on that.
            mesh.types.push_back(std::make_unique<ImposterMesh::FigureType>());
            mesh.types.back()->name = name;
        }
        mesh.walkMap = freeMap();
    }

    // The index of the type whose views the imposter has.
    int typeOf(const Imposter& imposter) const
    {
        // Compares addresses, since all four types have equally empty frames.
        for (size_t k = 0; k < mesh.types.size(); ++k)
            if (imposter.views.back == &mesh.types[k]->back)
                return int(k);
        return -1;
    }

    ImposterMesh mesh{nullptr};
};
}

TEST_F(Crowd, PopulateFromSeedOne)
{
    ReportCapture capture(REPORT_LOAD);
    // The last of these 25201 numbers is the one due right after 2800 imposters have drawn nine
    // each.
    const std::vector<int> expectedNext = peekRandom(1, 9 * 2800 + 1);
    runtimeSrand(1);
    mesh.populate();
    ASSERT_EQ(mesh.imposters.size(), 2800u);
    // Nine random numbers per imposter on a free map.
    EXPECT_EQ(runtimeRand(), expectedNext.back());
    std::array<int, 4> perType{};
    for (size_t i = 0; i < mesh.imposters.size(); ++i)
    {
        const Imposter& imposter = *mesh.imposters[i];
        EXPECT_LE(std::fabs(imposter.position.x), 11.0f);
        EXPECT_LE(std::fabs(imposter.position.z), 11.0f);
        EXPECT_EQ(imposter.position.y, 0.0f);
        EXPECT_EQ(imposter.velocity.y, 0.0f);
        const float speed = imposter.velocity.lengthOf();
        // The speed is r × 2.0324707e-05 + 0.25 with r up to 32767, so it lies between 0.25 and
        // about 0.916; the limits leave room for rounding.
        EXPECT_GE(speed, 0.2499f);
        EXPECT_LE(speed, 0.9161f);
        EXPECT_GE(imposter.tint.r, 0.625f);
        EXPECT_LT(imposter.tint.r, 0.625f + 256.0f / 768.0f);
        EXPECT_EQ(imposter.tint.a, 1.0f);
        EXPECT_EQ(imposter.firstVertex, 6 * i);
        const int k = typeOf(imposter);
        // Stops here on −1, which would index far outside perType.
        ASSERT_GE(k, 0);
        ++perType[size_t(k)];
    }
    // An equal share each; rounding the share to the nearest instead would
    // give 0, 703, 681 and 1416.
    EXPECT_EQ(perType, (std::array<int, 4>{703, 681, 730, 686}));
    EXPECT_TRUE(ReportCapture::shown().empty());

    // The first imposter from the first nine numbers.
    const std::vector<int> r = peekRandom(1, 9);
    // The order of draws matters: z comes before x, both for the direction and for the position.
    Vector3 direction{float(r[1]) / 32768.0f - 0.5f, 0.0f, float(r[0]) / 32768.0f - 0.5f};
    direction.normalize();
    const Imposter& first = *mesh.imposters[0];
    EXPECT_FLOAT_EQ(first.position.z, (float(r[2]) / 16384.0f - 1.0f) * 11.0f);
    EXPECT_FLOAT_EQ(first.position.x, (float(r[3]) / 16384.0f - 1.0f) * 11.0f);
    // Integer division splits 0 to 32767 into four equal ranges: r = 20000 gives 80000 / 32768 =
    // 2.
    EXPECT_EQ(typeOf(first), r[4] * 4 / 32768);
    EXPECT_FLOAT_EQ(first.tint.r, float(r[7] & 0xFF) * 0.0013020834f + 0.625f);
    EXPECT_FLOAT_EQ(first.tint.b, float(r[5] & 0xFF) * 0.0013020834f + 0.625f);
    const float speed = float(r[8]) * 2.0324707e-05f + 0.25f;
    EXPECT_NEAR(first.velocity.x, direction.x * speed, 1e-6f);
    EXPECT_NEAR(first.velocity.z, direction.z * speed, 1e-6f);
}

TEST_F(Crowd, PlacesAreFreeOnesOnly)
{
    // Only the left half of the square is free.
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 256; x < 512; ++x)
            mesh.walkMap->row(y)[x] = 0x00FFFFFF;
    runtimeSrand(3);
    mesh.populate();
    // A draw that lands on the blocked half has to be repeated and not dropped, or the crowd would
    // come out smaller.
    ASSERT_EQ(mesh.imposters.size(), 2800u);
    for (const auto& imposter : mesh.imposters)
        EXPECT_EQ(Imposter::isBlocked(*mesh.walkMap, imposter->position.x, imposter->position.z), 0u);
}

TEST_F(Crowd, NoFreePlaceStopsWithOneReport)
{
    for (uint32_t i = 0; i < 512u * 512u; ++i)
        mesh.walkMap->pixels()[i] = 0x00000001;
    ReportCapture capture(REPORT_LOAD);
    // With no free cell the search for a place must give up, and the whole call reports once, not
    // once per imposter.
    mesh.populate();
    EXPECT_TRUE(mesh.imposters.empty());
    EXPECT_EQ(ReportCapture::shown().size(), 1u);
}

TEST_F(Crowd, NoMapOrNoTypeNoImposters)
{
    // walkMap is a plain pointer, so the image is released before the pointer is cleared.
    mesh.walkMap->release();
    mesh.walkMap = nullptr;
    mesh.populate();
    EXPECT_TRUE(mesh.imposters.empty());

    // Made apart from the fixture, this mesh has a map but an empty type list.
    ImposterMesh typeless(nullptr);
    typeless.walkMap = freeMap();
    typeless.populate();
    EXPECT_TRUE(typeless.imposters.empty());
}

TEST_F(Crowd, StopsAtTenThousand)
{
    // Three calls give 8400 imposters; the fourth stops after 1600 more.
    for (int i = 0; i < 4; ++i)
        mesh.populate();
    ASSERT_EQ(mesh.imposters.size(), 10000u);
    EXPECT_EQ(mesh.imposters.back()->firstVertex, 6 * 9999);
    // Rendering without a device draws and walks nothing.
    const Vector3 before = mesh.imposters[0]->position;
    mesh.render(Matrix::identity(), 1.0, 1.0);
    EXPECT_EQ(mesh.imposters[0]->position, before);
}
