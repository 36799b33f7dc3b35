#!/usr/bin/env python3
"""Expected values for the scene tests, computed straight from the envelope,
node, view, camera and bone formulas (not from the C++ code). Run it to see
the numbers that the tests hold; the tests themselves do not need Python."""

import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


# ---------------------------------------------------------------- envelopes

class Key:
    def __init__(self, shape, time, value, tcb=(0, 0, 0), p=(0, 0, 0, 0)):
        self.shape, self.time, self.value = shape, f32(time), f32(value)
        self.t, self.c, self.b = (f32(v) for v in tcb)
        self.p = [f32(v) for v in p]


TCB, HERM, BEZ, LIN, STEP, BEZ2 = range(6)


def outgoing(keys, i0, i1):
    k0, k1 = keys[i0], keys[i1]
    prev = keys[i0 - 1] if i0 > 0 else None
    if k0.shape == TCB:
        a = (1 - k0.t) * (1 + k0.c) * (1 + k0.b)
        b = (1 - k0.t) * (1 - k0.c) * (1 - k0.b)
        d = k1.value - k0.value
        if prev is None:
            return b * d
        return ((k1.time - k0.time) / (k1.time - prev.time)) * (a * (k0.value - prev.value) + b * d)
    if k0.shape in (HERM, BEZ):
        if prev is None:
            return k0.p[1]
        return k0.p[1] * (k1.time - k0.time) / (k1.time - prev.time)
    if k0.shape == LIN:
        d = k1.value - k0.value
        if prev is None:
            return d
        return ((k1.time - k0.time) / (k1.time - prev.time)) * (k0.value - prev.value + d)
    if k0.shape == BEZ2:
        if abs(k0.p[2]) > 0.00001:
            return k0.p[3] * (k1.time - k0.time) / k0.p[2]
        return k0.p[3] * (k1.time - k0.time) * 100000
    return 0.0


def incoming(keys, i0, i1):
    k0, k1 = keys[i0], keys[i1]
    nxt = keys[i1 + 1] if i1 + 1 < len(keys) else None
    if k1.shape == TCB:
        a = (1 - k1.t) * (1 - k1.c) * (1 + k1.b)
        b = (1 - k1.t) * (1 + k1.c) * (1 - k1.b)
        d = k1.value - k0.value
        if nxt is None:
            return a * d
        return ((k1.time - k0.time) / (nxt.time - k0.time)) * (b * (nxt.value - k1.value) + a * d)
    if k1.shape in (HERM, BEZ):
        if nxt is None:
            return k1.p[0]
        return k1.p[0] * (k1.time - k0.time) / (nxt.time - k0.time)
    if k1.shape == LIN:
        d = k1.value - k0.value
        if nxt is None:
            return d
        return ((k1.time - k0.time) / (nxt.time - k0.time)) * (nxt.value - k1.value + d)
    if k1.shape == BEZ2:
        if abs(k1.p[0]) > 0.00001:
            return k1.p[1] * (k1.time - k0.time) / k1.p[0]
        return k1.p[1] * (k1.time - k0.time) * 100000
    return 0.0


def bez(p0, p1, p2, p3, s):
    c = 3 * (p1 - p0)
    b = 3 * (p2 - p1) - c
    a = p3 - p0 - c - b
    return a * s ** 3 + b * s ** 2 + c * s + p0


def bezier2d(keys, i0, i1, t):
    k0, k1 = keys[i0], keys[i1]
    x0 = k0.time
    x1 = k0.time + k0.p[2] if k0.shape == BEZ2 else k0.time + (k1.time - k0.time) / 3
    x2 = k1.time + k1.p[0]
    x3 = k1.time
    t = min(max(t, min(x0, x3)), max(x0, x3))       # the time held to the interval
    s0, s1, s = f32(0.0), f32(1.0), None
    for _ in range(200):
        n = f32(s0 + f32(f32(s1 - s0) * 0.5))
        if s is not None and n == s:
            break
        s = n
        x = bez(x0, x1, x2, x3, s)
        if abs(t - x) <= 0.0001:
            break
        if x > t:
            s1 = s
        else:
            s0 = s
    y0 = k0.value
    y1 = k0.value + k0.p[3] if k0.shape == BEZ2 else k0.value + outgoing(keys, i0, i1) / 3
    return bez(y0, y1, k1.value + k1.p[1], k1.value, s)


def wrap(v, lo, hi):
    v = f32(v)
    r = hi - lo
    if r == 0:
        return lo, 0
    w = v - r * math.floor((v - lo) / r)
    n = -math.trunc((w - v) / r + (0.5 if w > v else -0.5))
    return w, n


def evaluate(keys, pre, post, t):
    if not keys:
        return 0.0
    if len(keys) == 1:
        return keys[0].value
    first, last = keys[0], keys[-1]
    offset = 0.0
    if t < first.time or t > last.time:
        before = t < first.time
        beh = pre if before else post
        if beh == 0:
            return 0.0
        if beh == 1:
            return first.value if before else last.value
        if beh == 5:
            if before:
                return first.value + (t - first.time) * outgoing(keys, 0, 1) / (keys[1].time - first.time)
            return last.value + (t - last.time) * incoming(keys, len(keys) - 2, len(keys) - 1) / (last.time - keys[-2].time)
        if beh in (2, 3, 4):
            t, n = wrap(t, first.time, last.time)
            if beh == 3 and n % 2 != 0:
                t = (last.time - first.time) - t
            if beh == 4:
                offset = (last.value - first.value) * n
    i0, i1 = 0, 1
    while i1 != len(keys) - 1 and t > keys[i1].time:
        i0, i1 = i0 + 1, i1 + 1
    k0, k1 = keys[i0], keys[i1]
    if t == k0.time:
        return offset + k0.value
    if t == k1.time:
        return offset + k1.value
    u = (t - k0.time) / (k1.time - k0.time)
    if k1.shape in (TCB, HERM, BEZ):
        h1 = 2 * u ** 3 - 3 * u ** 2 + 1
        h2 = -2 * u ** 3 + 3 * u ** 2
        h3 = u ** 3 - 2 * u ** 2 + u
        h4 = u ** 3 - u ** 2
        return h1 * k0.value + h2 * k1.value + h3 * outgoing(keys, i0, i1) + h4 * incoming(keys, i0, i1) + offset
    if k1.shape == LIN:
        return k0.value + u * (k1.value - k0.value) + offset
    if k1.shape == STEP:
        return k0.value + offset
    if k1.shape == BEZ2:
        return bezier2d(keys, i0, i1, t) + offset
    return offset


ENVELOPES = {
    'tcbPlain': [Key(TCB, 0, 0), Key(TCB, 1, 1), Key(TCB, 2, 0)],
    'tcbParams': [Key(TCB, 0, 0, (0.5, 0, 0)), Key(TCB, 1, 2, (0, 0.3, -0.2)),
                  Key(TCB, 3, 1, (-0.5, 0, 0.4)), Key(TCB, 4, 4)],
    'hermite': [Key(HERM, 0, 1, p=(0, 2, 0, 0)), Key(HERM, 2, 3, p=(-1, 0.5, 0, 0)), Key(HERM, 3, 0, p=(1, 0, 0, 0))],
    'bezier': [Key(BEZ, 0, 1, p=(0, 2, 0, 0)), Key(BEZ, 2, 3, p=(-1, 0.5, 0, 0)), Key(BEZ, 3, 0, p=(1, 0, 0, 0))],
    'linear': [Key(LIN, 0, 0), Key(LIN, 1, 2), Key(LIN, 3, -1)],
    'stepped': [Key(STEP, 0, 1), Key(STEP, 1, 5), Key(STEP, 2, 3)],
    'mixed': [Key(LIN, 0, 0), Key(TCB, 1, 1), Key(HERM, 2, 3, p=(0.5, -1, 0, 0)), Key(LIN, 4, 2), Key(TCB, 5, 0)],
    'bezier2D': [Key(BEZ2, 0, 0, p=(-0.3, 0, 0.4, 0.8)), Key(BEZ2, 1, 1, p=(-0.25, -0.2, 0.5, 0.1)),
                 Key(BEZ2, 3, 0, p=(-0.6, 0.5, 0, 0))],
    'bezier2DAfterTcb': [Key(TCB, 0, 0), Key(BEZ2, 2, 2, p=(-0.5, 0.3, 0.5, 0))],
    'bezier2DTinyHandle': [Key(BEZ2, 0, 0, p=(0, 0, 0.000005, 0.001)), Key(HERM, 1, 1)],
}
TIMES = {
    'tcbPlain': [0.5, 1.5, 1.0, 0.25],
    'tcbParams': [0.5, 2.0, 2.9, 3.5],
    'hermite': [0.3, 1.7, 2.5],
    'bezier': [0.3, 1.7, 2.5],
    'linear': [0.5, 2.0, 2.5],
    'stepped': [0.5, 1.5, 2.0],
    'mixed': [0.5, 1.5, 3.0, 4.5],
    'bezier2D': [0.2, 0.5, 0.9, 2.0],
    'bezier2DAfterTcb': [0.5, 1.0, 1.5],
    'bezier2DTinyHandle': [0.5],
}

# Behaviours on linear keys (1, 2), (3, 6), (4, 5): the first key not at 0.
BEHAVIOUR_KEYS = [Key(LIN, 1, 2), Key(LIN, 3, 6), Key(LIN, 4, 5)]
BEHAVIOUR_TIMES = [-4.0, -1.3, 0.5, 5.5, 7.2, 10.0]


def envelope_tables():
    print('// shapes')
    for name, keys in ENVELOPES.items():
        for t in TIMES[name]:
            print('    {"%s", %r, %.12g},' % (name, t, evaluate(keys, 1, 1, t)))
    print('// behaviours: code, time, value')
    for code in (0, 1, 2, 3, 4, 5, 7):
        for t in BEHAVIOUR_TIMES:
            print('    {%d, %r, %.12g},' % (code, t, evaluate(BEHAVIOUR_KEYS, code, code, t)))
    tiny = [Key(HERM, 0, 1), Key(BEZ2, 1, 3, p=(-0.000001, 0.002, 0, 0))]
    print('// post linear after a tiny 2-D handle at 2:', evaluate(tiny, 1, 5, 2.0))
    osc = [Key(BEZ2, 1, 0, p=(-0.3, 0, 0.3, 0.5)), Key(BEZ2, 2, 1, p=(-0.3, -0.5, 0.3, 0))]
    print('// oscillating 2-D Bezier from 1 s, at 3.25 (mirrored before the first key):',
          evaluate(osc, 3, 3, 3.25), 'at 0.25:', evaluate(osc, 3, 3, 0.25))
    big = [Key(BEZ2, 100000, 0, p=(-1, 0, 1000, 3)), Key(BEZ2, 200000, 10, p=(-1000, 0, 1, 0))]
    print('// 2-D Bezier over large times at 150000.3:', evaluate(big, 1, 1, 150000.3))


# ---------------------------------------------------------------- matrices

def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def ident():
    return [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def trans(x, y, z):
    m = ident()
    m[3][0], m[3][1], m[3][2] = x, y, z
    return m


def scal(x, y, z):
    m = ident()
    m[0][0], m[1][1], m[2][2] = x, y, z
    return m


def rx(a):
    c, s = math.cos(a), math.sin(a)
    return [[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]]


def ry(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]]


def rz(a):
    c, s = math.cos(a), math.sin(a)
    return [[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def chain(*ms):
    r = ident()
    for m in ms:
        r = mat_mul(r, m)
    return r


def transposed_rot(m):
    # Inverse of a pure rotation.
    r = ident()
    for i in range(3):
        for j in range(3):
            r[i][j] = m[j][i]
    return r


def point(p, m):
    return [sum(p[k] * m[k][c] for k in range(3)) + m[3][c] for c in range(3)]


def show(name, m):
    print('    // %s' % name)
    print('    {' + ', '.join('%.9g' % m[r][c] for r in range(4) for c in range(4)) + '},')


def node_local(pos, hpb, scale, pivot=(0, 0, 0), pivot_rot=(0, 0, 0), order=(1, 0, 2), angles=None):
    h, p, b = hpb
    if angles is None:
        angles = (-p, h, -b)  # rx, ry, rz from keyframed channels
    ax, ay, az = angles
    rot = {0: rx(-ax), 1: ry(ay), 2: rz(-az)}
    m = chain(trans(-pivot[0], -pivot[1], -pivot[2]), scal(*scale))
    for i in (2, 1, 0):
        m = mat_mul(m, rot[order[i]])
    m = chain(m, rz(pivot_rot[2]), rx(pivot_rot[0]), ry(pivot_rot[1]))
    return m, rot


def node_tables():
    # Rotation order: channels heading 0.3, pitch −0.4, bank 0.7 with scale and pivot.
    common = dict(pos=(1, 2, 3), hpb=(0.3, -0.4, 0.7), scale=(2, 1, 0.5), pivot=(0.5, -1, 2),
                  pivot_rot=(0.1, 0.2, -0.3))
    for order in ((1, 0, 2), (0, 1, 2), (2, 1, 0)):
        m, _ = node_local(order=order, **{k: v for k, v in common.items()})
        m = mat_mul(m, trans(*common['pos']))
        show('order %s' % (order,), m)
    # Parent chain: grandparent, parent, child.
    g, _ = node_local((0, 0, 5), (1.0, 0, 0), (1, 1, 1))
    g = mat_mul(g, trans(0, 0, 5))
    p, _ = node_local((2, 0, 0), (0, 0.5, 0), (3, 3, 3))
    p = mat_mul(p, trans(2, 0, 0))
    c, _ = node_local((0, 1, 0), (0, 0, 0.25), (1, 2, 1))
    c = mat_mul(c, trans(0, 1, 0))
    show('child of parent of grandparent', chain(c, p, g))
    # Targeted heading and pitch with a parent: node at (1, 0, 0) under a
    # parent turned by heading 0.5 and pitch 0.2 at (0, 2, 0); target at (4, 6, 8)
    # with pivot (0, 1, 0) and no rotation.
    par, _ = node_local((0, 2, 0), (0.5, 0.2, 0), (1, 1, 1))
    par = mat_mul(par, trans(0, 2, 0))
    tgt = (4, 6, 8)  # the target's pivot (0, 1, 0) lands on its position
    P = point((1, 0, 0), par)
    d = [tgt[i] - P[i] for i in range(3)]
    ang_y = math.atan2(d[0], d[2])
    ang_x = math.atan2(d[1], math.hypot(d[0], d[2]))
    m, _ = node_local((1, 0, 0), (0, 0, 0), (1, 1, 1), angles=(ang_x, ang_y, 0))
    # Parent's rotation chain: its second and third order entries (pitch X,
    # then bank Z) then its pivot rotation (none).
    prot = chain(rx(0.2), rz(0))
    m = chain(m, transposed_rot(prot), trans(1, 0, 0), par)
    show('targeted child of a turned parent', m)
    # Align to path under a parent whose heading turns from 0 to pi/2 in 1 s:
    # the child moves along the parent's x axis at 1 unit/s; look-ahead 0.25 s.
    quarter = f32(math.pi / 2)
    t, la = 0.5, 0.25
    p0 = point((t, 0, 0), ry(quarter * t))
    p1 = point((t + la, 0, 0), ry(quarter * (t + la)))
    head = math.atan2(p1[0] - p0[0], p1[2] - p0[2])
    m = chain(ry(head), trans(t, 0, 0), ry(quarter * t))
    show('aligned child of a turning parent at 0.5', m)
    # Bones: parent bone rest, child rest, child world.
    pr = chain(rz(0.3), rx(0.2), ry(-0.5), trans(1, 2, 3))
    cr = chain(rz(-0.1), rx(0.4), ry(0.25), trans(0, 0, 2))
    show('child bone rest world', mat_mul(cr, pr))
    pw, _ = node_local((0, 1, 0), (0.6, 0, 0), (1, 1, 1))
    pw = mat_mul(pw, trans(0, 1, 0))
    cw, _ = node_local((0, 0, 2), (0, 0.3, 0), (1, 1, 1))
    cw = mat_mul(cw, trans(0, 0, 2))
    show('child bone world', mat_mul(cw, pw))


def camera_values():
    k = math.pi / 360
    fov_h = 2 * math.atan(1 / 2.4) * 180 / math.pi
    fov_v = 2 * math.atan(1 / 3.2) * 180 / math.pi
    print('// fields of view', fov_h, fov_v)
    print('// zoom 3.2 m00 m11', 1 / math.tan(fov_h * k), 1 / math.tan(fov_v * k))
    # Left eye: depth 1, separation 0.06, m00 2.4; extrusion 4 moves the eye.
    print('// left eye shift', 1 * 0.06 * 2.4 * -0.5, 'eye offset', -0.5 * 4 * 1 * 0.06)

def projection_values():
    print('// perspective depth mapping: near, far, maxFar -> m22, m32')
    for near, far, max_far in ((1, 100, 3.4028235e38), (0, 10, 3.4028235e38), (5, 2, 3.4028235e38),
                               (1, 1e30, 1000), (1e5, 1e5, 3.4028235e38)):
        n = max(near - 0.0001, 0.01)
        f = max(min(far, max_far), n) + 0.0001
        q = f / (f - n)
        print('    {%r, %r, %r, %.9g, %.9g},' % (near, far, max_far, q, -q * n))
    print('// orthographic depth mapping')
    for near, far in ((0, 10), (2, 1), (1e5, 1e5)):
        n = near - 0.000001
        f = max(far, n) + 0.000001
        s = 1 / (f - n)
        print('    {%r, %r, %.9g, %.9g},' % (near, far, s, -s * n))


def viewport_values():
    # (render width, height, aspect percent, fov h, fov v, cylindrical angle,
    # fixed function) -> (x, y, width, height); a hair below a whole pixel
    # counts as that pixel.
    k = math.pi / 360
    fov_h = 2 * math.atan(1 / 2.4) * 180 / math.pi
    fov_v = 2 * math.atan(1 / 3.2) * 180 / math.pi

    def tr(v):
        return math.trunc(v + 0.0001)

    print('// viewports')
    for w, h, P, fh, fv, cyl, fixed in ((512, 512, 75, fov_h, fov_v, 0, True), (800, 450, 56.25, fov_h, fov_v, 0, True),
                                        (400, 400, 100, fov_h, fov_v, 0, True), (512, 384, 75, fov_h, fov_v, 90, False),
                                        (512, 384, 75, fov_h, fov_v, 90, True), (512, 512, 75, 90, 90, 0, True),
                                        (640, 480, 75, 100, 60, 0, True)):
        a = math.tan(fh * k)
        if not fixed and cyl > 0.0001:
            a = a * (cyl * k) / math.tan(cyl * k)
        r = math.tan(fv * k) * 100 / a
        if r <= P:
            height = tr(r / P * h)
            print('   ', (w, h, P, fh, fv, cyl, fixed), '->', (0, tr((h - height) * 0.5), w, height))
        else:
            width = tr(P / r * w)
            print('   ', (w, h, P, fh, fv, cyl, fixed), '->', (tr((w - width) * 0.5), 0, width, h))


if __name__ == '__main__':
    envelope_tables()
    node_tables()
    camera_values()
    projection_values()
    viewport_values()
