'use strict';

// The open order whose customer has three deceased, two at one burial place written in other
// letter case, and the configurator's lines added to it: free "custom:cfg-…" lines and
// catalogue lines priced and named by the design, with the engraving signs.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { MANAGER, MULTI, startServer } = require('./support');

describe('family graves order', () => {
    let api;

    before(async () => {
        api = await startServer();
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    async function familyOrder(token) {
        const found = await ok(200, 'GET', `/customers?search=${encodeURIComponent('Ковалёва Ирина')}&pageSize=5`, { token });
        assert.equal(found.items.length, 1);
        const customer = found.items[0];
        const open = await ok(200, 'GET', `/orders?status=NEW&customerId=${customer.id}&page=1&pageSize=20`, { token });
        assert.equal(open.orders.length, 1);
        return { customer, order: open.orders[0] };
    }

    for (const [name, account, slug] of [['demo', MANAGER, undefined], ['demo-north', MULTI, 'demo-north']]) {
        test(`${name}: a new order made for one of three deceased, two at one place`, async () => {
            const token = (await api.login(account, slug)).accessToken;
            const { customer, order } = await familyOrder(token);
            const graves = await ok(200, 'GET', `/customers/${customer.id}/deceased`, { token });
            assert.equal(graves.length, 3);
            const own = graves.find((grave) => grave.id === order.deceasedId);
            assert.ok(own, 'the order is made for one of the customer\'s deceased');
            const norm = (text) => (text || '').trim().toLowerCase();
            const key = (grave) => [grave.cemetery, grave.section, grave.row, grave.place].map(norm).join('|');
            const samePlace = graves.filter((grave) => key(grave) === key(own));
            assert.equal(samePlace.length, 2);
            // The shared place is written differently, not merely equal.
            assert.notEqual(samePlace[0].cemetery, samePlace[1].cemetery);
            assert.ok(graves.every((grave) => grave.deathDate));
        });
    }

    test('the configurator\'s lines keep their prices, notes and engraving signs', async () => {
        const token = (await api.login(MANAGER)).accessToken;
        const { order } = await familyOrder(token);
        const items = await ok(200, 'GET', '/catalog/items?group=monuments-single&pageSize=5', { token });
        const stela = items.items[0];
        const name = `Стела: ${stela.name} (60×100×8 см)`;
        const stelaLine = await ok(201, 'POST', `/orders/${order.id}/items`, {
            token,
            body: { catalogItemId: stela.id, quantity: 1, customPrice: 1234.56, notes: name, code: stela.code, name, uom: 'pcs', unitPrice: 1234.56 },
        });
        assert.deepEqual([stelaLine.catalogItemId, stelaLine.unitPrice, stelaLine.notes], [stela.id, '1234.56', name]);

        const engraving = await ok(201, 'POST', `/orders/${order.id}/items`, {
            token,
            body: {
                catalogItemId: 'custom:cfg-engraving', quantity: 1, code: 'ГРАВ', name: 'Гравировка: портрет, КОВАЛЁВ', uom: 'pcs', unitPrice: 250,
                engravingPortraits: ['30×40'], engravingLetters: 27, engravingElements: 2,
            },
        });
        assert.deepEqual(
            [engraving.customRef, engraving.code, engraving.name, engraving.unitPrice, engraving.engravingPortraits, engraving.engravingLetters, engraving.engravingElements],
            ['custom:cfg-engraving', 'ГРАВ', 'Гравировка: портрет, КОВАЛЁВ', '250.00', ['30×40'], 27, 2],
        );
        const install = await ok(201, 'POST', `/orders/${order.id}/items`, {
            token,
            body: { catalogItemId: 'custom:cfg-install', quantity: 1, code: 'УСТАНОВКА', name: 'Установка', uom: 'pcs', unitPrice: 150.5 },
        });
        assert.deepEqual([install.customRef, install.unitPrice], ['custom:cfg-install', '150.50']);
        const after = await ok(200, 'GET', `/orders/${order.id}`, { token });
        assert.equal(after.totalAmount, '1635.06');
    });
});
