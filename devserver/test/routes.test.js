'use strict';

// Every route the program calls, with the demo accounts: the status and the members (and their
// types) that the program's readers take from each reply.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, WORKER, startServer, assertShape, localText, localDay } = require('./support');

const TOKENS = { accessToken: 'string', refreshToken: 'string', tenantSlug: 'string' };
const NOTICE = { id: 'string', kind: 'string', title: 'string', body: 'string', createdAt: 'string', readAt: 'string|null', leadId: 'string|null' };
const ITEM = { id: 'string', code: 'string', group: 'string', name: 'string', uom: 'string', basePrice: 'number', active: 'boolean', tags: 'array', images: 'array', createdAt: 'string', updatedAt: 'string' };
const GROUP = { id: 'string', name: 'string', parentGroupId: 'string|null', sortOrder: 'integer', count: 'integer', deleted: 'boolean' };
const FEED = { items: 'array', cursor: 'object|null', hasMore: 'boolean' };
const IDS = { ids: 'array', cursor: 'string|null', hasMore: 'boolean' };
const INVITE = { code: 'string', tenantSlug: 'string', email: 'string', role: 'string', createdAt: 'string', expiresAt: 'string', usedAt: 'null', revokedAt: 'null' };
// A staff invite for any address has no e-mail.
const OWNER_INVITE = { type: 'string', code: 'string', tenantSlug: 'string|null', tenantName: 'string|null', email: 'string|null', role: 'string', status: 'string', expiresAt: 'string' };
const TENANT = { id: 'string', name: 'string', slug: 'string', unp: 'string|null', active: 'boolean' };
// The feeds the synchronisation walks, with their id lists.
const SYNC_FEEDS = [
    '/catalog/sync/items',
    '/catalog/sync/groups',
    '/catalog/sync/bundles',
    '/customers/sync',
    '/customers/sync/deceased',
    '/orders/sync',
    '/production/sync/tasks',
    '/finance/sync/payments',
    '/engraving/templates/sync',
];

describe('routes the program calls', () => {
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

    // The reachability probe asks the REST base itself, without a token: any HTTP answer tells
    // the program the backend is there again.
    test('the reachability probe gets an HTTP answer', async () => {
        const reply = await api.call('GET', '');
        assert.ok(reply.status >= 200 && reply.status < 600, `probe answered ${reply.status}`);
    });

    test('sign-in, organisation choice, refresh and profile', async () => {
        const signedIn = await expect(200, TOKENS, 'POST', '/auth/login', { body: OWNER });
        await expect(200, { requiresTenantChoice: 'boolean', tenants: [{ slug: 'string', name: 'string' }] },
            'POST', '/auth/login', { body: MULTI });
        await expect(200, TOKENS, 'POST', '/auth/login', { body: { ...MULTI, tenantSlug: 'demo-north' } });
        await expect(401, { message: 'string' }, 'POST', '/auth/login', { body: { ...OWNER, password: 'wrong' } });
        await expect(200, TOKENS, 'POST', '/auth/refresh', { body: { refreshToken: signedIn.refreshToken } });
        await expect(200, { id: 'string', tenantId: 'string', email: 'string', role: 'string', active: 'boolean', accessUntil: 'string|null' },
            'GET', '/users/me', { token: owner });
    });

    test('settings, feature flags, integrations and the Telegram link', async () => {
        await expect(200, { key: 'string', value: 'object' }, 'GET', '/settings/featureFlags', { token: manager });
        await expect(200, { key: 'string', value: { legalForm: 'string', companyName: 'string', unp: 'string', bankName: 'string', account: 'string' } },
            'GET', '/settings/orgRequisites', { token: manager });
        const report = { items: [{ name: 'string', source: 'string' }] };
        await expect(200, report, 'GET', '/integrations', { token: owner });
        const saved = await expect(200, report, 'PUT', '/integrations/TELEGRAM_BOT_USERNAME', { token: owner, body: { value: 'demo_bot' } });
        assert.equal(saved.items.find((item) => item.name === 'TELEGRAM_BOT_USERNAME').source, 'db');
        assert.ok(!JSON.stringify(saved).includes('demo_bot'), 'a key value must never be answered');

        await expect(200, { connected: 'boolean' }, 'GET', '/telegram/link', { token: manager });
        await expect(200, { link: 'string' }, 'POST', '/telegram/link-code', { token: manager });
        await expect(204, undefined, 'DELETE', '/telegram/link', { token: manager });
    });

    test('staff notifications', async () => {
        const mine = await expect(200, { unread: 'integer', items: [NOTICE] }, 'GET', '/staff-notifications/mine', { token: owner });
        const unread = mine.items.find((notice) => notice.readAt === null);
        await expect(200, { ...NOTICE, readAt: 'string' }, 'POST', `/staff-notifications/${unread.id}/read`, { token: owner });
        await expect(200, undefined, 'POST', '/staff-notifications/read-all', { token: owner });
        await expect(200, undefined, 'POST', '/staff-notifications/delete-all', { token: owner });
        assert.deepEqual((await expect(200, undefined, 'GET', '/staff-notifications/mine', { token: owner })).items, []);
    });

    test('catalogue reads and writes, supplier documents and the change feeds', async () => {
        const page = await expect(200, { items: [ITEM], total: 'integer', page: 'integer', pageSize: 'integer', pages: 'integer' },
            'GET', '/catalog/items?groups=monuments-single&search=%D0%93&sortBy=priceAsc&page=1&pageSize=20', { token: manager });
        await expect(200, ITEM, 'GET', `/catalog/items/${encodeURIComponent(page.items[0].id)}`, { token: manager });
        const created = await expect(201, ITEM, 'POST', '/catalog/items', {
            token: manager,
            body: { code: 'RT-1', group: 'services', name: 'Гравировка', uom: 'pcs', basePrice: 10 },
        });
        await expect(200, { ...ITEM, basePrice: 'number' }, 'PUT', `/catalog/items/${created.id}`, { token: manager, body: { basePrice: 12.5 } });
        await expect(204, undefined, 'DELETE', `/catalog/items/${created.id}`, { token: manager });
        await expect(404, { message: 'string' }, 'GET', `/catalog/items/${created.id}`, { token: manager });

        await expect(200, [GROUP], 'GET', '/catalog/groups', { token: manager });
        const group = await expect(201, GROUP, 'POST', '/catalog/groups', { token: manager, body: { name: 'Вазы', sortOrder: 9 } });
        await expect(200, GROUP, 'PUT', `/catalog/groups/${group.id}`, { token: manager, body: { name: 'Вазы и лампады' } });
        await expect(204, undefined, 'DELETE', `/catalog/groups/${group.id}`, { token: manager });

        await expect(200, { items: [{ sourceId: 'string', supplierId: 'string', payload: 'object' }], nextCursor: 'string|null' },
            'GET', '/catalog/supplier-documents?limit=50', { token: manager });

        for (const feed of SYNC_FEEDS) {
            await expect(200, FEED, 'GET', `${feed}?limit=500`, { token: manager });
            await expect(200, IDS, 'GET', `${feed}/ids?limit=1000`, { token: manager });
        }
        const items = await expect(200, { ...FEED, items: [{ id: 'string' }], cursor: { updatedAt: 'string', id: 'string' } },
            'GET', '/catalog/sync/items?limit=10', { token: manager });
        assert.equal(items.hasMore, true);
        await expect(200, { ...IDS, ids: ['string'], cursor: 'string' }, 'GET', '/catalog/sync/items/ids?limit=10', { token: manager });
    });

    test('customers, deceased persons and custom fields', async () => {
        const DECEASED = { id: 'string', customerId: 'string', fullName: 'string', birthDate: 'string|null', deathDate: 'string|null', cemetery: 'string|null',
            section: 'string|null', row: 'string|null', place: 'string|null', plotAccountNumber: 'string|null', latitude: 'number|null', longitude: 'number|null',
            crmExternalId: 'string|null', createdAt: 'string', updatedAt: 'string' };
        const CUSTOMER = { id: 'string', fullName: 'string', phone: 'string|null', email: 'string|null', address: 'string|null', gdprOptin: 'boolean',
            optOutWa: 'boolean', optOutTg: 'boolean', optOutSms: 'boolean', optOutEmail: 'boolean', crmExternalId: 'string|null', notes: 'string|null',
            passportNumber: 'string|null', passportIssuedBy: 'string|null', passportIssueDate: 'string|null', passportIdNumber: 'string|null',
            deceased: 'array', createdAt: 'string', updatedAt: 'string', _count: { orders: 'integer' } };
        const FIELD = { id: 'string', entity: 'string', label: 'string', type: 'string', options: 'array', sort: 'integer', active: 'boolean', code: 'string', sensitive: 'boolean', required: 'boolean' };
        const CHANGE = { fieldId: 'string', label: 'string', before: 'string', after: 'string', by: 'string', at: 'string' };

        const page = await expect(200, { items: [CUSTOMER], page: 'integer', pageSize: 'integer', total: 'integer', pages: 'integer' },
            'GET', '/customers?search=%D0%BF%D0%B0%D0%BC%D1%8F%D1%82%D1%8C&page=1&pageSize=50', { token: manager });
        const agency = page.items[0];
        await expect(200, { ...CUSTOMER, deceased: [DECEASED] }, 'GET', `/customers/${agency.id}`, { token: manager });
        await expect(200, [DECEASED], 'GET', `/customers/${agency.id}/deceased`, { token: manager });
        const created = await expect(201, CUSTOMER, 'POST', '/customers', {
            token: manager,
            body: { fullName: 'Маршрутов Глеб', phone: '8 029 123-45-67', email: null, address: null, gdprOptin: false, optOutWa: false, optOutTg: false, optOutSms: false,
                optOutEmail: false, crmExternalId: null, notes: null, passportNumber: null, passportIssuedBy: null, passportIssueDate: null, passportIdNumber: null },
        });
        await expect(200, CUSTOMER, 'PUT', `/customers/${created.id}`, { token: manager, body: { notes: 'Заметка' } });
        // The program finds customers by phone key with the key as the search.
        const byKey = await expect(200, { items: [CUSTOMER] }, 'GET', '/customers?search=291234567&page=1&pageSize=50', { token: manager });
        assert.ok(byKey.items.some((customer) => customer.id === created.id));
        const deceased = await expect(201, DECEASED, 'POST', '/customers/deceased', {
            token: manager,
            body: { customerId: created.id, fullName: 'Маршрутов Иван', birthDate: '1940-01-02T00:00:00.000', deathDate: null, cemetery: null, section: null, row: null,
                place: null, plotAccountNumber: null, latitude: null, longitude: null, crmExternalId: null },
        });
        await expect(200, DECEASED, 'GET', `/customers/deceased/${deceased.id}`, { token: manager });
        await expect(200, DECEASED, 'PUT', `/customers/deceased/${deceased.id}`, { token: manager, body: { cemetery: 'Северное кладбище, г. Минск' } });

        const fields = await expect(200, [FIELD], 'GET', '/custom-fields/fields', { token: manager });
        const field = { id: crypto.randomUUID(), entity: 'customer', label: 'Маршрутное поле', type: 'text', options: [], sort: 99, active: true, code: '', sensitive: false, required: false };
        await expect(201, FIELD, 'POST', '/custom-fields/fields', { token: owner, body: field });
        const record = `entity=customer&entityId=${created.id}`;
        await expect(200, { values: 'object' }, 'POST', '/custom-fields/values', {
            token: manager,
            body: { entity: 'customer', entityId: created.id, values: { [field.id]: 'значение' }, changes: [{ fieldId: field.id, label: field.label, before: '', after: 'значение', by: '' }] },
        });
        await expect(200, { values: 'object' }, 'GET', `/custom-fields/values?${record}`, { token: manager });
        await expect(200, [CHANGE], 'GET', `/custom-fields/log?${record}`, { token: manager });
        const seeded = fields.find((f) => f.entity === 'customer' && f.type === 'select');
        assert.ok(seeded.options.length > 0);

        await expect(204, undefined, 'DELETE', `/customers/deceased/${deceased.id}`, { token: manager });
        await expect(204, undefined, 'DELETE', `/customers/${created.id}`, { token: manager });
        await expect(204, undefined, 'DELETE', `/custom-fields/fields/${field.id}`, { token: owner });
        await expect(200, { ...FEED, items: [CUSTOMER] }, 'GET', '/customers/sync?limit=100', { token: manager });
        await expect(200, { ...FEED, items: [DECEASED] }, 'GET', '/customers/sync/deceased?limit=100', { token: manager });
    });

    test('orders, their lines and payments', async () => {
        const LINE = { id: 'string', orderId: 'string', catalogItemId: 'string|null', customRef: 'string|null', code: 'string', name: 'string', uom: 'string',
            qty: 'string', unitPrice: 'string', totalPrice: 'string', vatRate: 'integer', discount: 'string', notes: 'string|null', costPrice: 'string|null',
            engravingPortraits: 'array|null', engravingLetters: 'integer|null', engravingElements: 'integer|null' };
        const ORDER = { id: 'string', orderNumber: 'string', customerId: 'string', deceasedId: 'string|null', status: 'string', progress: 'number',
            totalAmount: 'string', costAmount: 'string|null', currency: 'string', address: 'string|null', cemetery: 'string|null', desiredDate: 'string|null',
            completedDate: 'string|null', warrantyEnd: 'string|null', notes: 'string|null', crmExternalId: 'string|null', version: 'integer',
            createdAt: 'string', updatedAt: 'string', customer: 'object|null', deceased: 'object|null', items: 'array', _count: { items: 'integer', tasks: 'integer', payments: 'integer' } };
        const PAYMENT = { id: 'string', orderId: 'string', order: { orderNumber: 'string' }, amount: 'string', method: 'string', status: 'string', currency: 'string',
            reference: 'string|null', paidAt: 'string|null', deleted: 'boolean', createdAt: 'string', updatedAt: 'string' };
        const PAGE = { page: 'integer', pageSize: 'integer', total: 'integer', pages: 'integer' };

        const list = await expect(200, { ...PAGE, orders: [ORDER] }, 'GET', '/orders?status=NEW&search=ORD&page=1&pageSize=20', { token: manager });
        const { customerId } = list.orders[0];
        await expect(200, { ...PAGE, orders: [ORDER] }, 'GET', `/orders?customerId=${customerId}&page=1&pageSize=100`, { token: manager });
        const body = { id: crypto.randomUUID(), customerId, deceasedId: null, address: null, cemetery: null, desiredDate: null, currency: 'BYN', notes: null };
        const order = await expect(201, ORDER, 'POST', '/orders', { token: manager, body });
        await expect(200, { ...ORDER, customer: { createdAt: 'string', updatedAt: 'string' } }, 'GET', `/orders/${order.id}`, { token: manager });
        await expect(200, ORDER, 'PUT', `/orders/${order.id}`, { token: manager, body: { notes: 'Маршрут' } });
        const item = (await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?groups=monuments-single&pageSize=1', { token: manager })).items[0];
        const line = await expect(201, LINE, 'POST', `/orders/${order.id}/items`, { token: manager, body: { catalogItemId: item.id, quantity: 1 } });
        await expect(201, LINE, 'POST', `/orders/${order.id}/items`, {
            token: manager,
            body: { catalogItemId: 'custom:route', quantity: 1, code: null, name: 'Гравировка', uom: 'pcs', unitPrice: 10, engravingPortraits: ['30x40'], engravingLetters: 5, engravingElements: 0 },
        });
        await expect(200, LINE, 'PUT', `/orders/items/${line.id}`, { token: manager, body: { quantity: 2, customPrice: 100, notes: null } });
        await expect(204, undefined, 'DELETE', `/orders/items/${line.id}`, { token: manager });
        await expect(200, { ...ORDER, status: 'string' }, 'PUT', `/orders/${order.id}/status`, { token: manager, body: { status: 'QUOTE' } });
        await expect(200, ORDER, 'PUT', `/orders/${order.id}/progress`, { token: manager, body: { stage: 'Распил', percent: 0.25 } });

        await expect(200, { ...PAGE, items: [PAYMENT] }, 'GET', '/finance/payments?status=COMPLETED&page=1&pageSize=50', { token: manager });
        await expect(200, { sum: 'string' }, 'GET', '/finance/payments/sum?status=COMPLETED&currency=USD', { token: manager });
        await expect(200, { sum: 'string' }, 'GET', '/finance/payments/sum?status=COMPLETED&method=CASH&currency=BYN', { token: manager });
        const payment = await expect(201, PAYMENT, 'POST', '/finance/payments', {
            token: manager,
            body: { orderId: order.id, amount: 25.5, method: 'CASH', status: 'COMPLETED', paidAt: new Date().toISOString(), currency: 'BYN', clientRequestId: crypto.randomUUID() },
        });
        await expect(200, { ...PAGE, items: [PAYMENT] }, 'GET', `/finance/payments?orderId=${order.id}&page=1&pageSize=500`, { token: manager });
        await expect(200, PAYMENT, 'PUT', `/finance/payments/${payment.id}/status`, { token: owner, body: { status: 'REFUNDED' } });
        await expect(200, { ...FEED, items: [ORDER] }, 'GET', '/orders/sync?limit=100', { token: manager });
        await expect(200, { ...FEED, items: [PAYMENT] }, 'GET', '/finance/sync/payments?limit=100', { token: manager });
        await expect(204, undefined, 'DELETE', `/orders/${order.id}`, { token: manager });
    });

    test('order versions and the proposal history', async () => {
        const LINE = { code: 'string', name: 'string', uom: 'string', qty: 'number', unitKopecks: 'integer', totalKopecks: 'integer' };
        const VERSION = { seq: 'integer', at: 'string', lines: 'array', totalKopecks: 'integer', currency: 'string',
            docType: 'string|null', docNumber: 'string|null', by: 'string|null', byName: 'string|null' };
        const EVENT = { type: 'string', at: 'string' };
        const contract = (await expect(200, { orders: [{ id: 'string' }] }, 'GET', '/orders?status=CONTRACT&pageSize=200', { token: manager })).orders;
        let seeded = null;
        for (const candidate of contract) {
            const { items } = await expect(200, { items: 'array' }, 'GET', `/orders/${candidate.id}/versions`, { token: manager });
            if (items.length > 0) {
                seeded = candidate.id;
                assertShape(items, [{ ...VERSION, lines: [LINE] }], 'versions');
            }
        }
        assert.ok(seeded, 'one demo order has versions');
        const latest = await expect(200, { items: [VERSION] }, 'GET', `/orders/${seeded}/versions?limit=1`, { token: manager });
        await expect(200, { items: [EVENT] }, 'GET', `/orders/${seeded}/kp-events`, { token: manager });
        const snapshot = { ...latest.items[0], seq: latest.items[0].seq + 1, at: new Date().toISOString(), totalKopecks: 1 };
        await expect(201, { snapshot: VERSION }, 'POST', `/orders/${seeded}/versions`, { token: manager, body: { baseSeq: latest.items[0].seq, snapshot } });
        await expect(409, { message: 'string', latest: VERSION }, 'POST', `/orders/${seeded}/versions`, { token: manager, body: { baseSeq: latest.items[0].seq, snapshot } });
        const event = { type: 'SENT', at: new Date().toISOString(), channel: 'APP', totalKopecks: 1, currency: 'BYN', lines: 3 };
        await expect(201, { event: EVENT }, 'POST', `/orders/${seeded}/kp-events`, { token: manager, body: { event } });
    });

    test('ERIP settings and the ERIP invoices of an order', async () => {
        const SETTINGS = { servicePath: 'string', serviceCode: 'string', accountPrefix: 'string', payDays: 'integer' };
        const INVOICE = { id: 'string', invoiceNo: 'string', accountNo: 'string', amount: 'number', currency: 'string', status: 'integer',
            statusLabel: 'string', isOpen: 'boolean', invoiceUrl: 'string', expiresAt: 'string|null', createdAt: 'string' };

        const { value } = await expect(200, { value: SETTINGS }, 'GET', '/settings/erip', { token: manager });
        await expect(200, { value: SETTINGS }, 'PUT', '/settings/erip', { token: owner, body: { value } });
        const order = (await expect(200, { orders: 'array' }, 'GET', '/orders?status=NEW&pageSize=20', { token: manager })).orders
            .find((candidate) => candidate.currency === 'BYN');
        const invoice = await expect(201, INVOICE, 'POST', `/orders/${order.id}/erip-invoices`, { token: manager, body: {} });
        await expect(200, [INVOICE], 'GET', `/orders/${order.id}/erip-invoices`, { token: manager });
        await expect(200, INVOICE, 'POST', `/erip-invoices/${invoice.id}/refresh`, { token: manager, body: {} });
        await expect(200, { qrBase64: 'string' }, 'GET', `/erip-invoices/${invoice.id}/qr`, { token: manager });
        await expect(200, INVOICE, 'POST', `/erip-invoices/${invoice.id}/cancel`, { token: owner, body: {} });
    });

    test('order documents: numbers, server PDFs and saved documents', async () => {
        const SAVED = { id: 'string', type: 'string', title: 'string|null', fileUrl: 'string|null', createdAt: 'string' };
        const order = (await expect(200, undefined, 'GET', '/orders?page=1&pageSize=20', { token: manager })).orders[0];
        const id = encodeURIComponent(order.id);
        await expect(200, { number: 'string' }, 'POST', '/documents/doc-number', { token: manager, body: { orderId: order.id, docType: 'invoice' } });
        await expect(200, { number: 'string' }, 'GET', `/documents/doc-number?orderId=${id}&docType=invoice`, { token: manager });
        const pdf = await api.call('GET', `/pdf/preview/${id}?type=contract_jur&lang=ru`, { token: manager });
        assert.equal(pdf.status, 200);
        assert.equal(pdf.raw.subarray(0, 5).toString('latin1'), '%PDF-');
        await expect(201, SAVED, 'POST', `/pdf/generate/${id}?type=quote`, { token: manager, body: {} });
        await expect(200, [SAVED], 'GET', `/orders/${id}/documents`, { token: manager });
    });

    test('production tasks, the kanban and stock', async () => {
        const TASK = { id: 'string', orderId: 'string', stage: 'string', status: 'string', progress: 'number|string', processId: 'string|null',
            assigneeId: 'string|null', assigneeName: 'string|null', notes: 'string|null', plannedDate: 'string|null', reschedules: 'array',
            startedAt: 'string|null', completedAt: 'string|null', deleted: 'boolean', createdAt: 'string', updatedAt: 'string',
            order: { orderNumber: 'string', customerId: 'string', customer: { fullName: 'string' } }, process: 'object|null', assignee: 'object|null' };
        const MATERIAL = { id: 'string', code: 'string', name: 'string', uom: 'string', stock: 'number|string', reserved: 'number|string',
            available: 'number|string', minStock: 'number|string', unitCost: 'number|string', deleted: 'boolean' };
        const MOVE = { id: 'string', materialId: 'string', type: 'string', qty: 'string', taskId: 'string|null', warehouse: 'string', notes: 'string|null' };
        const PAGE = { total: 'integer', page: 'integer', pageSize: 'integer', pages: 'integer' };

        const order = (await expect(200, { orders: [{ id: 'string' }] }, 'GET', '/orders?status=PREPAID&pageSize=1', { token: manager })).orders[0];
        await expect(200, { ...PAGE, items: [TASK] }, 'GET', `/production/tasks?orderId=${order.id}&pageSize=200`, { token: manager });
        await expect(200, { ...PAGE, items: [TASK] }, 'GET', '/production/tasks?pageSize=200', { token: manager });
        const created = await expect(201, TASK, 'POST', '/production/tasks', {
            token: manager,
            body: { orderId: order.id, stage: 'PENDING', type: 'ENGRAVING', notes: 'Маршрут', plannedDate: '2026-05-01T09:00:00.000Z' },
        });
        await expect(200, TASK, 'GET', `/production/tasks/${encodeURIComponent(created.id)}`, { token: manager });
        await expect(200, TASK, 'PUT', `/production/tasks/${created.id}`, { token: manager, body: { stage: 'Гравировка', assigneeId: null, notes: null, type: 'ENGRAVING', plannedDate: null } });
        await expect(200, TASK, 'PUT', `/production/tasks/${created.id}/status`, { token: manager, body: { status: 'IN_PROGRESS', progress: 10 } });
        await expect(200, { PENDING: 'array', IN_PROGRESS: [TASK], PAUSED: 'array', COMPLETED: [TASK] }, 'GET', '/production/kanban', { token: manager });
        // The board of one order: its tasks only, in every bucket.
        const orderBoard = await expect(200, { PENDING: 'array', IN_PROGRESS: [TASK], PAUSED: 'array', COMPLETED: 'array' },
            'GET', `/production/kanban?orderId=${encodeURIComponent(order.id)}`, { token: manager });
        assert.ok(Object.values(orderBoard).flat().every((task) => task.orderId === order.id), JSON.stringify(orderBoard));
        assert.ok(orderBoard.IN_PROGRESS.some((task) => task.id === created.id));
        await expect(200, TASK, 'PUT', `/production/tasks/${created.id}/status`, { token: manager, body: { status: 'COMPLETED', progress: 100 } });
        await expect(204, undefined, 'DELETE', `/production/tasks/${created.id}`, { token: manager });
        const feed = await expect(200, { ...FEED, items: [{ id: 'string' }] }, 'GET', '/production/sync/tasks?limit=500', { token: manager });
        assertShape(feed.items.filter((item) => !item.deleted), [TASK], 'task feed');

        const materials = await expect(200, [MATERIAL], 'GET', '/inventory/materials', { token: manager });
        await expect(200, MATERIAL, 'GET', `/inventory/materials/${encodeURIComponent(materials[0].id)}`, { token: manager });
        // The stock page and the norms picker read the same list whatever the role.
        await expect(200, [MATERIAL], 'GET', '/inventory/materials', { token: owner });
        const notes = 'Резерв под заказ RT-1';
        const written = await expect(201, { items: [MOVE] }, 'POST', '/inventory/moves/batch', {
            token: manager,
            body: { moves: [{ materialId: materials[0].id, type: 'IN', qty: 1, warehouse: 'MAIN', notes }] },
        });
        assert.equal(written.items[0].notes, notes);
        await expect(200, { ...PAGE, items: [MOVE] }, 'GET', `/inventory/moves?notes=${encodeURIComponent(`${notes},Отмена заказа RT-1 — резерв снят`)}&pageSize=500`, { token: manager });
        const conflict = await expect(409, { message: 'string', code: 'string', materialId: 'string' }, 'POST', '/inventory/moves/batch', {
            token: manager,
            body: { moves: [{ materialId: materials[0].id, type: 'RESERVE', qty: 1, warehouse: 'MAIN', notes, reserveGuard: { expected: 5, notes: [notes] } }] },
        });
        assert.equal(conflict.code, 'RESERVE_RACE');
    });

    test('the installation calendar, the day route, check-in, a stop photo and check-out', async () => {
        const INSTALLATION = { id: 'string', orderId: 'string|null', orderNumber: 'string|null', customerName: 'string|null', address: 'string|null',
            scheduledDate: 'string', type: 'string', status: 'string', notes: 'string|null', reschedules: 'array', deleted: 'boolean',
            createdAt: 'string|null', updatedAt: 'string|null' };
        const STOP = { taskId: 'string', orderNumber: 'string|null', customerName: 'string|null', cemetery: 'string|null', address: 'string|null',
            latitude: 'number|string|null', longitude: 'number|string|null', plannedDate: 'number', status: 'string', assigneeId: 'string|null', assigneeName: 'string|null' };
        const pad = (n) => String(n).padStart(2, '0');
        const now = new Date();
        const localText = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}:00.000`;
        const localMidnight = (years) => localText(new Date(now.getFullYear() + years, now.getMonth(), now.getDate()));

        // The calendar's window: local midnights a year back and two years ahead, without a zone.
        const window = `from=${encodeURIComponent(localMidnight(-1))}&to=${encodeURIComponent(localMidnight(2))}`;
        await expect(200, { items: [INSTALLATION], truncated: 'boolean' }, 'GET', `/installations?${window}`, { token: manager });
        const order = (await expect(200, { orders: [{ id: 'string' }] }, 'GET', '/orders?status=CONTRACT&pageSize=1', { token: manager })).orders[0];
        const planned = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 3, 10, 30);
        const created = await expect(201, { data: INSTALLATION }, 'POST', '/installations', {
            token: manager,
            body: { data: { id: '', orderId: order.id, orderNumber: order.orderNumber, customerName: null, address: null, scheduledDate: localText(planned),
                type: 'measurement', status: 'planned', notes: null, reschedules: [], deleted: false, createdAt: null, updatedAt: null } },
        });
        const id = encodeURIComponent(created.data.id);
        const { data: stored } = await expect(200, { data: INSTALLATION }, 'GET', `/installations/${id}`, { token: manager });
        const moved = new Date(planned.getTime() + 24 * 3600 * 1000);
        const move = { from: stored.scheduledDate, to: localText(moved), at: localText(now), byName: 'Алексей Дубровский', reason: 'Клиент попросил' };
        await expect(200, { data: INSTALLATION }, 'PUT', `/installations/${id}`, {
            token: manager,
            body: { data: { ...stored, scheduledDate: localText(moved), reschedules: [...stored.reschedules, move] } },
        });
        await expect(200, 'object', 'PUT', `/installations/${id}/status`, { token: manager, body: { status: 'done' } });
        await expect(200, 'object', 'POST', `/installations/${id}/delete`, { token: manager, body: {} });

        // The demo crew member's day: check in at a stop, add a photo there, check out.
        const worker = (await api.login(WORKER)).accessToken;
        const today = localText(now).slice(0, 10);
        const route = await expect(200, { tasks: [STOP] }, 'GET', `/production/installation-routes?date=${today}`, { token: worker });
        const stop = route.tasks.find((candidate) => candidate.status === 'PENDING');
        const task = encodeURIComponent(stop.taskId);
        const GEO = { status: 'string', geoCheckin: 'object|null', geoCheckout: 'object|null' };
        await expect(200, GEO, 'PUT', `/production/tasks/${task}/geo-checkin`, { token: worker, body: { latitude: 53.9, longitude: 27.56 } });
        const form = new FormData();
        form.append('object', 'task');
        form.append('objectId', stop.taskId);
        form.append('type', 'PHOTO');
        form.append('stage', 'PROGRESS');
        form.append('latitude', '53.9');
        form.append('longitude', '27.56');
        form.append('file', new Blob([Buffer.from('photo')], { type: 'image/jpeg' }), 'stop.jpg');
        await expect(201, { id: 'string', url: 'string' }, 'POST', '/media/upload', { token: worker, body: form });
        await expect(200, GEO, 'PUT', `/production/tasks/${task}/geo-checkout`, { token: worker, body: { latitude: 53.9, longitude: 27.56 } });
    });

    test('catalogue photos: full addresses of this server, served without a token', async () => {
        const page = await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?groups=fences-forged&pageSize=5', { token: manager });
        const [image] = page.items[0].images;
        assert.ok(image.startsWith(`${api.base}/catalog/photos/`), image);
        const photo = await fetch(image);
        assert.equal(photo.status, 200);
        assert.equal(photo.headers.get('content-type'), 'image/png');
        const bytes = Buffer.from(await photo.arrayBuffer());
        assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47]);
        await expect(404, { message: 'string' }, 'GET', '/catalog/photos/..%2Fserver.js');
        await expect(404, { message: 'string' }, 'GET', '/catalog/photos/none.png');
    });

    test('favourites: per user, owner and time set by the server', async () => {
        const FAVORITE = { id: 'string', userId: 'string', itemId: 'string', itemType: 'string', itemName: 'string', itemImage: 'string|null', addedAt: 'string' };
        const seededList = await expect(200, [FAVORITE], 'GET', '/favorites', { token: manager });
        const seeded = seededList.map((f) => f.id);
        const favoured = new Set(seededList.map((f) => f.itemId));
        const ownersSeeded = (await expect(200, [FAVORITE], 'GET', '/favorites', { token: owner })).map((f) => f.id);
        const item = (await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?pageSize=50', { token: manager })).items.find((candidate) => !favoured.has(candidate.id));
        const check = (token) => expect(200, { favorite: 'boolean' }, 'GET', `/favorites/check?itemId=${item.id}`, { token });

        assert.equal((await check(manager)).favorite, false);
        assert.deepEqual(await expect(200, { item: 'null' }, 'GET', `/favorites/by-item?itemId=${item.id}`, { token: manager }), { item: null });
        const body = { itemId: item.id, itemType: 'product', itemName: item.name, itemImage: null, userId: 'someone-else', addedAt: '2000-01-01T00:00:00Z' };
        const added = await expect(201, FAVORITE, 'POST', '/favorites', { token: manager, body });
        assert.notEqual(added.userId, 'someone-else');
        assert.ok(Date.parse(added.addedAt) > Date.parse('2020-01-01'));
        assert.equal((await expect(200, FAVORITE, 'POST', '/favorites', { token: manager, body })).id, added.id);
        assert.equal((await check(manager)).favorite, true);
        assert.deepEqual((await expect(200, [FAVORITE], 'GET', '/favorites', { token: manager })).map((f) => f.id), [added.id, ...seeded]);
        assert.equal((await expect(200, { item: FAVORITE }, 'GET', `/favorites/by-item?itemId=${item.id}`, { token: manager })).item.id, added.id);

        // Another user of the same organisation neither sees nor removes it.
        assert.equal((await check(owner)).favorite, false);
        assert.deepEqual((await expect(200, [FAVORITE], 'GET', '/favorites', { token: owner })).map((f) => f.id), ownersSeeded);
        await expect(404, { message: 'string' }, 'DELETE', `/favorites/${added.id}`, { token: owner });

        await expect(400, { message: 'string' }, 'POST', '/favorites', { token: manager, body: { ...body, itemType: 'car' } });
        await expect(404, { message: 'string' }, 'POST', '/favorites', { token: manager, body: { ...body, itemId: 'no-such-item' } });
        await expect(400, { message: 'string' }, 'GET', '/favorites/check', { token: manager });
        await expect(204, undefined, 'DELETE', `/favorites/${added.id}`, { token: manager });
        assert.equal((await check(manager)).favorite, false);
        await expect(404, { message: 'string' }, 'DELETE', `/favorites/${added.id}`, { token: manager });

        // The undo of a removed service or bundle adds it again with its own type.
        for (const removed of (await api.call('GET', '/favorites', { token: manager })).json.filter((f) => f.itemType !== 'product')) {
            await expect(204, undefined, 'DELETE', `/favorites/${removed.id}`, { token: manager });
            const { itemId, itemType, itemName, itemImage } = removed;
            const again = await expect(201, FAVORITE, 'POST', '/favorites', { token: manager, body: { itemId, itemType, itemName, itemImage } });
            assert.deepEqual([again.itemType, again.itemImage], [itemType, itemImage]);
            assert.notEqual(again.id, removed.id);
        }
    });

    test('media upload and removal', async () => {
        const form = new FormData();
        form.append('object', 'task');
        form.append('objectId', 'task-1');
        form.append('type', 'PHOTO');
        form.append('stage', 'PROGRESS');
        form.append('latitude', '53.9');
        form.append('longitude', '27.56');
        form.append('file', new Blob([Buffer.from('photo')], { type: 'image/jpeg' }), 'site.jpg');
        const media = await expect(201, { id: 'string', url: 'string' }, 'POST', '/media/upload', { token: manager, body: form });
        await expect(200, undefined, 'GET', `/media/${media.id}`, { token: manager });
        await expect(204, undefined, 'DELETE', `/media/${media.id}`, { token: manager });
    });

    test('site visits: lists, one visit written back, check-in, hours and a photo by its key', async () => {
        const visit = { contactName: 'string', surveyor: 'string', plannedAt: 'string', status: 'string', statusLog: 'array', revision: 'integer' };
        const { items } = await expect(200, { items: [visit] }, 'GET', `/site-visits?from=${encodeURIComponent(localText(localDay(-200)))}&to=${encodeURIComponent(localText(localDay(20)))}`, { token: manager });
        await expect(200, { items: 'array' }, 'GET', `/site-visits?leadId=${items[0].leadId || 'none'}`, { token: manager });
        const created = await expect(201, { id: 'string', data: visit }, 'POST', '/site-visits', { token: manager, body: { data: { contactName: 'Клиент', surveyor: 'Виктор Шульга', plannedAt: localText(localDay(3)), status: 'PLANNED', statusLog: [] } } });
        const read = await expect(200, { id: 'string', data: visit }, 'GET', `/site-visits/${created.id}`, { token: manager });
        await expect(200, { id: 'string', data: visit }, 'PUT', `/site-visits/${created.id}`, { token: manager, body: { data: { ...read.data, status: 'CONFIRMED' } } });
        await expect(200, { data: { status: 'string', checkIn: 'object' } }, 'POST', `/site-visits/${created.id}/onsite`, { token: manager, body: { lat: 53.9, lon: 27.56 } });
        const key = encodeURIComponent('виктор шульга');
        await expect(200, { surveyor: 'null', data: 'null' }, 'GET', `/site-visits/availability/${key}`, { token: manager });
        await expect(200, { surveyor: 'string', data: { weekly: 'object' } }, 'PUT', `/site-visits/availability/${key}`, { token: manager, body: { surveyor: 'Виктор Шульга', data: { weekly: { 1: [540, 1080] } } } });
        const form = new FormData();
        form.append('object', 'site_visit');
        form.append('objectId', created.id);
        form.append('type', 'PHOTO');
        form.append('file', new Blob([Buffer.from([0xff, 0xd8, 0xff, 0xe0])], { type: 'image/jpeg' }), `visit_${created.id}_x.jpg`);
        const media = await expect(201, { id: 'string', fileKey: 'string', url: 'string' }, 'POST', '/media/upload', { token: manager, body: form });
        const picture = await api.call('GET', `/media/public/${Buffer.from(media.fileKey).toString('base64url')}`);
        assert.equal(picture.status, 200);
        await expect(204, undefined, 'DELETE', `/media/${media.id}`, { token: manager });
    });

    test('AR share: publish, the public link and deletion', async () => {
        const form = new FormData();
        form.append('file', new Blob([Buffer.from('glTF model')], { type: 'model/gltf-binary' }), 'monument.glb');
        const share = await expect(201, { id: 'string', url: 'string', expiresAt: 'string' }, 'POST', '/ar-share', { token: manager, body: form });
        assert.equal((await fetch(share.url)).status, 200);
        await expect(204, undefined, 'DELETE', `/ar-share/${share.id}`, { token: manager });
        await expect(404, { message: 'string' }, 'DELETE', `/ar-share/${share.id}`, { token: manager });
    });

    test('catalogue item pages: makers, dimensions, components and families by stone and size', async () => {
        const page = await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?groups=monuments-exclusive,monuments-complex,bronze-letters&pageSize=200', { token: manager });
        const makers = page.items.map((item) => item.attributes.manufacturer).filter(Boolean);
        assert.ok(makers.some((m) => m.website === m.contactsUrl && m.website.startsWith('https://') && /^\+375\d+$/.test(m.phone) && m.verifiedAt === '2025-03-05'));
        assert.ok(makers.some((m) => m.website.startsWith('http://') && !m.phone.startsWith('+') && !/\.[A-Za-z]{2,}$/.test(m.email)));
        const complex = page.items.find((item) => item.group === 'monuments-complex');
        assert.deepEqual(Object.keys(complex.dimensions), ['stelaH', 'stelaW', 'stelaD', 'tumbaW', 'tumbaH', 'tumbaD', 'tsvetnikW', 'tsvetnikH', 'tsvetnikD']);
        assert.ok(Object.values(complex.dimensions).every(Number.isInteger));
        assert.ok(complex.components.length > 0 && complex.description && complex.attributes.costPrice > 0);

        // One family: several stones, and several stela sizes of one stone.
        const family = await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?productFamily=PM-11&pageSize=50', { token: manager });
        assert.ok(new Set(family.items.map((item) => item.stoneName)).size > 1);
        const sizesOfOneStone = family.items.filter((item) => item.stoneName === family.items[0].stoneName).map((item) => `${item.dimensions.stelaW}x${item.dimensions.stelaH}`);
        assert.ok(new Set(sizesOfOneStone).size > 1, sizesOfOneStone.join(', '));
    });

    // Services are catalogue items of the group "services" with their data in the attributes:
    // the list reads the group in pages of 200, the form writes a whole item and then patches
    // only what changed.
    test('services: the group in pages of 200, a service created, changed and removed', async () => {
        const SERVICE = { ...ITEM, group: 'string', attributes: 'object|null', priceFrom: 'number|null' };
        for (const filter of ['active=true&', '']) {
            const page = await expect(200, { items: [SERVICE], total: 'integer', page: 'integer', pageSize: 'integer', pages: 'integer' },
                'GET', `/catalog/items?groups=services&${filter}sortBy=popular&page=1&pageSize=200`, { token: manager });
            assert.equal(page.pageSize, 200);
            assert.ok(page.items.every((item) => item.group === 'services'));
        }
        const searched = await expect(200, { items: [SERVICE] }, 'GET',
            `/catalog/items?groups=services&search=${encodeURIComponent('Гравир')}&active=true&sortBy=popular&page=1&pageSize=200`, { token: manager });
        assert.ok(searched.items.every((item) => item.name.startsWith('Гравировка')));

        const body = {
            code: 'RT-SV-1', group: 'services', name: 'Гравировка портрета', description: null, uom: 'pcs', basePrice: 150, minStep: 1, vatRate: 21,
            images: [], tags: ['engraving'], active: true,
            attributes: { isService: true, serviceCategory: 'engraving', priceType: 'fixed', duration: 2, linkedProductGroups: ['Одиночные памятники'] },
            material: null, stoneName: null, stoneColor: null, dimensions: null, weight: null, productionDays: null, warrantyYears: null,
            inStock: false, components: [], priceFrom: null, priceTo: null, productFamily: null,
        };
        const created = await expect(201, SERVICE, 'POST', '/catalog/items', { token: manager, body });
        assert.deepEqual(Object.keys(created.attributes), Object.keys(body.attributes));
        await expect(200, SERVICE, 'GET', `/catalog/items/${created.id}`, { token: manager });
        const patched = await expect(200, SERVICE, 'PUT', `/catalog/items/${created.id}`, {
            token: owner,
            body: { basePrice: 12.5, priceFrom: null, attributes: { ...body.attributes, duration: 1.5 } },
        });
        assert.equal(patched.basePrice, 12.5);
        assert.equal(patched.attributes.duration, 1.5);
        assert.equal(patched.name, body.name);
        await expect(204, undefined, 'DELETE', `/catalog/items/${created.id}`, { token: manager });
        await expect(404, { message: 'string' }, 'GET', `/catalog/items/${created.id}`, { token: manager });
    });

    test('bundles, engraving templates and the epitaph library', async () => {
        const LINE = { catalogItemId: 'string|null', qty: 'number|string', catalogItem: { group: 'string', name: 'string', basePrice: 'number' } };
        const BUNDLE = { id: 'string', code: 'string|null', name: 'string|null', description: 'string|null', discountPercent: 'number|null',
            images: 'array', tags: 'array', active: 'boolean|null', items: 'array', createdAt: 'string', updatedAt: 'string' };
        const TEMPLATE = { id: 'string', category: 'string', name: 'string', text: 'string|null', imageUrl: 'string|null', tags: 'array',
            popular: 'boolean', sortOrder: 'integer', active: 'boolean', deleted: 'boolean', createdAt: 'string', updatedAt: 'string' };

        const list = await expect(200, { items: [{ ...BUNDLE, items: [LINE] }], total: 'integer', page: 'integer', pageSize: 'integer', pages: 'integer' },
            'GET', '/catalog/bundles?active=true&pageSize=100', { token: manager });
        await expect(200, { items: 'array', pages: 'integer' }, 'GET', '/catalog/bundles?active=true&pageSize=100&page=2', { token: manager });
        await expect(200, { ...BUNDLE, items: [LINE] }, 'GET', `/catalog/bundles/${list.items[0].id}`, { token: manager });
        const key = { 'idempotency-key': 'route-bundle-1' };
        const bundle = await expect(201, BUNDLE, 'POST', '/catalog/bundles', {
            token: manager, headers: key, body: { code: 'RT-B', name: 'Комплект', description: 'Описание', active: true, discountPercent: 5, tags: ['хит'] },
        });
        const service = (await expect(200, { items: [ITEM] }, 'GET', '/catalog/items?groups=services&pageSize=1', { token: manager })).items[0];
        await expect(201, undefined, 'POST', `/catalog/bundles/${bundle.id}/items`, {
            token: manager, headers: { 'idempotency-key': 'route-bundle-1/items/0' }, body: { catalogItemId: service.id, qty: 2 },
        });
        await expect(200, { ...BUNDLE, items: [LINE] }, 'GET', `/catalog/bundles/${bundle.id}`, { token: manager });
        await expect(200, BUNDLE, 'PUT', `/catalog/bundles/${bundle.id}`, {
            token: manager, body: { code: 'RT-B', name: 'Комплект 2', description: null, discountPercent: null, tags: [], active: true },
        });
        await expect(204, undefined, 'DELETE', `/catalog/bundles/${bundle.id}`, { token: manager });
        await expect(404, { message: 'string' }, 'GET', '/catalog/bundles/no-such-bundle', { token: manager });

        const templates = await expect(200, [TEMPLATE], 'GET', `/engraving/templates?category=cross&active=true&search=${encodeURIComponent('крест')}`, { token: manager });
        await expect(200, [TEMPLATE], 'GET', '/engraving/templates?active=true', { token: manager });
        await expect(200, [TEMPLATE], 'GET', '/engraving/templates/popular', { token: manager });
        await expect(200, TEMPLATE, 'GET', `/engraving/templates/${templates[0].id}`, { token: manager });
        const template = await expect(201, TEMPLATE, 'POST', '/engraving/templates', {
            token: manager, headers: { 'idempotency-key': 'route-template-1' },
            body: { category: 'epitaph', name: 'Память', text: 'Помним', imageUrl: null, tags: [], popular: false, sortOrder: 0, active: true },
        });
        await expect(200, TEMPLATE, 'PUT', `/engraving/templates/${template.id}`, {
            token: manager, body: { category: 'epitaph', name: 'Память', text: 'Помним, любим', imageUrl: null, tags: ['кратко'], popular: true, sortOrder: 5 },
        });
        await expect(204, undefined, 'DELETE', `/engraving/templates/${template.id}`, { token: manager });
        await expect(404, { message: 'string' }, 'GET', '/engraving/templates/no-such-template', { token: manager });

        for (const feed of ['/catalog/sync/bundles', '/engraving/templates/sync']) {
            await expect(200, { ...FEED, items: [{ id: 'string', updatedAt: 'string' }], cursor: { updatedAt: 'string', id: 'string' } },
                'GET', `${feed}?limit=500`, { token: manager });
            await expect(200, { ...IDS, ids: ['string'] }, 'GET', `${feed}/ids?limit=1000`, { token: manager });
        }

        const categories = await expect(200, [{ category: 'string', count: 'integer' }], 'GET', '/epitaph/categories', { token: manager });
        await expect(200, [{ text: 'string', category: 'string' }], 'GET', '/epitaph?lang=ru&active=true', { token: manager });
        await expect(200, [{ text: 'string', category: 'string' }], 'GET', `/epitaph?category=${encodeURIComponent(categories[0].category)}&lang=ru&active=true`, { token: manager });
    });

    test('catalogue item writes and item photos, by role', async () => {
        const message = { message: 'string' };
        const worker = (await api.registerStaff(manager, 'WORKER', 'photo.worker@demo.lapidor')).accessToken;
        const png = fs.readFileSync(path.join(__dirname, '..', 'photos', 'monument-arch-black.png'));
        const upload = (token, objectId, bytes, type) => {
            const form = new FormData();
            form.append('object', 'catalog_item');
            form.append('objectId', objectId);
            form.append('type', 'PHOTO');
            form.append('file', new Blob([bytes], { type }), 'photo.png');
            return expect(201, { id: 'string', url: 'string' }, 'POST', '/media/upload', { token, body: form });
        };
        const getMedia = (url, token) => fetch(url, { headers: token ? { authorization: `Bearer ${token}` } : {} });

        // Photos go up first, under the id the new item will have.
        const id = crypto.randomUUID();
        const photo = await upload(manager, id, png, 'image/png');
        assert.equal(photo.url, `${api.base}/media/${photo.id}`);
        const served = await getMedia(photo.url, manager);
        assert.equal(served.status, 200);
        assert.equal(served.headers.get('content-type'), 'image/png');
        assert.deepEqual(Buffer.from(await served.arrayBuffer()), png);
        assert.equal((await getMedia(photo.url)).status, 401);
        // A declared type is not trusted: bytes that are no picture are served as plain bytes.
        const page = await upload(manager, id, Buffer.from('<script>alert(1)</script>'), 'text/html');
        assert.equal((await getMedia(page.url, manager)).headers.get('content-type'), 'application/octet-stream');

        const body = {
            id, code: 'RT-PM-1', group: 'monuments-single', name: 'Стела «Проверка»', description: 'Полированная стела', uom: 'pcs',
            basePrice: 450, minStep: 1, vatRate: 20, images: [photo.url], tags: ['Мужской'], active: true,
            attributes: { costPrice: 300, manufacturer: { id: 'mf-1', name: 'Завод', phone: '+375291234567' } },
            material: 'Гранит', stoneName: 'Габбро-диабаз', stoneColor: 'Чёрный', dimensions: { stelaW: 500, stelaH: 1000, stelaD: 80 },
            weight: 120.5, productionDays: 14, warrantyYears: 25, inStock: true, components: ['Стела'], priceFrom: null, priceTo: null, productFamily: 'RT-PM',
        };
        for (const token of [worker]) {
            await expect(403, message, 'POST', '/catalog/items', { token, body });
            await expect(403, message, 'PUT', `/catalog/items/${id}`, { token, body: { basePrice: 1 } });
            await expect(403, message, 'DELETE', `/catalog/items/${id}`, { token });
        }
        const created = await expect(201, ITEM, 'POST', '/catalog/items', { token: manager, body, headers: { 'idempotency-key': `create-${id}` } });
        assert.equal(created.id, id);
        assert.deepEqual(created.images, [photo.url]);
        assert.deepEqual(created.attributes, body.attributes);
        await expect(409, message, 'POST', '/catalog/items', { token: owner, body: { ...body, code: 'RT-PM-2' } });

        const changed = await expect(200, ITEM, 'PUT', `/catalog/items/${id}`, { token: owner, body: { ...body, id: undefined, basePrice: 480, images: [] } });
        assert.equal(changed.basePrice, 480);
        // Material norms, as the item form's norms section sends them, kept and read back;
        // removing the last norm sends the attributes without them.
        const material = (await expect(200, [{ id: 'string', name: 'string', uom: 'string' }], 'GET', '/inventory/materials', { token: manager }))[0];
        const norms = [{ materialId: material.id, qtyPerUnit: 0.25, wastePercent: 10, materialName: material.name, uom: material.uom }];
        const normed = await expect(200, ITEM, 'PUT', `/catalog/items/${id}`, { token: manager, body: { attributes: { ...body.attributes, materialNorms: norms } } });
        assert.deepEqual(normed.attributes.materialNorms, norms);
        assert.deepEqual((await expect(200, ITEM, 'GET', `/catalog/items/${id}`, { token: worker })).attributes.materialNorms, norms);
        await expect(403, message, 'PUT', `/catalog/items/${id}`, { token: worker, body: { attributes: body.attributes } });
        const bare = await expect(200, ITEM, 'PUT', `/catalog/items/${id}`, { token: manager, body: { attributes: body.attributes } });
        assert.deepEqual(bare.attributes, body.attributes);
        assert.deepEqual((await expect(200, ITEM, 'GET', `/catalog/items/${id}`, { token: worker })).images, []);

        // Below MANAGER only one's own uploads may be removed.
        const own = await upload(worker, id, png, 'image/png');
        await expect(403, message, 'DELETE', `/media/${photo.id}`, { token: worker });
        await expect(204, undefined, 'DELETE', `/media/${own.id}`, { token: worker });
        await expect(204, undefined, 'DELETE', `/media/${page.id}`, { token: manager });
        await expect(204, undefined, 'DELETE', `/media/${photo.id}`, { token: owner });
        await expect(404, message, 'GET', `/media/${photo.id}`, { token: owner });

        await expect(204, undefined, 'DELETE', `/catalog/items/${id}`, { token: manager });
        await expect(404, message, 'GET', `/catalog/items/${id}`, { token: manager });
        await expect(404, message, 'DELETE', `/catalog/items/${id}`, { token: manager });
    });

    test('audit log and analytics dashboard', async () => {
        const event = { action: 'string', entity: 'string', entityId: 'string', summary: 'string|null', user: { fullName: 'string|null', email: 'string|null' }, createdAt: 'string' };
        const audit = await expect(200, { events: [event], total: 'integer', pages: 'integer', page: 'integer' },
            'GET', '/audit?page=1&pageSize=50', { token: owner });
        assert.ok(audit.events.every((e) => !Number.isNaN(Date.parse(e.createdAt))));
        const from = new Date(Date.now() - 10 * 24 * 3600 * 1000).toISOString();
        const to = new Date().toISOString();
        const orders = await expect(200, { events: [event], total: 'integer' },
            'GET', `/audit?entity=order&from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}&page=1&pageSize=50`, { token: owner });
        assert.ok(orders.events.every((e) => e.entity === 'order'));
        await expect(400, { message: 'string' }, 'GET', '/audit?from=yesterday', { token: owner });

        for (const period of ['7d', '30d', '90d']) {
            const summary = await expect(200, { period: 'string', orders: { total: 'integer' }, customers: 'integer', catalogItems: 'integer', payments: { totalAmount: 'number' } },
                'GET', `/analytics/dashboard?period=${period}`, { token: manager });
            assert.equal(summary.period, period);
            const chart = await expect(200, [{ date: 'string', amount: 'number' }], 'GET', `/analytics/sales/chart?period=${period}`, { token: manager });
            assert.equal(chart.length, Number.parseInt(period, 10));
            const csv = await expect(200, { csv: 'string' }, 'GET', `/analytics/export/csv?period=${period}`, { token: manager });
            assert.equal(csv.csv.trim().split('\n').length, chart.length + 1);
        }
        await expect(200, { period: 'string' }, 'GET', '/analytics/dashboard', { token: manager });
        const funnel = await expect(200, [{ status: 'string', count: 'integer' }], 'GET', '/analytics/orders/funnel', { token: manager });
        // A period never counts more orders than there are.
        const allOrders = funnel.reduce((sum, step) => sum + step.count, 0);
        for (const period of ['7d', '30d', '90d']) {
            const summary = await expect(200, { orders: { total: 'integer' } }, 'GET', `/analytics/dashboard?period=${period}`, { token: manager });
            assert.ok(summary.orders.total <= allOrders, `${period}: ${summary.orders.total} > ${allOrders}`);
        }
    });

    test('staff invitations, registration by invite, account removal and the realtime notice', async () => {
        const socket = await api.openSocket(manager);
        assert.match(socket.first[0], /^40\{"sid":/);

        const email = 'route.worker@demo.lapidor';
        const invite = await expect(201, INVITE, 'POST', '/invites/staff', { token: manager, body: { role: 'WORKER', email, expiresInDays: 7, note: 'бригада' } });
        await expect(200, { valid: 'boolean', role: 'string', organization: { name: 'string', slug: 'string' } }, 'GET', `/invites/${invite.code}`);
        await expect(200, undefined, 'POST', '/auth/invite-email-verification', { body: { code: invite.code, email } });
        const mail = api.logLines.find((line) => line.startsWith(`[mail] to ${email}`));
        const verificationToken = mail.slice(mail.lastIndexOf(' ') + 1);
        const worker = await expect(201, TOKENS, 'POST', '/auth/register-with-invite', {
            body: { code: invite.code, email, password: 'worker-pass-1', fullName: 'Олег Рябов', verificationToken },
        });

        const packets = await socket.poll();
        const [name, notice] = JSON.parse(packets.find((packet) => packet.startsWith('42')).slice(2));
        assert.equal(name, 'notification');
        assertShape(notice, NOTICE, 'notification');

        const spare = await expect(201, INVITE, 'POST', '/invites/staff', { token: manager, body: { role: 'WORKER', email: 'spare@demo.lapidor', expiresInDays: 1 } });
        await expect(204, undefined, 'DELETE', `/invites/${spare.code}`, { token: manager });
        await expect(409, { message: 'string' }, 'DELETE', `/invites/${invite.code}`, { token: manager });

        await expect(204, undefined, 'DELETE', '/users/me', { token: worker.accessToken });
        await expect(401, { message: 'string' }, 'GET', '/users/me', { token: worker.accessToken });
        await expect(409, { message: 'string' }, 'DELETE', '/users/me', { token: owner });
    });

    test('the platform owner administers organisations and their owner invitations', async () => {
        await expect(200, { manageOrganizations: 'boolean' }, 'GET', '/platform-access', { token: owner });
        await expect(200, [TENANT], 'GET', '/super-admin/tenants', { token: owner });
        const tenant = await expect(201, TENANT, 'POST', '/super-admin/tenants', { token: owner, body: { name: 'Гранит-Юг', slug: 'route-south', unp: '190000001' } });
        await expect(200, { ...TENANT, active: 'boolean' }, 'POST', `/super-admin/tenants/${tenant.id}/provision`, { token: owner });
        const invite = await expect(201, OWNER_INVITE, 'POST', '/super-admin/invites', {
            token: owner,
            body: { tenantSlug: 'route-south', email: 'south.owner@demo.lapidor', expiresInDays: 14 },
        });
        assert.equal(invite.type, 'ORG');
        await expect(200, { items: [OWNER_INVITE] }, 'GET', '/super-admin/invites', { token: owner });
        await expect(200, undefined, 'POST', `/super-admin/invites/${invite.code}/send`, { token: owner });
        await expect(204, undefined, 'DELETE', `/super-admin/invites/${invite.code}`, { token: owner });
    });

    test('the organisation\'s stela forms', async () => {
        const form = JSON.stringify({ pts: [[-0.5, 0], [0.5, 0], [0, 1]], figured: true });
        await expect(200, { items: [{ code: 'string', form: 'string' }] }, 'GET', '/configurator/stela-forms', { token: manager });
        await expect(200, undefined, 'POST', '/configurator/stela-forms', { token: manager, body: { code: 'PM-15-1', data: { code: 'PM-15-1', form, updatedBy: 'x' } } });
        await expect(200, undefined, 'POST', '/configurator/stela-forms/remove', { token: owner, body: { code: 'PM-15-1' } });
    });

    test('roles: a manager is refused where only the owner or the platform owner may go', async () => {
        assert.equal((await expect(200, undefined, 'GET', '/platform-access', { token: manager })).manageOrganizations, false);
        const ownerOnly = [
            ['GET', '/integrations'],
            ['PUT', '/integrations/EXPRESSPAY_TOKEN', { value: 'x' }],
            ['GET', '/super-admin/tenants'],
            ['POST', '/super-admin/tenants', { name: 'Чужая', slug: 'foreign', unp: '190000002' }],
            ['GET', '/super-admin/invites'],
            ['POST', '/super-admin/invites', { tenantSlug: 'demo', email: 'x@demo.lapidor', expiresInDays: 3 }],
            ['POST', '/invites/staff', { role: 'ADMIN', email: 'boss@demo.lapidor', expiresInDays: 3 }],
            ['PUT', '/settings/erip', { value: { servicePath: 'x', serviceCode: '', accountPrefix: '', payDays: 5 } }],
            ['POST', '/erip-invoices/x/cancel', {}],
        ];
        for (const [method, path, body] of ownerOnly) {
            await expect(403, { message: 'string' }, method, path, { token: manager, body });
        }
        // Without a token nothing but the public routes answers.
        for (const path of ['/users/me', '/audit', '/analytics/dashboard', '/catalog/items', '/staff-notifications/mine', '/favorites', '/favorites/check?itemId=x', '/favorites/by-item?itemId=x',
            '/customers', '/customers/sync', '/custom-fields/fields', '/custom-fields/values?entity=customer&entityId=x', '/orders', '/orders/x', '/finance/payments',
            '/finance/payments/sum', '/production/tasks', '/production/tasks/x', '/production/kanban', '/inventory/materials', '/inventory/materials/x', '/inventory/moves', '/settings/erip', '/orders/x/erip-invoices',
            '/erip-invoices/x/qr', '/configurator/stela-forms', '/installations', '/installations/x', '/production/installation-routes?date=2026-01-01']) {
            await expect(401, { message: 'string' }, 'GET', path);
        }
    });
});
