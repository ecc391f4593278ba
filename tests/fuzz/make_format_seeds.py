#!/usr/bin/env python3
"""Writes the small seed inputs of the file-format harnesses into tests/fuzz/corpus/<harness>/.

Usage: make_format_seeds.py [corpus folder] [ogg file]. The Ogg seed is a short tone made by the
tests' ogg_fixture_encoder (build/release/tests/ogg_fixture_encoder 1 8000 400 tone.ogg); it is
skipped when no file is given.
"""
import io
import os
import struct
import sys
import zipfile
import zlib


def put(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


# ---- data-structure text forms ----
def i32(v):
    return struct.pack("<i", v)


def real(x):
    return i32(0) + struct.pack("<d", x)


def string(s):
    b = s.encode()
    return i32(1) + i32(len(b)) + b


def array(items):
    return i32(2) + i32(len(items)) + b"".join(items)


def hexed(b):
    return b.hex().upper()


def ds_seeds(folder):
    values = [real(1.5), string("key"), array([real(2), string("x")]), i32(5), i32(10) + struct.pack("<q", 1 << 40),
              i32(13) + struct.pack("<d", 1.0)]
    counted = lambda base: hexed(i32(base + 3) + i32(len(values)) + b"".join(values))
    put(folder, "stack", b"\x00" + counted(100).encode())
    queue = i32(203) + i32(3) + i32(0) + i32(3) + real(1) + string("q") + real(3)
    put(folder, "queue", b"\x01" + hexed(queue).encode())
    put(folder, "list", b"\x02" + counted(300).encode())
    rows = i32(302) + i32(2) + array([real(1)]) + real(4)
    put(folder, "list_rows", b"\x02" + hexed(rows).encode())
    plain = i32(301) + i32(3) + real(1) + string("p") + i32(5)
    put(folder, "list_plain", b"\x02" + hexed(plain).encode())
    mapped = i32(403) + i32(2) + string("a") + real(1) + real(2) + array([string("b")])
    put(folder, "map", b"\x03" + hexed(mapped).encode())
    put(folder, "map_legacy", b"\x03" + b"1:6B6579:3FF0000000000000,3:61:62,0:4000000000000000:4008000000000000")
    priority = i32(503) + i32(2) + real(1) + real(2) + string("low") + string("high")
    put(folder, "priority", b"\x04" + hexed(priority).encode())
    grid = i32(603) + i32(2) + i32(2) + real(1) + string("g") + i32(5) + real(4)
    put(folder, "grid", b"\x05" + hexed(grid).encode())
    legacy = i32(303) + i32(2) + real(1) + string("old")
    put(folder, "list_legacy", b"\x08" + hexed(legacy).encode())


# ---- a minimal TrueType font: .notdef and 'A' (a triangle), with kerning ----
def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def font_seed():
    triangle = struct.pack(">hhhhh", 1, 0, 0, 500, 700) + struct.pack(">H", 2) + struct.pack(">H", 0)
    triangle += bytes([1, 1, 1]) + struct.pack(">hhh", 0, 250, 250) + struct.pack(">hhh", 0, 700, -700)
    triangle += b"\0" * (-len(triangle) % 4)
    glyf = triangle
    loca = struct.pack(">HHH", 0, 0, len(triangle) // 2)
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, 0, 500, 700,
                       0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0, 2)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 3, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHh", 500, 0, 600, 0)
    segments = [(0x41, 0x41, -0x40), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2, 0, 2 * n - 2)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in segments)
    sub += b"".join(struct.pack(">h", d) for _, _, d in segments)
    sub += b"\0\0" * n
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    kern = struct.pack(">HH", 0, 1) + struct.pack(">HHHHHHHHHh", 0, 20, 1, 1, 12, 0, 0, 1, 1, -50)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"kern": kern,
              b"loca": loca, b"maxp": maxp, b"post": post}
    count = len(tables)
    offset = 12 + 16 * count
    directory = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        directory += tag + struct.pack(">III", table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return directory + body


def zip_bytes(entries):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            z.writestr(info, data)
    return out.getvalue()


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    j = os.path.join(root, "json")
    put(j, "object", '{"a":[1,2.5,"@@nan$$",{"b":null}],"c":true,"d":"@i64@7fffffffffffffff$i64$","e":{"f":[[]]}}')
    put(j, "array", '[{"x":-1e308},"\\u00e9\\ud83d\\ude00",false,[1,[2,[3]]]]')
    put(j, "scalar", '"@@-infinity$$"')
    ds_seeds(os.path.join(root, "ds_text"))
    ini = os.path.join(root, "ini_builtins")
    put(ini, "plain", "[game]\nname=\"The \\\"best\\\"\"\nlevel=3\n; comment\n[empty]\n[audio]\nvolume=0.75\n")
    put(ini, "odd", "key_before_section=1\n[a]\r\nx = 1e400\r\n[a]\ny=\"unterminated\n[=]\n=v\n")
    buf = os.path.join(root, "buffer")
    put(buf, "raw", bytes(range(64)))
    put(buf, "zlib", zlib.compress(b"buffer data " * 40))
    put(buf, "zeros", zlib.compress(b"\0" * 200000, 9))
    put(buf, "truncated", zlib.compress(b"some text that is cut short" * 4)[:30])
    z = os.path.join(root, "zip")
    put(z, "plain", zip_bytes([("a.txt", b"hello", zipfile.ZIP_STORED), ("dir/b.txt", b"deflated " * 8,
                                                                            zipfile.ZIP_DEFLATED)]))
    put(z, "escape", zip_bytes([("../escape.txt", b"x", zipfile.ZIP_STORED), ("dir/../../up.txt", b"y",
                                                                              zipfile.ZIP_STORED),
                                ("/abs.txt", b"z", zipfile.ZIP_STORED), ("..\\back.txt", b"w", zipfile.ZIP_STORED),
                                ("C:/drive.txt", b"v", zipfile.ZIP_STORED), ("ok/./c.txt", b"u",
                                                                            zipfile.ZIP_DEFLATED)]))
    put(os.path.join(root, "font"), "triangle", b"\x08" + font_seed())
    rec = os.path.join(root, "recording")
    frame = bytearray(5146)
    struct.pack_into("<i", frame, 0, 0x41)
    struct.pack_into("<II", frame, 4, 0x48, 0x69)
    struct.pack_into("<ii", frame, 4 + 1024, 0x41, 0x42)
    put(rec, "command_line", b"\x00" + bytes(frame) + bytes(frame[:100]))
    header = i32(20817) + i32(1) + i32(2) + b"".join(i32(k) for k in range(16)) + i32(0) + i32(2) + i32(5)
    frames = b"".join(i32(v % 7) for v in range(2 * 200))
    put(rec, "pvk", b"\x01" + zlib.compress(header + b"name\0" + frames))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "rb") as f:
            tone = f.read()
        put(os.path.join(root, "ogg"), "tone", b"\x00" + tone)
        put(os.path.join(root, "ogg"), "tone_loop", b"\x01" + tone)


if __name__ == "__main__":
    main()
