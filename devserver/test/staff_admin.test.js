'use strict';

// Staff access underneath the owner's staff page: only owners list and change it, the actor
// comes from the token, nobody switches himself off, and a switched-off or expired member is
// refused from then on.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer } = require('./support');

const STAFF = {
    id: 'string',
    email: 'string',
    fullName: 'string',
    role: 'string',
    active: 'boolean',
    accessUntil: 'string|null',
    accessChangedAt: 'string|null',
    accessChangedByName: 'string|null',
};

describe('staff administration routes', () => {
    let api;
    let owner;
    let manager;

    before(async () => {
        api = await startServer();
        owner = await api.login(OWNER);
        manager = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const listed = async () => (await api.expect(200, { items: [STAFF] }, 'GET', '/staff', { token: owner.accessToken })).items;
    const byEmail = async (email) => (await listed()).find((member) => member.email === email);

    test('only owners reach staff administration', async () => {
        const someone = await byEmail('trial@demo.lapidor');
        for (const [method, path, body] of [
            ['GET', '/staff'],
            ['PUT', `/staff/${someone.id}/access`, { until: null }],
            ['PUT', `/staff/${someone.id}/active`, { active: true }],
        ]) {
            assert.equal((await api.call(method, path, { token: manager, body })).status, 403, `${method} ${path}`);
        }
    });

    test('the seed holds an expired, a limited and a switched-off member', async () => {
        const now = Date.now();
        const expired = await byEmail('expired@demo.lapidor');
        assert.ok(Date.parse(expired.accessUntil) < now);
        const trial = await byEmail('trial@demo.lapidor');
        assert.ok(Date.parse(trial.accessUntil) > now);
        assert.equal(trial.accessChangedByName, 'Ирина Ковалёва');
        assert.equal((await byEmail('off@demo.lapidor')).active, false);
        assert.equal((await api.call('POST', '/auth/login', { body: { email: 'expired@demo.lapidor', password: 'staff-demo-1' } })).status, 403);
        assert.equal((await api.call('POST', '/auth/login', { body: { email: 'off@demo.lapidor', password: 'staff-demo-1' } })).status, 403);
    });

    test('an access change names the signed-in owner, not the body', async () => {
        const trial = await byEmail('trial@demo.lapidor');
        const until = '2031-05-05T12:00:00.000';
        const changed = await api.expect(200, STAFF, 'PUT', `/staff/${trial.id}/access`, {
            token: owner.accessToken,
            body: { until, previous: trial.accessUntil, staffName: trial.fullName, byId: 'someone-else', byName: 'Кто-то' },
        });
        assert.equal(changed.accessUntil, until);
        assert.equal(changed.accessChangedByName, 'Ирина Ковалёва');
        const unlimited = await api.expect(200, STAFF, 'PUT', `/staff/${trial.id}/access`, { token: owner.accessToken, body: { until: null } });
        assert.equal(unlimited.accessUntil, null);
        for (const body of [{}, { until: 'завтра' }, { until: 5 }]) {
            await api.expect(400, undefined, 'PUT', `/staff/${trial.id}/access`, { token: owner.accessToken, body });
        }
        await api.expect(404, undefined, 'PUT', '/staff/nobody/access', { token: owner.accessToken, body: { until: null } });
    });

    test('a member switched off is refused until switched on; the owner cannot switch himself off', async () => {
        const seller = await api.login({ email: 'sales1@demo.lapidor', password: 'sales-demo-1' });
        const member = await byEmail('sales1@demo.lapidor');
        await api.expect(200, STAFF, 'PUT', `/staff/${member.id}/active`, { token: owner.accessToken, body: { active: false } });
        assert.equal((await byEmail('sales1@demo.lapidor')).active, false);
        assert.equal((await api.call('GET', '/leads/rotation', { token: seller.accessToken })).status, 403);
        await api.expect(200, STAFF, 'PUT', `/staff/${member.id}/active`, { token: owner.accessToken, body: { active: true } });
        assert.equal((await api.call('GET', '/leads/rotation', { token: seller.accessToken })).status, 200);

        const self = await byEmail('owner@demo.lapidor');
        await api.expect(409, undefined, 'PUT', `/staff/${self.id}/active`, { token: owner.accessToken, body: { active: false } });
        assert.equal((await byEmail('owner@demo.lapidor')).active, true);
        await api.expect(400, undefined, 'PUT', `/staff/${member.id}/active`, { token: owner.accessToken, body: { active: 'no' } });
    });
});
