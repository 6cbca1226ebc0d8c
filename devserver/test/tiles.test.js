'use strict';

// The drawn map tiles outside /api: PNGs within the zoom's range, none from zoom 17 up.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('node:zlib');
const { startServer } = require('./support');

describe('map tiles', () => {
    let server;
    before(async () => {
        server = await startServer();
    });
    after(async () => {
        await server.close();
    });

    test('a tile in range is a 256 px PNG that differs from its neighbour', async () => {
        const first = await fetch(`${server.origin}/tiles/14/9330/5125.png`);
        assert.equal(first.status, 200);
        assert.equal(first.headers.get('content-type'), 'image/png');
        const bytes = Buffer.from(await first.arrayBuffer());
        assert.deepEqual([...bytes.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''), 'PNG');
        assert.equal(bytes.readUInt32BE(16), 256);
        assert.equal(bytes.readUInt32BE(20), 256);
        const idatAt = bytes.indexOf('IDAT');
        const raw = zlib.inflateSync(bytes.subarray(idatAt + 4, idatAt + 4 + bytes.readUInt32BE(idatAt - 4)));
        assert.equal(raw.length, 256 * (1 + 256 * 3));
        const other = Buffer.from(await (await fetch(`${server.origin}/tiles/14/9331/5125.png`)).arrayBuffer());
        assert.notDeepEqual(other, bytes);
    });

    test('no tile from zoom 17 up, out of range or malformed', async () => {
        for (const path of ['17/0/0.png', '18/1/1.png', '3/8/0.png', '3/0/8.png', '3/0/0.jpg', 'a/0/0.png', '3/-1/0.png']) {
            const answer = await fetch(`${server.origin}/tiles/${path}`);
            assert.equal(answer.status, 404, path);
            await answer.arrayBuffer();
        }
        const top = await fetch(`${server.origin}/tiles/16/65535/0.png`);
        assert.equal(top.status, 200);
        await top.arrayBuffer();
    });
});
