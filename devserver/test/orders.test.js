'use strict';

// Orders, their lines and payments in depth: the seeded data, the rules the server enforces
// (client ids, the line lock, catalogue lines only in roubles, status moves, idempotent payments,
// voiding by the owner) and the order room of the realtime connection.

const crypto = require('node:crypto');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const SERVER_STATUSES = ['NEW', 'QUOTE', 'CONTRACT', 'PREPAID', 'IN_PROGRESS', 'DELIVERY', 'INSTALLATION', 'ACT_SIGNED', 'WARRANTY', 'SERVICE', 'CLOSED', 'CANCELLED'];
const MONEY = /^-?\d+\.\d{2}$/;

describe('orders and payments', () => {
    let api;
    let owner;
    let manager;
    let worker;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.registerStaff(manager, 'WORKER', 'orders.worker@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const allOrders = async () => (await ok(200, 'GET', '/orders?pageSize=200', { token: manager })).orders;
    const customerWithGraves = async () => {
        const agency = (await ok(200, 'GET', '/customers?search=%D0%BF%D0%B0%D0%BC%D1%8F%D1%82%D1%8C&pageSize=5', { token: manager })).items[0];
        return ok(200, 'GET', `/customers/${agency.id}`, { token: manager });
    };
    const newOrder = async (body = {}) => {
        const customer = await customerWithGraves();
        return ok(201, 'POST', '/orders', { token: manager, body: { customerId: customer.id, ...body } });
    };
    const catalogItem = async () => (await ok(200, 'GET', '/catalog/items?groups=monuments-single&pageSize=50', { token: manager }))
        .items.find((item) => item.active && item.basePrice > 0 && item.priceFrom === null && item.attributes.priceStatus !== 'unknown');
    const move = (order, ...statuses) => statuses.reduce(
        (previous, status) => previous.then(() => ok(200, 'PUT', `/orders/${order.id}/status`, { token: manager, body: { status } })),
        Promise.resolve(),
    );

    test('the seeded orders: every status, catalogue and free lines, engraving signs, two in euro, in the server shape', async () => {
        const orders = await allOrders();
        assert.equal(orders.length, 42);
        assert.deepEqual([...new Set(orders.map((order) => order.status))].sort(), [...SERVER_STATUSES].sort());
        assert.deepEqual(orders.filter((order) => order.currency !== 'BYN').map((order) => order.currency), ['EUR', 'EUR']);
        for (const order of orders) {
            assert.match(order.totalAmount, MONEY);
            assert.ok(order.customer && !('createdAt' in order.customer) && !('updatedAt' in order.customer), 'list customers carry no dates');
        }
        const lines = orders.flatMap((order) => order.items);
        assert.ok(lines.every((line) => MONEY.test(line.unitPrice) && MONEY.test(line.totalPrice) && typeof line.qty === 'string'));
        const free = lines.filter((line) => line.catalogItemId === null);
        assert.ok(free.length > 0 && free.every((line) => line.customRef.startsWith('custom:')));
        assert.ok(lines.some((line) => line.engravingPortraits && line.engravingPortraits.includes('30×40') && line.engravingLetters > 0));
        // Catalogue lines name items of the organisation's own catalogue.
        const catalogLine = lines.find((line) => line.catalogItemId !== null);
        assert.equal((await ok(200, 'GET', `/catalog/items/${catalogLine.catalogItemId}`, { token: manager })).code, catalogLine.code);
        // A line's total is quantity times price less its discount, and the order's total their sum.
        const discounted = lines.find((line) => line.discount !== '0');
        assert.equal(discounted.totalPrice, (Number(discounted.qty) * Number(discounted.unitPrice) * 0.9).toFixed(2));
        const order = orders.find((candidate) => candidate.items.length > 2);
        const sum = order.items.reduce((total, line) => total + Math.round(Number(line.totalPrice) * 100), 0);
        assert.equal(order.totalAmount, (sum / 100).toFixed(2));

        // One order alone keeps its customer's dates and its deceased person.
        const withGrave = orders.find((candidate) => candidate.deceasedId !== null);
        const single = await ok(200, 'GET', `/orders/${withGrave.id}`, { token: worker });
        assert.equal(typeof single.customer.createdAt, 'string');
        assert.equal(single.deceased.id, withGrave.deceasedId);
    });

    test('every state of the order detail can be seen: production at 0.65, euro without payments, engraving with and without signs, task counts', async () => {
        const orders = await allOrders();
        const producing = orders.filter((order) => order.status === 'IN_PROGRESS');
        const first = producing.find((order) => order.progress === 0.65);
        assert.ok(first, producing.map((order) => order.progress).join());
        assert.equal(first.productionStage, 'Распил');
        // Production runs in the band 0.6..0.8 of the progress, one stage a 0.05.
        assert.ok(producing.every((order) => order.progress > 0.6 && order.progress < 0.8));
        const euro = orders.filter((order) => order.currency === 'EUR');
        assert.ok(euro.some((order) => order._count.payments === 0 && order.status === 'NEW'));
        assert.ok(euro.some((order) => order._count.payments > 0));
        const engraving = orders.flatMap((order) => order.items).filter((line) => line.name.includes('Гравировка'));
        const signed = (line) => (line.engravingPortraits || []).length > 0 || line.engravingLetters > 0 || line.engravingElements > 0;
        assert.ok(engraving.some(signed) && engraving.some((line) => !signed(line)));
        // The counter of tasks names the production tasks made for the order.
        const listed = (await ok(200, 'GET', `/production/tasks?orderId=${first.id}&pageSize=200`, { token: manager })).items;
        assert.ok(listed.length > 0 && listed.every((task) => task.orderId === first.id));
        assert.equal(first._count.tasks, listed.length);
        assert.equal((await ok(200, 'GET', `/orders/${first.id}`, { token: manager }))._count.tasks, listed.length);
    });

    test('filters, search and paging', async () => {
        const orders = await allOrders();
        const first = await ok(200, 'GET', '/orders?page=1&pageSize=15', { token: manager });
        const third = await ok(200, 'GET', '/orders?page=3&pageSize=15', { token: manager });
        const beyond = await ok(200, 'GET', '/orders?page=4&pageSize=15', { token: manager });
        assert.deepEqual([first.total, first.pages, first.orders.length, third.orders.length, beyond.orders.length], [42, 3, 15, 12, 0]);
        assert.deepEqual(first.orders.map((order) => order.id), orders.slice(0, 15).map((order) => order.id), 'newest first');

        const target = orders[7];
        const cases = [
            ['status', `status=${target.status}`, (order) => order.status === target.status],
            ['customer', `customerId=${target.customerId}`, (order) => order.customerId === target.customerId],
            ['order number', `search=${target.orderNumber.toLowerCase()}`, (order) => order.id === target.id],
            ['customer name', `search=${encodeURIComponent(target.customer.fullName.toUpperCase())}`, (order) => order.customer.fullName === target.customer.fullName],
        ];
        for (const [name, query, wanted] of cases) {
            const page = await ok(200, 'GET', `/orders?${query}&pageSize=200`, { token: manager });
            const expected = orders.filter(wanted).map((order) => order.id);
            assert.ok(expected.includes(target.id), name);
            assert.deepEqual(page.orders.map((order) => order.id), expected, name);
            assert.equal(page.total, expected.length, name);
        }
        // The server's status names only.
        await ok(400, 'GET', '/orders?status=PRODUCING', { token: manager });
        assert.ok((await ok(200, 'GET', '/orders?status=ACT_SIGNED', { token: manager })).orders.length > 0);
    });

    test('the list screen and the order picker: filters combine, blank search is none, paging past the end', async () => {
        const orders = await allOrders();
        const producing = orders.filter((order) => order.status === 'IN_PROGRESS');
        assert.ok(producing.length > 0, 'the seed has orders in production');
        // Status, number search and paging together, as the list sends them.
        const target = producing[0];
        const prefix = target.orderNumber.slice(0, target.orderNumber.length - 1);
        const combined = await ok(200, 'GET', `/orders?status=IN_PROGRESS&search=${encodeURIComponent(prefix)}&page=1&pageSize=20`, { token: manager });
        assert.ok(combined.orders.some((order) => order.id === target.id));
        assert.ok(combined.orders.every((order) => order.status === 'IN_PROGRESS' && order.orderNumber.startsWith(prefix)));
        // Blanks around a search are dropped; blanks alone are no search.
        const padded = await ok(200, 'GET', `/orders?search=${encodeURIComponent(`  ${target.orderNumber}  `)}&pageSize=20`, { token: manager });
        assert.deepEqual(padded.orders.map((order) => order.id), [target.id]);
        const blank = await ok(200, 'GET', '/orders?search=%20%20&pageSize=20', { token: manager });
        assert.equal(blank.total, orders.length);
        // Past the last page: no orders, the page asked for and the true page count.
        const past = await ok(200, 'GET', '/orders?status=IN_PROGRESS&page=9&pageSize=20', { token: manager });
        assert.deepEqual([past.orders.length, past.page, past.pages, past.total], [0, 9, Math.ceil(producing.length / 20), producing.length]);
        // Nothing found: no pages at all.
        const none = await ok(200, 'GET', '/orders?search=ORD-0000000&pageSize=20', { token: manager });
        assert.deepEqual([none.orders.length, none.total, none.pages], [0, 0, 0]);
        // The picker's first 30, newest first, with the customer's name to label them.
        const picker = await ok(200, 'GET', '/orders?page=1&pageSize=30', { token: manager });
        assert.deepEqual(picker.orders.map((order) => order.id), orders.slice(0, 30).map((order) => order.id));
        assert.ok(picker.orders.every((order) => typeof order.customer.fullName === 'string'));
    });

    test('a creation keeps the id the client gave it; a taken id is 409; references and roles are checked', async () => {
        const customer = await customerWithGraves();
        const id = crypto.randomUUID();
        const created = await ok(201, 'POST', '/orders', {
            token: manager,
            body: { id, customerId: customer.id, deceasedId: customer.deceased[0].id, address: null, cemetery: 'Северное кладбище', desiredDate: '2026-05-01T00:00:00.000', currency: null, notes: null },
        });
        assert.deepEqual([created.id, created.status, created.totalAmount, created.currency, created.version, created.items], [id, 'NEW', '0.00', 'BYN', 1, []]);
        assert.match(created.orderNumber, /^ORD-\d+$/);
        await ok(409, 'POST', '/orders', { token: owner, body: { id, customerId: customer.id } });

        const other = (await ok(200, 'GET', '/customers?pageSize=5', { token: manager })).items.find((c) => c.id !== customer.id);
        const refused = [
            ['unknown customer', { customerId: 'no-such-customer' }],
            ['deceased of another customer', { customerId: other.id, deceasedId: customer.deceased[0].id }],
            ['bad currency', { customerId: customer.id, currency: 'euro' }],
            ['bad date', { customerId: customer.id, desiredDate: 'tomorrow' }],
        ];
        for (const [name, body] of refused) {
            const reply = await api.call('POST', '/orders', { token: manager, body });
            assert.equal(reply.status, 400, name);
        }
        assert.equal((await newOrder({ currency: ' eur ' })).currency, 'EUR');

        // Staff below MANAGER read but do not write.
        await ok(200, 'GET', `/orders/${id}`, { token: worker });
        for (const [method, path, body] of [
            ['POST', '/orders', { customerId: customer.id }],
            ['PUT', `/orders/${id}`, { notes: 'x' }],
            ['PUT', `/orders/${id}/status`, { status: 'QUOTE' }],
            ['PUT', `/orders/${id}/progress`, { stage: 'Распил', percent: 0.1 }],
            ['POST', `/orders/${id}/items`, { catalogItemId: 'custom:x', quantity: 1 }],
            ['DELETE', `/orders/${id}`],
        ]) {
            await ok(403, method, path, { token: worker, body });
        }

        const changed = await ok(200, 'PUT', `/orders/${id}`, { token: manager, body: { notes: 'Позвонить', cemetery: null, status: 'CLOSED', orderNumber: 'X' } });
        assert.deepEqual([changed.notes, changed.cemetery, changed.status, changed.orderNumber, changed.version], ['Позвонить', null, 'NEW', created.orderNumber, 2]);
        await ok(404, 'GET', '/orders/no-such-order', { token: manager });
    });

    // What the order form sends: every header key, nulls for what was cleared, a desired day in
    // local time without a zone, and the currency only while the order has no payments.
    test('the order form\'s header update', async () => {
        const customer = await customerWithGraves();
        const grave = customer.deceased[0];
        const euro = await newOrder({ currency: 'EUR', deceasedId: grave.id, address: 'г. Минск, ул. Сурганова, 7', notes: 'x' });
        const header = { customerId: customer.id, deceasedId: null, address: null, cemetery: 'Северное кладбище', notes: null, desiredDate: '2026-05-15T00:00:00.000' };
        const kept = await ok(200, 'PUT', `/orders/${euro.id}`, { token: manager, body: header });
        assert.deepEqual([kept.deceasedId, kept.address, kept.cemetery, kept.notes, kept.desiredDate, kept.currency],
            [null, null, 'Северное кладбище', null, '2026-05-15T00:00:00.000', 'EUR']);
        // No lines and no payments: the order moves to roubles.
        const moved = await ok(200, 'PUT', `/orders/${euro.id}`, { token: manager, body: { ...header, currency: 'BYN' } });
        assert.equal(moved.currency, 'BYN');
        await ok(400, 'PUT', `/orders/${euro.id}`, { token: manager, body: { ...header, desiredDate: '15.05.2026' } });
    });

    test('lines: catalogue price and cost, free lines, engraving signs, totals', async () => {
        const order = await newOrder();
        const item = await catalogItem();
        const line = await ok(201, 'POST', `/orders/${order.id}/items`, { token: manager, body: { catalogItemId: item.id, quantity: 2, notes: null } });
        assert.deepEqual([line.catalogItemId, line.customRef, line.code, line.qty, line.unitPrice, line.costPrice],
            [item.id, null, item.code, '2', item.basePrice.toFixed(2), item.attributes.costPrice.toFixed(2)]);
        const free = await ok(201, 'POST', `/orders/${order.id}/items`, {
            token: manager,
            body: { catalogItemId: 'custom:cfg-engraving', quantity: 1, code: 'GR-9', name: 'Гравировка', uom: 'pcs', unitPrice: 99.995, engravingPortraits: ['30 х 40', '?'], engravingLetters: 12.7 },
        });
        assert.deepEqual([free.catalogItemId, free.customRef, free.unitPrice, free.engravingPortraits, free.engravingLetters, free.engravingElements],
            [null, 'custom:cfg-engraving', '100.00', ['30×40', ''], 12, null]);

        const changed = await ok(200, 'PUT', `/orders/items/${line.id}`, { token: manager, body: { quantity: 3, customPrice: 500, notes: 'Полировка', engravingLetters: null, qty: 99 } });
        assert.deepEqual([changed.qty, changed.unitPrice, changed.totalPrice, changed.notes], ['3', '500.00', '1500.00', 'Полировка']);
        const cleared = await ok(200, 'PUT', `/orders/items/${free.id}`, { token: manager, body: { engravingPortraits: null, engravingLetters: null, engravingElements: null, notes: null } });
        assert.deepEqual([cleared.engravingPortraits, cleared.engravingLetters, cleared.notes], [null, null, null]);
        assert.equal((await ok(200, 'GET', `/orders/${order.id}`, { token: manager })).totalAmount, '1600.00');
        await ok(204, 'DELETE', `/orders/items/${free.id}`, { token: manager });
        const after = await ok(200, 'GET', `/orders/${order.id}`, { token: manager });
        assert.deepEqual([after.totalAmount, after._count.items], ['1500.00', 1]);

        for (const [name, body] of [
            ['no quantity', { catalogItemId: item.id }],
            ['zero quantity', { catalogItemId: item.id, quantity: 0 }],
            ['negative price', { catalogItemId: item.id, quantity: 1, customPrice: -1 }],
            ['unknown catalogue item', { catalogItemId: 'no-such-item', quantity: 1 }],
            ['too many portraits', { catalogItemId: 'custom:x', quantity: 1, engravingPortraits: Array(21).fill('') }],
        ]) {
            assert.equal((await api.call('POST', `/orders/${order.id}/items`, { token: manager, body })).status, 400, name);
        }
        await ok(404, 'PUT', '/orders/items/no-such-line', { token: manager, body: { quantity: 1 } });
    });

    test('the line lock after CONTRACT and catalogue lines only in roubles', async () => {
        const item = await catalogItem();
        const euro = await newOrder({ currency: 'EUR' });
        const mismatch = await api.call('POST', `/orders/${euro.id}/items`, { token: manager, body: { catalogItemId: item.id, quantity: 1 } });
        assert.equal(mismatch.status, 409);
        assert.match(mismatch.json.message, /^Order currency mismatch/);
        await ok(201, 'POST', `/orders/${euro.id}/items`, { token: manager, body: { catalogItemId: 'custom:import', quantity: 1, name: 'Мрамор', unitPrice: 900 } });
        // Lines exist: the currency stays.
        await ok(409, 'PUT', `/orders/${euro.id}`, { token: manager, body: { currency: 'BYN' } });

        const order = await newOrder();
        const line = await ok(201, 'POST', `/orders/${order.id}/items`, { token: manager, body: { catalogItemId: item.id, quantity: 1 } });
        await move(order, 'QUOTE', 'CONTRACT');
        await ok(200, 'PUT', `/orders/items/${line.id}`, { token: manager, body: { quantity: 2 } });
        await move(order, 'PREPAID');
        for (const [method, path, body] of [
            ['POST', `/orders/${order.id}/items`, { catalogItemId: item.id, quantity: 1 }],
            ['PUT', `/orders/items/${line.id}`, { quantity: 3 }],
            ['DELETE', `/orders/items/${line.id}`],
        ]) {
            const reply = await api.call(method, path, { token: manager, body });
            assert.equal(reply.status, 409, `${method} ${path}`);
            assert.equal(reply.json.message, 'Заказ в статусе «Предоплата» закрыт: позиции не редактируются');
        }
        assert.equal((await ok(200, 'GET', `/orders/${order.id}`, { token: manager })).items[0].qty, '2');
    });

    test('status moves follow the table; progress is a stage and a fraction', async () => {
        const order = await newOrder();
        const refusals = [
            ['NEW', 'Заказ уже находится в статусе «Новый».'],
            ['ACT_SIGNED', 'Завершить заказ можно только после статуса «Установка».'],
            ['PREPAID', 'Нельзя перевести заказ из «Новый» в «Предоплата».'],
        ];
        for (const [status, message] of refusals) {
            const reply = await api.call('PUT', `/orders/${order.id}/status`, { token: manager, body: { status } });
            assert.deepEqual([reply.status, reply.json.message], [409, message], status);
        }
        await ok(400, 'PUT', `/orders/${order.id}/status`, { token: manager, body: { status: 'PRODUCING' } });
        await move(order, 'QUOTE', 'NEW', 'CANCELLED');
        assert.equal((await api.call('PUT', `/orders/${order.id}/status`, { token: manager, body: { status: 'QUOTE' } })).json.message,
            'Из отменённого заказа возможен только возврат в статус «Новый».');
        await move(order, 'NEW', 'QUOTE', 'CONTRACT', 'PREPAID', 'IN_PROGRESS');

        const progressed = await ok(200, 'PUT', `/orders/${order.id}/progress`, { token: manager, body: { stage: 'Гравировка', percent: 0.75 } });
        assert.deepEqual([progressed.progress, progressed.productionStage, progressed.status], [0.75, 'Гравировка', 'IN_PROGRESS']);
        for (const body of [{ stage: 'Гравировка', percent: 1.01 }, { stage: ' ', percent: 0.5 }, { stage: 'Распил', percent: '0.5' }]) {
            await ok(400, 'PUT', `/orders/${order.id}/progress`, { token: manager, body });
        }
        await move(order, 'DELIVERY', 'INSTALLATION');
        const completed = await ok(200, 'PUT', `/orders/${order.id}/status`, { token: manager, body: { status: 'ACT_SIGNED' } });
        assert.equal(typeof completed.completedDate, 'string');
    });

    test('payments: list, sums, creation idempotent by clientRequestId, voiding by the owner only', async () => {
        const list = await ok(200, 'GET', '/finance/payments?pageSize=500', { token: worker });
        assert.equal(list.total, 47 + 8); // the orders' own and the payroll's recent ones
        assert.ok(list.items.every((p) => MONEY.test(p.amount) && p.order && typeof p.order.orderNumber === 'string'));
        const statuses = new Set(list.items.map((p) => p.status));
        assert.ok(['COMPLETED', 'PENDING', 'REFUNDED'].every((status) => statuses.has(status)));
        const completedKopecks = (currency) => list.items
            .filter((p) => p.status === 'COMPLETED' && (currency === undefined || p.currency === currency))
            .reduce((sum, p) => sum + Math.round(Number(p.amount) * 100), 0);
        const sum = async (query) => (await ok(200, 'GET', `/finance/payments/sum?${query}`, { token: manager })).sum;
        assert.equal(await sum('status=COMPLETED'), (completedKopecks() / 100).toFixed(2));
        assert.equal(await sum('status=COMPLETED&currency=%20usd%20'), '100.00');
        assert.equal(await sum('status=COMPLETED&currency=RUB'), '0.00');
        const pages = await ok(200, 'GET', '/finance/payments?status=REFUNDED&page=1&pageSize=2', { token: manager });
        assert.deepEqual([pages.total, pages.pages, pages.items.length], [3 + 1, 2, 2]);

        // The seeded order in euro, paid in part.
        const order = (await allOrders()).find((candidate) => candidate.currency === 'EUR' && candidate._count.payments > 0);
        const requestId = crypto.randomUUID();
        const body = { orderId: order.id, amount: 150.5, method: 'CASH', status: 'COMPLETED', paidAt: new Date().toISOString(), clientRequestId: requestId };
        const created = await ok(201, 'POST', '/finance/payments', { token: manager, body });
        assert.deepEqual([created.amount, created.currency, created.status, created.order.orderNumber], ['150.50', 'EUR', 'COMPLETED', order.orderNumber]);
        assert.equal((await ok(200, 'POST', '/finance/payments', { token: manager, body })).id, created.id);
        await ok(409, 'POST', '/finance/payments', { token: manager, body: { ...body, amount: 151 } });
        assert.equal((await ok(200, 'GET', `/finance/payments?orderId=${order.id}&pageSize=500`, { token: manager })).items.filter((p) => p.id === created.id).length, 1);
        assert.equal((await ok(200, 'GET', `/orders/${order.id}`, { token: manager }))._count.payments, order._count.payments + 1);

        for (const [name, change] of [['zero', { amount: 0 }], ['not a number', { amount: 'NaN' }], ['method', { method: 'BARTER' }], ['currency', { currency: 'euro' }]]) {
            assert.equal((await api.call('POST', '/finance/payments', { token: manager, body: { ...body, clientRequestId: null, ...change } })).status, 400, name);
        }
        await ok(404, 'POST', '/finance/payments', { token: manager, body: { ...body, clientRequestId: null, orderId: 'no-such-order' } });
        await ok(403, 'POST', '/finance/payments', { token: worker, body: { ...body, clientRequestId: null } });

        const voidIt = (token) => api.call('PUT', `/finance/payments/${created.id}/status`, { token, body: { status: 'REFUNDED' } });
        assert.equal((await voidIt(manager)).status, 403);
        const voided = await voidIt(owner);
        assert.deepEqual([voided.status, voided.json.status], [200, 'REFUNDED']);
        assert.equal((await voidIt(owner)).status, 409);
    });

    test('the change feeds carry orders and payments; a removed order comes as a tombstone', async () => {
        const feed = await ok(200, 'GET', '/orders/sync?limit=1000', { token: manager });
        const ids = await ok(200, 'GET', '/orders/sync/ids?limit=1000', { token: manager });
        assert.deepEqual(feed.items.map((order) => order.id).sort(), [...ids.ids].sort());
        assert.ok(feed.items.every((order) => order.customer === null || typeof order.customer.createdAt === 'string'), 'feed customers carry their dates');
        const payments = await ok(200, 'GET', '/finance/sync/payments?limit=1000', { token: manager });
        assert.equal(payments.items.length, (await ok(200, 'GET', '/finance/payments?pageSize=500', { token: manager })).total);

        const paid = feed.items.find((order) => order.status === 'CLOSED');
        await ok(409, 'DELETE', `/orders/${paid.id}`, { token: manager });
        const doomed = await newOrder();
        await ok(201, 'POST', `/orders/${doomed.id}/items`, { token: manager, body: { catalogItemId: 'custom:x', quantity: 1, unitPrice: 5 } });
        await ok(204, 'DELETE', `/orders/${doomed.id}`, { token: manager });
        await ok(404, 'GET', `/orders/${doomed.id}`, { token: manager });
        await ok(409, 'POST', '/orders', { token: manager, body: { id: doomed.id, customerId: doomed.customerId } });
        const since = `updatedSince=${encodeURIComponent(feed.cursor.updatedAt)}&afterId=${feed.cursor.id}&limit=1000`;
        const later = await ok(200, 'GET', `/orders/sync?${since}`, { token: manager });
        assert.deepEqual(later.items.find((entry) => entry.id === doomed.id), { id: doomed.id, deleted: true });
        assert.ok(!(await ok(200, 'GET', '/orders/sync/ids?limit=1000', { token: manager })).ids.includes(doomed.id));
    });

    test('"subscribe" joins the order\'s room of the organisation; each change emits "order:updated" to it', async () => {
        const [watched, other] = (await allOrders()).filter((order) => order.status === 'NEW');
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        const northOrder = (await ok(200, 'GET', '/orders?status=NEW&pageSize=1', { token: north })).orders[0];

        const socket = await api.openSocket(manager);
        await socket.emit('subscribe', { room: `order:${watched.id}` });
        // Another organisation's connection asking for the same room learns nothing of it.
        const stranger = await api.openSocket(north);
        await stranger.emit('subscribe', { room: `order:${watched.id}` });
        await stranger.emit('subscribe', { room: `order:${northOrder.id}` });

        const events = async (peer) => (await peer.poll())
            .filter((packet) => packet.startsWith('42'))
            .map((packet) => JSON.parse(packet.slice(2)));
        const changes = [
            ['PUT', `/orders/${other.id}`, { notes: 'не наблюдаемый' }],
            ['PUT', `/orders/${watched.id}`, { notes: 'наблюдаемый' }],
            ['PUT', `/orders/${watched.id}/status`, { status: 'QUOTE' }],
            ['PUT', `/orders/${watched.id}/progress`, { stage: 'Распил', percent: 0.1 }],
            ['POST', `/orders/${watched.id}/items`, { catalogItemId: 'custom:x', quantity: 1, unitPrice: 5 }],
        ];
        for (const [method, path, body] of changes) {
            await ok(method === 'POST' ? 201 : 200, method, path, { token: manager, body });
        }
        await ok(201, 'POST', '/finance/payments', { token: manager, body: { orderId: watched.id, amount: 5, method: 'CASH' } });
        const received = [];
        while (received.length < changes.length) {
            received.push(...await events(socket));
        }
        assert.deepEqual(received, Array(changes.length).fill(['order:updated', { id: watched.id }]));

        await ok(200, 'PUT', `/orders/${northOrder.id}`, { token: north, body: { notes: 'север' } });
        assert.deepEqual(await events(stranger), [['order:updated', { id: northOrder.id }]]);
    });
});
