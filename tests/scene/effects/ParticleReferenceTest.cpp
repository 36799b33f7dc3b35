/*
 * Builds small particle scenes by name, steps them and compares the particles with a binary
 * reference file, bit for bit. The file leads: for each name it holds, the test looks up a
 * Scenario, seeds the random generator, lets the scenario fill a new Rig and updates the system.
 * The rest of the entry is then read in a fixed order: the next random number, the emitter count,
 * and each emitter's counters and records. The random stream lives outside the Rig, so code that
 * draws one number more or less can alter everything after it in that scenario.
 */
#include "ParticleTestSupport.h"
#include "TestSupport.h"
#include "animation/Envelope.h"
#include "foundation/Random.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/ParticleSystem.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <string>

// Every scenario runs 60 steps of a fixed dt from the first update at 0 and
// must end with exactly the bytes that particle_reference.py, a model of the
// algorithms written apart from this code, computed for it: every record
// of every emitter, the birth counters and the next number of the runtime
// generator. The scenario table below mirrors the one in the script.

namespace
{
// The update at time 0 is not counted, so a scenario makes 61 calls and ends at 60 * dt: time 30
// for a dt of 0.5, time 2 for 1/30.
constexpr int STEPS = 60;

// The owners stand before the system because members are destroyed in reverse order: emitters and
// forces are given the owners' addresses, and this way they go first.
struct Rig
{
    ParticleOwner owner{0.25f, 0.1f, -0.125f};
    ParticleOwner secondOwner{-0.5f, 0.3f, 0.25f};
    ParticleOwner forceOwner{0.5f, -0.25f, 0.75f};
    ParticleSystem system;

    Rig()
    {
        // The rows have length 1 (0.36 + 0.64 = 1) and are perpendicular, so this is a turn about
        // y without scaling. ParticleOwner::computeWorld fills in the translation from the node's
        // position, which is why none is set here.
        Matrix m = Matrix::identity();
        const float rows[9] = {0.6f, 0.0f, -0.8f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.6f};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = rows[3 * r + c];
        forceOwner.axes = m;
    }

    template <class T>
    T& add(std::unique_ptr<T> force)
    {
        // Taken before the move. The force itself stays where it is on the heap, so the reference
        // remains valid, also when later forces make the vector grow.
        T& f = *force;
        system.forces.push_back(std::move(force));
        return f;
    }
};

// Key times are absolute and not scaled by the step. The callers' numbers fit a dt of 0.5, where
// the run covers 0 to 30.
std::unique_ptr<DynamicValue> linearKeys(float t0, float v0, float t1, float v1)
{
    auto e = std::make_unique<Envelope>();
    e->addKeyLinear(t0, v0);
    e->addKeyLinear(t1, v1);
    return e;
}

// Rate and life time follow dt, so that per step they come to the same at any step length: a rate
// of 1.5 and a life of 30 steps, with a variation of 12. A dt of 0.5 gives a rate of 3 and a life
// time of 15; a dt of 0.1 gives 15 and 3. Callers use the returned reference to override settings.
FXEmitter& baseEmitter(Rig& rig, double dt, Node* owner = nullptr)
{
    auto emitter = std::make_unique<FXEmitter>(owner ? owner : &rig.owner);
    FXEmitter& e = *emitter;
    e.capacity = 64;
    e.shape = FXEmitter::SHAPE_BOX;
    // The quotient is formed in double and narrowed once. Float arithmetic throughout could round
    // differently, and one changed bit is enough to fail the comparison.
    e.birthRate.value = float(1.5 / dt);
    e.lifeTime.value = float(30.0 * dt);
    e.lifeTimeVariation.value = float(12.0 * dt);
    e.velocityX.value = 0.5f;
    e.velocityY.value = 0.25f;
    e.velocityZ.value = -0.75f;
    e.motionFactorVariation.value = 0.25f;
    e.vortexFactorVariation.value = 1.5f;
    e.thirdFactorVariation.value = 10.0f;
    e.size = {1.5f, 0.75f, 1.25f};
    e.force = {0.0f, -0.5f, 0.1f};
    rig.system.emitters.push_back(std::move(emitter));
    return e;
}

// Raises the rate to 4.5 per step (9 at a dt of 0.5) and puts two keys on the owner's x. At that
// dt they fall on steps 10 and 40, so the run has time before, between and after them.
void keyEmitter(Rig& rig, double dt, int32_t mode)
{
    FXEmitter& e = baseEmitter(rig, dt);
    e.capacity = 200;
    e.birthRate.value = float(4.5 / dt);
    e.keyMode = mode;
    rig.owner.position[0].envelope = linearKeys(5.0f, 0.25f, 20.0f, 3.0f);
}

// The force owner stands 0.975 from the default emitter owner (differences 0.25, -0.35 and 0.875),
// so that owner lies inside the radius of 3. Settings not listed here, such as the group, keep
// FXWind's defaults until the caller changes them.
FXWind& addWind(Rig& rig, int32_t mode, int32_t falloff)
{
    FXWind& w = rig.add(std::make_unique<FXWind>(&rig.forceOwner));
    w.mode = mode;
    w.falloff = falloff;
    w.radius.value = 3.0f;
    w.strength.value = 0.7f;
    w.directionX.value = 0.3f;
    w.directionY.value = 0.4f;
    w.directionZ.value = -0.2f;
    return w;
}

FXGravity& addGravity(Rig& rig, int32_t mode, int32_t falloff)
{
    FXGravity& g = rig.add(std::make_unique<FXGravity>(&rig.forceOwner));
    g.mode = mode;
    g.falloff = falloff;
    g.radius.value = 3.0f;
    g.strength.value = -0.6f;
    g.direction = {0.0f, -1.0f, 0.25f};
    return g;
}

FXCollision& addCollision(Rig& rig, int32_t shape, float jitter)
{
    FXCollision& c = rig.add(std::make_unique<FXCollision>(&rig.forceOwner));
    c.shape = shape;
    // The sphere gets 1.5 and any other shape -1, so a new shape passed in here would start with
    // the negative value.
    c.radius.value = shape == FXCollision::SHAPE_SPHERE ? 1.5f : -1.0f;
    c.bounce.value = 0.7f;
    c.jitter = jitter;
    return c;
}

// At a dt of 0.5 the x and y keys span the whole run, x moving by 6 / 60 = 0.1 a step. The z keys
// lie at 10 and 20, so z goes from 1 to -1 between steps 20 and 40.
void movingOwner(Rig& rig, double dt)
{
    baseEmitter(rig, dt).inheritFactor = 0.5f;
    rig.owner.position[0].envelope = linearKeys(0.0f, 0.0f, 30.0f, 6.0f);
    rig.owner.position[1].envelope = linearKeys(0.0f, 0.1f, 30.0f, -3.0f);
    rig.owner.position[2].envelope = linearKeys(10.0f, 1.0f, 20.0f, -1.0f);
}

// Nothing is set after construction, so a changed default in FXEmitter or FXWind can show up here
// as a difference.
void defaults(Rig& rig, double /*dt*/)
{
    rig.system.emitters.push_back(std::make_unique<FXEmitter>(&rig.owner));
    rig.system.forces.push_back(std::make_unique<FXWind>(&rig.forceOwner));
}

// The emitters are in groups 1 and 2; the last force is in group 3, which matches neither. The
// calls set the order in the system's vectors, and the file lists the emitters in that order, so
// they cannot be swapped freely.
void allForces(Rig& rig, double dt)
{
    baseEmitter(rig, dt).group = 1;
    FXEmitter& second = baseEmitter(rig, dt, &rig.secondOwner);
    second.group = 2;
    second.shape = FXEmitter::SHAPE_SPHERE;
    addWind(rig, FXWind::MODE_TURBULENCE, 0);
    addGravity(rig, FXGravity::MODE_DIRECTIONAL, 2).group = 2;
    addCollision(rig, FXCollision::SHAPE_FLOOR, 0.25f).group = 1;
    addWind(rig, FXWind::MODE_VORTEX, 3).group = 3;
}

struct Scenario
{
    double dt;
    std::function<void(Rig&, double)> build;
};

// The base emitter, changed by `change`.
Scenario emitterWith(double dt, std::function<void(FXEmitter&)> change)
{
    // `change` is captured by value because the lambda outlives this call. It runs after
    // baseEmitter, so what it sets wins over the base values.
    return {dt, [change](Rig& rig, double step) { change(baseEmitter(rig, step)); }};
}

// The base emitter and the effects that `add` puts into the rig.
Scenario baseWith(double dt, std::function<void(Rig&)> add)
{
    return {dt, [add](Rig& rig, double step)
            {
                baseEmitter(rig, step);
                add(rig);
            }};
}

// The keys must equal the names in the file. There are 26 listed entries, 5 from the gravity loop
// and 7 * 5 = 35 from the wind loops, 66 in all; an addition here needs its counterpart in the
// script.
std::map<std::string, Scenario> scenarios()
{
    using E = FXEmitter&;
    using R = Rig&;
    std::map<std::string, Scenario> s = {
        {"box", emitterWith(0.5, [](E) {})},
        {"box_shape4", emitterWith(0.1, [](E e) { e.shape = FXEmitter::SHAPE_BOX_TOO; })},
        {"sphere", emitterWith(1.0 / 30.0, [](E e) { e.shape = FXEmitter::SHAPE_SPHERE; })},
        {"sphere_dt05", emitterWith(0.5, [](E e) { e.shape = FXEmitter::SHAPE_SPHERE; })},
        {"shape_unknown", emitterWith(0.5, [](E e) { e.shape = 7; })},
        {"rate0", {0.1,
                   [](R r, double dt)
                   {
                       FXEmitter& e = baseEmitter(r, dt);
                       e.rateMode = FXEmitter::RATE_PER_FRAME;
                       // With a dt of 0.1 this is a rate of 0.5, in place of the 15 that the base
                       // emitter sets.
                       e.birthRate.value = float(0.05 / dt);
                   }}},
        {"rate3", {0.1,
                   [](R r, double dt)
                   {
                       FXEmitter& e = baseEmitter(r, dt);
                       e.rateMode = FXEmitter::RATE_PER_FRAME_LOW;
                       e.birthRate.value = float(0.04 / dt);
                   }}},
        {"rate_other", emitterWith(0.5, [](E e) { e.rateMode = 2; })},
        {"key0", {0.5, [](R r, double dt) { keyEmitter(r, dt, FXEmitter::KEY_CONTINUOUS); }}},
        {"key1", {0.5, [](R r, double dt) { keyEmitter(r, dt, FXEmitter::KEY_ON_KEY); }}},
        {"key2", {0.5, [](R r, double dt) { keyEmitter(r, dt, FXEmitter::KEY_RESTART); }}},
        {"key3", {0.5, [](R r, double dt) { keyEmitter(r, dt, FXEmitter::KEY_NEVER); }}},
        {"moving_owner", {0.5, movingOwner}},
        {"explosion", emitterWith(0.1,
                                  [](E e)
                                  {
                                      e.shape = FXEmitter::SHAPE_SPHERE;
                                      e.explosionSpeed.value = 2.0f;
                                  })},
        {"max_step", emitterWith(0.5, [](E e) { e.maxStep = 0.2f; })},
        {"no_effect", emitterWith(0.5, [](E e) { e.force = {0.0f, 0.0f, 0.0f}; })},
        {"defaults", {1.0 / 30.0, defaults}},
        {"gravity_m0", baseWith(0.1, [](R r) { addGravity(r, FXGravity::MODE_DIRECTIONAL, 2); })},
        {"gravity_m2", baseWith(0.1, [](R r) { addGravity(r, 2, 2); })},
        {"collision_sphere", baseWith(0.1, [](R r) { addCollision(r, FXCollision::SHAPE_SPHERE, 0.0f); })},
        {"collision_floor", baseWith(0.5, [](R r) { addCollision(r, FXCollision::SHAPE_FLOOR, 0.25f); })},
        {"collision_floor_dt30",
         baseWith(1.0 / 30.0, [](R r) { addCollision(r, FXCollision::SHAPE_FLOOR, 0.25f); })},
        {"collision_floor_flat", baseWith(0.1, [](R r) { addCollision(r, FXCollision::SHAPE_FLOOR, 0.0f); })},
        {"collision_off",
         baseWith(0.1, [](R r) { addCollision(r, FXCollision::SHAPE_FLOOR, 0.25f).collisionType = 1; })},
        {"all_forces", {1.0 / 30.0, allForces}},
        {"all_forces_dt05", {0.5, allForces}},
    };
    // The loop variables are captured by value because the lambdas run long after the loops have
    // ended.
    for (int32_t falloff : {0, 1, 2, 3, 5})
        s["gravity_m1_f" + std::to_string(falloff)] =
            baseWith(0.1, [falloff](R r) { addGravity(r, FXGravity::MODE_POINT, falloff); });
    for (int32_t mode : {0, 1, 2, 3, 4, 7, 10})
        for (int32_t falloff : {0, 1, 2, 3, 5})
            s["wind_m" + std::to_string(mode) + "_f" + std::to_string(falloff)] =
                baseWith(0.1, [mode, falloff](R r) { addWind(r, mode, falloff); });
    return s;
}

// Reads the little-endian reference file; a short read marks it broken.
class Reader
{
public:
    explicit Reader(std::string bytes) : m_bytes(std::move(bytes)) {}
    // Stays false after the first short read, even if a later, smaller read fits, so one check
    // after a batch of reads is enough.
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    template <class T>
    T get()
    {
        T v{};
        if (m_at + sizeof(T) > m_bytes.size())
        {
            m_ok = false;
            return v;
        }
        // Copied rather than cast: names of varying length and single alive bytes leave the floats
        // at unaligned offsets. The bytes are taken as they are, which needs a little-endian
        // machine.
        std::memcpy(&v, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return v;
    }
    std::string text(size_t n)
    {
        if (m_at + n > m_bytes.size())
        {
            m_ok = false;
            return {};
        }
        std::string s = m_bytes.substr(m_at, n);
        m_at += n;
        return s;
    }

private:
    std::string m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

// Must keep the order of recordFloats() and of the floats in the file, since one index serves all
// three.
const char* const FIELD_NAMES[] = {"position.x", "position.y",  "position.z",   "velocity.x",   "velocity.y",
                                   "velocity.z", "lifeLeft",    "motionFactor", "vortexFactor", "thirdFactor"};

// Compares one emitter's pool with the file; stops at the first record that
// differs, naming it and the field.
void expectPool(Reader& in, const FXEmitter& e, const std::string& where)
{
    const int32_t totalBorn = in.get<int32_t>();
    const int32_t lastIndex = in.get<int32_t>();
    const uint32_t count = in.get<uint32_t>();
    EXPECT_EQ(e.totalBorn, totalBorn) << where;
    EXPECT_EQ(e.lastIndex, lastIndex) << where;
    ASSERT_LE(count, size_t(FXEmitter::MAX_PARTICLES)) << where;
    // Covers the whole pool, not just the records in the file. Beyond `count` the expected values
    // stay zero, so a record the model never touched must be all zero bits and not alive.
    for (size_t i = 0; i < e.particles.size(); ++i)
    {
        float expected[10] = {};
        uint8_t alive = 0;
        if (i < count)
        {
            for (float& f : expected)
                f = in.get<float>();
            alive = in.get<uint8_t>();
            ASSERT_TRUE(in.ok()) << "reference file ends early";
        }
        const std::vector<float> actual = recordFloats(e.particles[i]);
        for (int k = 0; k < 10; ++k)
            ASSERT_EQ(std::memcmp(&actual[size_t(k)], &expected[k], sizeof(float)), 0)
                << where << ", record " << i << ", " << FIELD_NAMES[k] << ": " << actual[size_t(k)] << " (bits "
                << std::hex << std::bit_cast<uint32_t>(actual[size_t(k)]) << "), expected " << std::dec
                << expected[k] << " (bits " << std::hex << std::bit_cast<uint32_t>(expected[k]) << ")";
        ASSERT_EQ(e.particles[i].alive, alive) << where << ", record " << i << ", alive";
    }
}
}

TEST(ParticleReference, EveryScenarioEndsWithTheModelsBytes)
{
    Reader in(readWholeFile(PARTICLE_REFERENCE_FILE));
    ASSERT_EQ(in.text(4), "PREF");
    ASSERT_EQ(in.get<uint32_t>(), 1u);
    const uint32_t count = in.get<uint32_t>();
    const auto table = scenarios();
    // Equal counts, together with the lookup of each name below, leave no table entry untested as
    // long as the file repeats no name.
    ASSERT_EQ(count, table.size()) << "the script and this table list different scenarios";

    for (uint32_t n = 0; n < count; ++n)
    {
        const std::string name = in.text(in.get<uint8_t>());
        ASSERT_TRUE(in.ok());
        SCOPED_TRACE(name);
        const auto found = table.find(name);
        ASSERT_NE(found, table.end()) << "scenario missing from the table";
        const Scenario& scenario = found->second;

        // Seeding for each scenario makes its result independent of the ones run before it.
        runtimeSrand(1);
        Rig rig;
        scenario.build(rig, scenario.dt);
        rig.system.update(nullptr, 0.0);
        // The time is a product, not a running sum: adding 0.1 again and again gathers rounding
        // errors and would give other bytes.
        for (int k = 1; k <= STEPS; ++k)
            rig.system.update(nullptr, k * scenario.dt);
        // Drawn before anything else can use the generator. It shows whether the scenario used up
        // as many numbers as the model, even where the pools agree.
        const int nextRand = runtimeRand();

        EXPECT_EQ(uint32_t(nextRand), in.get<uint32_t>()) << "next rand()";
        ASSERT_EQ(rig.system.emitters.size(), in.get<uint32_t>());
        for (size_t e = 0; e < rig.system.emitters.size(); ++e)
        {
            expectPool(in, *rig.system.emitters[e], name + ", emitter " + std::to_string(e));
            // The rest of the file can no longer be lined up.
            if (HasFatalFailure())
                return;
        }
        ASSERT_TRUE(in.ok());
    }
    EXPECT_TRUE(in.atEnd());
}
