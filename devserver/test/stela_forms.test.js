'use strict';

// The organisation's stela forms: seeded per organisation, saved and removed by managers and
// the owner only, never seen by another organisation.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const FORM = { pts: [[-0.5, 0], [0.5, 0], [0, 1]], sm: [0, 0, 0], aspect: 1.5, safeTop: 0.8, figured: true, box: [0.2, 0.1, 0.8, 0.9] };

describe('stela forms', () => {
    let api;
    let owner;
    let manager;
    let north;
    let worker;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        worker = (await api.registerStaff(owner, 'WORKER', 'worker.forms@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function codes(token) {
        const reply = await api.call('GET', '/configurator/stela-forms', { token });
        assert.equal(reply.status, 200);
        return reply.json.items.map((item) => item.code).sort();
    }

    test('two seeded forms of real stela models with photos, in each organisation', async () => {
        const reply = await api.call('GET', '/configurator/stela-forms', { token: manager });
        assert.equal(reply.status, 200);
        assert.deepEqual(reply.json.items.map((item) => item.code).sort(), ['PM-11-1', 'PM-12-1']);
        for (const item of reply.json.items) {
            const form = JSON.parse(item.form);
            assert.ok(Array.isArray(form.pts) && form.pts.length >= 3);
            assert.equal(form.tenantId, undefined);
            const catalog = await api.call('GET', `/catalog/items?search=${encodeURIComponent(item.code)}&pageSize=5`, { token: manager });
            const model = catalog.json.items.find((candidate) => candidate.code === item.code);
            assert.ok(model, item.code);
            assert.ok(model.group.startsWith('monuments-') && model.images.length > 0, item.code);
        }
        assert.deepEqual(await codes(north), ['PM-11-1', 'PM-12-1']);
    });

    test('a save shows in its own organisation only; a removal takes it away', async () => {
        const body = { code: 'PM-13-1', data: { code: 'PM-13-1', form: JSON.stringify(FORM), updatedBy: 'u' } };
        const saved = await api.call('POST', '/configurator/stela-forms', { token: manager, body });
        assert.equal(saved.status, 200);
        const items = (await api.call('GET', '/configurator/stela-forms', { token: owner })).json.items;
        assert.deepEqual(JSON.parse(items.find((item) => item.code === 'PM-13-1').form), FORM);
        assert.ok(!(await codes(north)).includes('PM-13-1'));

        const removed = await api.call('POST', '/configurator/stela-forms/remove', { token: owner, body: { code: 'PM-13-1' } });
        assert.equal(removed.status, 200);
        assert.ok(!(await codes(manager)).includes('PM-13-1'));
    });

    test('other roles may read but not write; malformed saves are refused', async () => {
        assert.equal((await api.call('GET', '/configurator/stela-forms', { token: worker })).status, 200);
        const body = { code: 'PM-14-1', data: { code: 'PM-14-1', form: JSON.stringify(FORM) } };
        assert.equal((await api.call('POST', '/configurator/stela-forms', { token: worker, body })).status, 403);
        assert.equal((await api.call('POST', '/configurator/stela-forms/remove', { token: worker, body: { code: 'PM-11-1' } })).status, 403);
        assert.ok((await codes(manager)).includes('PM-11-1'));
        assert.equal((await api.call('GET', '/configurator/stela-forms')).status, 401);

        for (const bad of [{ data: body.data }, { code: 'X', data: { form: '{' } }, { code: 'X', data: { form: '{"aspect":1}' } }, { code: 'X', data: { form: FORM } }]) {
            assert.equal((await api.call('POST', '/configurator/stela-forms', { token: manager, body: bad })).status, 400, JSON.stringify(bad));
        }
    });
});
