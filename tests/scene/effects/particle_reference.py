#!/usr/bin/env python3
"""Reference model of the particle effects: emitter, wind, gravity,
collision and the scene's particle update, written from the algorithms and
their floating-point rules (float32 fields and settings, double where t or
dt enters and one rounding where a float is stored, the runtime generator
called in the same order). It runs the scenarios of ParticleReferenceTest.cpp
for 60 steps and writes what they must end with to data/particles.bin, which
the test compares byte for byte; the test itself does not need Python.

Run it after changing an algorithm or a scenario (both sides must change):
    python3 tests/scene/effects/particle_reference.py

File layout, little-endian:
    "PREF", u32 version (1), u32 scenario count; per scenario:
    u8 name length, name, u32 next rand() after the run, u32 emitter count;
    per emitter: i32 totalBorn, i32 lastIndex, u32 record count n, then n
    records of 10 float32 (position, velocity, lifeLeft, motionFactor,
    vortexFactor, thirdFactor) and u8 alive. Records from n on are zero.
"""

import math
import os
import struct

STEPS = 60
MAX_PARTICLES = 10000


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


# Double results of +, −, ×, ÷ and sqrt on float32 values round to the same
# float32 as the single-precision operation, so f32(a op b) is that operation.
def add(a, b):
    return tuple(f32(x + y) for x, y in zip(a, b))


def sub(a, b):
    return tuple(f32(x - y) for x, y in zip(a, b))


def scale(a, s):
    return tuple(f32(x * s) for x in a)


def length(v):
    return f32(math.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))))


def normalize(v):
    n = length(v)
    if n == 0.0:
        return v
    inv = f32(1.0 / n)
    return scale(v, inv)


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


class Rand:
    """The runtime generator: state × 214013 + 2531011, bits 16 to 30."""

    def __init__(self, seed=1):
        self.state = seed

    def __call__(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


rand = Rand()


def U():
    return f32(f32(rand() / 32768.0) - 0.5)


# ------------------------------------------------------------ time and nodes

class LinearEnvelope:
    """Two linear keys, constant before the first and after the last."""

    def __init__(self, t0, v0, t1, v1):
        self.keys = [(f32(t0), f32(v0)), (f32(t1), f32(v1))]

    def evaluate(self, t):
        (t0, v0), (t1, v1) = self.keys
        if t < t0:
            return v0
        if t > t1:
            return v1
        if t == t0:
            return v0
        if t == t1:
            return v1
        u = (t - t0) / (t1 - t0)
        return v0 + u * (v1 - v0) + 0.0

    def find_key(self, t):
        return 0 if self.keys[0][0] < t else len(self.keys) - 1


class Animated:
    def __init__(self, value, envelope=None):
        self.value = f32(value)
        self.envelope = envelope

    def get(self, t):
        return self.envelope.evaluate(t) if self.envelope else self.value


IDENTITY = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0)


class Owner:
    def __init__(self, x, y, z):
        self.position = [Animated(x), Animated(y), Animated(z)]
        # The 3 × 3 part of the world matrix, row by row.
        self.axes = IDENTITY

    def matrix(self, t):
        return self.axes, tuple(f32(c.get(t)) for c in self.position)


# ------------------------------------------------------------------ effects

class Record:
    __slots__ = ('position', 'velocity', 'life', 'motion', 'vortex', 'third', 'alive')

    def __init__(self):
        self.position = (0.0, 0.0, 0.0)
        self.velocity = (0.0, 0.0, 0.0)
        self.life = self.motion = self.vortex = self.third = 0.0
        self.alive = 0


class Emitter:
    def __init__(self, owner):
        self.owner = owner
        self.group = 0
        self.capacity = MAX_PARTICLES
        self.max_step = 0.0
        self.birth_rate = Animated(100.0)
        self.life_time = Animated(1000.0)
        self.life_time_variation = Animated(0.0)
        self.velocity = [Animated(0.0), Animated(0.0), Animated(0.0)]
        self.explosion_speed = Animated(0.0)
        self.motion_base = Animated(1.0)
        self.motion_variation = Animated(0.0)
        self.vortex_base = Animated(4.0)
        self.vortex_variation = Animated(0.0)
        self.third_base = Animated(50.0)
        self.third_variation = Animated(0.0)
        self.inherit = 0.0
        self.size = (1.0, 1.0, 1.0)
        self.force = (0.0, 0.0, 0.0)
        self.shape = 1
        self.rate_mode = 1
        self.key_mode = 0
        self.records = [Record() for _ in range(MAX_PARTICLES)]
        self.reset()

    def reset(self):
        for i in range(MAX_PARTICLES):
            self.records[i] = Record()
        self.last_index = 0
        self.total_born = 0
        self.accumulator = 0.0

    def record_count(self):
        return max(0, min(self.capacity, MAX_PARTICLES))

    def emit(self, t, dt):
        if self.key_mode == 3:
            return
        if self.key_mode in (1, 2):
            env = self.owner.position[0].envelope
            passed = env is not None and env.find_key(t) != env.find_key(t - dt)
            if self.key_mode == 1 and env is not None and not passed:
                return
            if self.key_mode == 2 and passed:
                self.reset()
        p = self.owner.matrix(t)[1]
        e = sub(p, self.owner.matrix(t - 1.0)[1])
        rate = f32(self.birth_rate.get(t))
        if self.rate_mode in (0, 3):
            due = rate * dt * 30.0 + self.accumulator
        elif self.rate_mode == 1:
            due = rate * dt + self.accumulator
        else:
            due = None
        if due is not None:
            self.accumulator = due
            self.total_born = int(due)
        if self.total_born > self.record_count():
            return
        s = {name: f32(a.get(t)) for name, a in (
            ('life', self.life_time), ('life_var', self.life_time_variation),
            ('vx', self.velocity[0]), ('vy', self.velocity[1]), ('vz', self.velocity[2]),
            ('explosion', self.explosion_speed), ('mb', self.motion_base), ('mv', self.motion_variation),
            ('vb', self.vortex_base), ('vv', self.vortex_variation),
            ('tb', self.third_base), ('tv', self.third_variation))}
        i = self.last_index + 1
        while i < self.total_born:
            self.birth(self.records[i], p, e, s)
            i += 1
        self.last_index = i - 1

    def birth_position(self, p):
        if self.shape in (0, 4):
            z = f32(U() * self.size[2])
            y = f32(U() * self.size[1])
            x = f32(U() * self.size[0])
            return add(p, (x, y, z))
        if self.shape == 1:
            a = f32(U() * self.size[2])
            b = f32(U() * self.size[1])
            c = f32(U() * self.size[0])
            d = normalize((c, b, a))
            k = f32(rand() / 65536.0)
            return add(p, scale(d, k))
        return p

    def birth(self, r, p, e, s):
        r.position = self.birth_position(p)
        if self.rate_mode == 3 and r.position[1] > 0.0:
            return
        r.life = f32(s['life'] + f32(U() * s['life_var']))
        r.motion = f32(s['mb'] + f32(f32(2.0 * U()) * s['mv']))
        r.vortex = f32(s['vb'] - f32(f32(rand() / 32768.0) * s['vv']))
        r.third = f32(s['tb'] + f32(f32(2.0 * U()) * s['tv']))
        r.velocity = scale((s['vx'], s['vy'], s['vz']), r.motion)
        out = normalize(sub(r.position, p))
        r.velocity = add(r.velocity, scale(scale(out, s['explosion']), r.motion))
        r.velocity = add(r.velocity, scale(scale(e, r.motion), self.inherit))
        r.alive = 1

    def apply(self, records, t, dt):
        for r in records:
            if not r.alive:
                continue
            r.life = f32(r.life - dt)
            if r.life <= 0.0:
                r.alive = 0
                continue
            r.velocity = tuple(f32(v * dt + f * dt) for v, f in zip(r.velocity, self.force))

    def step(self, dt):
        if dt == 0.0:
            return
        per_second = 1.0 / dt
        for r in self.records[:self.record_count()]:
            if not r.alive:
                continue
            if self.max_step > 0.0:
                n = f32(length(r.velocity) * dt)
                if n > self.max_step:
                    r.velocity = scale(r.velocity, f32(self.max_step / n))
            r.position = add(r.position, r.velocity)
            r.velocity = tuple(f32(v * per_second) for v in r.velocity)


def falloff_factor(falloff, d, r):
    if falloff == 0:
        return 1.0 if d <= r else 0.0
    if falloff == 1:
        inv = f32(1.0 / d) if d != 0.0 else math.inf
        return inv if inv <= r else 0.0
    if falloff == 3:
        return d if d <= r else 0.0
    return 1.0


class Wind:
    def __init__(self, owner):
        self.owner = owner
        self.group = 0
        self.mode = 7
        self.falloff = 0
        self.radius = Animated(1.0)
        self.strength = Animated(1.0)
        self.direction = [Animated(0.0), Animated(0.1), Animated(0.0)]

    def apply(self, records, t, dt):
        m, o = self.owner.matrix(t)
        radius = f32(self.radius.get(t))
        strength = f32(self.strength.get(t))
        w = tuple(f32(a.get(t)) for a in self.direction)
        local = tuple(f32(f32(f32(w[0] * m[c]) + f32(w[1] * m[3 + c])) + f32(w[2] * m[6 + c])) for c in range(3))
        for r in records:
            if not r.alive:
                continue
            if self.mode == 7:
                a, b, c = U(), U(), U()
                r.velocity = tuple(f32(v + f32(n * r.motion) * dt) for v, n in zip(r.velocity, (c, b, a)))
                continue
            away = sub(r.position, o)
            f = falloff_factor(self.falloff, length(away), radius)
            k0 = f32(f32(f32(f * r.motion) * strength) * dt)
            if self.mode == 0:
                r.velocity = add(r.velocity, scale(w, k0))
            elif self.mode == 1:
                r.velocity = add(r.velocity, scale(normalize(away), k0))
            elif self.mode == 2:
                tangent = (-away[2], 0.0, away[0])
                r.velocity = add(r.velocity, scale(scale(tangent, k0), r.vortex))
                r.velocity = tuple(f32(v + f32(f32(wc * f) * r.motion) * dt) for v, wc in zip(r.velocity, w))
            elif self.mode == 3:
                n = normalize((away[0], 0.0, away[2]))
                r.velocity = add(r.velocity, scale((n[0], w[1], n[2]), k0))
            elif self.mode == 10:
                if r.position[1] < 0.0:
                    r.velocity = add(r.velocity, scale(local, k0))


class Gravity:
    def __init__(self, owner):
        self.owner = owner
        self.group = 0
        self.mode = 0
        self.falloff = 0
        self.radius = Animated(1.0)
        self.strength = Animated(1.0)
        self.direction = (0.0, 0.0, 0.0)

    def apply(self, records, t, dt):
        if self.mode not in (0, 1):
            return
        o = self.owner.matrix(t)[1]
        radius = f32(self.radius.get(t))
        strength = f32(self.strength.get(t))
        falloff = -1 if self.falloff == 3 else self.falloff
        for r in records:
            if not r.alive:
                continue
            away = sub(r.position, o)
            d = length(away)
            k0 = f32(f32(f32(falloff_factor(falloff, d, radius) * r.motion) * strength) * dt)
            if self.mode == 0:
                r.velocity = add(r.velocity, scale(scale(self.direction, k0), 10.0))
            elif d != 0.0:
                unit = tuple(f32(c / d) for c in away)
                r.velocity = add(r.velocity, scale(unit, f32(k0 / d)))


def unit_by_division(v, n):
    if n == 0.0:
        return (0.0, 0.0, 0.0)
    return tuple(f32(c / n) for c in v)


class Collision:
    def __init__(self, owner):
        self.owner = owner
        self.group = 0
        self.collision_type = 0
        self.shape = 0
        self.radius = Animated(1.0)
        self.bounce = Animated(1.0)
        self.jitter = 0.0

    def apply(self, records, t, dt):
        if self.collision_type != 0 or self.shape not in (0, 2):
            return
        o = self.owner.matrix(t)[1]
        a = f32(self.radius.get(t))
        b = f32(self.bounce.get(t))
        if self.shape == 0:
            for r in records:
                if not r.alive:
                    continue
                away = sub(r.position, o)
                d = length(away)
                if d < a:
                    push = scale(scale(unit_by_division(away, d), length(r.velocity)), b)
                    r.velocity = add(r.velocity, push)
            return
        height = f32(o[1] + a)
        jitter = self.jitter
        for r in records:
            if not r.alive:
                continue
            nz = f32(f32(f32(rand() * jitter) / 16384.0) - jitter)
            nx = f32(f32(f32(rand() * jitter) / 16384.0) - jitter)
            n = normalize((nx, 1.0, nz))
            if f32(r.position[1] - height) < 0.0:
                speed = length(r.velocity)
                v = unit_by_division(r.velocity, speed)
                twice = f32(2.0 * dot(v, n))
                r.velocity = scale(scale(sub(v, scale(n, twice)), speed), b)
                r.position = (r.position[0], height, r.position[2])


class System:
    def __init__(self):
        self.emitters = []
        self.forces = []
        self.last = -1.0

    def update(self, t):
        dt = 0.0 if self.last < 0.0 else t - self.last
        if not dt >= 0.0:
            for e in self.emitters:
                e.reset()
            dt = 0.0
        if dt != 0.0:
            for e in self.emitters:
                e.emit(t, dt)
            for e in self.emitters:
                e.apply(e.records[:e.record_count()], t, dt)
            for f in self.forces:
                for e in self.emitters:
                    if f.group == 0 or f.group == e.group:
                        f.apply(e.records[:e.record_count()], t, dt)
        for e in self.emitters:
            e.step(dt)
        self.last = t


# ---------------------------------------------------------------- scenarios
# Mirrors the table in ParticleReferenceTest.cpp.

class Rig:
    def __init__(self):
        self.owner = Owner(0.25, 0.1, -0.125)
        self.second_owner = Owner(-0.5, 0.3, 0.25)
        self.force_owner = Owner(0.5, -0.25, 0.75)
        self.force_owner.axes = tuple(f32(v) for v in (0.6, 0.0, -0.8, 0.0, 1.0, 0.0, 0.8, 0.0, 0.6))
        self.system = System()


def base_emitter(rig, dt, owner=None):
    e = Emitter(owner or rig.owner)
    e.capacity = 64
    e.shape = 0
    e.birth_rate = Animated(f32(1.5 / dt))
    e.life_time = Animated(f32(30.0 * dt))
    e.life_time_variation = Animated(f32(12.0 * dt))
    e.velocity = [Animated(0.5), Animated(0.25), Animated(-0.75)]
    e.motion_variation = Animated(0.25)
    e.vortex_variation = Animated(1.5)
    e.third_variation = Animated(10.0)
    e.size = (f32(1.5), f32(0.75), f32(1.25))
    e.force = (0.0, f32(-0.5), f32(0.1))
    rig.system.emitters.append(e)
    return e


def key_emitter(rig, dt, mode):
    e = base_emitter(rig, dt)
    e.capacity = 200
    e.birth_rate = Animated(f32(4.5 / dt))
    e.key_mode = mode
    rig.owner.position[0].envelope = LinearEnvelope(5.0, 0.25, 20.0, 3.0)


def add_wind(rig, mode, falloff):
    w = Wind(rig.force_owner)
    w.mode = mode
    w.falloff = falloff
    w.radius = Animated(3.0)
    w.strength = Animated(0.7)
    w.direction = [Animated(0.3), Animated(0.4), Animated(-0.2)]
    rig.system.forces.append(w)
    return w


def add_gravity(rig, mode, falloff):
    g = Gravity(rig.force_owner)
    g.mode = mode
    g.falloff = falloff
    g.radius = Animated(3.0)
    g.strength = Animated(-0.6)
    g.direction = (0.0, -1.0, 0.25)
    rig.system.forces.append(g)
    return g


def add_collision(rig, shape, jitter):
    c = Collision(rig.force_owner)
    c.shape = shape
    c.radius = Animated(1.5 if shape == 0 else -1.0)
    c.bounce = Animated(0.7)
    c.jitter = f32(jitter)
    rig.system.forces.append(c)
    return c


def set_attr(obj, **values):
    for k, v in values.items():
        setattr(obj, k, v)
    return obj


def moving_owner(rig, dt):
    e = base_emitter(rig, dt)
    e.inherit = f32(0.5)
    p = rig.owner.position
    p[0].envelope = LinearEnvelope(0.0, 0.0, 30.0, 6.0)
    p[1].envelope = LinearEnvelope(0.0, 0.1, 30.0, -3.0)
    p[2].envelope = LinearEnvelope(10.0, 1.0, 20.0, -1.0)


def defaults(rig, dt):
    rig.system.emitters.append(Emitter(rig.owner))
    rig.system.forces.append(Wind(rig.force_owner))


def all_forces(rig, dt):
    first = base_emitter(rig, dt)
    first.group = 1
    second = base_emitter(rig, dt, rig.second_owner)
    second.group = 2
    second.shape = 1
    add_wind(rig, 7, 0)
    add_gravity(rig, 0, 2).group = 2
    add_collision(rig, 2, 0.25).group = 1
    add_wind(rig, 2, 3).group = 3


SCENARIOS = [
    ('box', 0.5, lambda r, dt: base_emitter(r, dt)),
    ('box_shape4', 0.1, lambda r, dt: set_attr(base_emitter(r, dt), shape=4)),
    ('sphere', 1.0 / 30.0, lambda r, dt: set_attr(base_emitter(r, dt), shape=1)),
    ('sphere_dt05', 0.5, lambda r, dt: set_attr(base_emitter(r, dt), shape=1)),
    ('shape_unknown', 0.5, lambda r, dt: set_attr(base_emitter(r, dt), shape=7)),
    ('rate0', 0.1, lambda r, dt: set_attr(base_emitter(r, dt), rate_mode=0,
                                          birth_rate=Animated(f32(0.05 / dt)))),
    ('rate3', 0.1, lambda r, dt: set_attr(base_emitter(r, dt), rate_mode=3,
                                          birth_rate=Animated(f32(0.04 / dt)))),
    ('rate_other', 0.5, lambda r, dt: set_attr(base_emitter(r, dt), rate_mode=2)),
    ('key0', 0.5, lambda r, dt: key_emitter(r, dt, 0)),
    ('key1', 0.5, lambda r, dt: key_emitter(r, dt, 1)),
    ('key2', 0.5, lambda r, dt: key_emitter(r, dt, 2)),
    ('key3', 0.5, lambda r, dt: key_emitter(r, dt, 3)),
    ('moving_owner', 0.5, moving_owner),
    ('explosion', 0.1, lambda r, dt: set_attr(base_emitter(r, dt), shape=1, explosion_speed=Animated(2.0))),
    ('max_step', 0.5, lambda r, dt: set_attr(base_emitter(r, dt), max_step=f32(0.2))),
    ('no_effect', 0.5, lambda r, dt: set_attr(base_emitter(r, dt), force=(0.0, 0.0, 0.0))),
    ('defaults', 1.0 / 30.0, defaults),
    ('gravity_m0', 0.1, lambda r, dt: (base_emitter(r, dt), add_gravity(r, 0, 2))),
    ('gravity_m2', 0.1, lambda r, dt: (base_emitter(r, dt), add_gravity(r, 2, 2))),
    ('collision_sphere', 0.1, lambda r, dt: (base_emitter(r, dt), add_collision(r, 0, 0.0))),
    ('collision_floor', 0.5, lambda r, dt: (base_emitter(r, dt), add_collision(r, 2, 0.25))),
    ('collision_floor_dt30', 1.0 / 30.0, lambda r, dt: (base_emitter(r, dt), add_collision(r, 2, 0.25))),
    ('collision_floor_flat', 0.1, lambda r, dt: (base_emitter(r, dt), add_collision(r, 2, 0.0))),
    ('collision_off', 0.1, lambda r, dt: (base_emitter(r, dt), set_attr(add_collision(r, 2, 0.25),
                                                                         collision_type=1))),
    ('all_forces', 1.0 / 30.0, all_forces),
    ('all_forces_dt05', 0.5, all_forces),
]
for falloff in (0, 1, 2, 3, 5):
    SCENARIOS.append(('gravity_m1_f%d' % falloff, 0.1,
                      lambda r, dt, f=falloff: (base_emitter(r, dt), add_gravity(r, 1, f))))
for mode in (0, 1, 2, 3, 4, 7, 10):
    for falloff in (0, 1, 2, 3, 5):
        SCENARIOS.append(('wind_m%d_f%d' % (mode, falloff), 0.1,
                          lambda r, dt, m=mode, f=falloff: (base_emitter(r, dt), add_wind(r, m, f))))


def run(build, dt):
    global rand
    rand = Rand(1)
    rig = Rig()
    build(rig, dt)
    rig.system.update(0.0)
    for k in range(1, STEPS + 1):
        rig.system.update(k * dt)
    return rig.system, rand()


def record_bytes(r):
    values = r.position + r.velocity + (r.life, r.motion, r.vortex, r.third)
    return struct.pack('<10fB', *values, r.alive)


def main():
    out = bytearray(b'PREF')
    out += struct.pack('<II', 1, len(SCENARIOS))
    for name, dt, build in SCENARIOS:
        system, next_rand = run(build, dt)
        out += struct.pack('<B', len(name)) + name.encode()
        out += struct.pack('<II', next_rand, len(system.emitters))
        for e in system.emitters:
            count = e.last_index + 1
            out += struct.pack('<iiI', e.total_born, e.last_index, count)
            for r in e.records[:count]:
                out += record_bytes(r)
            assert all(record_bytes(r) == record_bytes(Record()) for r in e.records[count:])
        alive = sum(r.alive for e in system.emitters for r in e.records)
        print('%-22s dt %-8.5g born %5s alive %4d next rand %5d' %
              (name, dt, '/'.join(str(e.total_born) for e in system.emitters), alive, next_rand))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'particles.bin')
    with open(path, 'wb') as f:
        f.write(out)
    print('%d scenarios, %d bytes: %s' % (len(SCENARIOS), len(out), path))


if __name__ == '__main__':
    main()
