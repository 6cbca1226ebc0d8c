'use strict';

// ERIP settings and invoices: the seeded data, who may do what, the rules of issuing (settings
// needed, one open invoice, what remains to pay) and the QR code; every organisation sees only
// its own.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe('ERIP settings and invoices', () => {
    let api;
    let owner;
    let manager;
    let accountant;
    let worker;
    let northOwner;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        accountant = (await api.registerStaff(owner, 'ACCOUNTANT', 'erip.accountant@demo.lapidor')).accessToken;
        worker = (await api.registerStaff(manager, 'WORKER', 'erip.worker@demo.lapidor')).accessToken;
        northOwner = (await api.login(MULTI, 'demo-north')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const orders = async (token = manager) => (await ok(200, 'GET', '/orders?pageSize=200', { token })).orders;
    const invoicesOf = (order, token = manager) => ok(200, 'GET', `/orders/${order.id}/erip-invoices`, { token });
    // An order in roubles, nothing paid yet, that no test has invoiced.
    const unpaidOrder = async () => {
        for (const order of await orders()) {
            if (order.currency === 'BYN' && ['NEW', 'QUOTE'].includes(order.status) && (await invoicesOf(order)).length === 0) {
                return order;
            }
        }
        throw new Error('no unpaid order');
    };

    test('seeded: settings of the first organisation and an open invoice with a link beside a cancelled one', async () => {
        const { value } = await ok(200, 'GET', '/settings/erip', { token: worker });
        assert.deepEqual(Object.keys(value), ['servicePath', 'serviceCode', 'accountPrefix', 'payDays']);
        assert.ok(value.servicePath.includes('ЕРИП'));
        assert.equal(value.payDays, 5);
        assert.deepEqual(await ok(200, 'GET', '/settings/erip', { token: northOwner }), { value: null });

        const withInvoices = [];
        for (const order of await orders()) {
            const invoices = await invoicesOf(order);
            if (invoices.length > 0) {
                withInvoices.push({ order, invoices });
            }
        }
        assert.equal(withInvoices.length, 1);
        const [{ order, invoices }] = withInvoices;
        assert.deepEqual(invoices.map((invoice) => [invoice.status, invoice.statusLabel, invoice.isOpen]), [[1, 'Ожидает оплату', true], [5, 'Отменён', false]]);
        const [open] = invoices;
        assert.equal(open.accountNo, order.orderNumber.replace(/\D/g, ''));
        assert.match(open.invoiceUrl, /^https:\/\/\S+$/);
        assert.equal(open.currency, 'BYN');
        assert.ok(open.amount > 0);
        assert.ok(Date.parse(open.expiresAt) > Date.parse(open.createdAt));
    });

    test('settings: only the owner writes them; bad fields are refused', async () => {
        const value = { servicePath: ' Ритуальные услуги → Гранит ', serviceCode: '123', accountPrefix: '77', payDays: 10 };
        for (const token of [manager, accountant, worker]) {
            await ok(403, 'PUT', '/settings/erip', { token, body: { value } });
        }
        const saved = await ok(200, 'PUT', '/settings/erip', { token: owner, body: { value } });
        assert.deepEqual(saved.value, { ...value, servicePath: 'Ритуальные услуги → Гранит' });
        assert.deepEqual(await ok(200, 'GET', '/settings/erip', { token: manager }), saved);
        for (const bad of [{ ...value, payDays: 0 }, { ...value, payDays: 91 }, { ...value, payDays: 2.5 }, { ...value, accountPrefix: '7a' }, { ...value, serviceCode: 5 }]) {
            await ok(400, 'PUT', '/settings/erip', { token: owner, body: { value: bad } });
        }
        await ok(400, 'PUT', '/settings/erip', { token: owner, body: { value: 'x' } });
        // The other organisation is untouched.
        assert.deepEqual(await ok(200, 'GET', '/settings/erip', { token: northOwner }), { value: null });
    });

    test('issuing: the three roles, the amount still to pay, the prefix, one open invoice at a time', async () => {
        const order = await unpaidOrder();
        await ok(403, 'POST', `/orders/${order.id}/erip-invoices`, { token: worker, body: {} });
        const issued = await ok(201, 'POST', `/orders/${order.id}/erip-invoices`, { token: accountant, body: {} });
        assert.equal(issued.orderId, order.id);
        assert.equal(issued.amount, Number(order.totalAmount));
        assert.equal(issued.accountNo, `77${order.orderNumber.replace(/\D/g, '')}`);
        assert.equal(issued.status, 1);
        assert.equal(issued.isOpen, true);
        const days = (Date.parse(issued.expiresAt) - Date.parse(issued.createdAt)) / 86400000;
        assert.equal(days, 10);
        const refused = await api.call('POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        assert.equal(refused.status, 409);
        assert.ok(refused.json.message.includes(issued.invoiceNo));
        assert.deepEqual((await invoicesOf(order, worker)).map((invoice) => invoice.id), [issued.id]);

        // A payment lowers what the next invoice asks for.
        await ok(200, 'POST', `/erip-invoices/${issued.id}/cancel`, { token: owner, body: {} });
        await ok(201, 'POST', '/finance/payments', { token: manager, body: { orderId: order.id, amount: 100, method: 'CASH' } });
        const second = await ok(201, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        assert.equal(second.amount, Math.round((Number(order.totalAmount) - 100) * 100) / 100);
        assert.deepEqual((await invoicesOf(order)).map((invoice) => invoice.id), [second.id, issued.id]);
    });

    test('cancel: owner and accountant only, open invoices only; refresh reports payment', async () => {
        const order = await unpaidOrder();
        const issued = await ok(201, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        await ok(403, 'POST', `/erip-invoices/${issued.id}/cancel`, { token: manager, body: {} });
        await ok(403, 'POST', `/erip-invoices/${issued.id}/cancel`, { token: worker, body: {} });
        await ok(403, 'POST', `/erip-invoices/${issued.id}/refresh`, { token: worker, body: {} });
        assert.equal((await ok(200, 'POST', `/erip-invoices/${issued.id}/refresh`, { token: manager, body: {} })).status, 1);

        await ok(201, 'POST', '/finance/payments', { token: manager, body: { orderId: order.id, amount: Number(order.totalAmount), method: 'CARD' } });
        const paid = await ok(200, 'POST', `/erip-invoices/${issued.id}/refresh`, { token: accountant, body: {} });
        assert.deepEqual([paid.status, paid.statusLabel, paid.isOpen], [3, 'Оплачен', false]);
        assert.equal(typeof paid.paidAt, 'string');
        await ok(409, 'POST', `/erip-invoices/${issued.id}/cancel`, { token: accountant, body: {} });
        // Nothing left to pay: no new invoice.
        await ok(400, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });

        const other = await unpaidOrder();
        const waiting = await ok(201, 'POST', `/orders/${other.id}/erip-invoices`, { token: owner, body: {} });
        const cancelled = await ok(200, 'POST', `/erip-invoices/${waiting.id}/cancel`, { token: accountant, body: {} });
        assert.deepEqual([cancelled.status, cancelled.statusLabel, cancelled.isOpen], [5, 'Отменён', false]);
        await ok(409, 'POST', `/erip-invoices/${waiting.id}/cancel`, { token: owner, body: {} });
    });

    test('the QR code is a PNG of the invoice link, for every role', async () => {
        const order = await unpaidOrder();
        const issued = await ok(201, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        const { qrBase64 } = await ok(200, 'GET', `/erip-invoices/${issued.id}/qr`, { token: worker });
        const png = Buffer.from(qrBase64, 'base64');
        assert.ok(png.subarray(0, 8).equals(PNG_SIGNATURE));
        await ok(404, 'GET', '/erip-invoices/no-such-invoice/qr', { token: worker });
    });

    test('organisations: no settings refuses issuing; invoices and orders of another organisation are not found', async () => {
        const northOrder = (await orders(northOwner)).find((order) => order.currency === 'BYN' && order.status === 'NEW');
        const refused = await api.call('POST', `/orders/${northOrder.id}/erip-invoices`, { token: northOwner, body: {} });
        assert.equal(refused.status, 503);

        const order = await unpaidOrder();
        const issued = await ok(201, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        await ok(404, 'GET', `/orders/${order.id}/erip-invoices`, { token: northOwner });
        for (const action of ['cancel', 'refresh']) {
            await ok(404, 'POST', `/erip-invoices/${issued.id}/${action}`, { token: northOwner, body: {} });
        }
        await ok(404, 'GET', `/erip-invoices/${issued.id}/qr`, { token: northOwner });
        await ok(401, 'GET', '/settings/erip');
    });
});
