/*
 * Checks how wind, gravity and collision change the velocity, and for collision also the position,
 * of the particles in small pools. Most tests set up an owner and an effect, run one step through
 * applyOnce or push, and compare the result with values worked out by hand. Where random numbers
 * matter, the test seeds the shared generator with 7, runs the effect, takes the next value and
 * compares it with nextAfter, which shows how many numbers the effect used up. That order is
 * needed because nextAfter reseeds the same generator.
 */
#include "ParticleTestSupport.h"
#include "foundation/Random.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A live particle at `position` whose displacement this step is `velocity`.
Particle particleAt(const Vector3& position, const Vector3& velocity = {0.0f, 0.0f, 0.0f}, float motion = 1.0f)
{
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.lifeLeft = 10.0f;
    p.motionFactor = motion;
    // The vortex case of the Modes test counts on this 4: its sideways push of 2 becomes 8.
    p.vortexFactor = 4.0f;
    p.alive = 1;
    return p;
}

void applyOnce(ParticleFX& fx, std::vector<Particle>& pool, double dt = 1.0)
{
    fx.apply(pool, 0, int32_t(pool.size()), 0.0, dt, nullptr);
}

// The velocity change that one step of fx makes to a lone particle.
Vector3 push(ParticleFX& fx, const Particle& p, double dt = 1.0)
{
    // The pool holds a copy, so p keeps its old velocity for the subtraction. A change of position
    // is lost here, which is why tests that check positions build their own pool.
    std::vector<Particle> pool{p};
    applyOnce(fx, pool, dt);
    return pool[0].velocity - p.velocity;
}

void expectNear(const Vector3& actual, const Vector3& expected, float eps = 1e-6f)
{
    // The tolerance is absolute. Just below 8, floats lie about 5e-7 apart, so the vortex result
    // of −7.75 may be off by only about two steps.
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Restarts the generator at seed 7, draws the calls an effect should have
// made and returns the next value: what runtimeRand() had to give after
// the effect ran from seed 7.
int nextAfter(int calls)
{
    // Reseeding discards the generator's current state, so callers store their own next value in a
    // variable first. Inside a single EXPECT_EQ the order of the two calls would not be fixed.
    runtimeSrand(7);
    for (int i = 0; i < calls; ++i)
        runtimeRand();
    return runtimeRand();
}
}

TEST(FXWind, TurbulenceShakesByAtMostHalfTheMotionPerAxis)
{
    ParticleOwner owner;
    FXWind wind(&owner);
    // The mode is not set by this test, so a changed default has to stop it here.
    ASSERT_EQ(wind.mode, FXWind::MODE_TURBULENCE);
    std::vector<Particle> pool;
    for (float d : {0.0f, 1.0f, 1000.0f})
        pool.push_back(particleAt({d, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2.0f));
    pool.push_back(Particle{});  // not alive: draws nothing
    runtimeSrand(7);
    float largest = 0.0f;
    for (int round = 0; round < 100; ++round)
    {
        // Cleared before each step, so the velocity read below is one step's shake and not the sum
        // of all rounds so far.
        for (Particle& p : pool)
            if (p.alive)
                p.velocity = {0.0f, 0.0f, 0.0f};
        applyOnce(wind, pool, 0.1);
        for (const Particle& p : pool)
            for (float v : {p.velocity.x, p.velocity.y, p.velocity.z})
            {
                // Half of motion 2 times dt 0.1 gives 0.1. The range is half open: −0.1 may occur,
                // 0.1 may not.
                ASSERT_GE(v, -0.1f);
                ASSERT_LT(v, 0.1f);
                largest = std::max(largest, std::fabs(v));
            }
    }
    // The bounds above would also pass if nothing moved. Over 900 live samples at least one has to
    // come near the limit.
    EXPECT_GT(largest, 0.09f);
    // Three calls per live particle and step.
    const int next = runtimeRand();
    // 100 rounds × 3 live particles × 3 axes = 900 calls. If the dead fourth record drew as well,
    // it would be 1200 and the sequences would part.
    EXPECT_EQ(next, nextAfter(100 * 3 * 3));
}

TEST(FXWind, FalloffTable)
{
    struct Case
    {
        int32_t falloff;
        float radius, distance, factor;
    };
    // Falloff 0 cuts off past the radius, with the radius itself still inside. Falloff 1 is zero
    // within the radius and has dropped to half at twice the radius. Falloff 3 grows with the
    // distance, 1.5 at 1.5, and is zero past the radius. The values 2, 9 and −1 leave the wind at
    // full strength even at distance 100.
    const Case cases[] = {
        {0, 1.0f, 1.0f, 1.0f},      {0, 1.0f, 1.0001f, 0.0f}, {1, 1.0f, 2.0f, 0.5f},  {1, 1.0f, 0.5f, 0.0f},
        {1, 1.0f, 0.0f, 0.0f},      {2, 1.0f, 100.0f, 1.0f},  {3, 2.0f, 1.5f, 1.5f},  {3, 2.0f, 2.5f, 0.0f},
        {9, 1.0f, 100.0f, 1.0f},    {-1, 1.0f, 100.0f, 1.0f},
    };
    ParticleOwner owner;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "falloff " << c.falloff << " at " << c.distance);
        FXWind wind(&owner);
        wind.mode = FXWind::MODE_DIRECTIONAL;
        wind.falloff = c.falloff;
        wind.radius.value = c.radius;
        wind.strength.value = 2.0f;
        wind.directionX.value = 1.0f;
        // The wind blows along x while the particle is displaced along y, so any y in the result
        // would come from the offset and not from the wind.
        wind.directionY.value = 0.0f;
        // W × f × motionFactor × strength × dt.
        const Vector3 v = push(wind, particleAt({0.0f, c.distance, 0.0f}, {}, 1.5f), 0.5);
        // Strength 2 × dt 0.5 is 1 and drops out, leaving factor × motion. For falloff 3 at
        // distance 1.5 that is 1.5 × 1.5 = 2.25.
        EXPECT_FLOAT_EQ(v.x, c.factor * 1.5f);
        EXPECT_EQ(v.y, 0.0f);
    }
}

TEST(FXWind, Modes)
{
    // Owner at (1, 0, 0); the particle at (1, 0.5, 2): R = (0, 0.5, 2).
    // No falloff, strength 2, motion 1, dt 0.5: k0 = 1. W = (0.5, 0.25, 0).
    struct Case
    {
        int32_t mode;
        Vector3 change;
    };
    // The length of R: 0.5² + 2² = 4.25. The radial push is R divided by it, times k0 = 1.
    const float r = std::sqrt(4.25f);
    const Case cases[] = {
        {FXWind::MODE_DIRECTIONAL, {0.5f, 0.25f, 0.0f}},
        {FXWind::MODE_RADIAL, {0.0f, 0.5f / r, 2.0f / r}},
        // (−R.z, 0, R.x) × k0 × vortexFactor 4, then W × motion × dt.
        {FXWind::MODE_VORTEX, {-8.0f + 0.25f, 0.125f, 0.0f}},
        // Away from the vertical line through the owner, lifted by W.y.
        {FXWind::MODE_CYLINDRICAL, {0.0f, 0.25f, 1.0f}},
        {4, {0.0f, 0.0f, 0.0f}},
        {11, {0.0f, 0.0f, 0.0f}},
    };
    ParticleOwner owner(1.0f, 0.0f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        FXWind wind(&owner);
        wind.mode = c.mode;
        // Falloff 2 keeps the factor at 1, so the distance of about 2.06 does not enter the
        // expected values.
        wind.falloff = 2;
        wind.strength.value = 2.0f;
        wind.directionX.value = 0.5f;
        wind.directionY.value = 0.25f;
        expectNear(push(wind, particleAt({1.0f, 0.5f, 2.0f}), 0.5), c.change);
    }
}

TEST(FXWind, LocalWindBlowsAlongTheOwnersAxesBelowHeightZero)
{
    ParticleOwner owner;
    Matrix axes = Matrix::identity();
    // x → z, z → −x: a quarter turn about y.
    axes(0, 0) = 0.0f;
    // Row 0 is where the owner's x axis points, here world z. A wind of 1 along local x therefore
    // has to come out as (0, 0, 1).
    axes(0, 2) = 1.0f;
    axes(2, 0) = -1.0f;
    axes(2, 2) = 0.0f;
    owner.axes = axes;
    FXWind wind(&owner);
    wind.mode = FXWind::MODE_LOCAL;
    wind.falloff = 2;
    wind.directionX.value = 1.0f;
    wind.directionY.value = 0.0f;
    expectNear(push(wind, particleAt({0.0f, -0.5f, 0.0f})), {0.0f, 0.0f, 1.0f});
    // Height zero itself is already outside the wind.
    expectNear(push(wind, particleAt({0.0f, 0.0f, 0.0f})), {0.0f, 0.0f, 0.0f});
}

TEST(FXGravity, DirectionalAddsTenTimesDtDownward)
{
    // The owner stands away from the particle to show that its place does not affect directional
    // gravity.
    ParticleOwner owner(5.0f, 5.0f, 5.0f);
    FXGravity gravity(&owner);
    gravity.direction = {0.0f, -1.0f, 0.0f};
    gravity.falloff = 2;
    for (double dt : {0.5, 0.1, 1.0 / 30.0})
    {
        const Vector3 v = push(gravity, particleAt({0.0f, 0.0f, 0.0f}), dt);
        // The product is formed in double and then rounded, so it may differ in the last bits from
        // a float calculation; 1/30 has no exact binary form.
        EXPECT_FLOAT_EQ(v.y, float(-10.0 * dt));
        EXPECT_EQ(v.x, 0.0f);
    }
}

TEST(FXGravity, PointGravity)
{
    struct Case
    {
        int32_t falloff;
        float strength;
        Vector3 position;
        Vector3 change;
    };
    // Owner at the origin, radius 10, motion 1, dt 1.
    const Case cases[] = {
        // (R ÷ d) × (k0 ÷ d): a push of strength ÷ d away.
        {2, 1.0f, {2.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}},
        {2, -1.0f, {0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, -0.25f}},
        // With falloff 1, 1 ÷ d².
        {1, 1.0f, {2.0f, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}},
        // Gravity knows no distance ramp: falloff 3 means none.
        {3, 1.0f, {2.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}},
        // At the owner's own position there is no direction.
        {2, 1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {1, 1.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    ParticleOwner owner;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "falloff " << c.falloff << " at " << c.position.x << ", "
                                        << c.position.z);
        FXGravity gravity(&owner);
        gravity.mode = FXGravity::MODE_POINT;
        gravity.falloff = c.falloff;
        gravity.radius.value = 10.0f;
        gravity.strength.value = c.strength;
        const Vector3 v = push(gravity, particleAt(c.position, {1.0f, 1.0f, 1.0f}));
        // Dividing a zero offset by a zero distance gives NaN, and a NaN velocity would stay NaN
        // through every later addition.
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
        expectNear(v, c.change);
    }
}

TEST(FXCollision, SpherePushesOutOnlyStrictlyInside)
{
    ParticleOwner owner;
    FXCollision sphere(&owner);
    sphere.radius.value = 2.0f;
    sphere.bounce.value = 0.5f;
    const Vector3 v{0.0f, 3.0f, 4.0f};
    // On the radius: untouched.
    expectNear(push(sphere, particleAt({2.0f, 0.0f, 0.0f}, v)), {0.0f, 0.0f, 0.0f});
    // Inside: |v| × bounce along the radius; the position stays.
    std::vector<Particle> pool{particleAt({1.0f, 0.0f, 0.0f}, v)};
    applyOnce(sphere, pool);
    // The speed is √(3² + 4²) = 5, times bounce 0.5 is 2.5. It is added along +x, from the centre
    // towards the particle, and the old velocity stays.
    expectNear(pool[0].velocity - v, {2.5f, 0.0f, 0.0f});
    EXPECT_EQ(pool[0].position, (Vector3{1.0f, 0.0f, 0.0f}));
    // At the centre there is no direction.
    expectNear(push(sphere, particleAt({0.0f, 0.0f, 0.0f}, v)), {0.0f, 0.0f, 0.0f});
}

TEST(FXCollision, FloorBouncesWhatFallsThrough)
{
    struct Case
    {
        float bounce;
        Vector3 velocity;
    };
    // Floor at owner y 1 + radius 0.5 = 1.5; a particle found at y 1 falling
    // with (3, −4, 0).
    const Case cases[] = {{1.0f, {3.0f, 4.0f, 0.0f}}, {0.5f, {1.5f, 2.0f, 0.0f}}, {0.0f, {0.0f, 0.0f, 0.0f}}};
    ParticleOwner owner(0.0f, 1.0f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bounce);
        FXCollision floor(&owner);
        floor.shape = FXCollision::SHAPE_FLOOR;
        floor.radius.value = 0.5f;
        floor.bounce.value = c.bounce;
        std::vector<Particle> pool{particleAt({2.0f, 1.0f, 0.0f}, {3.0f, -4.0f, 0.0f}),
                                   particleAt({2.0f, 1.75f, 0.0f}, {3.0f, -4.0f, 0.0f})};
        applyOnce(floor, pool);
        // The y part is mirrored and the whole vector scaled by the bounce: (3, −4) becomes (3,
        // 4), and at 0.5 (1.5, 2). Sideways motion is damped too.
        expectNear(pool[0].velocity, c.velocity);
        // Unlike the sphere, the floor moves the particle: y is set to 1.5 whatever the bounce,
        // even at 0, while x and z are kept.
        EXPECT_EQ(pool[0].position, (Vector3{2.0f, 1.5f, 0.0f}));
        // Above the floor: untouched.
        EXPECT_EQ(pool[1].velocity, (Vector3{3.0f, -4.0f, 0.0f}));
        EXPECT_EQ(pool[1].position, (Vector3{2.0f, 1.75f, 0.0f}));
    }
}

TEST(FXCollision, JitteredFloorTiltsTheNormalAndDrawsForEveryLiveParticle)
{
    ParticleOwner owner;
    FXCollision floor(&owner);
    floor.shape = FXCollision::SHAPE_FLOOR;
    floor.radius.value = 0.0f;
    floor.jitter = 0.25f;
    std::vector<Particle> pool{particleAt({0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}),
                               particleAt({0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}), Particle{}};
    runtimeSrand(7);
    applyOnce(floor, pool);
    const int next = runtimeRand();
    // Two calls for each of two live particles. The one above the floor draws although it does not
    // bounce, so the random sequence does not depend on which particles hit.
    EXPECT_EQ(next, nextAfter(2 * 2));
    // A tilt of at most 0.25 on x and z keeps the bounce mostly upward and
    // its speed whole.
    const Vector3 v = pool[0].velocity;
    EXPECT_GT(v.y, 0.8f);
    EXPECT_LE(std::fabs(v.x), 0.5f);
    // Mirroring keeps the speed only if the tilted normal has unit length.
    EXPECT_NEAR(v.lengthOf(), 1.0f, 1e-6f);
    // Without a tilt the bounce would go straight up and this sum would be exactly 0.
    EXPECT_NE(v.x * v.x + v.z * v.z, 0.0f);
}

TEST(FXCollision, OnlyTypeZeroAndKnownShapesAct)
{
    ParticleOwner owner;
    // The first two pairs change the type, the last two pair type 0 with other shapes.
    for (const auto& [type, shape] : {std::pair{1, 2}, std::pair{1, 0}, std::pair{0, 1}, std::pair{0, 3}})
    {
        SCOPED_TRACE(testing::Message() << "type " << type << ", shape " << shape);
        FXCollision collision(&owner);
        collision.collisionType = type;
        collision.shape = shape;
        collision.radius.value = 5.0f;
        collision.jitter = 0.25f;
        // At distance about 1.1 from the owner and below height 5, the particle would be hit by a
        // sphere or a floor of radius 5 if either acted.
        std::vector<Particle> pool{particleAt({0.5f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f})};
        runtimeSrand(7);
        applyOnce(collision, pool);
        const int next = runtimeRand();
        EXPECT_EQ(pool[0].velocity, (Vector3{0.0f, -1.0f, 0.0f}));
        EXPECT_EQ(pool[0].position, (Vector3{0.5f, -1.0f, 0.0f}));
        // An effect that does not act must not draw either, even with jitter set, so the next
        // value is the first one after seeding.
        EXPECT_EQ(next, nextAfter(0));
    }
}

TEST(ParticleFX, RangesOutsideThePoolAreLeftOut)
{
    ParticleOwner owner;
    FXGravity gravity(&owner);
    gravity.direction = {0.0f, -1.0f, 0.0f};
    gravity.falloff = 2;
    std::vector<Particle> pool(3, particleAt({0.0f, 0.0f, 0.0f}));
    // The range is cut to the three records, and each gets one step of −1 × 10 × dt 1 = −10.
    gravity.apply(pool, -5, 20000, 0.0, 1.0, nullptr);
    for (const Particle& p : pool)
        EXPECT_EQ(p.velocity.y, -10.0f);
    // A start past the end, and below a start past the pool, must touch nothing; a further step on
    // the last record would show as −20.
    gravity.apply(pool, 2, 1, 0.0, 1.0, nullptr);
    gravity.apply(pool, 7, 9, 0.0, 1.0, nullptr);
    EXPECT_EQ(pool[2].velocity.y, -10.0f);
}

TEST(ParticleFX, EffectsWithoutAnOwnerSitAtTheOrigin)
{
    FXGravity gravity(nullptr);
    gravity.mode = FXGravity::MODE_POINT;
    gravity.falloff = 2;
    // The same push as strength 1 at distance 2 in the PointGravity table, turned onto y. The
    // strength is not set here, so 0.5 also rests on its default.
    expectNear(push(gravity, particleAt({0.0f, 2.0f, 0.0f})), {0.0f, 0.5f, 0.0f});
}
