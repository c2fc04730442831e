#!/usr/bin/env python3
"""Draws the program icon: a blue rounded tile with a white "Z" over three
small cards. Writes resources/img/zelmor_icon_tile.png (256 px) and
resources/img/zelmor_icon.ico (PNG entries of 256, 48, 32 and 16 px).
Standard library only; run from the repository root after changing it."""
import struct
import zlib


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def render(size, samples=4):
    s = size / 256.0
    z = [(64, 60), (192, 60), (192, 92), (106, 170), (192, 170), (192, 200),
         (64, 200), (64, 168), (150, 90), (64, 90)]
    z = [(px * s, py * s) for px, py in z]
    cards = [((40 + i * 62) * s, 214 * s, (88 + i * 62) * s, 232 * s) for i in range(3)]
    top, bottom = (0x1d, 0x4e, 0xd8), (0x3b, 0x82, 0xf6)
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    fx = x + (sx + 0.5) / samples
                    fy = y + (sy + 0.5) / samples
                    if not inside_rounded(fx, fy, size, 44 * s):
                        continue
                    t = fy / size
                    colour = [top[k] + (bottom[k] - top[k]) * t for k in range(3)]
                    if inside_polygon(fx, fy, z):
                        colour = [255, 255, 255]
                    for (l, tp, r, b) in cards:
                        if l <= fx <= r and tp <= fy <= b:
                            colour = [0xfb, 0xbf, 0x24]
                    for k in range(3):
                        acc[k] += colour[k]
                    acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                cover = acc[3] / 255
                row += bytes([round(acc[0] / cover), round(acc[1] / cover), round(acc[2] / cover), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


if __name__ == "__main__":
    images = [(n, png(n)) for n in (256, 48, 32, 16)]
    with open("resources/img/zelmor_icon_tile.png", "wb") as f:
        f.write(images[0][1])
    with open("resources/img/zelmor_icon.ico", "wb") as f:
        f.write(ico(images))
