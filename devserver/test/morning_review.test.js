'use strict';

// The head's morning review and staff list: marks signed by the caller, snapshots of the rows a
// morning showed, resolved keys, the roles that may call them, and a rotation member who would
// have no name.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, WORKER, startServer } = require('./support');

const MARK = { day: 'string', kind: 'string', ref: 'string', action: 'string', note: 'string', byId: 'string', byName: 'string', at: 'string' };
const USER = { id: 'string', email: 'string', fullName: 'string', role: 'string', active: 'boolean' };

function mark(fields = {}) {
    const data = { day: '2019-03-04', kind: 'unanswered', ref: 'lead-1', action: 'talked', note: '', byId: 'someone', byName: 'Кто-то другой', at: '2019-03-04T09:05:00.000', ...fields };
    return { key: `${data.day}_${data.kind}_${data.ref}`, data };
}

describe('morning review and staff routes', () => {
    let api;
    let owner;
    let manager;
    let worker;
    let north;
    let ids;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.login(WORKER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        const me = async (token) => (await api.call('GET', '/users/me', { token })).json;
        ids = { owner: (await me(owner)).id, worker: (await me(worker)).id };
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);
    const resolve = (body, token = owner) => api.call('PUT', '/morning-review/mark', { token, body });

    test('every route answers in the shape the program reads', async () => {
        await expect(200, { items: [USER], total: 'integer' }, 'GET', '/users?active=true&pageSize=500', { token: owner });
        await expect(200, { key: 'string', data: MARK }, 'PUT', '/morning-review/mark', { token: owner, body: mark() });
        await expect(200, { marks: [MARK] }, 'GET', '/morning-review?day=2019-03-04', { token: owner });
        await expect(200, undefined, 'POST', '/morning-review/days/snapshot', { token: owner, body: { day: '2019-03-04', keys: [mark().key] } });
        const days = await expect(200, { days: 'object' }, 'GET', '/morning-review/days?from=2019-03-01', { token: owner });
        assert.deepEqual(days.days['2019-03-04'], [mark().key]);
        await expect(200, { keys: ['string'] }, 'GET', '/morning-review/resolved?from=2019-03-01', { token: owner });
    });

    test('only the head calls them; a bad day or query is refused', async () => {
        const calls = [
            ['GET', '/users?active=true&pageSize=500'],
            ['GET', '/morning-review?day=2019-03-04'],
            ['PUT', '/morning-review/mark', mark()],
            ['POST', '/morning-review/days/snapshot', { day: '2019-03-04', keys: [] }],
            ['GET', '/morning-review/days?from=2019-03-01'],
            ['GET', '/morning-review/resolved?from=2019-03-01'],
        ];
        for (const token of [manager, worker]) {
            for (const [method, path, body] of calls) {
                assert.equal((await api.call(method, path, { token, body })).status, 403, `${method} ${path}`);
            }
        }
        for (const path of ['/morning-review', '/morning-review?day=2019-02-30', '/morning-review?day=2026-3-4', '/morning-review/days?from=вчера',
            '/morning-review/resolved', '/users?active=yes', '/users?pageSize=0', '/users?pageSize=abc']) {
            assert.equal((await api.call('GET', path, { token: owner })).status, 400, path);
        }
    });

    test('a mark is signed by the caller, replaces an earlier one of its row and is checked', async () => {
        const sent = mark({ day: '2019-04-01', kind: 'stages', ref: 'Бригада 1%2F2', action: 'false', note: `  ${'я'.repeat(600)}  ` });
        const saved = (await expect(200, undefined, 'PUT', '/morning-review/mark', { token: owner, body: sent })).data;
        assert.equal(saved.byId, ids.owner);
        assert.equal(saved.byName, 'Ирина Ковалёва');
        assert.equal(saved.note, 'я'.repeat(500));
        await resolve(mark({ day: '2019-04-01', kind: 'stages', ref: 'Бригада 1%2F2', action: 'take', note: '   ', at: '2019-04-01T10:00:00.000' }));
        await resolve(mark({ day: '2019-04-01', ref: 'a_b', at: '2019-04-01T08:00:00.000' }));
        const marks = (await expect(200, undefined, 'GET', '/morning-review?day=2019-04-01', { token: owner })).marks;
        assert.deepEqual(marks.map((m) => [m.ref, m.action, m.note]), [['a_b', 'talked', ''], ['Бригада 1%2F2', 'take', '']]);
        assert.deepEqual((await expect(200, undefined, 'GET', '/morning-review?day=2019-04-02', { token: owner })).marks, []);

        const wrong = [
            { key: 'x', data: mark().data },
            { ...mark({ kind: 'late' }) },
            { ...mark({ action: 'done' }) },
            { ...mark({ ref: '' }) },
            { ...mark({ day: '2019-02-30' }) },
            { ...mark({ at: 'утром' }) },
            { ...mark({ at: '2019-03-04' }) },
            { ...mark({ note: 5 }) },
            { key: mark().key },
        ];
        for (const body of wrong) {
            assert.equal((await resolve(body)).status, 400, JSON.stringify(body));
        }
    });

    test('snapshots keep every row a morning showed; resolved keys count from the day they were resolved', async () => {
        const day = '2019-05-10';
        const keys = [`${day}_unanswered_l1`, `${day}_deferred_l2`];
        await expect(200, undefined, 'POST', '/morning-review/days/snapshot', { token: owner, body: { day, keys } });
        // Shown again later that morning, after l1 was answered and a new row came up.
        await expect(200, undefined, 'POST', '/morning-review/days/snapshot', { token: owner, body: { day, keys: [`${day}_deferred_l2`, `${day}_stages_Иван`, `${day}_stages_Иван`] } });
        await expect(200, undefined, 'POST', '/morning-review/days/snapshot', { token: owner, body: { day: '2019-05-08', keys: ['2019-05-08_unanswered_l0'] } });
        const days = (await expect(200, undefined, 'GET', '/morning-review/days?from=2019-05-09', { token: owner })).days;
        assert.deepEqual(Object.keys(days).filter((d) => d < '2019-06'), [day]);
        assert.deepEqual(days[day], [...keys, `${day}_stages_Иван`]);
        for (const body of [{ day: '2019-05-32', keys: [] }, { day, keys: 'l1' }, { day, keys: [1] }, { day, keys: [''] }, { keys: [] }]) {
            assert.equal((await api.call('POST', '/morning-review/days/snapshot', { token: owner, body })).status, 400, JSON.stringify(body));
        }

        // A row of 8 May resolved on the 12th counts from the 12th; one of the 10th from the 10th.
        await resolve(mark({ day: '2019-05-08', ref: 'l0', at: '2019-05-12T09:00:00.000' }));
        await resolve(mark({ day, kind: 'deferred', ref: 'l2', at: '2019-05-10T11:00:00.000' }));
        const resolved = async (from) => (await expect(200, undefined, 'GET', `/morning-review/resolved?from=${from}`, { token: owner })).keys.filter((key) => key.startsWith('2019-05'));
        assert.deepEqual(await resolved('2019-05-12'), ['2019-05-08_unanswered_l0']);
        assert.deepEqual(await resolved('2019-05-09'), ['2019-05-08_unanswered_l0', `${day}_deferred_l2`]);
        assert.deepEqual(await resolved('2019-05-13'), []);
    });

    test('the other organisation sees none of the first one\'s review', async () => {
        await resolve(mark({ day: '2019-06-01', ref: 'only-demo' }));
        await expect(200, undefined, 'POST', '/morning-review/days/snapshot', { token: owner, body: { day: '2019-06-01', keys: ['2019-06-01_unanswered_only-demo'] } });
        assert.deepEqual((await expect(200, undefined, 'GET', '/morning-review?day=2019-06-01', { token: north })).marks, []);
        assert.equal((await expect(200, undefined, 'GET', '/morning-review/days?from=2019-06-01', { token: north })).days['2019-06-01'], undefined);
        assert.ok(!(await expect(200, undefined, 'GET', '/morning-review/resolved?from=2019-06-01', { token: north })).keys.includes('2019-06-01_unanswered_only-demo'));
    });

    test('staff list: the organisation\'s own users by name, active ones on request, in pages', async () => {
        const all = (await expect(200, undefined, 'GET', '/users?pageSize=500', { token: owner })).items;
        const store = api.server.store;
        const demo = store.tenantBySlug('demo');
        assert.deepEqual(new Set(all.map((u) => u.id)), new Set([...store.users.values()].filter((u) => u.tenantId === demo.id).map((u) => u.id)));
        const names = all.map((u) => u.fullName.toLowerCase());
        assert.deepEqual(names, [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
        assert.ok(all.every((u) => !('password' in u)));

        // The seed switches one member off already.
        const switchedOff = all.filter((u) => u.active === false).map((u) => u.id);
        store.users.get(ids.worker).active = false;
        try {
            const active = await expect(200, undefined, 'GET', '/users?active=true&pageSize=500', { token: owner });
            assert.equal(active.total, all.length - switchedOff.length - 1);
            assert.ok(!active.items.some((u) => u.id === ids.worker));
            const inactive = (await expect(200, undefined, 'GET', '/users?active=false', { token: owner })).items.map((u) => u.id);
            assert.deepEqual(new Set(inactive), new Set([...switchedOff, ids.worker]));
        } finally {
            store.users.get(ids.worker).active = true;
        }
        const first = await expect(200, undefined, 'GET', '/users?pageSize=2', { token: owner });
        const second = await expect(200, undefined, 'GET', '/users?pageSize=2&page=2', { token: owner });
        assert.deepEqual([...first.items, ...second.items].map((u) => u.id), all.slice(0, 4).map((u) => u.id));
        assert.equal(first.pages, Math.ceil(all.length / 2));
        const northIds = new Set((await expect(200, undefined, 'GET', '/users?pageSize=500', { token: north })).items.map((u) => u.id));
        assert.ok(all.every((u) => !northIds.has(u.id)));
    });

    test('a rotation member without a name is refused, whether sent or taken from the profile', async () => {
        const user = api.server.store.users.get(ids.worker);
        const name = user.fullName;
        user.fullName = '   ';
        try {
            const join = await api.call('PUT', `/leads/rotation/${ids.worker}`, { token: owner, body: { fields: { active: true } } });
            assert.equal(join.status, 400);
            const rotation = (await expect(200, undefined, 'GET', '/leads/rotation', { token: owner })).items;
            assert.ok(!rotation.some((m) => m.uid === ids.worker));
            const named = await expect(200, undefined, 'PUT', `/leads/rotation/${ids.worker}`, { token: owner, body: { fields: { name: ' worker@demo.lapidor ', active: true } } });
            assert.equal(named.data.name, 'worker@demo.lapidor');
            for (const value of ['', '  ', null]) {
                assert.equal((await api.call('PUT', `/leads/rotation/${ids.worker}`, { token: owner, body: { fields: { name: value } } })).status, 400, String(value));
            }
        } finally {
            user.fullName = name;
        }
    });
});
