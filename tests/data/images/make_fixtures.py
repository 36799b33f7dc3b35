#!/usr/bin/python3
# Makes the image fixtures and their expected pixels with Pillow (Debian's
# python3-pil), an independent decoder. Run from this directory:
#   /usr/bin/python3 make_fixtures.py
# Expected pixels are PAM files (P7): RGB, RGB_ALPHA or GRAYSCALE tuples,
# top row first, in the row order each reader keeps (see below).
import struct
from PIL import Image


def write_pam(path, im):
    tuple_type = {"RGB": "RGB", "RGBA": "RGB_ALPHA", "L": "GRAYSCALE"}[im.mode]
    depth = {"RGB": 3, "RGBA": 4, "L": 1}[im.mode]
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n"
                % (im.width, im.height, depth, tuple_type.encode()))
        f.write(im.tobytes())


def pattern(w, h, mode):
    """Smooth gradients with a few hard edges, so that both flat and busy
    blocks occur."""
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            r = (x * 255) // max(w - 1, 1)
            g = (y * 255) // max(h - 1, 1)
            b = 255 - (x * y * 7) % 256
            if (x // 6 + y // 5) % 3 == 0:
                r, g, b = 255 - g, b // 2, r
            im.putpixel((x, y), (r, g, b))
    return im.convert(mode) if mode != "RGB" else im


def palette_image(w, h, colours):
    im = Image.new("P", (w, h))
    pal = []
    for i in range(colours):
        pal += [(i * 37) % 256, (i * 91 + 17) % 256, (255 - i * 13) % 256]
    im.putpalette(pal)
    for y in range(h):
        for x in range(w):
            im.putpixel((x, y), (x * 3 + y * 5) % colours)
    return im


def bmp_fixtures():
    for name, (w, h, colours) in {"pal8_w3": (3, 4, 16), "pal8_w5": (5, 3, 256)}.items():
        im = palette_image(w, h, colours)
        im.save(name + ".bmp")
        write_pam(name + ".pam", Image.open(name + ".bmp").convert("RGB"))
    # The same picture with rows stored top first: negative height.
    data = bytearray(open("pal8_w5.bmp", "rb").read())
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width + 3) & ~3
    rows = [data[offset + i * stride: offset + (i + 1) * stride] for i in range(height)]
    data[offset:] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -height)
    open("pal8_w5_topdown.bmp", "wb").write(data)
    write_pam("pal8_w5_topdown.pam", Image.open("pal8_w5_topdown.bmp").convert("RGB"))


def jpeg_fixtures():
    for name, mode, progressive in [("colour_baseline", "RGB", False), ("colour_progressive", "RGB", True),
                                    ("grey_baseline", "L", False), ("grey_progressive", "L", True)]:
        im = pattern(37, 29, mode)
        im.save(name + ".jpg", quality=85, progressive=progressive, subsampling=2 if mode == "RGB" else 0)
        write_pam(name + ".pam", Image.open(name + ".jpg"))
    # Four components: refused by the loader, so no expected pixels.
    Image.new("CMYK", (8, 8), (10, 200, 30, 40)).save("cmyk.jpg", quality=90)


def pcx_fixtures():
    im = palette_image(7, 5, 200)
    im.save("pal8_w7.pcx")
    write_pam("pal8_w7.pam", Image.open("pal8_w7.pcx").convert("RGB"))


def tga_fixtures():
    # The reader keeps rows in file order; Pillow stores the bottom row first
    # unless told otherwise, and applies the origin bit when decoding.
    for name, mode, rle, orientation in [("rgb_type2", "RGB", False, -1), ("rgba_type2_topdown", "RGBA", False, 1),
                                         ("rgb_type10", "RGB", True, -1), ("rgba_type10", "RGBA", True, -1)]:
        im = pattern(11, 6, "RGB")
        if mode == "RGBA":
            alpha = Image.new("L", im.size)
            alpha.putdata([(i * 23) % 256 for i in range(im.width * im.height)])
            im.putalpha(alpha)
        im.save(name + ".tga", compression="tga_rle" if rle else None, orientation=orientation)
        decoded = Image.open(name + ".tga")
        decoded.load()
        if orientation < 0:
            decoded = decoded.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
        write_pam(name + ".pam", decoded.convert(mode))


bmp_fixtures()
jpeg_fixtures()
pcx_fixtures()
tga_fixtures()
