'use strict';

// Published AR models: upload, the public page and model, deletion, the six-hour expiry, the
// size limit and who may do what.

const http = require('node:http');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer, assertShape } = require('./support');
const { AR_MAX_BYTES, AR_TTL_MS } = require('../lib/routes/ar_share_routes');

// A GLB's header and some filler of the given total size.
function glb(size = 64) {
    const bytes = Buffer.alloc(size, 0x20);
    bytes.write('glTF', 0, 'latin1');
    return bytes;
}

function modelForm(bytes, name = 'file') {
    const form = new FormData();
    form.append(name, new Blob([bytes], { type: 'model/gltf-binary' }), 'monument.glb');
    return form;
}

// POST /ar-share on a connection of its own: a large body takes long enough to build on a busy
// machine that a kept-alive connection may be closed by the server just as it is reused.
function postLarge(origin, token, bytes) {
    const boundary = 'ar-share-test-boundary';
    const head = Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="monument.glb"\r\n`
        + 'Content-Type: model/gltf-binary\r\n\r\n');
    const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
    const body = Buffer.concat([head, bytes, tail]);
    return new Promise((resolve, reject) => {
        const request = http.request(`${origin}/api/ar-share`, {
            method: 'POST',
            agent: false,
            headers: {
                authorization: `Bearer ${token}`,
                'content-type': `multipart/form-data; boundary=${boundary}`,
                'content-length': body.length,
            },
        }, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({ status: response.statusCode, json: JSON.parse(Buffer.concat(chunks).toString('utf8')) }));
        });
        request.on('error', reject);
        request.end(body);
    });
}

describe('AR share', () => {
    let api;
    let manager;
    let owner;
    let north;

    before(async () => {
        api = await startServer();
        manager = (await api.login(MANAGER)).accessToken;
        owner = (await api.login(OWNER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function publish(token, bytes = glb()) {
        const reply = await api.call('POST', '/ar-share', { token, body: modelForm(bytes) });
        assert.equal(reply.status, 201, JSON.stringify(reply.json));
        assertShape(reply.json, { id: 'string', url: 'string', expiresAt: 'string' });
        return reply.json;
    }

    test('a published model is served on its public link until it is deleted', async () => {
        const bytes = glb(1000);
        const share = await publish(manager, bytes);
        assert.equal(share.url, `${api.origin}/ar/${share.id}`);
        const expires = Date.parse(share.expiresAt) - Date.now();
        assert.ok(expires > AR_TTL_MS - 60_000 && expires <= AR_TTL_MS, share.expiresAt);

        // Public: no token.
        const page = await fetch(share.url);
        assert.equal(page.status, 200);
        assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
        assert.equal(page.headers.get('x-content-type-options'), 'nosniff');
        const html = await page.text();
        assert.ok(html.includes(`href="/ar/${share.id}/model.glb"`), html);

        const model = await fetch(`${share.url}/model.glb`);
        assert.equal(model.status, 200);
        assert.equal(model.headers.get('content-type'), 'model/gltf-binary');
        assert.ok(Buffer.from(await model.arrayBuffer()).equals(bytes));

        assert.equal((await api.call('DELETE', `/ar-share/${share.id}`, { token: manager })).status, 204);
        assert.equal((await fetch(share.url)).status, 404);
        assert.equal((await fetch(`${share.url}/model.glb`)).status, 404);
        assert.equal((await api.call('DELETE', `/ar-share/${share.id}`, { token: manager })).status, 404);
        // The link's id stays out of the log.
        assert.ok(!api.logLines.some((line) => line.includes(share.id)), api.logLines.join('\n'));
    });

    test('a model goes after six hours', async () => {
        const share = await publish(owner);
        const realNow = api.server.store.now;
        try {
            api.server.store.now = () => realNow() + AR_TTL_MS - 1000;
            assert.equal((await fetch(share.url)).status, 200);
            api.server.store.now = () => realNow() + AR_TTL_MS + 1000;
            assert.equal((await fetch(share.url)).status, 404);
            assert.equal((await fetch(`${share.url}/model.glb`)).status, 404);
            assert.equal((await api.call('DELETE', `/ar-share/${share.id}`, { token: owner })).status, 404);
        } finally {
            api.server.store.now = realNow;
        }
    });

    test('31 MiB pass, one byte more is refused with 413', async () => {
        const accepted = await postLarge(api.origin, manager, glb(AR_MAX_BYTES));
        assert.equal(accepted.status, 201, JSON.stringify(accepted.json));
        assert.equal((await api.call('DELETE', `/ar-share/${accepted.json.id}`, { token: manager })).status, 204);
        const refused = await postLarge(api.origin, manager, glb(AR_MAX_BYTES + 1));
        assert.equal(refused.status, 413);
        assertShape(refused.json, { message: 'string' });
    });

    test('sign-in, the file part and the organisation are required', async () => {
        assert.equal((await api.call('POST', '/ar-share', { body: modelForm(glb()) })).status, 401);
        assert.equal((await api.call('POST', '/ar-share', { token: manager, body: modelForm(glb(), 'model') })).status, 400);
        const share = await publish(manager);
        assert.equal((await api.call('DELETE', `/ar-share/${share.id}`)).status, 401);
        // Another organisation neither sees nor deletes it.
        assert.equal((await api.call('DELETE', `/ar-share/${share.id}`, { token: north })).status, 404);
        assert.equal((await api.call('DELETE', `/ar-share/${share.id}`, { token: owner })).status, 204);
    });

    test('something that is not a GLB is not served as a model', async () => {
        const share = await publish(manager, Buffer.from('<script>alert(1)</script>'));
        const model = await fetch(`${share.url}/model.glb`);
        assert.equal(model.headers.get('content-type'), 'application/octet-stream');
        assert.equal(model.headers.get('x-content-type-options'), 'nosniff');
        assert.equal((await fetch(`${api.origin}/ar/unknown`)).status, 404);
        assert.equal((await fetch(`${api.origin}/elsewhere`)).status, 404);
    });
});
