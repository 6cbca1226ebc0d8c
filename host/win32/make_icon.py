#!/usr/bin/env python3
"""Writes the program's icon: a grey headstone on its plinth, at 256 x 256 (32 bits, PNG) and at
48, 32 and 16 pixels with 4, 8 and 32 bits per pixel (bitmaps). Usage: make_icon.py OUT.ico"""
import struct
import sys
import zlib

TRANSPARENT, STONE, SHADE, PLINTH, CROSS = range(5)
COLOURS = {  # RGB
    STONE: (0x9A, 0xA3, 0xAD),
    SHADE: (0x6E, 0x77, 0x82),
    PLINTH: (0x4A, 0x50, 0x58),
    CROSS: (0x2E, 0x33, 0x3A),
}


def part_at(u, v):
    """What lies at (u, v), both 0..1 from the top left."""
    if 0.12 <= u <= 0.88 and 0.80 <= v <= 0.94:
        return PLINTH
    left, right, top, bottom = 0.24, 0.76, 0.10, 0.80
    radius = (right - left) / 2
    centre_u, centre_v = 0.5, top + radius
    inside = left <= u <= right and (
        centre_v <= v <= bottom or (v >= top and (u - centre_u) ** 2 + (v - centre_v) ** 2 <= radius ** 2))
    if not inside:
        return TRANSPARENT
    if (0.47 <= u <= 0.53 and 0.26 <= v <= 0.62) or (0.38 <= u <= 0.62 and 0.34 <= v <= 0.40):
        return CROSS
    return SHADE if u >= 0.66 else STONE


def sample(size):
    """Rows of parts, top row first, four samples per pixel side for smooth edges in 32 bits."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            counts = {}
            for sy in range(4):
                for sx in range(4):
                    part = part_at((x + (sx + 0.5) / 4) / size, (y + (sy + 0.5) / 4) / size)
                    counts[part] = counts.get(part, 0) + 1
            row.append(counts)
        rows.append(row)
    return rows


def rgba(counts):
    opaque = sum(n for part, n in counts.items() if part != TRANSPARENT)
    if opaque == 0:
        return (0, 0, 0, 0)
    channels = [sum(COLOURS[p][c] * n for p, n in counts.items() if p != TRANSPARENT) // opaque
                for c in range(3)]
    return (*channels, opaque * 255 // 16)


def dominant(counts):
    return max(counts.items(), key=lambda item: item[1])[0]


def png(size):
    raw = b''.join(b'\0' + b''.join(bytes(rgba(c)) for c in row) for row in sample(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def padded(row):
    return row + b'\0' * (-len(row) % 4)


def mask(rows, size):
    """The AND mask, bottom row first: 1 where transparent."""
    out = b''
    for row in reversed(rows):
        bits = 0
        data = b''
        for x, counts in enumerate(row):
            bits = (bits << 1) | (1 if dominant(counts) == TRANSPARENT else 0)
            if x % 8 == 7:
                data += bytes([bits])
                bits = 0
        if size % 8:
            data += bytes([bits << (8 - size % 8)])
        out += padded(data)
    return out


def bitmap(size, bits):
    rows = sample(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    if bits == 32:
        pixels = b''.join(b''.join(bytes((b, g, r, a)) for r, g, b, a in map(rgba, row))
                          for row in reversed(rows))
        return header + pixels + mask(rows, size)
    colours = 1 << bits
    palette = [(0, 0, 0)] + [COLOURS[p] for p in (STONE, SHADE, PLINTH, CROSS)]
    palette += [(0, 0, 0)] * (colours - len(palette))
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    pixels = b''
    for row in reversed(rows):
        indices = [dominant(c) for c in row]  # the parts are the palette's indices
        if bits == 8:
            pixels += padded(bytes(indices))
        else:
            pixels += padded(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2)))
    return header + table + pixels + mask(rows, size)


def main():
    images = [(256, 32, png(256))]
    for size in (48, 32, 16):
        for bits in (4, 8, 32):
            images.append((size, bits, bitmap(size, bits)))
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        out += struct.pack('<BBBBHHII', size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    with open(sys.argv[1], 'wb') as file:
        file.write(out)


if __name__ == '__main__':
    main()
