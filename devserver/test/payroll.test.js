'use strict';

// Payroll underneath the program: the owner's rates, the period's payments and visits, managers
// and frozen margins (frozen once, recomputed in the owner's name), approved months that lock,
// the northern branch's own sheet, and the seeded months behind them.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const PAYMENT = { id: 'string', orderId: 'string', orderNumber: 'string|null', amount: 'number', status: 'string', paidAt: 'string', voidedAt: 'string|null' };

function pad(n) {
    return String(n).padStart(2, '0');
}

// The local start of the month `back` months before this one, as the program sends it.
function monthStart(back) {
    const now = new Date();
    const first = new Date(now.getFullYear(), now.getMonth() - back, 1);
    return { iso: `${first.getFullYear()}-${pad(first.getMonth() + 1)}-01T00:00:00.000`, ym: `${first.getFullYear()}-${pad(first.getMonth() + 1)}` };
}

describe('payroll routes', () => {
    let api;
    let owner;
    let manager;
    let north;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);
    const period = `from=${encodeURIComponent(monthStart(2).iso)}&to=${encodeURIComponent(monthStart(-1).iso)}`;

    test('only owners reach the payroll', async () => {
        for (const [method, path] of [
            ['GET', '/settings/payroll'],
            ['PUT', '/settings/payroll'],
            ['GET', `/payroll/payments?${period}`],
            ['GET', '/payroll/managers?orderIds=a'],
            ['GET', `/payroll/visits?${period}`],
            ['GET', '/payroll/margins?orderIds=a'],
            ['POST', '/payroll/margin/freeze'],
            ['POST', '/payroll/margin/refreeze'],
            ['GET', `/payroll/month/${monthStart(0).ym}`],
            ['PUT', `/payroll/month/${monthStart(0).ym}`],
            ['GET', `/payroll/sheet?ym=${monthStart(0).ym}`],
        ]) {
            assert.equal((await api.call(method, path, { token: manager, body: method === 'GET' ? undefined : {} })).status, 403, `${method} ${path}`);
        }
    });

    test('the rates are seeded in margin mode and written whole', async () => {
        const read = await expect(200, undefined, 'GET', '/settings/payroll', { token: owner });
        assert.equal(read.value.managerBase, 'margin');
        assert.equal(read.value.pieceEngravers.length, 1);
        const value = { ...read.value, managerPercent: 7 };
        await expect(200, undefined, 'PUT', '/settings/payroll', { token: owner, body: { value } });
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/payroll', { token: owner })).value, value);
        assert.equal((await api.call('PUT', '/settings/payroll', { token: owner, body: { value: 5 } })).status, 400);
        await expect(200, undefined, 'PUT', '/settings/payroll', { token: owner, body: { value: read.value } });
    });

    test('the period lists payments with the refund, managers, visits and frozen margins', async () => {
        const { items } = await expect(200, { items: [PAYMENT] }, 'GET', `/payroll/payments?${period}`, { token: owner });
        const refunded = items.filter((payment) => payment.status === 'REFUNDED' && payment.voidedAt !== null);
        assert.ok(refunded.length >= 1);
        assert.ok(items.every((payment) => payment.status === 'REFUNDED' || payment.voidedAt === null));
        const orderIds = [...new Set(items.map((payment) => payment.orderId))];
        const { managers } = await expect(200, undefined, 'GET', `/payroll/managers?orderIds=${orderIds.join(',')}`, { token: owner });
        const managed = Object.keys(managers);
        assert.ok(managed.length > 0 && managed.length < orderIds.length, 'some orders have no manager');
        assert.ok(Object.values(managers).every((m) => typeof m.id === 'string' && typeof m.name === 'string'));

        const { margins } = await expect(200, undefined, 'GET', `/payroll/margins?orderIds=${orderIds.join(',')}`, { token: owner });
        const recomputed = Object.values(margins).filter((m) => typeof m.recomputedFrom === 'number');
        assert.equal(recomputed.length, 1);
        assert.equal(recomputed[0].recomputedByName, 'Ирина Ковалёва');

        const visits = await expect(200, { items: [{ id: 'string', completedAt: 'string', surveyor: 'string' }] }, 'GET', `/payroll/visits?${period}`, { token: owner });
        assert.ok(visits.items.length > 0);
        assert.equal((await api.call('GET', '/payroll/payments?from=x&to=y', { token: owner })).status, 400);
    });

    test('a margin is frozen once and recomputed in the name of the signed-in owner', async () => {
        const { items } = await expect(200, undefined, 'GET', `/payroll/payments?${period}`, { token: owner });
        const orderIds = [...new Set(items.map((payment) => payment.orderId))];
        const { margins } = await expect(200, undefined, 'GET', `/payroll/margins?orderIds=${orderIds.join(',')}`, { token: owner });
        const open = orderIds.find((id) => !(id in margins));
        assert.ok(open);

        const freeze = { orderId: open, share: 0.25, paymentId: null };
        const frozen = await expect(200, undefined, 'POST', '/payroll/margin/freeze', { token: owner, body: freeze });
        assert.equal(frozen.margin.share, 0.25);
        assert.equal(typeof frozen.margin.frozenAt, 'string');
        assert.equal((await api.call('POST', '/payroll/margin/freeze', { token: owner, body: { ...freeze, share: 0.5 } })).status, 409);
        for (const broken of [{ ...freeze, share: 1.5 }, { ...freeze, orderId: 'nobody' }, { ...freeze, paymentId: 3 }]) {
            assert.equal((await api.call('POST', '/payroll/margin/freeze', { token: owner, body: broken })).status, 400, JSON.stringify(broken));
        }

        const refreeze = { orderId: open, from: 0.25, to: 0.3, byId: 'someone', byName: 'Кто-то другой' };
        const again = await expect(200, undefined, 'POST', '/payroll/margin/refreeze', { token: owner, body: refreeze });
        assert.deepEqual([again.margin.share, again.margin.recomputedFrom, again.margin.recomputedByName], [0.3, 0.25, 'Ирина Ковалёва']);
        // A recompute from a share that is no longer there lost the race.
        assert.equal((await api.call('POST', '/payroll/margin/refreeze', { token: owner, body: refreeze })).status, 409);
    });

    test('an approved month is stored with its approver and cannot be approved again', async () => {
        const seeded = await expect(200, undefined, 'GET', `/payroll/month/${monthStart(2).ym}`, { token: owner });
        assert.equal(seeded.data.ym, monthStart(2).ym);
        assert.ok(seeded.data.accruals.length >= 1);
        assert.equal((await api.call('PUT', `/payroll/month/${monthStart(2).ym}`, { token: owner, body: { data: seeded.data } })).status, 409);

        const ym = monthStart(0).ym;
        assert.equal((await expect(200, undefined, 'GET', `/payroll/month/${ym}`, { token: owner })).data, null);
        const data = { ym, approvedByName: 'Подделка', total: 0, accruals: [] };
        assert.equal((await api.call('PUT', `/payroll/month/${ym}`, { token: owner, body: { data: { ...data, ym: '2020-01' } } })).status, 400);
        await expect(200, undefined, 'PUT', `/payroll/month/${ym}`, { token: owner, body: { data } });
        const stored = await expect(200, undefined, 'GET', `/payroll/month/${ym}`, { token: owner });
        assert.equal(stored.data.approvedByName, 'Ирина Ковалёва');
        assert.equal((await api.call('PUT', `/payroll/month/${ym}`, { token: owner, body: { data } })).status, 409);
    });

    test('only the northern branch has a sheet of its own', async () => {
        const ym = monthStart(1).ym;
        const demo = await expect(200, undefined, 'GET', `/payroll/sheet?ym=${ym}`, { token: owner });
        assert.equal('users' in demo, false);
        const sheet = await expect(200, undefined, 'GET', `/payroll/sheet?ym=${ym}`, { token: north });
        assert.ok(Array.isArray(sheet.users) && sheet.users.length > 0);
        assert.ok(sheet.users.some((user) => user.userId === null));
        assert.equal((await api.call('GET', '/payroll/sheet?ym=2024-5', { token: north })).status, 400);
    });
});

describe('the payroll manager of an order', () => {
    let api;
    let owner;
    let manager;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);
    const managerOf = async (orderId) => (await expect(200, { manager: 'object|null' }, 'GET', `/payroll/order-manager/${orderId}`, { token: owner })).manager;

    test('only owners read and assign it', async () => {
        const { orders } = await expect(200, undefined, 'GET', '/orders', { token: owner });
        for (const method of ['GET', 'PUT']) {
            const reply = await api.call(method, `/payroll/order-manager/${orders[0].id}`, { token: manager, body: method === 'PUT' ? {} : undefined });
            assert.equal(reply.status, 403, method);
        }
    });

    test("an order from a lead answers the lead's responsible person until an owner assigns one", async () => {
        const { items: leads } = await expect(200, undefined, 'GET', '/leads', { token: owner });
        // Orders the seeded payroll gave a manager of its own answer that one; the others, their lead's.
        let lead = null;
        for (const item of leads.filter((candidate) => candidate.orderId && candidate.ownerId)) {
            const answer = await managerOf(item.orderId);
            if (answer && answer.source === 'lead') {
                assert.deepEqual(answer, { source: 'lead', id: item.ownerId, name: item.ownerName });
                const { managers } = await expect(200, undefined, 'GET', `/payroll/managers?orderIds=${item.orderId}`, { token: owner });
                assert.deepEqual(managers[item.orderId], { id: item.ownerId, name: item.ownerName }, 'the payroll credits the same person');
                lead = item;
                break;
            }
        }
        assert.ok(lead, 'an order of a seeded lead answers its responsible person');

        const { items: users } = await expect(200, undefined, 'GET', '/users', { token: owner });
        const chosen = users.find((user) => user.id !== lead.ownerId);
        const put = await api.call('PUT', `/payroll/order-manager/${lead.orderId}`, {
            token: owner,
            body: { manager: { id: chosen.id, name: chosen.fullName }, by: { id: 'someone-else', name: 'Подставной' } },
        });
        assert.equal(put.status, 200);
        const assigned = await managerOf(lead.orderId);
        assert.equal(assigned.managerId, chosen.id);
        assert.equal(assigned.managerName, chosen.fullName);
        assert.equal(assigned.setByName, 'Ирина Ковалёва', 'the signed-in owner, not the body');
        assert.ok(!Number.isNaN(Date.parse(assigned.setAt)));
        assert.equal(assigned.source, undefined);
        const after = await expect(200, undefined, 'GET', `/payroll/managers?orderIds=${lead.orderId}`, { token: owner });
        assert.equal(after.managers[lead.orderId].id, chosen.id);
    });

    test('an order with nobody answers null; bad assignments are refused', async () => {
        const { orders } = await expect(200, undefined, 'GET', '/orders?pageSize=200', { token: owner });
        let nobody = null;
        for (const order of orders) {
            if ((await managerOf(order.id)) === null) {
                nobody = order;
                break;
            }
        }
        assert.ok(nobody, 'some order has no manager');
        for (const body of [{}, { manager: { id: '' } }, { manager: { id: 'no-such-user', name: 'X' } }]) {
            assert.equal((await api.call('PUT', `/payroll/order-manager/${nobody.id}`, { token: owner, body })).status, 400, JSON.stringify(body));
        }
        assert.equal(await managerOf(nobody.id), null);
        assert.equal((await api.call('GET', '/payroll/order-manager/no-such-order', { token: owner })).status, 404);
    });
});
