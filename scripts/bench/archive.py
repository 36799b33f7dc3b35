#!/usr/bin/env python3
"""Packs and unpacks large archive entries with `sarc` against `bzip2 -9` and
`bzip2 -d` on the same bytes, as whole processes in interleaved pairs:
time and peak resident memory, and the memory per entry byte.

    scripts/bench/archive.py BUILD/tools/sarc [--pairs 7] [--sizes 16,64]

Entries: text (C headers of /usr/include in name order) and an uncompressed
WAV (16-bit stereo notes with noise, generated), 16 MB and 64 MB each.
"""

import argparse
import array
import math
import os
import random
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pairs  # noqa: E402

MB = 1 << 20


def text_input(size):
    headers = []
    for root, _, files in os.walk("/usr/include"):
        headers += [os.path.join(root, f) for f in files if f.endswith(".h")]
    out = bytearray()
    for path in sorted(headers):
        if len(out) >= size:
            break
        with open(path, "rb") as f:
            out += f.read()
    out = out[:size]
    out += b" " * (size - len(out))
    return bytes(out)


def wav_input(size):
    rate = 44100
    rng = random.Random(7)
    table = [math.sin(2 * math.pi * i / 4096) for i in range(4096)]
    samples = array.array("h")
    frames = (size - 44) // 4
    note = rate // 4
    while len(samples) < 2 * frames:
        f1 = 110.0 * 2 ** (rng.randrange(36) / 12.0)
        f2 = f1 * 1.5
        step1, step2 = int(f1 * 4096 * 65536 / rate), int(f2 * 4096 * 65536 / rate)
        p1 = p2 = 0
        for i in range(note):
            env = 1.0 - i / note
            v = env * (9000 * table[(p1 >> 16) & 4095] + 4000 * table[(p2 >> 16) & 4095]) + rng.randint(-300, 300)
            p1 += step1
            p2 += step2
            s = max(-32768, min(32767, int(v)))
            samples.append(s)
            samples.append(s // 2)
    del samples[2 * frames:]
    data = samples.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" + struct.pack("<I", len(data))
    out = header + data
    return out + b"\0" * (size - len(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sarc")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--sizes", default="16,64")
    parser.add_argument("--kinds", default="text,wav")
    args = parser.parse_args()
    if not os.path.exists("/usr/bin/time"):
        print("/usr/bin/time (Debian package time) is not installed: nothing measured")
        return 0
    if not shutil.which("bzip2"):
        print("bzip2 is not installed: no anchor, nothing measured")
        return 0
    sarc = os.path.abspath(args.sarc)
    work = tempfile.mkdtemp(prefix="archive-bench-")
    try:
        for size in [int(s) for s in args.sizes.split(",")]:
            for kind in args.kinds.split(","):
                name = "%s %d MB" % (kind, size)
                data = text_input(size * MB) if kind == "text" else wav_input(size * MB)
                entry = os.path.join(work, "entry")
                with open(entry, "wb") as f:
                    f.write(data)
                archive, packed = os.path.join(work, "out.sar"), os.path.join(work, "entry.bz2")
                out_dir, unpacked = os.path.join(work, "out"), os.path.join(work, "unpacked")

                def clean():
                    for p in (unpacked,):
                        if os.path.exists(p):
                            os.remove(p)
                    shutil.rmtree(out_dir, ignore_errors=True)
                    os.mkdir(out_dir)

                pack = pairs.pairs(
                    name + " pack (sarc pack / bzip2 -9)", lambda: pairs.run([sarc, "pack", archive, "-C", work, "entry"]),
                    lambda: pairs.run(["bzip2", "-9", "-c", entry], stdout=packed), args.pairs)
                unpack = pairs.pairs(
                    name + " unpack (sarc extract / bzip2 -d)", lambda: pairs.run([sarc, "extract", archive, out_dir]),
                    lambda: pairs.run(["bzip2", "-d", "-c", packed], stdout=unpacked), args.pairs, prepare=clean)
                clean()
                pairs.run([sarc, "extract", archive, out_dir])
                with open(os.path.join(out_dir, "entry"), "rb") as f:
                    if f.read() != data:
                        print("  the unpacked entry differs from the input!")
                print("  sizes: sarc %d, bzip2 %d bytes" % (os.path.getsize(archive), os.path.getsize(packed)))
                for label, rows in (("pack", pack), ("unpack", unpack)):
                    per_byte = [r["ours"][1] * MB / len(data) for r in rows]
                    print("  %s peak per entry byte: min %.2f median %.2f max %.2f" % ((label,) + pairs.spread(per_byte)))
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
