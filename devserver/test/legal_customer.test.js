'use strict';

// The legal-entity customer the order documents print requisites for: its custom fields by
// code, its values keyed by field id as the program reads them, and its prepaid order.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { MANAGER, MULTI, startServer } = require('./support');

const CODES = ['unp', 'bank', 'account', 'bik', 'legal_address', 'signer', 'sign_basis', 'email'];

describe('legal-entity customer', () => {
    let api;

    before(async () => {
        api = await startServer();
    });

    after(async () => {
        await api.close();
    });

    async function ok(token, path) {
        const reply = await api.call('GET', path, { token });
        assert.equal(reply.status, 200, `GET ${path}: ${JSON.stringify(reply.json)}`);
        return reply.json;
    }

    for (const [name, account, slug] of [['demo', MANAGER, undefined], ['demo-north', MULTI, 'demo-north']]) {
        test(`${name}: requisites in fields by code, values by field id, a prepaid order with a payment`, async () => {
            const token = (await api.login(account, slug)).accessToken;
            const found = await ok(token, `/customers?search=${encodeURIComponent('Мемориал-Строй')}&pageSize=5`);
            assert.equal(found.items.length, 1);
            const customer = found.items[0];
            assert.equal(customer.fullName, 'ООО «Мемориал-Строй»');

            const fields = (await ok(token, '/custom-fields/fields')).filter((field) => field.entity === 'customer');
            const byCode = new Map(fields.filter((field) => CODES.includes(field.code)).map((field) => [field.code, field]));
            assert.deepEqual([...byCode.keys()].sort(), [...CODES].sort());
            for (const field of byCode.values()) {
                assert.ok(field.active && !field.sensitive, field.code);
                assert.notEqual(field.id, field.code, 'ids are not codes');
            }

            const { values } = await ok(token, `/custom-fields/values?entity=customer&entityId=${encodeURIComponent(customer.id)}`);
            assert.deepEqual(Object.keys(values).sort(), [...byCode.values()].map((field) => field.id).sort(), 'keyed by field id');
            assert.equal(values[byCode.get('unp').id], '192837465');
            assert.equal(values[byCode.get('sign_basis').id], 'Устава');
            for (const code of CODES) {
                assert.ok(values[byCode.get(code).id].trim() !== '', code);
            }

            const orders = (await ok(token, `/orders?customerId=${encodeURIComponent(customer.id)}&pageSize=50`)).orders;
            assert.equal(orders.length, 1);
            const order = await ok(token, `/orders/${orders[0].id}`);
            assert.equal(order.status, 'PREPAID');
            assert.equal(order.customer.fullName, customer.fullName);
            assert.equal(order.currency, 'BYN');
            assert.ok(order.items.length >= 2);

            const payments = (await ok(token, `/finance/payments?orderId=${encodeURIComponent(order.id)}&pageSize=500`)).items;
            assert.equal(payments.length, 1);
            assert.equal(payments[0].status, 'COMPLETED');
            assert.ok(Number(payments[0].amount) > 0 && Number(payments[0].amount) < Number(order.totalAmount));
        });
    }
});
