#!/usr/bin/env python3
"""Draws the programs' data files: the icon library icones.dll, default.ico, the main program's
animations ZipRun.gif and ZipErr.gif, the file-manager companion's Zip2Files.gif and Zip2Exe.gif
and the sounds sonar.wav and error.wav.

Standard library only. Run from anywhere; the files land in resources/ beside this folder:
    python3 resources/tools/make_resources.py
"""
import colorsys
import math
import os
import struct
import wave
import zlib

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SS = 4  # supersampling factor for smooth edges


class Canvas:
    """An RGBA drawing surface in icon units, supersampled for anti-aliasing."""

    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.n * self.n)]

    def _blend(self, x, y, rgba):
        p = self.px[y * self.n + x]
        a = rgba[3]
        for i in range(3):
            p[i] = rgba[i] * a + p[i] * (1 - a)  # premultiplied
        p[3] = a + p[3] * (1 - a)

    def shape(self, inside, box, rgba):
        x0, y0, x1, y1 = (max(0, int(math.floor(v * SS))) for v in box)
        x1, y1 = min(self.n, x1 + 1), min(self.n, y1 + 1)
        for y in range(y0, y1):
            fy = (y + 0.5) / SS
            for x in range(x0, x1):
                if inside((x + 0.5) / SS, fy):
                    self._blend(x, y, rgba)

    def rect(self, x0, y0, x1, y1, rgba, r=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if r <= 0:
                return True
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.shape(inside, (x0, y0, x1, y1), rgba)

    def circle(self, cx, cy, r, rgba):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), rgba)

    def ring(self, cx, cy, r0, r1, rgba):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return r0 * r0 <= d <= r1 * r1
        self.shape(inside, (cx - r1, cy - r1, cx + r1, cy + r1), rgba)

    def poly(self, pts, rgba):
        def inside(x, y):
            hit = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), rgba)

    def line(self, x0, y0, x1, y1, width, rgba):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], rgba)

    def pixels(self):
        """Straight (not premultiplied) RGBA bytes at the final size, rows top to bottom."""
        out = bytearray()
        for y in range(self.size):
            for x in range(self.size):
                acc = [0.0] * 4
                for sy in range(SS):
                    row = (y * SS + sy) * self.n
                    for sx in range(SS):
                        p = self.px[row + x * SS + sx]
                        for i in range(4):
                            acc[i] += p[i]
                a = acc[3] / (SS * SS)
                if a <= 0:
                    out += b"\0\0\0\0"
                    continue
                out += bytes(min(255, int(round(acc[i] / acc[3] * 255))) for i in range(3))
                out.append(min(255, int(round(a * 255))))
        return bytes(out)


def rgb(hex_text, a=1.0):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) / 255, ((v >> 8) & 255) / 255, (v & 255) / 255, a)


def hue(h, s=0.65, v=0.8, a=1.0):
    r, g, b = colorsys.hsv_to_rgb(h % 1.0, s, v)
    return (r, g, b, a)


def darker(c, f=0.6):
    return (c[0] * f, c[1] * f, c[2] * f, c[3])


# ---- the pictures (32-unit space) ----

def floppy(c, body):
    c.rect(3, 3, 29, 29, darker(body, 0.5), 2.5)
    c.rect(4, 4, 28, 28, body, 2)
    c.rect(9, 3.5, 23, 12, rgb("#c8ccd2"), 1)
    c.rect(18, 5, 21, 10.5, rgb("#50555c"))
    c.rect(7, 16, 25, 28, rgb("#fbfbf4"), 1)
    for y in (19.5, 22.5, 25.5):
        c.rect(9, y, 23, y + 0.9, rgb("#8a9bb5"))


def zipbox(c, body):
    c.rect(5, 9, 27, 29, darker(body, 0.55), 1.5)
    c.rect(6, 10, 26, 28, body, 1)
    c.rect(4, 5, 28, 11, darker(body, 0.75), 1.5)
    c.rect(15, 5, 17, 28, rgb("#3a3a3a"))
    for i, y in enumerate(range(6, 27, 2)):
        x0 = 13.5 if i % 2 else 17
        c.rect(x0, y, x0 + 1.5, y + 1, rgb("#d9d9d9"))
    c.rect(14, 19, 18, 24, rgb("#e0e0e0"), 1)


def folder(c, body, dx=0.0, dy=0.0):
    c.rect(3 + dx, 7 + dy, 14 + dx, 12 + dy, darker(body, 0.8), 1.5)
    c.rect(3 + dx, 9 + dy, 29 + dx, 27 + dy, darker(body, 0.55), 1.5)
    c.rect(4 + dx, 10 + dy, 28 + dx, 26 + dy, body, 1)
    c.rect(4 + dx, 10 + dy, 28 + dx, 12 + dy, darker(body, 1.15 if max(body[:3]) < 0.85 else 1.0))


def document(c, lines=rgb("#7d8fb0")):
    c.poly([(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)], rgb("#6b6b6b"))
    c.poly([(8, 4), (19.5, 4), (25, 9.5), (25, 28), (8, 28)], rgb("#ffffff"))
    c.poly([(19.5, 4), (25, 9.5), (19.5, 9.5)], rgb("#d5d9e0"))
    for y in (12, 15, 18, 21):
        c.rect(10.5, y, 22.5, y + 1, lines)


def exe_window(c, body):
    c.rect(3, 5, 29, 27, rgb("#5a5f66"), 1.5)
    c.rect(4, 6, 28, 26, rgb("#f4f4f4"), 1)
    c.rect(4, 6, 28, 10, rgb("#2c5aa0"))
    c.circle(25.5, 8, 1, rgb("#f0f0f0"))
    # a small archive inside the program
    c.rect(13, 13, 25, 24, darker(body, 0.55), 1)
    c.rect(14, 14, 24, 23, body, 1)
    c.rect(18.3, 13, 19.7, 24, rgb("#3a3a3a"))
    c.poly([(6, 14), (11, 18.5), (6, 23)], rgb("#2f8f3a"))


def badge_gear(c):
    c.circle(22, 23, 6.5, rgb("#2a4f8f"))
    for k in range(8):
        a = k * math.pi / 4
        c.line(22 + math.cos(a) * 4, 23 + math.sin(a) * 4, 22 + math.cos(a) * 7.5, 23 + math.sin(a) * 7.5, 2.2,
               rgb("#2a4f8f"))
    c.circle(22, 23, 2.2, rgb("#ffffff"))


def badge_pencil(c):
    c.line(12, 27, 27, 12, 4.2, rgb("#333333"))
    c.line(12.5, 26.5, 26.5, 12.5, 3, rgb("#f2b632"))
    c.line(24.5, 14.5, 27, 12, 3, rgb("#e37b7b"))
    c.poly([(10, 29), (11, 25), (14, 28)], rgb("#333333"))


def badge_arrow(c, colour):
    c.rect(15, 17, 29, 29, rgb("#ffffff"), 1.5)
    c.rect(15.5, 17.5, 28.5, 28.5, colour, 1.2)
    c.poly([(18, 27), (18, 24), (22, 20.5), (20.5, 19), (26, 19), (26, 24.5), (24.5, 23), (20.5, 27)], rgb("#ffffff"))


def badge_restore(c):
    c.circle(23, 23, 7, rgb("#ffffff"))
    c.ring(23, 23, 3.3, 5.5, rgb("#2f8f3a"))
    c.poly([(17, 17), (23.5, 17), (17, 23.5)], rgb("#ffffff"))
    c.poly([(16.5, 16), (22.5, 22), (16.5, 22)], rgb("#2f8f3a"))


def all_queries(c):
    folder(c, rgb("#d9a93f"), -1.5, -3)
    folder(c, rgb("#e6bb4e"), 0, 0)
    folder(c, rgb("#f2cf66"), 1.5, 3)
    c.circle(24, 24, 5.5, rgb("#2c5aa0"))
    c.rect(21, 23.2, 27, 24.8, rgb("#ffffff"))
    c.rect(23.2, 21, 24.8, 27, rgb("#ffffff"))


def icon_picture(index):
    c = Canvas(32)
    special = {
        0: lambda: zipbox(c, rgb("#e0b040")),
        1: lambda: exe_window(c, rgb("#e0b040")),
        2: lambda: all_queries(c),
        3: lambda: floppy(c, rgb("#2c5aa0")),
        4: lambda: floppy(c, rgb("#a03030")),
        5: lambda: (document(c), badge_gear(c)),
        6: lambda: folder(c, rgb("#e6bb4e")),
        7: lambda: (floppy(c, rgb("#3a7a40")), badge_restore(c)),
        57: lambda: (document(c), badge_pencil(c)),
        72: lambda: (document(c), badge_gear(c), badge_arrow(c, rgb("#2c5aa0"))),
    }
    if index in special:
        special[index]()
    else:
        h = (index * 0.137) % 1.0
        kind = index % 4
        if kind == 0:
            floppy(c, hue(h, 0.6, 0.65))
        elif kind == 1:
            folder(c, hue(h, 0.55, 0.9))
        elif kind == 2:
            zipbox(c, hue(h, 0.6, 0.85))
        else:
            document(c, hue(h, 0.7, 0.7))
    return c


# ---- file formats ----

def png(size, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images):
    """A classic icon file: 32-bit BMP entries with their AND masks."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for size, rgba in images:
        bmp = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        for y in range(size - 1, -1, -1):  # bottom-up BGRA
            for x in range(size):
                r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
                bmp += bytes((b, g, r, a))
        mask_row = ((size + 31) // 32) * 4
        for y in range(size - 1, -1, -1):
            bits = bytearray(mask_row)
            for x in range(size):
                if rgba[(y * size + x) * 4 + 3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            bmp += bytes(bits)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(bmp), offset)
        blobs += bmp
        offset += len(bmp)
    return header + entries + blobs


def icon_library(pictures):
    """Our icon library: "KVRICON1", a count, (offset, length) pairs, then PNG images."""
    count = len(pictures)
    table, data = b"", b""
    offset = 8 + 4 + 8 * count
    for blob in pictures:
        table += struct.pack("<II", offset + len(data), len(blob))
        data += blob
    return b"KVRICON1" + struct.pack("<I", count) + table + data


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size, table, free = min_size + 1, {}, end + 1
    emit(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        if (prefix, k) in table:
            prefix = table[(prefix, k)]
            continue
        emit(prefix, size)
        if free < 4095:
            table[(prefix, k)] = free
            free += 1
            if free > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            size, table, free = min_size + 1, {}, end + 1
        prefix = k
    emit(prefix, size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def web_palette():
    pal = [(0, 0, 0)]  # index 0: transparent
    for r in range(6):
        for g in range(6):
            for b in range(6):
                pal.append((r * 51, g * 51, b * 51))
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal


def to_indices(size, rgba):
    idx = []
    for i in range(size * size):
        r, g, b, a = rgba[i * 4:i * 4 + 4]
        if a < 128:
            idx.append(0)
        else:
            idx.append(1 + (round(r / 51) * 36 + round(g / 51) * 6 + round(b / 51)))
    return idx


def gif(size, frames, delay_cs):
    """An animated GIF89a that loops forever; frames are RGBA pictures."""
    pal = web_palette()
    out = b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0)
    out += bytes(v for c in pal for v in c)
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for rgba in frames:
        out += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0)  # restore to background
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data = lzw(to_indices(size, rgba), 8)
        out += b"\x08"
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes((len(block),)) + block
        out += b"\x00"
    return out + b"\x3b"


def zip_run_frames():
    frames = []
    steps = 8
    for f in range(steps):
        c = Canvas(40)
        c.rect(8, 22, 32, 38, darker(rgb("#e0b040"), 0.55), 1.5)
        c.rect(9, 23, 31, 37, rgb("#e0b040"), 1)
        c.rect(19, 22, 21, 37, rgb("#3a3a3a"))
        # the lid swings open while a page drops in
        lift = 6 * math.sin(math.pi * f / steps)
        c.poly([(6, 22), (20, 22 - lift * 0.3), (20, 18 - lift), (6, 18 - lift * 0.3)], darker(rgb("#e0b040"), 0.75))
        c.poly([(34, 22), (20, 22 - lift * 0.3), (20, 18 - lift), (34, 18 - lift * 0.3)], darker(rgb("#e0b040"), 0.85))
        y = -14 + f * 4.6
        if 0 < f < steps - 1:
            c.poly([(14, y), (23, y), (27, y + 4), (27, y + 14), (14, y + 14)], rgb("#5f6b7a"))
            c.poly([(15, y + 1), (22.5, y + 1), (26, y + 4.5), (26, y + 13), (15, y + 13)], rgb("#ffffff"))
            for k in (5, 8, 11):
                c.rect(17, y + k, 24, y + k + 1, rgb("#2c5aa0"))
        frames.append(c.pixels())
    return frames


def zip_err_frames():
    frames = []
    for bright in (True, False):
        c = Canvas(40)
        colour = rgb("#d42a2a") if bright else rgb("#8a1d1d")
        c.circle(20, 20, 17, darker(colour, 0.6))
        c.circle(20, 20, 15.5, colour)
        c.line(13, 13, 27, 27, 4.5, rgb("#ffffff"))
        c.line(27, 13, 13, 27, 4.5, rgb("#ffffff"))
        frames.append(c.pixels())
    return frames


def closed_zip(c, x, y, s):
    """A closed zip box of width s at (x, y)."""
    c.rect(x, y, x + s, y + s * 0.7, darker(rgb("#e0b040"), 0.55), s * 0.06)
    c.rect(x + s * 0.04, y + s * 0.04, x + s * 0.96, y + s * 0.66, rgb("#e0b040"), s * 0.04)
    c.rect(x + s * 0.46, y + s * 0.04, x + s * 0.54, y + s * 0.66, rgb("#3a3a3a"))


def zip2files_frames():
    """Pages leave the zip box one after the other (extraction)."""
    frames = []
    steps = 10
    for f in range(steps):
        c = Canvas(64)
        closed_zip(c, 6, 34, 26)
        for k in range(3):
            t = (f - k * 3) / 6
            if t <= 0:
                continue
            t = min(t, 1)
            x, y = 12 + 36 * t, 36 - 26 * math.sin(math.pi * t * 0.9)
            c.poly([(x, y), (x + 9, y), (x + 13, y + 4), (x + 13, y + 16), (x, y + 16)], rgb("#5f6b7a"))
            c.poly([(x + 1, y + 1), (x + 8.5, y + 1), (x + 12, y + 4.5), (x + 12, y + 15), (x + 1, y + 15)], rgb("#ffffff"))
            for r in (6, 9, 12):
                c.rect(x + 3, y + r, x + 10, y + r + 1, hue(0.08 * k + 0.55))
        frames.append(c.pixels())
    return frames


def zip2exe_frames():
    """The zip box and a program window turn into each other (conversion)."""
    frames = []
    steps = 10
    for f in range(steps):
        c = Canvas(64)
        t = 0.5 - 0.5 * math.cos(2 * math.pi * f / steps)
        closed_zip(c, 4 + 2 * t, 30, 24 - 6 * t)
        c.line(30, 40, 36, 40, 2.5, rgb("#2c5aa0"))
        c.poly([(36, 36), (41, 40), (36, 44)], rgb("#2c5aa0"))
        w = 16 + 6 * t
        c.rect(42, 31, 42 + w * 0.95, 31 + w, darker(rgb("#3c78d8"), 0.6), 1)
        c.rect(43, 32, 42 + w * 0.95 - 1, 36, rgb("#3c78d8"))
        c.rect(43, 36, 42 + w * 0.95 - 1, 30 + w, rgb("#f4f4f4"))
        c.circle(42 + w * 0.47, 37 + (w - 6) / 2, 2.5 + 1.5 * t, rgb("#e0b040"))
        frames.append(c.pixels())
    return frames


def write_wave(name, samples, rate=22050):
    with wave.open(os.path.join(OUT, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 30000)) for s in samples))


def sonar(rate=22050):
    out = []
    for i in range(int(rate * 0.9)):
        t = i / rate
        ping = math.sin(2 * math.pi * 1180 * t) * math.exp(-t * 6) * min(1, t * 400)
        te = t - 0.4
        echo = 0.3 * math.sin(2 * math.pi * 1180 * te) * math.exp(-te * 9) * min(1, te * 400) if te > 0 else 0
        out.append(0.8 * (ping + echo))
    return out


def error_tone(rate=22050):
    out = []
    for freq, length in ((330, 0.16), (0, 0.06), (247, 0.28)):
        n = int(rate * length)
        for i in range(n):
            t = i / rate
            env = min(1, t * 200, (length - t) * 60)
            s = math.sin(2 * math.pi * freq * t)
            out.append(0.6 * env * (s + 0.3 * math.sin(6 * math.pi * freq * t)) if freq else 0)
    return out


def write_explorer_animations():
    with open(os.path.join(OUT, "Zip2Files.gif"), "wb") as f:
        f.write(gif(64, zip2files_frames(), 12))
    with open(os.path.join(OUT, "Zip2Exe.gif"), "wb") as f:
        f.write(gif(64, zip2exe_frames(), 12))


def main():
    pictures = [icon_picture(i) for i in range(73)]
    with open(os.path.join(OUT, "icones.dll"), "wb") as f:
        f.write(icon_library([png(32, p.pixels()) for p in pictures]))
    zipbox_small = Canvas(32)
    zipbox(zipbox_small, rgb("#e0b040"))
    # the 16-pixel picture is the 32-pixel one averaged down
    big = zipbox_small.pixels()
    s16 = bytearray()
    for y in range(16):
        for x in range(16):
            px = [big[((2 * y + dy) * 32 + 2 * x + dx) * 4:((2 * y + dy) * 32 + 2 * x + dx) * 4 + 4]
                  for dy in (0, 1) for dx in (0, 1)]
            a = sum(p[3] for p in px)
            if a == 0:
                s16 += b"\0\0\0\0"
            else:
                s16 += bytes(round(sum(p[i] * p[3] for p in px) / a) for i in range(3)) + bytes((a // 4,))
    with open(os.path.join(OUT, "default.ico"), "wb") as f:
        f.write(ico([(32, big), (16, bytes(s16))]))
    with open(os.path.join(OUT, "ZipRun.gif"), "wb") as f:
        f.write(gif(40, zip_run_frames(), 12))
    with open(os.path.join(OUT, "ZipErr.gif"), "wb") as f:
        f.write(gif(40, zip_err_frames(), 45))
    write_explorer_animations()
    write_wave("sonar.wav", sonar())
    write_wave("error.wav", error_tone())


if __name__ == "__main__":
    main()
