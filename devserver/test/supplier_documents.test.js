'use strict';

// Supplier drawings kept per organisation: what each organisation is served, who may read them,
// and that the seeded drawings reach every state the program's drawing card shows.

const fs = require('node:fs');
const path = require('node:path');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { MANAGER, MULTI, startServer } = require('./support');

const ASSETS = path.join(__dirname, '..', '..', 'assets');

describe('supplier documents', () => {
    let api;
    let manager;

    before(async () => {
        api = await startServer();
        manager = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function allDocuments(token) {
        const documents = [];
        let cursor = null;
        do {
            const query = cursor ? `?limit=50&afterId=${cursor}` : '?limit=50';
            const reply = await api.call('GET', `/catalog/supplier-documents${query}`, { token });
            assert.equal(reply.status, 200, JSON.stringify(reply.json));
            documents.push(...reply.json.items);
            cursor = reply.json.nextCursor;
        } while (cursor);
        return documents;
    }

    test('the first organisation has the 60 drawings, the second none, even with a cursor of the first', async () => {
        const demo = await allDocuments(manager);
        assert.equal(demo.length, 60);
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        const first = await api.call('GET', '/catalog/supplier-documents?limit=50', { token: north });
        assert.deepEqual(first.json, { items: [], nextCursor: null });
        const after = await api.call('GET', `/catalog/supplier-documents?limit=50&afterId=${demo[0].sourceId}`, { token: north });
        assert.deepEqual(after.json, { items: [], nextCursor: null });
        // The same person signed in to the first organisation sees its drawings again.
        const multiDemo = (await api.login(MULTI, 'demo')).accessToken;
        assert.equal((await allDocuments(multiDemo)).length, 60);
    });

    test('any signed-in staff member reads them; without a token the answer is 401', async () => {
        const worker = (await api.registerStaff(manager, 'WORKER', 'drawings.worker@demo.lapidor')).accessToken;
        const page = await api.call('GET', '/catalog/supplier-documents?limit=50', { token: worker });
        assert.equal(page.status, 200);
        assert.equal(page.json.items.length, 50);
        assert.equal((await api.call('GET', '/catalog/supplier-documents?limit=50')).status, 401);
        assert.equal((await api.call('GET', '/catalog/supplier-documents?limit=50', { token: 'not-a-token' })).status, 401);
    });

    test('the drawings reach every state of the drawing card', async () => {
        const payloads = (await allDocuments(manager)).map((document) => document.payload);
        const previews = payloads.filter((payload) => payload.previewMedia).map((payload) => payload.previewMedia.previewAsset);
        assert.ok(previews.length > 0 && previews.length < payloads.length, 'with and without a preview');
        for (const preview of new Set(previews)) {
            assert.match(preview, /^assets\/vessan-[a-f0-9]{64}\.webp$/);
            assert.ok(fs.existsSync(path.join(ASSETS, path.basename(preview))), `${preview} ships with the program`);
        }
        assert.equal(new Set(previews).size, 2);
        const components = payloads.flatMap((payload) => payload.components);
        assert.ok(components.some((component) => component.quantity === undefined), 'a component without a quantity');
        assert.ok(components.some((component) => !component.drawingDimensions && !component.dimensions), 'measurements not on the drawing');
        assert.ok(payloads.some((payload) => payload.components.length === 0), 'a drawing without components');
        assert.ok(payloads.some((payload) => (payload.notes || []).length > 1), 'several notes');
        assert.ok(payloads.some((payload) => payload.notes === undefined), 'no notes');
        assert.ok(payloads.some((payload) => payload.sourcePaths.length > 1), 'several source paths');
        assert.ok(payloads.some((payload) => payload.manufacturerId === null && !payload.manufacturerEvidence), 'unconfirmed maker');
        assert.ok(payloads.some((payload) => payload.manufacturerEvidence), 'confirmed maker');
        assert.ok(payloads.some((payload) => !payload.overall), 'no overall size');
    });
});
