'use strict';

// Payments, ERIP invoices and the estimate history as the payments, ERIP and history screens
// use them: who may void a payment or issue, refresh and cancel an invoice, a repeated save of
// one payment, the sums by currency and method, and the demo data that shows every state.

const crypto = require('crypto');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer } = require('./support');
const { OVERPAY_KOPECKS } = require('../lib/payments_seed');

const kopecksOf = (text) => Math.round(Number(text) * 100);

describe('payments, ERIP invoices and the estimate history', () => {
    let api;
    const tokens = {};

    before(async () => {
        api = await startServer();
        tokens.ADMIN = (await api.login(OWNER)).accessToken;
        tokens.MANAGER = (await api.login(MANAGER)).accessToken;
        tokens.ACCOUNTANT = (await api.registerStaff(tokens.ADMIN, 'ACCOUNTANT', 'pay.accountant@demo.lapidor')).accessToken;
        tokens.WORKER = (await api.registerStaff(tokens.MANAGER, 'WORKER', 'pay.worker@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const orders = async () => (await ok(200, 'GET', '/orders?pageSize=200', { token: tokens.MANAGER })).orders;
    const payments = async (query = '') => (await ok(200, 'GET', `/finance/payments?pageSize=500${query}`, { token: tokens.MANAGER })).items;
    const totalKopecks = (order) => Math.round(order.items.reduce((sum, line) => sum + Number(line.totalPrice), 0) * 100);

    test('the demo data shows every payment state, an overpaid order, an open ERIP invoice and a history', async () => {
        const all = await payments();
        assert.ok(['COMPLETED', 'PENDING', 'REFUNDED'].every((status) => all.some((p) => p.status === status)));
        const byOrder = new Map();
        for (const payment of all) {
            byOrder.set(payment.orderId, [...(byOrder.get(payment.orderId) || []), payment]);
        }
        const currencies = (list) => new Set(list.filter((p) => p.status === 'COMPLETED').map((p) => p.currency));
        assert.ok([...byOrder.values()].some((list) => currencies(list).has('BYN') && currencies(list).has('USD')), 'an order paid in BYN and USD');

        const overpaid = all.find((p) => p.reference && p.reference.startsWith('Повторная оплата'));
        assert.ok(overpaid, 'the overpayment');
        const order = await ok(200, 'GET', `/orders/${overpaid.orderId}`, { token: tokens.MANAGER });
        const paid = byOrder.get(order.id).filter((p) => p.status === 'COMPLETED' && p.currency === 'BYN')
            .reduce((sum, p) => sum + kopecksOf(p.amount), 0);
        assert.equal(paid - totalKopecks(order), OVERPAY_KOPECKS);

        let open = null;
        for (const candidate of await orders()) {
            const invoices = await ok(200, 'GET', `/orders/${candidate.id}/erip-invoices`, { token: tokens.MANAGER });
            open = open || invoices.find((invoice) => invoice.isOpen === true && /^https:\/\//.test(invoice.invoiceUrl));
        }
        assert.ok(open, 'an open invoice with a link');

        let history = null;
        for (const candidate of await orders()) {
            const versions = (await ok(200, 'GET', `/orders/${candidate.id}/versions`, { token: tokens.MANAGER })).items;
            const events = (await ok(200, 'GET', `/orders/${candidate.id}/kp-events`, { token: tokens.MANAGER })).items;
            if (versions.length > 1 && events.length > 1) {
                history = { versions, events };
            }
        }
        assert.ok(history, 'an order with versions and proposal events');
        assert.deepEqual(history.versions.map((v) => v.seq), [...history.versions.map((v) => v.seq)].sort((a, b) => b - a));
        assert.ok(history.events.some((e) => e.type === 'SENT') && history.events.some((e) => e.type !== 'SENT'));
    });

    test('only the owner voids a payment', async () => {
        const order = (await orders()).find((candidate) => candidate.currency === 'BYN' && candidate.status !== 'CANCELLED');
        const created = await ok(201, 'POST', '/finance/payments', {
            token: tokens.ACCOUNTANT, body: { orderId: order.id, amount: '12.34', method: 'CASH' },
        });
        const voidIt = (role) => api.call('PUT', `/finance/payments/${created.id}/status`, { token: tokens[role], body: { status: 'REFUNDED' } });
        for (const role of ['MANAGER', 'ACCOUNTANT', 'WORKER']) {
            assert.equal((await voidIt(role)).status, 403, role);
        }
        assert.equal((await payments(`&orderId=${order.id}`)).find((p) => p.id === created.id).status, 'COMPLETED');
        const voided = await voidIt('ADMIN');
        assert.deepEqual([voided.status, voided.json.status], [200, 'REFUNDED']);
    });

    test('a repeated clientRequestId gives the first payment, not a second', async () => {
        const order = (await orders()).find((candidate) => candidate.currency === 'BYN' && candidate.status !== 'CANCELLED');
        const before = (await payments(`&orderId=${order.id}`)).length;
        const body = { orderId: order.id, amount: 99.99, method: 'CARD', clientRequestId: crypto.randomUUID() };
        const first = await ok(201, 'POST', '/finance/payments', { token: tokens.MANAGER, body });
        const again = await ok(200, 'POST', '/finance/payments', { token: tokens.MANAGER, body });
        assert.deepEqual([again.id, again.amount], [first.id, '99.99']);
        assert.equal((await payments(`&orderId=${order.id}`)).length, before + 1);
    });

    test('the sum filters by currency and method', async () => {
        const all = await payments('&status=COMPLETED');
        const expected = (keep) => (all.filter(keep).reduce((sum, p) => sum + kopecksOf(p.amount), 0) / 100).toFixed(2);
        const sum = async (query) => (await ok(200, 'GET', `/finance/payments/sum?status=COMPLETED${query}`, { token: tokens.MANAGER })).sum;
        assert.equal(await sum('&currency=BYN'), expected((p) => p.currency === 'BYN'));
        assert.equal(await sum('&currency=USD'), expected((p) => p.currency === 'USD'));
        for (const method of ['CASH', 'CARD', 'BANK_TRANSFER']) {
            assert.equal(await sum(`&method=${method}`), expected((p) => p.method === method), method);
            assert.equal(await sum(`&currency=BYN&method=${method}`), expected((p) => p.method === method && p.currency === 'BYN'), `BYN ${method}`);
        }
        assert.notEqual(await sum('&method=CARD'), await sum(''));
    });

    test('ERIP invoices: managers, accountants and the owner issue and refresh; only the owner and accountants cancel', async () => {
        const candidates = [];
        for (const order of await orders()) {
            if (order.currency !== 'BYN' || order.status === 'CANCELLED') {
                continue;
            }
            const invoices = await ok(200, 'GET', `/orders/${order.id}/erip-invoices`, { token: tokens.MANAGER });
            const paid = (await payments(`&orderId=${order.id}&status=COMPLETED`)).reduce((sum, p) => sum + kopecksOf(p.amount), 0);
            if (!invoices.some((invoice) => invoice.isOpen) && totalKopecks(order) - paid > 0) {
                candidates.push(order);
            }
        }
        assert.ok(candidates.length >= 3, 'orders left to pay');
        const issue = (role, order) => api.call('POST', `/orders/${order.id}/erip-invoices`, { token: tokens[role], body: {} });
        assert.equal((await issue('WORKER', candidates[0])).status, 403);
        for (const [index, role] of ['MANAGER', 'ACCOUNTANT', 'ADMIN'].entries()) {
            const reply = await issue(role, candidates[index]);
            assert.equal(reply.status, 201, role);
            const invoice = reply.json;
            const act = (action, who) => api.call('POST', `/erip-invoices/${invoice.id}/${action}`, { token: tokens[who], body: {} });
            assert.equal((await act('refresh', 'WORKER')).status, 403);
            assert.equal((await act('refresh', role)).status, 200, `${role} refreshes`);
            assert.equal((await act('cancel', 'WORKER')).status, 403);
            assert.equal((await act('cancel', 'MANAGER')).status, 403);
            if (role !== 'MANAGER') {
                const cancelled = await act('cancel', role);
                assert.deepEqual([cancelled.status, cancelled.json.isOpen], [200, false], `${role} cancels`);
            }
        }
    });
});
