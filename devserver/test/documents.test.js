'use strict';

// Document numbers, server PDFs and the documents kept for orders: roles, organisations and
// the PDF itself (PT Sans embedded, the order's texts extractable).

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

describe('documents', () => {
    let api;
    let owner;
    let manager;
    let orders;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        orders = (await api.call('GET', '/orders?pageSize=50', { token: owner })).json.orders;
    });

    after(async () => {
        await api.close();
    });

    test('document numbers run on per organisation and year, for owners and managers only', async () => {
        const year = new Date().getFullYear();
        const first = await api.call('POST', '/documents/doc-number', { token: owner, body: { orderId: orders[0].id } });
        assert.equal(first.status, 200);
        assert.match(first.json.number, new RegExp(`^\\d+/${year}$`));
        const second = await api.call('POST', '/documents/doc-number', { token: manager, body: { orderId: orders[1].id } });
        assert.equal(second.json.number, `${Number(first.json.number.split('/')[0]) + 1}/${year}`);

        const worker = (await api.registerStaff(owner, 'WORKER', 'worker.docs@demo.lapidor')).accessToken;
        assert.equal((await api.call('POST', '/documents/doc-number', { token: worker, body: { orderId: orders[0].id } })).status, 403);
        assert.equal((await api.call('POST', '/documents/doc-number', { token: owner, body: { orderId: 'no-such-order' } })).status, 404);
        assert.equal((await api.call('POST', '/documents/doc-number', { token: owner, body: {} })).status, 400);

        // The other organisation counts on its own and cannot see this one's orders.
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        assert.equal((await api.call('POST', '/documents/doc-number', { token: north, body: { orderId: orders[0].id } })).status, 404);
        const northOrder = (await api.call('GET', '/orders?pageSize=1', { token: north })).json.orders[0];
        const northNumber = await api.call('POST', '/documents/doc-number', { token: north, body: { orderId: northOrder.id } });
        assert.equal(northNumber.json.number, `12/${year}`);
    });

    test('the preview is a PDF in PT Sans with the order in it', async () => {
        const order = orders[2];
        const reply = await api.call('GET', `/pdf/preview/${encodeURIComponent(order.id)}?type=contract_jur&lang=ru`, { token: manager });
        assert.equal(reply.status, 200);
        assert.equal(reply.raw.subarray(0, 5).toString('latin1'), '%PDF-');
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lapidor-doc-'));
        const file = path.join(dir, 'preview.pdf');
        fs.writeFileSync(file, reply.raw);
        const fonts = execFileSync('pdffonts', [file]).toString();
        assert.match(fonts, /PTSans-Regular/);
        assert.match(fonts, /PTSans-Bold/);
        const text = execFileSync('pdftotext', [file, '-']).toString();
        assert.match(text, /Договор юрлица/);
        assert.ok(text.includes(`Заказ ${order.orderNumber}`), text);
        assert.match(text, /Итого: \d+\.\d\d/);
        fs.rmSync(dir, { recursive: true });

        assert.equal((await api.call('GET', `/pdf/preview/${order.id}?type=offer`, { token: manager })).status, 400);
        assert.equal((await api.call('GET', `/pdf/preview/${order.id}`, { token: manager })).status, 400);
        assert.equal((await api.call('GET', '/pdf/preview/no-such-order?type=act', { token: manager })).status, 404);
        assert.equal((await api.call('GET', `/pdf/preview/${order.id}?type=act`)).status, 401);
    });

    test('a generated document is listed first among the order\'s saved documents', async () => {
        const listed = [];
        for (const candidate of orders) {
            listed.push({ order: candidate, documents: (await api.call('GET', `/orders/${candidate.id}/documents`, { token: owner })).json });
        }
        assert.ok(listed.filter((entry) => entry.documents.length > 0).length >= 8, 'seeded documents');
        const { order, documents: before } = listed.find((entry) => entry.documents.some((document) => document.type === 'offer'));
        assert.ok(before.some((document) => document.type === 'offer' && document.title === null), 'a kind the program does not know');
        const made = await api.call('POST', `/pdf/generate/${order.id}?type=invoice_only`, { token: manager, body: {} });
        assert.equal(made.status, 201);
        assert.equal(made.json.type, 'invoice_only');
        assert.equal(made.json.title, `Счёт-спецификация № ${order.orderNumber}`);
        const after = (await api.call('GET', `/orders/${order.id}/documents`, { token: owner })).json;
        assert.equal(after.length, before.length + 1);
        assert.equal(after[0].id, made.json.id);
        assert.equal((await api.call('POST', `/pdf/generate/${order.id}?type=nope`, { token: manager, body: {} })).status, 400);

        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        assert.equal((await api.call('GET', `/orders/${order.id}/documents`, { token: north })).status, 404);
        assert.equal((await api.call('POST', `/pdf/generate/${order.id}?type=act`, { token: north, body: {} })).status, 404);
    });
});
