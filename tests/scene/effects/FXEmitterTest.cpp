/*
 * Tests particle emitters at two levels: by calling emit, apply and step directly with a chosen
 * time step, and through ParticleSystem::update, which derives the step from the time of the
 * previous update. The fixture joins an owner, a system with one emitter and a renderer that
 * records its calls, so tests can compare the particle records with what was passed on for
 * drawing. Most expected counts follow from one rule: record 0 is never used, so 50 due births
 * fill records 1 to 49. Because an update only measures time from the one before, tests that use
 * the system make a first update to set the starting time.
 */
#include "ParticleTestSupport.h"
#include "animation/Envelope.h"
#include "foundation/Random.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A particle system with one emitter on an owner that holds a recording
// HyperVoxel renderer. Every test starts the generator at seed 1.
class EmitterTest : public ::testing::Test
{
protected:
    // The raw pointers are taken before or after ownership moves to the owner and the system. They
    // stay valid while those keep the objects, even if the emitter list grows, but a test that
    // clears the list must not use `emitter` afterwards.
    EmitterTest()
    {
        runtimeSrand(1);
        auto hv = std::make_unique<RecordingHyperVoxels>();
        renderer = hv.get();
        owner.hyperVoxels = std::move(hv);
        system.emitters.push_back(std::make_unique<FXEmitter>(&owner));
        emitter = system.emitters.back().get();
    }

    int32_t aliveCount() const
    {
        int32_t n = 0;
        for (const Particle& p : emitter->particles)
            n += p.alive ? 1 : 0;
        return n;
    }
    // Records lo to hi − 1 are all alive (or all not).
    void expectAlive(int32_t lo, int32_t hi, bool alive) const
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the record number
        // in the message tells where it stopped.
        for (int32_t i = lo; i < hi; ++i)
            ASSERT_EQ(emitter->particles[size_t(i)].alive != 0, alive) << "record " << i;
    }
    // Position and velocity are compared as bytes, so −0.0 does not count as zero there. The
    // remaining fields are compared as values.
    static bool isZero(const Particle& p)
    {
        static const Particle zero{};
        return std::memcmp(&p.position, &zero.position, sizeof(Vector3)) == 0 &&
               std::memcmp(&p.velocity, &zero.velocity, sizeof(Vector3)) == 0 && p.lifeLeft == 0.0f &&
               p.motionFactor == 0.0f && p.vortexFactor == 0.0f && p.thirdFactor == 0.0f && p.alive == 0;
    }
    // Keys at time 1 (value 0) and time 2 (value 1) on the x position. The key modes depend on
    // when the owner's keys are passed.
    void keyOwner()
    {
        auto e = std::make_unique<Envelope>();
        e->addKeyLinear(1.0f, 0.0f);
        e->addKeyLinear(2.0f, 1.0f);
        owner.position[0].envelope = std::move(e);
    }

    // The emitters keep a pointer to the owner, so it is declared before the system and outlives
    // it.
    ParticleOwner owner;
    ParticleSystem system;
    FXEmitter* emitter = nullptr;
    RecordingHyperVoxels* renderer = nullptr;
};
}

TEST_F(EmitterTest, FirstBoxBirthFromSeedOne)
{
    emitter->shape = FXEmitter::SHAPE_BOX;
    emitter->lifeTime.value = 7.0f;
    emitter->lifeTimeVariation.value = 3.0f;
    // The default size of 1 and an owner at the origin leave the bare random offsets as the
    // position.
    emitter->emit(0.5, 0.5);
    const Particle& p = emitter->particles[1];
    // The results fix the order of the random draws. Each is n / 32768 − 0.5, and the first four n
    // after seed 1 are 41, 18467, 6334 and 26500, used for z, y, x and then the life. An extra
    // draw, or another order, changes these exact values.
    EXPECT_EQ(p.position.x, -0.30670166f);
    EXPECT_EQ(p.position.y, 0.063568115f);
    EXPECT_EQ(p.position.z, -0.49874878f);
    // The variation is scaled by a draw between −0.5 and 0.5, so it moves the life by at most half
    // of itself either way: here 7 becomes about 7.93.
    EXPECT_EQ(p.lifeLeft, 7.0f + 0.30871582f * 3.0f);
    EXPECT_EQ(p.alive, 1);
}

TEST_F(EmitterTest, NewPoolIsZeroWithTheDefaults)
{
    // The pool has its full size from the start, whatever the capacity is. ASSERT is used in the
    // loop so that a bad pool gives one failure and not thousands.
    ASSERT_EQ(emitter->particles.size(), size_t(FXEmitter::MAX_PARTICLES));
    for (const Particle& p : emitter->particles)
        ASSERT_TRUE(isZero(p));
    EXPECT_EQ(emitter->capacity, 10000);
    EXPECT_EQ(emitter->shape, FXEmitter::SHAPE_SPHERE);
    EXPECT_EQ(emitter->rateMode, FXEmitter::RATE_PER_SECOND);
    EXPECT_EQ(emitter->keyMode, FXEmitter::KEY_CONTINUOUS);
    EXPECT_EQ(emitter->birthRate.value, 100.0f);
    EXPECT_EQ(emitter->lifeTime.value, 1000.0f);
    EXPECT_EQ(emitter->vortexFactorBase.value, 4.0f);
    EXPECT_EQ(emitter->thirdFactorBase.value, 50.0f);
    EXPECT_EQ(emitter->size, (Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(emitter->group, 0);
}

TEST_F(EmitterTest, HalfSecondStepsWithDefaultsBearRecordsOneToFortyNine)
{
    system.update(nullptr, 0.0);
    system.update(nullptr, 0.5);
    // 100 a second for 0.5 s makes 50. The count includes index 0, which is passed over, so one
    // fewer particle is alive.
    EXPECT_EQ(emitter->totalBorn, 50);
    EXPECT_EQ(emitter->lastIndex, 49);
    expectAlive(0, 1, false);
    expectAlive(1, 50, true);
    expectAlive(50, FXEmitter::MAX_PARTICLES, false);
}

TEST_F(EmitterTest, PerFrameRateMakesThreeMorePerTenthOfASecond)
{
    emitter->rateMode = FXEmitter::RATE_PER_FRAME;
    emitter->birthRate.value = 1.0f;
    for (int k = 1; k <= 20; ++k)
    {
        // A rate of 1 per frame gives 3 in 0.1 s, which is 30 frames a second whatever the real
        // step is. The check after each step catches a birth lost or gained through rounding of
        // 0.1.
        emitter->emit(k * 0.1, 0.1);
        ASSERT_EQ(emitter->totalBorn, 3 * k) << "step " << k;
    }
}

TEST_F(EmitterTest, BirthsStopForGoodOnceMoreAreDueThanThePoolHolds)
{
    // The second half second brings the total due to 100, above 60. Nothing is born then, not even
    // the particles that would still fit, and later steps only ask for more.
    emitter->capacity = 60;
    system.update(nullptr, 0.0);
    system.update(nullptr, 0.5);
    ASSERT_EQ(emitter->lastIndex, 49);
    for (double t : {1.0, 1.5, 2.0})
    {
        system.update(nullptr, t);
        EXPECT_EQ(emitter->lastIndex, 49);
        // The default life of 1000 s keeps the first 49 alive, so a change in this number could
        // only come from births.
        EXPECT_EQ(aliveCount(), 49);
    }
}

TEST_F(EmitterTest, CapacityAboveThePoolIsHeldToIt)
{
    emitter->capacity = 20000;
    emitter->birthRate.value = 10000.0f;
    // The forces walk over the emitter's records too, so wind, gravity and a floor are added to
    // make them run with a capacity larger than the vector.
    system.forces.push_back(std::make_unique<FXWind>(&owner));
    auto gravity = std::make_unique<FXGravity>(&owner);
    gravity->direction = {0.0f, -1.0f, 0.0f};
    system.forces.push_back(std::move(gravity));
    auto floor = std::make_unique<FXCollision>(&owner);
    floor->shape = FXCollision::SHAPE_FLOOR;
    floor->jitter = 0.25f;
    system.forces.push_back(std::move(floor));
    EXPECT_EQ(emitter->recordCount(), FXEmitter::MAX_PARTICLES);

    // One second at 10 000 a second is just what the pool holds, so every record but 0 comes
    // alive.
    system.update(nullptr, 0.0);
    system.update(nullptr, 1.0);
    EXPECT_EQ(emitter->lastIndex, FXEmitter::MAX_PARTICLES - 1);
    EXPECT_EQ(aliveCount(), FXEmitter::MAX_PARTICLES - 1);
    // 20 000 due now: more than the pool holds.
    system.update(nullptr, 2.0);
    EXPECT_EQ(emitter->lastIndex, FXEmitter::MAX_PARTICLES - 1);
    EXPECT_EQ(aliveCount(), FXEmitter::MAX_PARTICLES - 1);
}

TEST_F(EmitterTest, NegativeCapacityUsesNoRecords)
{
    // A negative capacity has to count as 0; as a size or loop limit it must not reach the
    // records.
    emitter->capacity = -5;
    system.update(nullptr, 0.0);
    system.update(nullptr, 0.5);
    EXPECT_EQ(emitter->recordCount(), 0);
    EXPECT_EQ(aliveCount(), 0);
}

TEST_F(EmitterTest, ZeroStepChangesNothingAndStillRenders)
{
    ParticleOwner camera;
    system.update(&camera, 0.0);
    EXPECT_EQ(aliveCount(), 0);
    system.update(&camera, 0.5);
    // A copy, as the emitter changes its records in place and the next update has to be compared
    // with the state before it.
    const std::vector<Particle> before = emitter->particles;
    system.update(&camera, 0.5);
    EXPECT_EQ(std::memcmp(before.data(), emitter->particles.data(), before.size() * sizeof(Particle)), 0);

    // Three updates, three calls, including both with a zero step. ASSERT is needed because
    // calls[2] is read below.
    ASSERT_EQ(renderer->calls.size(), 3u);
    for (const auto& call : renderer->calls)
    {
        EXPECT_EQ(call.particles, emitter->particles.data());
        // The renderer is given the whole pool, dead records included, and has to look at the
        // alive flag itself.
        EXPECT_EQ(call.count, size_t(FXEmitter::MAX_PARTICLES));
        EXPECT_EQ(call.camera, &camera);
    }
    EXPECT_EQ(renderer->calls[2].t, 0.5);
    EXPECT_EQ(renderer->aliveSeen, (std::vector<int32_t>{0, 49, 49}));
}

TEST_F(EmitterTest, MaxStepLimitsTheLengthTimesDt)
{
    // A limit of 0 means no limit, and 2 is above 1.25, so both leave the motion alone. With 1 the
    // factor is 1 / 1.25 = 0.8, which shortens the velocity itself to (2.4, 3.2, 0) and with it
    // the displacement to (1.2, 1.6, 0).
    struct Case
    {
        float maxStep;
        Vector3 position, velocity;
    };
    // Velocity (3, 4, 0) at dt 0.5 is a displacement (1.5, 2, 0) whose
    // length × dt is 1.25.
    const Case cases[] = {
        {0.0f, {1.5f, 2.0f, 0.0f}, {3.0f, 4.0f, 0.0f}},
        {2.0f, {1.5f, 2.0f, 0.0f}, {3.0f, 4.0f, 0.0f}},
        {1.0f, {1.2f, 1.6f, 0.0f}, {2.4f, 3.2f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxStep);
        emitter->maxStep = c.maxStep;
        Particle& p = emitter->particles[1];
        // The cases share one emitter, so the record is reset to keep the last case's motion out
        // of this one.
        p = Particle{};
        p.velocity = {3.0f, 4.0f, 0.0f};
        p.lifeLeft = 10.0f;
        p.alive = 1;
        emitter->apply(emitter->particles, 0, 2, 1.0, 0.5, nullptr);
        emitter->step(nullptr, 1.0, 0.5);
        EXPECT_FLOAT_EQ(p.position.x, c.position.x);
        EXPECT_FLOAT_EQ(p.position.y, c.position.y);
        EXPECT_FLOAT_EQ(p.velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(p.velocity.y, c.velocity.y);
        EXPECT_FLOAT_EQ(p.lifeLeft, 9.5f);
    }
}

TEST_F(EmitterTest, AgeingEndsALifeAndAddsTheForce)
{
    emitter->force = {0.0f, -2.0f, 0.0f};
    Particle& p = emitter->particles[1];
    p.velocity = {1.0f, 0.0f, 0.0f};
    p.lifeLeft = 0.75f;
    p.alive = 1;
    emitter->apply(emitter->particles, 0, 10, 0.5, 0.5, nullptr);
    emitter->step(nullptr, 0.5, 0.5);
    EXPECT_EQ(p.lifeLeft, 0.25f);
    // The force is already in the velocity when the particle moves: (1, −2, 0) × 0.5 gives this
    // position. It is added whole, not multiplied by the time step, or the velocity would be −1 in
    // y.
    EXPECT_EQ(p.position, (Vector3{0.5f, -1.0f, 0.0f}));
    EXPECT_EQ(p.velocity, (Vector3{1.0f, -2.0f, 0.0f}));
    // Only 0.25 s is left and 0.5 s passes, so the life ends in apply, with no step needed after
    // it.
    emitter->apply(emitter->particles, 0, 10, 1.0, 0.5, nullptr);
    EXPECT_EQ(p.alive, 0);
}

TEST_F(EmitterTest, KeyModes)
{
    keyOwner();
    // Steps of 0.5 from 0: the first key (time 1) is passed in the step that
    // ends at 1.5. Default rate: 50 due per step.
    struct Case
    {
        int32_t keyMode;
        int32_t lastIndex[4];  // after the steps ending at 0.5, 1.0, 1.5, 2.0
    };
    // A key counts in the step that begins at or before it and ends after it. The key at 1
    // therefore belongs to the step ending at 1.5, and the key at 2 is not yet passed when the
    // last step ends there. On-key mode emits in that one step only; restart mode drops from 99
    // back to 49 and goes on from there.
    const Case cases[] = {
        {FXEmitter::KEY_CONTINUOUS, {49, 99, 149, 199}},
        {FXEmitter::KEY_ON_KEY, {0, 0, 49, 49}},
        {FXEmitter::KEY_RESTART, {49, 99, 49, 99}},
        {FXEmitter::KEY_NEVER, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyMode);
        // A new system for each case starts the time and the births from nothing, while the keyed
        // owner is shared.
        ParticleSystem s;
        s.emitters.push_back(std::make_unique<FXEmitter>(&owner));
        FXEmitter& e = *s.emitters.back();
        e.keyMode = c.keyMode;
        s.update(nullptr, 0.0);
        for (int k = 0; k < 4; ++k)
        {
            s.update(nullptr, 0.5 * (k + 1));
            EXPECT_EQ(e.lastIndex, c.lastIndex[k]) << "step " << k + 1;
            if (c.keyMode == FXEmitter::KEY_RESTART && k == 2)
            {
                // The restart cleared records 50 to 99 before the births of
                // its own step.
                EXPECT_EQ(e.totalBorn, 50);
                for (int32_t i = 50; i < FXEmitter::MAX_PARTICLES; ++i)
                    ASSERT_TRUE(isZero(e.particles[size_t(i)])) << i;
            }
        }
    }
}

TEST_F(EmitterTest, KeyOnlyModeWithoutAnEnvelopeEmitsOnward)
{
    // The owner has no keys here, so there is none to wait for and the mode emits like the
    // continuous one.
    emitter->keyMode = FXEmitter::KEY_ON_KEY;
    system.update(nullptr, 0.0);
    system.update(nullptr, 0.5);
    EXPECT_EQ(emitter->lastIndex, 49);
}

TEST_F(EmitterTest, BirthVolumes)
{
    owner.position[0].value = 1.0f;
    owner.position[1].value = -2.0f;
    owner.position[2].value = 3.0f;
    const Vector3 centre{1.0f, -2.0f, 3.0f};
    struct Case
    {
        int32_t shape;
        Vector3 size;
        // Largest offset from the owner allowed per axis, and for the length.
        Vector3 perAxis;
        float radius;
    };
    // A box reaches half its size to either side of the owner. The radius of 10 for boxes is out
    // of reach and leaves the per-axis limits to decide; for the sphere the length is the real
    // limit.
    const Case cases[] = {
        {FXEmitter::SHAPE_BOX, {2.0f, 4.0f, 0.5f}, {1.0f, 2.0f, 0.25f}, 10.0f},
        {FXEmitter::SHAPE_BOX_TOO, {2.0f, 4.0f, 0.5f}, {1.0f, 2.0f, 0.25f}, 10.0f},
        // The size only skews the directions of the sphere.
        {FXEmitter::SHAPE_SPHERE, {20.0f, 40.0f, 5.0f}, {0.5f, 0.5f, 0.5f}, 0.5f},
        // An unknown shape gives birth at the owner's position.
        {9, {2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        // Clears the records and the birth count, so that each case fills records 1 to 49 again
        // and none of the previous shape's particles are measured.
        emitter->reset();
        emitter->shape = c.shape;
        emitter->size = c.size;
        emitter->emit(0.5, 0.5);
        ASSERT_EQ(aliveCount(), 49);
        for (int32_t i = 1; i < 50; ++i)
        {
            const Vector3 d = emitter->particles[size_t(i)].position - centre;
            ASSERT_LE(std::fabs(d.x), c.perAxis.x) << i;
            ASSERT_LE(std::fabs(d.y), c.perAxis.y) << i;
            ASSERT_LE(std::fabs(d.z), c.perAxis.z) << i;
            // The small factor allows for rounding in the length. For the unknown shape the limit
            // is still exactly 0.
            ASSERT_LE(d.lengthOf(), c.radius * 1.000001f) << i;
        }
    }
}

TEST_F(EmitterTest, LowRateModeBearsOnlyAtOrBelowHeightZero)
{
    emitter->rateMode = FXEmitter::RATE_PER_FRAME_LOW;
    emitter->birthRate.value = 1.0f;
    emitter->shape = FXEmitter::SHAPE_BOX;
    emitter->emit(1.0, 1.0);
    // 30 are due in one second, and the index moves on for each of them, whether or not it comes
    // alive.
    ASSERT_EQ(emitter->lastIndex, 29);
    int32_t born = 0;
    for (int32_t i = 1; i < 30; ++i)
    {
        const Particle& p = emitter->particles[size_t(i)];
        if (p.alive)
        {
            ++born;
            EXPECT_LE(p.position.y, 0.0f);
        }
    }
    // The box is centred on height 0, so of the 29 candidates some must be refused and some
    // accepted.
    EXPECT_GT(born, 0);
    EXPECT_LT(born, 29);
}

TEST_F(EmitterTest, CarriedFractionLetsFrequentStepsBear)
{
    // 100 a second at 144 steps a second: 0.69 due per step.
    for (int k = 1; k <= 144; ++k)
        emitter->emit(k / 144.0, 1.0 / 144.0);
    // A step taken alone would round down to no birth, so every birth here comes from the carried
    // fraction. The sum of 144 fractions may end just under 100, which is why 99 is accepted as
    // well.
    EXPECT_GE(emitter->totalBorn, 99);
    EXPECT_LE(emitter->totalBorn, 100);
    EXPECT_EQ(aliveCount(), emitter->totalBorn - 1);

    // The same rate through update, where each step is the difference of two times and carries its
    // own rounding.
    ParticleSystem s;
    s.emitters.push_back(std::make_unique<FXEmitter>(&owner));
    s.update(nullptr, 0.0);
    for (int k = 1; k <= 144; ++k)
        s.update(nullptr, k / 144.0);
    EXPECT_GE(s.emitters[0]->totalBorn, 99);
    EXPECT_LE(s.emitters[0]->totalBorn, 100);
}

TEST_F(EmitterTest, RateThatIsNotANumberBearsNothing)
{
    // A carried sum that took in such a rate could never recover, so the births must stay at none.
    emitter->birthRate.value = NAN;
    emitter->emit(0.5, 0.5);
    EXPECT_EQ(emitter->totalBorn, 0);
    emitter->birthRate.value = INFINITY;
    emitter->emit(1.0, 0.5);
    // For the infinite rate only the absence of living particles is required, not a particular
    // birth count.
    EXPECT_EQ(aliveCount(), 0);
}

TEST_F(EmitterTest, FirstUpdateStepsWithZeroDt)
{
    system.update(nullptr, 3.0);
    // With no earlier update to measure from, the step is 0 and not 3 s, which would have made 300
    // due.
    EXPECT_EQ(aliveCount(), 0);
    EXPECT_EQ(renderer->calls.size(), 1u);
    EXPECT_EQ(system.lastParticleTime, 3.0);
}

TEST_F(EmitterTest, TimeGoingBackRestartsEveryEmitter)
{
    // A second emitter on the same owner shows that the restart reaches the whole list. Both draw
    // through the one renderer, which is why the calls below are counted double.
    system.emitters.push_back(std::make_unique<FXEmitter>(&owner));
    system.update(nullptr, 0.0);
    system.update(nullptr, 0.5);
    system.update(nullptr, 1.0);
    ASSERT_EQ(aliveCount(), 99);
    // Going from 1.0 back to 0.25 clears the emitters and bears nothing, but it still renders and
    // takes 0.25 as the new time to measure from.
    system.update(nullptr, 0.25);
    for (const auto& e : system.emitters)
    {
        EXPECT_EQ(e->totalBorn, 0);
        EXPECT_EQ(e->lastIndex, 0);
        EXPECT_EQ(e->bornAccumulator, 0.0);
        for (const Particle& p : e->particles)
            ASSERT_TRUE(isZero(p));
    }
    EXPECT_EQ(renderer->calls.size(), 2u * 4u);
    EXPECT_EQ(system.lastParticleTime, 0.25);
    // Half a second from the new time gives the same 50 due births as a fresh start.
    system.update(nullptr, 0.75);
    EXPECT_EQ(emitter->lastIndex, 49);
}

TEST_F(EmitterTest, ForcesActOnTheEmittersOfTheirGroup)
{
    // Three emitters of groups 0, 1 and 2, each with one particle standing
    // still; gravity of group 2 and of group 0.
    system.emitters.clear();
    for (int32_t group = 0; group < 3; ++group)
    {
        auto e = std::make_unique<FXEmitter>(&owner);
        // No births, so nothing overwrites the particle placed by hand in record 1.
        e->keyMode = FXEmitter::KEY_NEVER;
        e->group = group;
        e->particles[1].alive = 1;
        e->particles[1].lifeLeft = 100.0f;
        e->particles[1].motionFactor = 1.0f;
        system.emitters.push_back(std::move(e));
    }
    auto down = std::make_unique<FXGravity>(&owner);
    down->falloff = 2;
    down->direction = {0.0f, -1.0f, 0.0f};
    down->group = 2;
    auto side = std::make_unique<FXGravity>(&owner);
    side->falloff = 2;
    side->direction = {1.0f, 0.0f, 0.0f};
    system.forces.push_back(std::move(down));
    system.forces.push_back(std::move(side));
    system.update(nullptr, 0.0);
    system.update(nullptr, 1.0);
    // Gravity of group 0 pulls the particles of all three emitters along x, while that of group 2
    // reaches only the emitter with the same group. One second adds 10 in each direction that
    // acts; the update at time 0 has a zero step and adds nothing.
    const Vector3 expected[3] = {{10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, -10.0f, 0.0f}};
    for (int32_t group = 0; group < 3; ++group)
        EXPECT_EQ(system.emitters[size_t(group)]->particles[1].velocity, expected[group]) << group;
}

TEST(HyperVoxels, PlainNodesHaveNone)
{
    // Adds nothing to PerspectiveNode but a constructor, so the call below gets the inherited
    // answer.
    class Plain : public PerspectiveNode
    {
    public:
        Plain() : PerspectiveNode(nullptr, TYPE_LIGHT, 0) {}
    } node;
    EXPECT_EQ(node.getHyperVoxels(), nullptr);
}

TEST(HyperVoxels, DefaultsAndOwnedLayers)
{
    RecordingHyperVoxels hv;
    EXPECT_EQ(hv.BlendingMode, 1);
    EXPECT_EQ(hv.BlendingGroup, 0);
    EXPECT_EQ(hv.VLuminosity.value, 1.0f);
    EXPECT_EQ(hv.VOpacity.value, 1.0f);
    EXPECT_EQ(hv.VDensity.value, 1.0f);
    for (const AnimatedFloat& c : hv.VColor)
        EXPECT_EQ(c.value, 0.78431374f);
    EXPECT_EQ(hv.ParticleSize.value, 0.0f);
    EXPECT_FALSE(hv.UseAllLights || hv.AlignToPath || hv.MaintainVolume);
    EXPECT_TRUE(hv.textureLayers.empty());
    // The layer is left for the list to free when hv goes out of scope, so the test also runs the
    // destruction of an owned layer.
    hv.textureLayers.push_back(std::make_unique<TextureLayer>());
}
