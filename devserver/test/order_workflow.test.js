'use strict';

// The stock side of an order as the program drives it: norms of the order's catalogue lines,
// material levels by id, the ledger read back by the order's exact notes, a guarded reserve
// and its top-up, a consumption that releases before it writes off, and refusals that leave
// the stock as it was.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { MANAGER, startServer } = require('./support');

const RESERVE = (n) => `Резерв под заказ ${n}`;
const CONSUME = (n) => `Расход по заказу ${n}`;
const CONSUME_RELEASE = (n) => `Снятие резерва по заказу ${n}`;
const CANCEL_RELEASE = (n) => `Отмена заказа ${n} — резерв снят`;

describe('order workflow against the stock', () => {
    let api;
    let manager;

    before(async () => {
        api = await startServer();
        manager = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function ok(status, method, path, body) {
        const reply = await api.call(method, path, { token: manager, body });
        assert.equal(reply.status, status, `${method} ${path}: ${JSON.stringify(reply.json)}`);
        return reply.json;
    }

    const num = Number;
    const material = (id) => ok(200, 'GET', `/inventory/materials/${encodeURIComponent(id)}`);
    const ledger = (notes) => ok(200, 'GET', `/inventory/moves?notes=${encodeURIComponent(notes.join(','))}&pageSize=500`);
    const batch = (moves) => api.call('POST', '/inventory/moves/batch', { token: manager, body: { moves } });
    const guard = (n, expected) => ({ expected, notes: [RESERVE(n), CANCEL_RELEASE(n)] });

    test('seeded orders have catalogue lines whose items carry norms, so their materials show', async () => {
        const { orders } = await ok(200, 'GET', '/orders?pageSize=200');
        let withNorms = 0;
        for (const summary of orders.slice(0, 15)) {
            const order = await ok(200, 'GET', `/orders/${summary.id}`);
            for (const line of order.items.filter((entry) => entry.catalogItemId)) {
                const item = await ok(200, 'GET', `/catalog/items/${encodeURIComponent(line.catalogItemId)}`);
                if ((item.attributes.materialNorms || []).length > 0) {
                    withNorms += 1;
                }
            }
        }
        assert.ok(withNorms > 0);
    });

    test('reserve, a racing repeat, top-up and consumption of one order, each booked once', async () => {
        // A fresh order with one catalogue line whose norms the stock can cover.
        const { items } = await ok(200, 'GET', '/catalog/items?pageSize=200');
        let chosen = null;
        for (const item of items) {
            const norms = item.attributes.materialNorms || [];
            if (norms.length === 0) continue;
            const levels = await Promise.all(norms.map((norm) => material(norm.materialId)));
            if (levels.every((level) => !level.deleted && num(level.available) > 10 * norms[0].qtyPerUnit + 10)) {
                chosen = { item, norm: norms[0], level: levels[0] };
                break;
            }
        }
        assert.ok(chosen, 'an item whose first material is in stock');
        const customer = (await ok(200, 'GET', '/customers?pageSize=1')).items[0];
        const order = await ok(201, 'POST', '/orders', { customerId: customer.id });
        await ok(201, 'POST', `/orders/${order.id}/items`, { catalogItemId: chosen.item.id, quantity: 2 });
        const n = order.orderNumber;
        const id = chosen.norm.materialId;
        const need = 2 * chosen.norm.qtyPerUnit * (1 + (chosen.norm.wastePercent || 0) / 100);
        const before = chosen.level;

        assert.deepEqual((await ledger([RESERVE(n), CONSUME_RELEASE(n), CANCEL_RELEASE(n)])).items, []);
        const reserve = (qty, expected) => ({ materialId: id, type: 'RESERVE', qty, warehouse: 'MAIN', notes: RESERVE(n), reserveGuard: guard(n, expected) });
        // Part of the need first, as a launch cut short would leave it.
        assert.equal((await batch([reserve(need / 2, 0)])).status, 201);
        // A second device that read the empty ledger before is refused, nothing written.
        const race = await batch([reserve(need, 0)]);
        assert.deepEqual([race.status, race.json.code, race.json.materialId, num(race.json.marked), num(race.json.expected)], [409, 'RESERVE_RACE', id, need / 2, 0]);
        // The top-up expects what the ledger holds.
        assert.equal((await batch([reserve(need / 2, need / 2)])).status, 201);
        const reserved = await ledger([RESERVE(n), CONSUME_RELEASE(n), CANCEL_RELEASE(n)]);
        assert.deepEqual(reserved.items.map((move) => [move.type, num(move.qty), move.notes]), [['RESERVE', need / 2, RESERVE(n)], ['RESERVE', need / 2, RESERVE(n)]]);
        assert.equal(num((await material(id)).reserved), num(before.reserved) + need);

        // Consumption: the release of the reserve before the write-off, in one batch, named
        // UNRESERVE by the server.
        const consumed = await batch([
            { materialId: id, type: 'UNRESERVE', qty: need, taskId: 't-9', warehouse: 'MAIN', notes: CONSUME_RELEASE(n) },
            { materialId: id, type: 'OUT', qty: need, taskId: 't-9', warehouse: 'MAIN', notes: CONSUME(n) },
        ]);
        assert.equal(consumed.status, 201, JSON.stringify(consumed.json));
        const after = await material(id);
        assert.deepEqual([num(after.reserved), num(after.stock)], [num(before.reserved), num(before.stock) - need]);
        const all = await ledger([RESERVE(n), CONSUME_RELEASE(n), CANCEL_RELEASE(n), CONSUME(n)]);
        assert.deepEqual(all.items.map((move) => [move.type, move.taskId]), [['RESERVE', null], ['RESERVE', null], ['UNRESERVE', 't-9'], ['OUT', 't-9']]);
        assert.deepEqual([all.total, all.pageSize, all.pages], [4, 500, 1]);

    });

    test('a seeded cancelled order still holds its reserve; one guarded release gives it back, a repeat finds nothing', async () => {
        const { orders } = await ok(200, 'GET', '/orders?status=CANCELLED&pageSize=200');
        let holding = null;
        for (const summary of orders) {
            const moves = (await ledger([RESERVE(summary.orderNumber), CONSUME_RELEASE(summary.orderNumber), CANCEL_RELEASE(summary.orderNumber)])).items;
            if (moves.length > 0) {
                holding = { order: summary, moves };
                break;
            }
        }
        assert.ok(holding, 'a cancelled order with reserve moves');
        const n = holding.order.orderNumber;
        assert.ok(holding.moves.every((move) => move.type === 'RESERVE' && move.notes === RESERVE(n) && num(move.qty) > 0));
        const levels = await Promise.all(holding.moves.map((move) => material(move.materialId)));
        // The release as the materials card repeats it: every material in one batch, guarded.
        const released = await batch(holding.moves.map((move) => ({
            materialId: move.materialId, type: 'UNRESERVE', qty: num(move.qty), warehouse: 'MAIN', notes: CANCEL_RELEASE(n), reserveGuard: guard(n, num(move.qty)),
        })));
        assert.equal(released.status, 201, JSON.stringify(released.json));
        for (const [index, move] of holding.moves.entries()) {
            const level = await material(move.materialId);
            assert.ok(Math.abs(num(level.reserved) - (num(levels[index].reserved) - num(move.qty))) < 1e-9);
        }
        // Read back by the same notes, the ledger nets to nothing: a repeat has nothing to give back.
        const after = (await ledger([RESERVE(n), CONSUME_RELEASE(n), CANCEL_RELEASE(n)])).items;
        const net = after.reduce((sum, move) => sum + (move.type === 'RESERVE' ? num(move.qty) : -num(move.qty)), 0);
        assert.ok(Math.abs(net) < 1e-9);
    });

    test('refusals: a shortage anywhere in a batch writes nothing; corrections are ADJUSTMENT', async () => {
        const materials = await ok(200, 'GET', '/inventory/materials');
        const [a, b] = materials.filter((entry) => num(entry.available) > 1);
        const note = CONSUME('WF-1');
        const refused = await batch([
            { materialId: a.id, type: 'OUT', qty: 1, warehouse: 'MAIN', notes: note },
            { materialId: b.id, type: 'OUT', qty: num(b.available) + 1, warehouse: 'MAIN', notes: note },
        ]);
        assert.deepEqual([refused.status, refused.json.code, refused.json.materialId, refused.json.field], [409, 'INSUFFICIENT_STOCK', b.id, 'available']);
        assert.deepEqual((await ledger([note])).items, []);
        assert.equal(num((await material(a.id)).stock), num(a.stock));

        const adjusted = await batch([{ materialId: a.id, type: 'ADJUSTMENT', qty: 2, warehouse: 'MAIN', notes: 'Инвентаризация WF-1' }]);
        assert.equal(adjusted.status, 201);
        assert.deepEqual((await ledger(['Инвентаризация WF-1'])).items.map((move) => move.type), ['ADJUSTMENT']);
    });
});
