'use strict';

// Draws the demo catalogue's photos: flat pictures of monuments, fences, vases, lamps,
// medallions, sculptures and letters in granite tones, and the engraving templates' motifs as
// light lines on polished black granite, written as PNG files into devserver/photos/. Deterministic: the same files on every run.
// The seed draws the site visits' plot photos with the same pens.
//
//     node devserver/scripts/make_photos.js

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { seededRandom } = require('../lib/ids');

const WIDTH = 240;
const HEIGHT = 300;
const OUT_DIR = path.join(__dirname, '..', 'photos');

// Granite tones: base colour and the colour of its grains.
const TONES = {
    black: { base: [38, 40, 44], grain: [90, 94, 100] },
    grey: { base: [128, 126, 122], grain: [70, 68, 66] },
    red: { base: [150, 70, 58], grain: [60, 40, 38] },
    brown: { base: [112, 72, 56], grain: [40, 30, 28] },
    green: { base: [46, 66, 58], grain: [110, 130, 118] },
    white: { base: [222, 220, 214], grain: [170, 168, 166] },
    bronze: { base: [176, 128, 64], grain: [120, 84, 40] },
    steel: { base: [160, 166, 172], grain: [120, 126, 132] },
    iron: { base: [46, 46, 50], grain: [70, 70, 74] },
};

// --- a tiny PNG writer -------------------------------------------------------------------

const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n += 1) {
        let c = n;
        for (let k = 0; k < 8; k += 1) {
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        }
        table[n] = c >>> 0;
    }
    return table;
})();

function crc32(buffer) {
    let crc = 0xffffffff;
    for (const byte of buffer) {
        crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

function encodePng(canvas) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(canvas.width, 0);
    header.writeUInt32BE(canvas.height, 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    const rows = Buffer.alloc((canvas.width * 3 + 1) * canvas.height);
    for (let y = 0; y < canvas.height; y += 1) {
        const row = y * (canvas.width * 3 + 1);
        rows[row] = 0;
        canvas.pixels.copy(rows, row + 1, y * canvas.width * 3, (y + 1) * canvas.width * 3);
    }
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// --- drawing -----------------------------------------------------------------------------

class Canvas {
    constructor(width, height, random) {
        this.width = width;
        this.height = height;
        this.random = random;
        this.pixels = Buffer.alloc(width * height * 3);
    }

    set(x, y, [r, g, b]) {
        if (x < 0 || y < 0 || x >= this.width || y >= this.height) {
            return;
        }
        const i = (y * this.width + x) * 3;
        this.pixels[i] = r;
        this.pixels[i + 1] = g;
        this.pixels[i + 2] = b;
    }

    // Fills the pixels inside(x, y) with a granite tone: the base colour with sparse grains,
    // shaded from the left edge of the shape's box so the stone reads as polished.
    fill(box, inside, tone, shade = 0.18) {
        const { x0, y0, x1, y1 } = box;
        for (let y = y0; y < y1; y += 1) {
            for (let x = x0; x < x1; x += 1) {
                if (!inside(x, y)) {
                    continue;
                }
                const light = 1 + shade * (0.5 - (x - x0) / Math.max(1, x1 - x0));
                const grain = this.random.next() < 0.12;
                const jitter = (this.random.next() - 0.5) * 9 * shade / 0.18;
                const colour = (grain ? tone.grain : tone.base).map((c) => Math.max(0, Math.min(255, Math.round(c * light + jitter))));
                this.set(x, y, colour);
            }
        }
    }

    rect(x0, y0, x1, y1, tone, shade) {
        this.fill({ x0, y0, x1, y1 }, () => true, tone, shade);
    }

    flat(x0, y0, x1, y1, colour) {
        for (let y = y0; y < y1; y += 1) {
            for (let x = x0; x < x1; x += 1) {
                this.set(x, y, colour);
            }
        }
    }

    ellipse(cx, cy, rx, ry, tone, shade) {
        this.fill(
            { x0: Math.floor(cx - rx), y0: Math.floor(cy - ry), x1: Math.ceil(cx + rx), y1: Math.ceil(cy + ry) },
            (x, y) => ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
            tone,
            shade,
        );
    }
}

// A pale backdrop: sky above a strip of grass.
function backdrop(canvas, sky) {
    const horizon = Math.round(canvas.height * 0.78);
    for (let y = 0; y < canvas.height; y += 1) {
        const t = y / horizon;
        const colour = y < horizon
            ? sky.map((c) => Math.round(c - 18 * t))
            : [104, 140, 88].map((c) => Math.round(c - (y - horizon) * 0.4));
        canvas.flat(0, y, canvas.width, y + 1, colour);
    }
    return horizon;
}

// Stela outlines by name: inside(x, y) within a box of width w and height h at (0, 0).
const STELA_SHAPES = {
    straight: () => () => true,
    arch: (w) => (x, y) => y >= w / 2 || (x - w / 2) ** 2 + (y - w / 2) ** 2 <= (w / 2) ** 2,
    slant: (w, h) => (x, y) => y >= (h * 0.18) * (1 - x / w),
    heart: (w, h) => (x, y) => {
        const u = (x - w / 2) / (w / 2);
        const v = 1.2 - (y / h) * 2.4;
        return (u * u + v * v - 1) ** 3 - u * u * v * v * v <= 0;
    },
    candle: (w, h) => (x, y) => {
        const flameTop = h * 0.28;
        if (y >= flameTop) {
            return true;
        }
        const half = (w / 2) * (y / flameTop) * 0.6;
        return Math.abs(x - w / 2) <= half;
    },
    cross: (w, h) => (x, y) => {
        const bar = w * 0.28;
        return Math.abs(x - w / 2) <= bar / 2 || (y >= h * 0.18 && y <= h * 0.18 + bar);
    },
    wave: (w, h) => (x, y) => y >= h * 0.1 + Math.sin((x / w) * Math.PI * 2) * h * 0.06,
    book: (w, h) => (x, y) => y >= h * 0.08 * Math.abs(x - w / 2) / (w / 2),
};

function drawMonument(canvas, { shape, tone, double = false, complex = false }) {
    const horizon = backdrop(canvas, [214, 224, 232]);
    const baseTone = TONES.grey;
    const stelaW = double ? 150 : 96;
    const stelaH = double ? 130 : 170;
    const cx = canvas.width / 2;
    const x0 = Math.round(cx - stelaW / 2);
    const y0 = horizon - 36 - stelaH;
    const inside = STELA_SHAPES[shape](stelaW, stelaH);
    if (complex) {
        // Fence posts and a flowerbed in front of the stela.
        canvas.rect(20, horizon - 40, 34, horizon + 20, tone);
        canvas.rect(canvas.width - 34, horizon - 40, canvas.width - 20, horizon + 20, tone);
        canvas.rect(20, horizon + 10, canvas.width - 20, horizon + 20, tone);
    }
    canvas.fill({ x0, y0, x1: x0 + stelaW, y1: y0 + stelaH }, (x, y) => inside(x - x0, y - y0), tone);
    // Plaque for the portrait and the lines of the inscription.
    const plaque = canvas.random.next() < 0.5;
    if (plaque) {
        canvas.ellipse(cx, y0 + stelaH * 0.38, 15, 20, TONES.white, 0.05);
    }
    for (let line = 0; line < 3; line += 1) {
        const y = Math.round(y0 + stelaH * (0.64 + line * 0.09));
        const half = 26 - line * 6;
        canvas.flat(Math.round(cx - half), y, Math.round(cx + half), y + 2, [206, 180, 110]);
    }
    canvas.rect(Math.round(cx - stelaW / 2 - 14), horizon - 36, Math.round(cx + stelaW / 2 + 14), horizon - 6, tone);
    canvas.rect(Math.round(cx - stelaW / 2 - 30), horizon - 6, Math.round(cx + stelaW / 2 + 30), horizon + 14, baseTone, 0.1);
}

function drawFence(canvas, { tone, forged = false }) {
    const horizon = backdrop(canvas, [220, 228, 234]);
    const top = horizon - 90;
    for (let x = 16; x < canvas.width - 10; x += forged ? 18 : 40) {
        canvas.rect(x, top, x + (forged ? 4 : 14), horizon + 10, tone);
        if (forged) {
            canvas.ellipse(x + 2, top - 6, 5, 8, tone);
        }
    }
    canvas.rect(10, top + 12, canvas.width - 10, top + 20, tone);
    canvas.rect(10, horizon - 16, canvas.width - 10, horizon - 8, tone);
}

function drawVase(canvas, { tone }) {
    const horizon = backdrop(canvas, [226, 226, 220]);
    const cx = canvas.width / 2;
    const top = horizon - 190;
    canvas.fill(
        { x0: cx - 70, y0: top, x1: cx + 70, y1: horizon },
        (x, y) => {
            const t = (y - top) / (horizon - top);
            const half = 30 + 34 * Math.sin(Math.PI * Math.min(1, t * 1.1)) - (t > 0.85 ? 20 : 0);
            return Math.abs(x - cx) <= half;
        },
        tone,
    );
    canvas.rect(cx - 50, top - 10, cx + 50, top + 4, tone);
}

function drawLamp(canvas, { tone }) {
    const horizon = backdrop(canvas, [220, 218, 228]);
    const cx = canvas.width / 2;
    canvas.rect(cx - 50, horizon - 150, cx + 50, horizon, tone);
    canvas.fill({ x0: cx - 60, y0: horizon - 200, x1: cx + 60, y1: horizon - 150 }, (x, y) => Math.abs(x - cx) <= (y - (horizon - 200)) * 1.2, tone);
    canvas.flat(cx - 26, horizon - 120, cx + 26, horizon - 40, [250, 214, 120]);
    canvas.ellipse(cx, horizon - 70, 8, 14, { base: [255, 160, 60], grain: [255, 200, 90] }, 0);
}

function drawMedallion(canvas, { tone }) {
    backdrop(canvas, [230, 230, 230]);
    const cx = canvas.width / 2;
    const cy = canvas.height / 2 - 10;
    canvas.ellipse(cx, cy, 82, 108, TONES.bronze, 0.2);
    canvas.ellipse(cx, cy, 70, 96, tone, 0.08);
    canvas.ellipse(cx, cy - 24, 26, 32, { base: [120, 116, 110], grain: [100, 98, 94] }, 0.1);
    canvas.ellipse(cx, cy + 52, 46, 30, { base: [120, 116, 110], grain: [100, 98, 94] }, 0.1);
}

function drawSculpture(canvas, { tone }) {
    const horizon = backdrop(canvas, [216, 222, 230]);
    const cx = canvas.width / 2;
    canvas.rect(cx - 60, horizon - 40, cx + 60, horizon + 10, TONES.grey);
    canvas.ellipse(cx, horizon - 110, 40, 74, tone); // robe
    canvas.ellipse(cx, horizon - 196, 20, 24, tone); // head
    canvas.ellipse(cx - 52, horizon - 150, 34, 14, tone); // wings
    canvas.ellipse(cx + 52, horizon - 150, 34, 14, tone);
}

// Letters as blocky bronze glyphs on a stone slab.
const GLYPHS = {
    А: ['01110', '10001', '11111', '10001', '10001'],
    Б: ['11111', '10000', '11110', '10001', '11110'],
    В: ['11110', '10001', '11110', '10001', '11110'],
    Е: ['11111', '10000', '11110', '10000', '11111'],
    И: ['10001', '10011', '10101', '11001', '10001'],
    М: ['10001', '11011', '10101', '10001', '10001'],
    Н: ['10001', '10001', '11111', '10001', '10001'],
    О: ['01110', '10001', '10001', '10001', '01110'],
    Р: ['11110', '10001', '11110', '10000', '10000'],
    С: ['01111', '10000', '10000', '10000', '01111'],
    Т: ['11111', '00100', '00100', '00100', '00100'],
};

function drawLetters(canvas, { tone, text }) {
    backdrop(canvas, [224, 224, 228]);
    canvas.rect(16, 70, canvas.width - 16, 230, tone);
    const letters = [...text].filter((letter) => GLYPHS[letter]).slice(0, 4);
    const cell = 8;
    const gap = 10;
    const total = letters.length * 5 * cell + (letters.length - 1) * gap;
    let x = Math.round((canvas.width - total) / 2);
    for (const letter of letters) {
        GLYPHS[letter].forEach((row, ry) => {
            [...row].forEach((bit, rx) => {
                if (bit === '1') {
                    canvas.rect(x + rx * cell, 130 + ry * cell, x + (rx + 1) * cell, 130 + (ry + 1) * cell, TONES.bronze, 0.25);
                }
            });
        });
        x += 5 * cell + gap;
    }
}

function drawSlab(canvas, { tone, bed = false }) {
    const horizon = backdrop(canvas, [222, 226, 230]);
    const cx = canvas.width / 2;
    canvas.fill({ x0: 20, y0: horizon - 120, x1: canvas.width - 20, y1: horizon + 40 }, (x, y) => {
        const t = (y - (horizon - 120)) / 160;
        return Math.abs(x - cx) <= 60 + 40 * t;
    }, tone);
    if (bed) {
        canvas.fill({ x0: 40, y0: horizon - 100, x1: canvas.width - 40, y1: horizon + 26 }, (x, y) => {
            const t = (y - (horizon - 100)) / 126;
            return Math.abs(x - cx) <= 40 + 34 * t;
        }, { base: [150, 120, 96], grain: [120, 96, 76] }, 0.05);
    }
}

function drawPedestal(canvas, { tone }) {
    const horizon = backdrop(canvas, [222, 226, 232]);
    canvas.rect(50, horizon - 70, canvas.width - 50, horizon, tone);
    canvas.rect(36, horizon, canvas.width - 36, horizon + 14, tone);
}

function drawService(canvas, { tone }) {
    const horizon = backdrop(canvas, [214, 226, 236]);
    drawPedestal(canvas, { tone });
    // A crane's arm and hook over the stone.
    canvas.flat(30, 30, 40, horizon, [230, 170, 40]);
    canvas.flat(30, 30, canvas.width - 40, 40, [230, 170, 40]);
    canvas.flat(canvas.width - 60, 40, canvas.width - 58, horizon - 120, [60, 60, 60]);
}

// Engraved motifs: light strokes on a polished black slab, as the laser leaves them.
const ENGRAVED = [214, 214, 208];

class Engraving {
    constructor(canvas) {
        this.canvas = canvas;
        canvas.rect(0, 0, canvas.width, canvas.height, TONES.black, 0.04);
    }

    dot(x, y, r) {
        for (let dy = -r; dy <= r; dy += 1) {
            for (let dx = -r; dx <= r; dx += 1) {
                if (dx * dx + dy * dy <= r * r) {
                    this.canvas.set(Math.round(x + dx), Math.round(y + dy), ENGRAVED);
                }
            }
        }
    }

    // A stroke along point(t) for t in [0, 1].
    path(point, width = 1, steps = 400) {
        for (let i = 0; i <= steps; i += 1) {
            const [x, y] = point(i / steps);
            this.dot(x, y, width);
        }
    }

    line(x0, y0, x1, y1, width) {
        this.path((t) => [x0 + (x1 - x0) * t, y0 + (y1 - y0) * t], width, Math.ceil(Math.hypot(x1 - x0, y1 - y0)));
    }

    ellipse(cx, cy, rx, ry, width, from = 0, to = 1) {
        const angle = (t) => 2 * Math.PI * (from + (to - from) * t);
        this.path((t) => [cx + rx * Math.cos(angle(t)), cy + ry * Math.sin(angle(t))], width, Math.ceil(4 * (rx + ry)));
    }

    leaf(x, y, length, angle) {
        const ux = Math.cos(angle);
        const uy = Math.sin(angle);
        for (const side of [-1, 1]) {
            this.path((t) => {
                const bulge = Math.sin(Math.PI * t) * length * 0.28 * side;
                return [x + ux * length * t - uy * bulge, y + uy * length * t + ux * bulge];
            }, 1, 60);
        }
    }

    flower(x, y, r) {
        for (let petal = 0; petal < 5; petal += 1) {
            const a = (petal / 5) * 2 * Math.PI;
            this.ellipse(x + Math.cos(a) * r * 0.6, y + Math.sin(a) * r * 0.6, r * 0.45, r * 0.45, 1);
        }
        this.ellipse(x, y, r * 0.25, r * 0.25, 1);
    }
}

function drawEngraving(canvas, { motif }) {
    const e = new Engraving(canvas);
    const cx = canvas.width / 2;
    const cy = canvas.height / 2;
    switch (motif) {
        case 'vine':
            e.path((t) => [30 + t * 180, cy + Math.sin(t * Math.PI * 3) * 40], 2);
            for (let i = 0; i < 6; i += 1) {
                const t = (i + 0.5) / 6;
                const x = 30 + t * 180;
                const y = cy + Math.sin(t * Math.PI * 3) * 40;
                e.leaf(x, y, 28, i % 2 ? -1.1 : 1.1);
                if (i % 2 === 0) {
                    for (let b = 0; b < 5; b += 1) {
                        e.ellipse(x + 10 + (b % 2) * 8, y + 34 + b * 7, 4, 4, 1);
                    }
                }
            }
            break;
        case 'laurel':
            for (const side of [-1, 1]) {
                e.path((t) => [cx + side * Math.sin(t * Math.PI * 0.8) * 70, 240 - t * 180], 2);
                for (let i = 1; i < 9; i += 1) {
                    const t = i / 9;
                    e.leaf(cx + side * Math.sin(t * Math.PI * 0.8) * 70, 240 - t * 180, 24, side > 0 ? -0.6 - t : -Math.PI + 0.6 + t);
                }
            }
            break;
        case 'meander':
            for (const y of [90, 200]) {
                e.line(20, y - 20, 220, y - 20, 1);
                e.line(20, y + 20, 220, y + 20, 1);
                for (let x = 24; x + 36 <= 220; x += 40) {
                    e.line(x, y + 14, x, y - 14, 1);
                    e.line(x, y - 14, x + 30, y - 14, 1);
                    e.line(x + 30, y - 14, x + 30, y + 6, 1);
                    e.line(x + 30, y + 6, x + 12, y + 6, 1);
                    e.line(x + 12, y + 6, x + 12, y - 4, 1);
                }
            }
            break;
        case 'candle':
            for (const [x, h] of [[80, 120], [120, 160], [160, 100]]) {
                e.line(x - 12, 250, x - 12, 250 - h, 1);
                e.line(x + 12, 250, x + 12, 250 - h, 1);
                e.line(x - 12, 250 - h, x + 12, 250 - h, 1);
                e.path((t) => [x + Math.sin(t * Math.PI) * 8 * (t < 0.5 ? 1 : -1) * 0.6, 250 - h - 6 - t * 30], 1);
                e.ellipse(x, 250 - h - 18, 6, 14, 1);
            }
            e.line(40, 252, 200, 252, 2);
            break;
        case 'frame-oval':
            e.ellipse(cx, cy, 80, 110, 2);
            e.ellipse(cx, cy, 70, 100, 1);
            for (let i = 0; i < 8; i += 1) {
                e.leaf(cx - 20 + i * 6, cy + 116, 18, -Math.PI / 2 - 0.9 + i * 0.25);
            }
            break;
        case 'frame-rect':
            e.line(40, 40, 200, 40, 2);
            e.line(200, 40, 200, 260, 2);
            e.line(200, 260, 40, 260, 2);
            e.line(40, 260, 40, 40, 2);
            e.line(50, 50, 190, 50, 1);
            e.line(190, 50, 190, 250, 1);
            e.line(190, 250, 50, 250, 1);
            e.line(50, 250, 50, 50, 1);
            for (const [x, y] of [[40, 40], [200, 40], [40, 260], [200, 260]]) {
                e.ellipse(x, y, 12, 12, 1);
            }
            break;
        case 'cross-orthodox':
            e.line(cx, 40, cx, 260, 3);
            e.line(cx - 24, 70, cx + 24, 70, 2);
            e.line(cx - 60, 110, cx + 60, 110, 3);
            e.line(cx - 34, 200, cx + 34, 176, 2);
            for (let ray = 0; ray < 16; ray += 1) {
                const a = (ray / 16) * 2 * Math.PI;
                e.line(cx + Math.cos(a) * 40, 110 + Math.sin(a) * 40, cx + Math.cos(a) * 56, 110 + Math.sin(a) * 56, 1);
            }
            break;
        case 'cross-latin':
            e.line(cx - 14, 50, cx - 14, 250, 1);
            e.line(cx + 14, 50, cx + 14, 250, 1);
            e.line(cx - 70, 96, cx + 70, 96, 1);
            e.line(cx - 70, 124, cx + 70, 124, 1);
            e.ellipse(cx, 110, 46, 46, 2);
            e.path((t) => [cx + Math.sin(t * Math.PI * 4) * 26, 150 + t * 100], 1);
            break;
        case 'roses':
            for (const [x, y] of [[90, 120], [150, 110], [120, 170]]) {
                for (let ring = 1; ring <= 3; ring += 1) {
                    e.ellipse(x, y, ring * 9, ring * 8, 1, ring * 0.2, ring * 0.2 + 0.85);
                }
                e.leaf(x + 20, y + 24, 26, 0.8);
            }
            e.path((t) => [120 + Math.sin(t * 3) * 10, 190 + t * 80], 2);
            e.path((t) => [120 - t * 40, 200 + t * 70], 1);
            break;
        case 'lily':
            e.path((t) => [cx + Math.sin(t * 2) * 12, 270 - t * 150], 2);
            for (const side of [-1, 1]) {
                e.path((t) => [cx + side * Math.sin(t * Math.PI) * 34, 120 - t * 70], 1);
                e.path((t) => [cx + side * (8 + Math.sin(t * Math.PI * 0.7) * 44), 130 - t * 40], 1);
                e.leaf(cx, 230, 60, side > 0 ? -0.7 : -Math.PI + 0.7);
            }
            e.flower(cx + 50, 200, 14);
            break;
        case 'portrait-bust':
            e.ellipse(cx, 110, 40, 52, 2);
            e.path((t) => [cx - 90 + t * 180, 250 - Math.sin(t * Math.PI) * 70], 2);
            e.ellipse(cx, cy, 100, 130, 1);
            break;
        case 'portrait-full':
            e.ellipse(cx, 64, 18, 22, 2);
            e.line(cx, 86, cx, 190, 2);
            e.line(cx, 110, cx - 36, 160, 2);
            e.line(cx, 110, cx + 36, 160, 2);
            e.line(cx, 190, cx - 26, 270, 2);
            e.line(cx, 190, cx + 26, 270, 2);
            e.path((t) => [20 + t * 200, 272 - Math.sin(t * Math.PI * 2) * 6], 1);
            e.path((t) => [30 + t * 50, 120 - Math.sin(t * Math.PI) * 50], 1);
            e.path((t) => [160 + t * 60, 140 - Math.sin(t * Math.PI) * 40], 1);
            break;
        default:
            throw new Error(`unknown motif ${motif}`);
    }
}

// The photos: [file name, drawing, options].
const PHOTOS = [
    ['monument-straight-black', drawMonument, { shape: 'straight', tone: TONES.black }],
    ['monument-straight-grey', drawMonument, { shape: 'straight', tone: TONES.grey }],
    ['monument-arch-black', drawMonument, { shape: 'arch', tone: TONES.black }],
    ['monument-arch-red', drawMonument, { shape: 'arch', tone: TONES.red }],
    ['monument-slant-green', drawMonument, { shape: 'slant', tone: TONES.green }],
    ['monument-heart-red', drawMonument, { shape: 'heart', tone: TONES.red }],
    ['monument-heart-black', drawMonument, { shape: 'heart', tone: TONES.black }],
    ['monument-candle-brown', drawMonument, { shape: 'candle', tone: TONES.brown }],
    ['monument-cross-black', drawMonument, { shape: 'cross', tone: TONES.black }],
    ['monument-wave-grey', drawMonument, { shape: 'wave', tone: TONES.grey }],
    ['monument-book-white', drawMonument, { shape: 'book', tone: TONES.white }],
    ['monument-double-black', drawMonument, { shape: 'straight', tone: TONES.black, double: true }],
    ['monument-double-red', drawMonument, { shape: 'arch', tone: TONES.red, double: true }],
    ['monument-double-grey', drawMonument, { shape: 'wave', tone: TONES.grey, double: true }],
    ['monument-exclusive-green', drawMonument, { shape: 'candle', tone: TONES.green }],
    ['monument-exclusive-white', drawMonument, { shape: 'cross', tone: TONES.white }],
    ['monument-complex-black', drawMonument, { shape: 'arch', tone: TONES.black, complex: true }],
    ['monument-complex-brown', drawMonument, { shape: 'straight', tone: TONES.brown, complex: true }],
    ['fence-granite-black', drawFence, { tone: TONES.black }],
    ['fence-granite-grey', drawFence, { tone: TONES.grey }],
    ['fence-forged-iron', drawFence, { tone: TONES.iron, forged: true }],
    ['fence-metal-iron', drawFence, { tone: TONES.iron }],
    ['fence-stainless-steel', drawFence, { tone: TONES.steel, forged: true }],
    ['sculpture-angel-white', drawSculpture, { tone: TONES.white }],
    ['sculpture-angel-black', drawSculpture, { tone: TONES.black }],
    ['vase-granite-black', drawVase, { tone: TONES.black }],
    ['vase-granite-red', drawVase, { tone: TONES.red }],
    ['vase-metal-bronze', drawVase, { tone: TONES.bronze }],
    ['medallion-oval-black', drawMedallion, { tone: TONES.black }],
    ['medallion-oval-white', drawMedallion, { tone: TONES.white }],
    ['lamp-granite-black', drawLamp, { tone: TONES.black }],
    ['lamp-granite-grey', drawLamp, { tone: TONES.grey }],
    ['letters-bronze-black', drawLetters, { tone: TONES.black, text: 'МИРА' }],
    ['letters-bronze-grey', drawLetters, { tone: TONES.grey, text: 'ВЕРА' }],
    ['flowerbed-black', drawSlab, { tone: TONES.black, bed: true }],
    ['flowerbed-red', drawSlab, { tone: TONES.red, bed: true }],
    ['slab-grey', drawSlab, { tone: TONES.grey }],
    ['pedestal-black', drawPedestal, { tone: TONES.black }],
    ['pedestal-grey', drawPedestal, { tone: TONES.grey }],
    ['service-install', drawService, { tone: TONES.black }],
    ...['vine', 'laurel', 'meander', 'candle', 'frame-oval', 'frame-rect', 'cross-orthodox', 'cross-latin', 'roses', 'lily', 'portrait-bust',
        'portrait-full'].map((motif) => [`engraving-${motif}`, drawEngraving, { motif }]),
];

function main() {
    fs.mkdirSync(OUT_DIR, { recursive: true });
    for (const [name, draw, options] of PHOTOS) {
        const canvas = new Canvas(WIDTH, HEIGHT, seededRandom(`photo:${name}`));
        draw(canvas, options);
        const png = encodePng(canvas);
        fs.writeFileSync(path.join(OUT_DIR, `${name}.png`), png);
        console.log(`${name}.png ${(png.length / 1024).toFixed(1)} KB`);
    }
}

if (require.main === module) {
    main();
}

module.exports = { PHOTOS, WIDTH, HEIGHT, TONES, Canvas, encodePng, drawMonument, drawFence, drawSlab };
