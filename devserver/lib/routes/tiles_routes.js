'use strict';

const { HttpError } = require('../http_util');
const { Canvas, encodePng } = require('../../scripts/make_photos');

// Map tiles for the offline map, drawn here: the run has no outside network. Each tile is a
// light grid tinted by its z/x/y, so panning and zooming show which tile is where. From zoom 17
// up there are none, so zooming in shows the program's offline chip.

const TILE_SIZE = 256;
const MAX_ZOOM = 16;
const GRID_STEP = 32;

// A pale tint from z/x/y with darker grid lines.
function tilePng(z, x, y) {
    const tint = [200 + ((x * 37) % 48), 200 + ((y * 53) % 48), 200 + ((z * 29) % 48)];
    const line = tint.map((c) => c - 70);
    const canvas = new Canvas(TILE_SIZE, TILE_SIZE, null);
    for (let row = 0; row < TILE_SIZE; row += 1) {
        for (let col = 0; col < TILE_SIZE; col += 1) {
            canvas.set(col, row, row % GRID_STEP === 0 || col % GRID_STEP === 0 ? line : tint);
        }
    }
    return encodePng(canvas);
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
