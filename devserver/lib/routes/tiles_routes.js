'use strict';

const zlib = require('zlib');
const { HttpError } = require('../http_util');

// Map tiles for the offline map, drawn here: the run has no outside network. Each tile is a
// light grid tinted by its z/x/y, so panning and zooming show which tile is where. From zoom 17
// up there are none, so zooming in shows the program's offline chip.

const TILE_SIZE = 256;
const MAX_ZOOM = 16;
const GRID_STEP = 32;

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

function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

// An 8-bit RGB PNG of the tile: a pale tint from z/x/y, darker grid lines and border.
function tilePng(z, x, y) {
    const tint = [200 + ((x * 37) % 48), 200 + ((y * 53) % 48), 200 + ((z * 29) % 48)];
    const line = tint.map((c) => c - 70);
    const rowBytes = 1 + TILE_SIZE * 3;
    const raw = Buffer.alloc(rowBytes * TILE_SIZE);
    for (let row = 0; row < TILE_SIZE; row += 1) {
        const offset = row * rowBytes;
        raw[offset] = 0; // filter: none
        for (let col = 0; col < TILE_SIZE; col += 1) {
            const onGrid = row % GRID_STEP === 0 || col % GRID_STEP === 0;
            const colour = onGrid ? line : tint;
            raw[offset + 1 + col * 3] = colour[0];
            raw[offset + 2 + col * 3] = colour[1];
            raw[offset + 3 + col * 3] = colour[2];
        }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(TILE_SIZE, 0);
    header.writeUInt32BE(TILE_SIZE, 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(raw)),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

function whole(text) {
    return /^\d{1,2}$/.test(text) ? Number(text) : NaN;
}

function register(router, { pages }) {
    pages.add('GET', '/tiles/:z/:x/:file', {}, async (ctx) => {
        const z = whole(ctx.params.z);
        const match = /^(\d{1,6})\.png$/.exec(ctx.params.file);
        const x = /^\d{1,6}$/.test(ctx.params.x) ? Number(ctx.params.x) : NaN;
        const y = match ? Number(match[1]) : NaN;
        if (!(z <= MAX_ZOOM) || !(x < 2 ** z) || !(y < 2 ** z)) {
            throw new HttpError(404, 'Нет такого тайла');
        }
        return {
            status: 200,
            bytes: tilePng(z, x, y),
            contentType: 'image/png',
            headers: { 'cache-control': 'public, max-age=86400' },
        };
    });
}

module.exports = { register, tilePng, MAX_ZOOM };
