#!/usr/bin/python3
"""Independent decoder and encoder of the image library's tests (Pillow).

  pillow_tool.py decode IN OUT [IN OUT ...]
      Decodes each image file and writes OUT: a line "W H", then the pixels as
      RGBA bytes, top row first. A file that cannot be decoded gets a line
      "ERROR <reason>" instead.
  pillow_tool.py fixtures DIR
      Writes the BMP files (and a few PNG and TIFF files) that the tests
      open, each with NAME.rgba beside it: the pixels as Pillow decodes it.

Pillow writes only bottom-up BMP files with a 40-byte header. The top-down,
core-header (12-byte) and file-header-less variants are derived from Pillow's
files by rewriting their headers and rows, and each derived file must decode in
Pillow to the same pixels as the image it came from.
"""
import os
import struct
import sys

from PIL import Image


def write_dump(image, out):
    rgba = image.convert("RGBA")
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % rgba.size)
        f.write(rgba.tobytes())


def decode(pairs):
    for src, out in pairs:
        try:
            with Image.open(src) as image:
                image.load()
                write_dump(image, out)
        except Exception as error:  # the test sees the error in the dump
            with open(out, "wb") as f:
                f.write(b"ERROR " + str(error).encode("utf-8", "replace") + b"\n")


def pattern_rgb(w, h):
    image = Image.new("RGB", (w, h))
    image.putdata([((x * 19 + y * 7) % 256, (x * 5 + y * 40) % 256, (x * y * 3 + 11) % 256)
                   for y in range(h) for x in range(w)])
    return image


def pattern_palette(w, h):
    image = Image.new("P", (w, h))
    palette = []
    for i in range(256):
        palette += [(i * 7 + 1) % 256, (255 - i) % 256, (i * 3) % 256]
    image.putpalette(palette)
    image.putdata([(x * 23 + y * 41) % 256 for y in range(h) for x in range(w)])
    return image


def pattern_gray(w, h):
    image = Image.new("L", (w, h))
    image.putdata([(x * 25 + y * 3) % 256 for y in range(h) for x in range(w)])
    return image


def pattern_rgba(w, h):
    image = Image.new("RGBA", (w, h))
    image.putdata([((x * 40) % 256, (y * 60) % 256, (x + y) * 9 % 256, (x * y * 17) % 256)
                   for y in range(h) for x in range(w)])
    return image


def pattern_mono(w, h):
    image = Image.new("1", (w, h))
    image.putdata([255 if (x + 2 * y) % 3 == 0 else 0 for y in range(h) for x in range(w)])
    return image


def split_bmp(data):
    """File header fields, info header bytes, palette bytes and rows of a Pillow BMP."""
    off_bits = struct.unpack_from("<I", data, 10)[0]
    header_size = struct.unpack_from("<I", data, 14)[0]
    assert header_size == 40, header_size
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert height > 0
    row = (bits * width + 31) // 32 * 4
    info = data[14:54]
    palette = data[54:off_bits]
    rows = [data[off_bits + i * row: off_bits + (i + 1) * row] for i in range(height)]
    return info, palette, rows, width, height, bits


def file_header(rest_size, off_bits):
    return b"BM" + struct.pack("<IHHI", 14 + rest_size, 0, 0, off_bits)


def top_down(data):
    info, palette, rows, width, height, bits = split_bmp(data)
    info = info[:8] + struct.pack("<i", -height) + info[12:]
    body = info + palette + b"".join(reversed(rows))
    return file_header(len(body), 14 + len(info) + len(palette)) + body


def core_header(data):
    info, palette, rows, width, height, bits = split_bmp(data)
    core = struct.pack("<IHHHH", 12, width, height, 1, bits)
    triples = b"".join(palette[i:i + 3] for i in range(0, len(palette), 4))
    body = core + triples + b"".join(rows)
    return file_header(len(body), 14 + len(core) + len(triples)) + body


def packed_dib(data):
    return data[14:]


def fixtures(folder):
    plain = {
        "rgb24": pattern_rgb(13, 7),
        "pal8": pattern_palette(11, 5),
        "gray8": pattern_gray(10, 6),
        "rgba32": pattern_rgba(9, 4),
        "mono1": pattern_mono(21, 6),
        "big24": pattern_rgb(300, 80),
    }
    derived = {
        "rgb24_topdown": ("rgb24", top_down),
        "pal8_topdown": ("pal8", top_down),
        "mono1_topdown": ("mono1", top_down),
        "rgb24_core": ("rgb24", core_header),
        "pal8_core": ("pal8", core_header),
        "pal8_packed": ("pal8", packed_dib),
    }
    written = {}
    for name, image in plain.items():
        path = os.path.join(folder, name + ".bmp")
        image.save(path, "BMP")
        with open(path, "rb") as f:
            written[name] = f.read()
    for name, (source, rewrite) in derived.items():
        path = os.path.join(folder, name + ".bmp")
        with open(path, "wb") as f:
            f.write(rewrite(written[source]))
        with Image.open(path) as a, Image.open(os.path.join(folder, source + ".bmp")) as b:
            if a.convert("RGBA").tobytes() != b.convert("RGBA").tobytes():
                raise SystemExit("derived file %s does not decode like %s" % (name, source))
    others = {"rgb24.png": "rgb24", "rgba32.png": "rgba32", "rgb24.tiff": "rgb24", "gray8.png": "gray8"}
    for name, source in others.items():
        plain[source].save(os.path.join(folder, name))
    names = [n + ".bmp" for n in list(plain) + list(derived)] + list(others)
    decode([(os.path.join(folder, n), os.path.join(folder, n) + ".rgba") for n in names])


def main(argv):
    if len(argv) >= 3 and argv[0] == "decode" and len(argv) % 2 == 1:
        decode(zip(argv[1::2], argv[2::2]))
        return 0
    if len(argv) == 2 and argv[0] == "fixtures":
        fixtures(argv[1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
