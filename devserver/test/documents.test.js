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

    test('one number per order and kind, the same on every request, per organisation and year', async () => {
        const year = new Date().getFullYear();
        const number = async (token, body) => api.call('POST', '/documents/doc-number', { token, body });
        const peek = async (token, orderId, docType) => api.call('GET', `/documents/doc-number?orderId=${encodeURIComponent(orderId)}${docType ? `&docType=${docType}` : ''}`, { token });

        assert.deepEqual((await peek(owner, orders[0].id, 'contract')).json, { number: null });
        const contract = await number(owner, { orderId: orders[0].id, docType: 'contract' });
        assert.equal(contract.status, 200);
        assert.match(contract.json.number, new RegExp(`^\\d+/${year}$`));
        const next = (text) => `${Number(text.split('/')[0]) + 1}/${year}`;
        // Asked again, by another role, without a kind, or for the legal-entity form: the same contract.
        for (const body of [{ orderId: orders[0].id, docType: 'contract' }, { orderId: orders[0].id }, { orderId: orders[0].id, docType: 'contract_jur' }, { orderId: orders[0].id, docType: null }]) {
            assert.equal((await number(manager, body)).json.number, contract.json.number, JSON.stringify(body));
        }
        assert.deepEqual((await peek(manager, orders[0].id, 'contract')).json, contract.json);
        assert.deepEqual((await peek(manager, orders[0].id)).json, contract.json);
        // Another kind of the order, and the other order's contract, take the next numbers.
        const invoice = await number(manager, { orderId: orders[0].id, docType: 'invoice' });
        assert.equal(invoice.json.number, next(contract.json.number));
        assert.equal((await number(owner, { orderId: orders[0].id, docType: 'invoice' })).json.number, invoice.json.number);
        const other = await number(manager, { orderId: orders[1].id });
        assert.equal(other.json.number, next(invoice.json.number));
        // Peeking never issues: the act has none yet and still none after the question.
        assert.deepEqual((await peek(owner, orders[0].id, 'act')).json, { number: null });
        assert.equal((await number(owner, { orderId: orders[0].id, docType: 'act' })).json.number, next(other.json.number));

        const worker = (await api.registerStaff(owner, 'WORKER', 'worker.docs@demo.lapidor')).accessToken;
        assert.equal((await number(worker, { orderId: orders[0].id })).status, 403);
        assert.equal((await peek(worker, orders[0].id, 'contract')).status, 403);
        assert.equal((await number(owner, { orderId: 'no-such-order' })).status, 404);
        assert.equal((await peek(owner, 'no-such-order', 'contract')).status, 404);
        assert.equal((await number(owner, {})).status, 400);
        assert.equal((await number(owner, { orderId: orders[0].id, docType: 'offer' })).status, 400);
        assert.equal((await number(owner, { orderId: orders[0].id, docType: 7 })).status, 400);
        assert.equal((await peek(owner, orders[0].id, 'offer')).status, 400);
        assert.equal((await api.call('GET', '/documents/doc-number?docType=contract', { token: owner })).status, 400);

        // The other organisation counts on its own and cannot see this one's orders.
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        assert.equal((await number(north, { orderId: orders[0].id })).status, 404);
        assert.equal((await peek(north, orders[0].id, 'contract')).status, 404);
        const northOrder = (await api.call('GET', '/orders?pageSize=1', { token: north })).json.orders[0];
        assert.equal((await number(north, { orderId: northOrder.id })).json.number, `12/${year}`);
        assert.equal((await number(north, { orderId: northOrder.id })).json.number, `12/${year}`);
    });

    test('the requisites name the legal form of the organisation', async () => {
        const requisites = (await api.call('GET', '/settings/orgRequisites', { token: manager })).json.value;
        assert.equal(requisites.legalForm, 'ООО');
        assert.equal(requisites.companyName, 'ООО «Гранит-Демо»');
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

    test('a discounted line of the preview shows its discount', async () => {
        let found = null;
        for (const candidate of orders) {
            const order = (await api.call('GET', `/orders/${encodeURIComponent(candidate.id)}`, { token: manager })).json;
            const line = order.items.find((item) => Number(item.discount) > 0);
            if (line) {
                found = { order, line };
                break;
            }
        }
        assert.ok(found, 'a seeded discounted line');
        const reply = await api.call('GET', `/pdf/preview/${encodeURIComponent(found.order.id)}?type=invoice&lang=ru`, { token: manager });
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lapidor-doc-'));
        const file = path.join(dir, 'preview.pdf');
        fs.writeFileSync(file, reply.raw);
        const text = execFileSync('pdftotext', ['-raw', file, '-']).toString().replace(/\s+/g, ' ');
        fs.rmSync(dir, { recursive: true });
        const qty = Number(found.line.qty);
        const price = Number(found.line.unitPrice).toFixed(2);
        assert.ok(text.includes(`${qty} × ${price} − ${Number(found.line.discount)} % = ${found.line.totalPrice}`), text);
        assert.ok(!text.includes(`${qty} × ${price} = ${found.line.totalPrice}`), text);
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
