'use strict';

// Estimate versions and proposal events: the server numbers versions and refuses a stale base,
// takes the author from the token, and keeps each organisation's orders apart.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

describe('order versions and proposal events', () => {
    let api;
    let manager;
    let owner;
    let orderId;

    before(async () => {
        api = await startServer();
        manager = (await api.login(MANAGER)).accessToken;
        owner = (await api.login(OWNER)).accessToken;
        const created = await api.call('POST', '/orders', { token: manager, body: { customerId: (await api.call('GET', '/orders?pageSize=1', { token: manager })).json.orders[0].customerId } });
        assert.equal(created.status, 201);
        orderId = created.json.id;
    });

    after(async () => {
        await api.close();
    });

    const snapshot = (seq, totalKopecks, extra = {}) => ({
        seq,
        at: '2025-04-01T10:00:00.000Z',
        lines: [{ code: 'PM-1', name: 'Памятник', uom: 'pcs', qty: 1, unitKopecks: totalKopecks, totalKopecks }],
        totalKopecks,
        currency: 'BYN',
        docType: null,
        docNumber: null,
        by: 'someone-else',
        byName: 'Чужое имя',
        ...extra,
    });
    const postVersion = (body, token = manager, id = orderId) => api.call('POST', `/orders/${id}/versions`, { token, body });

    test('versions are numbered by the server, newest first, and a stale base gets 409 with the latest', async () => {
        const first = await postVersion({ baseSeq: 0, snapshot: snapshot(7, 1000) });
        assert.equal(first.status, 201);
        assert.equal(first.json.snapshot.seq, 1, 'the server numbers, not the client');
        assert.equal(first.json.snapshot.by, (await api.call('GET', '/users/me', { token: manager })).json.id);
        assert.equal(first.json.snapshot.byName, 'Алексей Дубровский');
        const second = await postVersion({ baseSeq: 1, snapshot: snapshot(2, 2000, { docType: 'contract', docNumber: ' 3/2025 ' }) }, owner);
        assert.equal(second.status, 201);
        assert.equal(second.json.snapshot.docNumber, '3/2025');
        assert.equal(second.json.snapshot.byName, 'Ирина Ковалёва');

        const stale = await postVersion({ baseSeq: 1, snapshot: snapshot(2, 3000) });
        assert.equal(stale.status, 409);
        assert.equal(stale.json.latest.seq, 2);
        assert.equal(stale.json.latest.totalKopecks, 2000);

        const all = await api.call('GET', `/orders/${orderId}/versions`, { token: manager });
        assert.deepEqual(all.json.items.map((v) => v.seq), [2, 1]);
        const latest = await api.call('GET', `/orders/${orderId}/versions?limit=1`, { token: manager });
        assert.deepEqual(latest.json.items.map((v) => v.seq), [2]);
    });

    test('malformed versions and limits are refused', async () => {
        const cases = [
            [{ snapshot: snapshot(1, 1) }, 'baseSeq'],
            [{ baseSeq: 2, snapshot: null }, 'snapshot'],
            [{ baseSeq: 2, snapshot: snapshot(3, 1, { at: 'вчера' }) }, 'snapshot.at'],
            [{ baseSeq: 2, snapshot: snapshot(3, 1, { docType: 'quote' }) }, 'snapshot.docType'],
            [{ baseSeq: 2, snapshot: snapshot(3, 1, { lines: [{ name: '', qty: 1, unitKopecks: 1, totalKopecks: 1 }] }) }, 'snapshot.lines[0].name'],
            [{ baseSeq: 2, snapshot: snapshot(3, 1, { totalKopecks: '1' }) }, 'snapshot.totalKopecks'],
        ];
        for (const [body, field] of cases) {
            const reply = await postVersion(body);
            assert.equal(reply.status, 400, field);
            assert.ok(reply.json.message.includes(field), reply.json.message);
        }
        assert.equal((await api.call('GET', `/orders/${orderId}/versions?limit=0`, { token: manager })).status, 400);
    });

    test('proposal events: author from the token, rules of the types, newest first', async () => {
        const post = (event) => api.call('POST', `/orders/${orderId}/kp-events`, { token: manager, body: { event } });
        const sent = await post({ type: 'SENT', at: '2025-04-02T09:00:00Z', channel: 'VIBER', totalKopecks: 2000, currency: 'BYN', lines: 1, by: 'forged' });
        assert.equal(sent.status, 201);
        assert.equal(sent.json.event.byName, 'Алексей Дубровский');
        assert.notEqual(sent.json.event.by, 'forged');
        const visit = await post({ type: 'VISIT', at: '2025-04-03T09:00:00Z', channel: 'VIBER', totalKopecks: 5, comment: '  на кладбище  ' });
        assert.equal(visit.status, 201);
        assert.deepEqual(Object.keys(visit.json.event), ['type', 'at', 'comment', 'by', 'byName']);
        assert.equal(visit.json.event.comment, 'на кладбище');

        assert.equal((await post({ type: 'SENT', at: '2025-04-02T09:00:00Z' })).status, 400);
        assert.equal((await post({ type: 'REVISE', at: '2025-04-02T09:00:00Z', comment: '   ' })).status, 400);
        assert.equal((await post({ type: 'sent', at: '2025-04-02T09:00:00Z', channel: 'APP' })).status, 400);
        assert.equal((await post({ type: 'SEEN', at: 'нет' })).status, 400);

        const list = await api.call('GET', `/orders/${orderId}/kp-events`, { token: manager });
        assert.deepEqual(list.json.items.map((e) => e.type), ['VISIT', 'SENT']);
    });

    test('an order of another organisation, or none, is not found', async () => {
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        for (const path of [`/orders/${orderId}/versions`, `/orders/${orderId}/kp-events`, '/orders/no-such-order/versions']) {
            assert.equal((await api.call('GET', path, { token: north })).status, 404, path);
        }
        assert.equal((await postVersion({ baseSeq: 0, snapshot: snapshot(1, 1) }, north)).status, 404);
        assert.equal((await api.call('GET', `/orders/${orderId}/versions`)).status, 401);
    });

    test('the seeded order: versions match its current estimate and the proposal went out three times', async () => {
        const orders = (await api.call('GET', '/orders?status=CONTRACT&pageSize=200', { token: owner })).json.orders;
        const seeded = [];
        for (const order of orders) {
            const { items } = (await api.call('GET', `/orders/${order.id}/versions`, { token: owner })).json;
            if (items.length > 0) {
                seeded.push({ order, items });
            }
        }
        assert.equal(seeded.length, 1);
        const [{ order, items }] = seeded;
        assert.deepEqual(items.map((v) => v.seq), [3, 2, 1]);
        const current = order.items.map((line) => `${line.code}|${Math.round(Number(line.totalPrice) * 100)}`);
        assert.deepEqual(items[0].lines.map((line) => `${line.code}|${line.totalKopecks}`), current);
        assert.equal(items[0].totalKopecks, Math.round(Number(order.totalAmount) * 100));
        assert.equal(items[0].docType, 'contract');
        const events = (await api.call('GET', `/orders/${order.id}/kp-events`, { token: owner })).json.items;
        assert.equal(events.filter((e) => e.type === 'SENT').length, 3);
        assert.equal(events[0].type, 'APPROVED');
    });
});
