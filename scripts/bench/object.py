#!/usr/bin/env python3
"""Loads a large LightWave object in the player and records one 320 x 240
frame of it, against `assimp info -r` reading the same file, as whole
processes in interleaved pairs: time and peak resident memory.

    scripts/bench/object.py BUILD/player/glimmerhold BUILD/tools/sarc [--pairs 7]

The object is the 1000 x 1000-quad grid of the LWO2 benchmarks (one layer,
one surface, a UV map; 1 002 001 points, about 47 MB), lying loose beside a
small archive that holds the scene script, the meta script and the scene.
The recording's size comes from the stored display settings of a temporary
XDG_CONFIG_HOME. Without assimp (Debian package assimp-utils) the player is
timed alone and the ratio is skipped.
"""

import argparse
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pairs  # noqa: E402

GRID = 1000


def u2(v):
    return struct.pack(">H", v)


def u4(v):
    return struct.pack(">I", v)


def f4(v):
    return struct.pack(">f", v)


def vx4(v):
    return u4(0xFF000000 | v)


def s0(s):
    b = s.encode() + b"\0"
    return b + b"\0" if len(b) & 1 else b


def chunk(name, body):
    return name.encode() + u4(len(body)) + body + (b"\0" if len(body) & 1 else b"")


def sub(name, body):
    return name.encode() + u2(len(body)) + body + (b"\0" if len(body) & 1 else b"")


def grid_object():
    """The grid of tests/lightwave/bench/GridObject.h, byte for byte."""
    side = GRID + 1
    points = bytearray()
    uvs = bytearray(b"TXUV" + u2(2) + s0("uv"))
    for y in range(side):
        for x in range(side):
            points += struct.pack(">fff", float(x), float(y), 0.0)
            uvs += vx4(y * side + x) + struct.pack(">ff", x / GRID, y / GRID)
    polygons = bytearray(b"FACE")
    tags = bytearray(b"SURF")
    for y in range(GRID):
        for x in range(GRID):
            p = y * side + x
            polygons += u2(4) + vx4(p) + vx4(p + 1) + vx4(p + side + 1) + vx4(p + side)
            tags += vx4(y * GRID + x) + u2(0)
    block = sub("BLOK", sub("IMAP", s0("\x80") + sub("CHAN", b"COLR")) + sub("PROJ", u2(5)) + sub("IMAG", u2(1)) +
                sub("VMAP", s0("uv")))
    body = (chunk("TAGS", s0("Grid")) + chunk("LAYR", u2(0) + u2(0) + f4(0) * 3 + s0("grid")) +
            chunk("PNTS", bytes(points)) + chunk("VMAP", bytes(uvs)) + chunk("POLS", bytes(polygons)) +
            chunk("PTAG", bytes(tags)) + chunk("CLIP", u4(1) + sub("STIL", s0("grid.png"))) +
            chunk("SURF", s0("Grid") + s0("") + block))
    return b"FORM" + u4(len(body) + 4) + b"LWO2" + body


def motion(values):
    out = "NumChannels 9\n"
    for i, v in enumerate(values):
        out += "Channel %d\n{ Envelope\n  1\n  Key %g 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n" % (i, v)
    return out


SCENE = ("LWSC\n3\n\nFirstFrame 0\nLastFrame 60\nFrameStep 1\nFramesPerSecond 30\n\n"
         "AmbientColor 1 1 1\nAmbientIntensity 0.5\n\n"
         "LoadObjectLayer 1 grid.lwo\nObjectMotion\n" + motion([0, 0, 0, 0, 0, 0, 1, 1, 1]) +
         "\nAddLight\nLightName Light\nLightMotion\n" + motion([0, 0, 0, 0, 0.5, 0, 1, 1, 1]) +
         "LightColor 1 1 1\nLightIntensity 1\nLightType 0\n"
         "\nAddCamera\nCameraName Camera\nCameraMotion\n" + motion([500, 500, -900, 0, 0, 0, 1, 1, 1]) +
         "ZoomFactor 2\n")

SCRIPT = """0:00.000 version "1.0"
0:00.000 loadmetascript grid.mts
0:00.000 activemeta grid.mts
0:00.000 restart
0:00.000 clear grid 3 0xFF000000
0:00.000 start grid
0:00.000 cam grid 0
0:02.000 stopdemo
"""

CONFIG = """[Software\\\\Corvane Studio\\\\Glimmerhold]
ResolutionWidth = i:320
ResolutionHeight = i:240
[Software\\\\Corvane Studio\\\\Duskwheel 3D]
windowed = i:0
nosound = i:1
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("player")
    parser.add_argument("sarc")
    parser.add_argument("--pairs", type=int, default=7)
    args = parser.parse_args()
    player, sarc = os.path.abspath(args.player), os.path.abspath(args.sarc)
    work = tempfile.mkdtemp(prefix="object-bench-")
    try:
        content = os.path.join(work, "content")
        os.mkdir(content)
        for name, text in (("scene.scr", SCRIPT), ("grid.mts", "grid.lws\n"), ("grid.lws", SCENE)):
            with open(os.path.join(content, name), "w") as f:
                f.write(text)
        show = os.path.join(work, "show")
        os.mkdir(show)
        pairs.run([sarc, "pack", os.path.join(show, "bench.sar"), "-C", content, "scene.scr", "grid.mts", "grid.lws"])
        lwo = os.path.join(show, "grid.lwo")
        with open(lwo, "wb") as f:
            f.write(grid_object())
        config = os.path.join(work, "config")
        os.mkdir(config)
        with open(os.path.join(config, "glimmerhold.conf"), "w") as f:
            f.write(CONFIG.replace("\\\\", "\\"))
        env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_CONFIG_DIRS=config, SDL_VIDEODRIVER="offscreen",
                   SDL_AUDIODRIVER="dummy")
        frames = os.path.join(work, "frames")

        def ours():
            shutil.rmtree(frames, ignore_errors=True)
            os.mkdir(frames)
            old = os.getcwd()
            os.chdir(show)
            try:
                return pairs.run([player, "-nosetup", "-s", "bench.sar", "-video", os.path.join(frames, "f"),
                                  "-fps", "1", "-start", "0", "-end", "1"], env=env)
            finally:
                os.chdir(old)

        seconds, peak = ours()
        made = sorted(os.listdir(frames))
        print("the player recorded %s in %.2f s, %.0f MiB peak" % (", ".join(made) or "nothing", seconds, peak))
        assimp = shutil.which("assimp")
        if not assimp:
            print("assimp is not installed (Debian package assimp-utils): the ratio is skipped")
            for _ in range(args.pairs - 1):
                print("  player: %.3f s, %.0f MiB" % ours())
            return 0
        pairs.pairs("grid object (player, load and record one frame / assimp info -r)", ours,
                    lambda: pairs.run([assimp, "info", lwo, "-r"]), args.pairs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
