'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { queryInt, readFields, badField, compareText } = require('./catalog_routes');
const { customerJson } = require('./customers_routes');
const { taskBook } = require('../production_book');
const {
    STATUSES,
    STATUS_LABELS,
    LINE_EDITABLE,
    CATALOG_CURRENCY,
    transitionRefusal,
    normalizeCurrency,
    kopecksText,
    moneyText,
    decimalText,
    lineTotalKopecks,
} = require('../order_book');

// Orders and their lines. Replies use the accounting service's own shape: its status names,
// amounts as decimal text, free lines named by `customRef`.

const WRITERS = ['ADMIN', 'MANAGER'];
const FREE_LINE_PREFIX = 'custom:';
const MAX_QUANTITY = 1e6;
const MAX_PRICE = 1e12;
const MAX_PORTRAITS = 20;
const MAX_LETTERS = 100000;
const MAX_ELEMENTS = 1000;
const ROOM_PREFIX = 'order:';

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;
const CURRENCY_CODE = /^[A-Z]{3}$/;

const CREATE_FIELDS = [
    ['customerId', 'text'],
    ['deceasedId', 'text?', null],
    ['address', 'text?', null],
    ['cemetery', 'text?', null],
    ['desiredDate', 'text?', null],
    ['currency', 'text?', null],
    ['notes', 'text?', null],
];
// What PUT may change; the status, progress, totals and lines have their own calls.
const UPDATE_FIELDS = [
    ...CREATE_FIELDS,
    ['completedDate', 'text?', null],
    ['warrantyEnd', 'text?', null],
    ['crmExternalId', 'text?', null],
];
const DATE_KEYS = ['desiredDate', 'completedDate', 'warrantyEnd'];

// The Socket.IO room of an order; rooms are kept per organisation, so a subscription never
// reaches another organisation's order of the same id.
function orderRoom(tenantId, orderId) {
    return `${tenantId}|${ROOM_PREFIX}${orderId}`;
}

// The room a "subscribe" payload asks for, or null for anything else.
function subscriptionRoom(tenantId, payload) {
    const room = payload && typeof payload === 'object' ? payload.room : undefined;
    if (typeof room !== 'string' || !room.startsWith(ROOM_PREFIX) || room.length === ROOM_PREFIX.length || room.length > 200) {
        return null;
    }
    return orderRoom(tenantId, room.slice(ROOM_PREFIX.length));
}

function lineJson(line, catalog) {
    const free = line.catalogItemId === null;
    const record = free ? null : catalog.items.get(line.catalogItemId);
    const item = record ? record.item : null;
    return {
        id: line.id,
        orderId: line.orderId,
        catalogItemId: line.catalogItemId,
        customRef: line.customRef,
        code: line.code,
        name: line.name,
        uom: line.uom,
        qty: decimalText(line.qty),
        unitPrice: moneyText(line.unitPrice),
        totalPrice: kopecksText(lineTotalKopecks(line)),
        vatRate: line.vatRate,
        discount: decimalText(line.discount, 2),
        notes: line.notes,
        costPrice: line.costPrice === null ? null : moneyText(line.costPrice),
        engravingPortraits: line.engravingPortraits,
        engravingLetters: line.engravingLetters,
        engravingElements: line.engravingElements,
        catalogItem: item && { id: item.id, code: item.code, name: item.name, group: item.group, uom: item.uom, basePrice: item.basePrice },
        createdAt: line.createdAt,
        updatedAt: line.updatedAt,
    };
}

// The production tasks made for an order (deleted ones leave the book).
function tasksOfOrder(store, tenantId, orderId) {
    let count = 0;
    for (const task of taskBook(store, tenantId).tasks.values()) {
        if (task.orderId === orderId) count += 1;
    }
    return count;
}

// An order as the server answers it. In lists the customer comes without its dates.
function orderJson(store, tenantId, order, { listItem = false } = {}) {
    const customers = store.customers(tenantId);
    const book = store.orders(tenantId);
    const catalog = store.catalog(tenantId);
    const customerRecord = customers.customers.get(order.customerId);
    let customer = customerRecord ? customerJson(customerRecord) : null;
    if (customer && listItem) {
        const { createdAt, updatedAt, ...withoutDates } = customer;
        customer = withoutDates;
    }
    const deceased = order.deceasedId ? customers.deceased.get(order.deceasedId) || null : null;
    const { totalKopecks, costKopecks } = book.totals(order);
    return {
        id: order.id,
        orderNumber: order.orderNumber,
        customerId: order.customerId,
        deceasedId: order.deceasedId,
        status: order.status,
        progress: order.progress,
        productionStage: order.productionStage,
        totalAmount: kopecksText(totalKopecks),
        costAmount: costKopecks === null ? null : kopecksText(costKopecks),
        currency: order.currency,
        address: order.address,
        cemetery: order.cemetery,
        desiredDate: order.desiredDate,
        completedDate: order.completedDate,
        warrantyEnd: order.warrantyEnd,
        notes: order.notes,
        crmExternalId: order.crmExternalId,
        version: order.version,
        createdAt: order.createdAt,
        updatedAt: order.updatedAt,
        customer,
        deceased,
        items: order.items.map((line) => lineJson(line, catalog)),
        _count: { items: order.items.length, tasks: tasksOfOrder(store, tenantId, order.id), payments: book.paymentsOf(order.id).length },
    };
}

function checkDates(fields) {
    for (const key of DATE_KEYS) {
        const value = fields[key];
        if (value !== null && value !== undefined && (!ISO_DATE_TIME.test(value) || Number.isNaN(Date.parse(value)))) {
            throw badField(key);
        }
    }
}

function checkCurrency(text) {
    const code = normalizeCurrency(text);
    if (!CURRENCY_CODE.test(code)) {
        throw badField('currency');
    }
    return code;
}

function boundedNumber(body, key, { min, max, above = false }) {
    const value = body[key];
    if (typeof value !== 'number' || !Number.isFinite(value) || value > max || (above ? value <= min : value < min)) {
        throw badField(key);
    }
    return value;
}

const quantityOf = (body, key) => boundedNumber(body, key, { min: 0, max: MAX_QUANTITY, above: true });
const priceOf = (body, key) => boundedNumber(body, key, { min: 0, max: MAX_PRICE });

function optionalText(body, key) {
    const value = body[key];
    if (value === undefined || value === null) {
        return null;
    }
    if (typeof value !== 'string') {
        throw badField(key);
    }
    return value;
}

// A portrait size as "30×40", or null when the text is no size.
function portraitSize(text) {
    const match = /^\s*(\d{1,3})\s*[xх×*]\s*(\d{1,3})\s*$/.exec(text.toLowerCase());
    if (!match) {
        return null;
    }
    const [width, height] = [Number(match[1]), Number(match[2])];
    return width === 0 || height === 0 ? null : `${width}×${height}`;
}

// The engraving keys the body holds (null clears one); a portrait that is no size counts as a
// portrait without size.
function engravingOf(body) {
    const result = {};
    if (Object.hasOwn(body, 'engravingPortraits')) {
        const value = body.engravingPortraits;
        if (value === null) {
            result.engravingPortraits = null;
        } else if (Array.isArray(value) && value.length <= MAX_PORTRAITS && value.every((entry) => typeof entry === 'string')) {
            result.engravingPortraits = value.map((entry) => portraitSize(entry) || '');
        } else {
            throw badField('engravingPortraits');
        }
    }
    for (const [key, max] of [['engravingLetters', MAX_LETTERS], ['engravingElements', MAX_ELEMENTS]]) {
        if (Object.hasOwn(body, key)) {
            result[key] = body[key] === null ? null : Math.trunc(boundedNumber(body, key, { min: 0, max }));
        }
    }
    return result;
}

// The unit price of a catalogue item put into an order.
function catalogUnitPrice(item) {
    if (item.attributes && item.attributes.priceStatus === 'unknown') {
        return 0;
    }
    return item.priceFrom !== null && item.priceFrom > 0 ? item.priceFrom : item.basePrice;
}

function byNewest(a, b) {
    return compareText(b.createdAt, a.createdAt) || compareText(a.id, b.id);
}

function register(router, { store, orderChanged }) {
    const bookOf = (ctx) => store.orders(ctx.tenant.id);
    const now = () => {
        const stamp = store.stamp();
        return { stamp, iso: new Date(stamp).toISOString() };
    };
    const answer = (ctx, order, status = 200) => ({ status, json: orderJson(store, ctx.tenant.id, order) });

    function existingOrder(ctx, id = ctx.params.id) {
        const order = bookOf(ctx).orders.get(id);
        if (!order) {
            throw new HttpError(404, 'Заказ не найден');
        }
        return order;
    }

    function existingLine(ctx) {
        const found = bookOf(ctx).findLine(ctx.params.id);
        if (!found) {
            throw new HttpError(404, 'Позиция заказа не найдена');
        }
        return found;
    }

    function assertLinesEditable(order) {
        if (!LINE_EDITABLE.includes(order.status)) {
            throw new HttpError(409, `Заказ в статусе «${STATUS_LABELS[order.status]}» закрыт: позиции не редактируются`);
        }
    }

    function assertCatalogCurrency(order) {
        const currency = normalizeCurrency(order.currency);
        if (currency !== CATALOG_CURRENCY) {
            throw new HttpError(409, `Order currency mismatch for order ${order.id}: order is ${currency}, catalog prices are ${CATALOG_CURRENCY}. `
                + 'Позиции каталога добавляются только в заказ в BYN.');
        }
    }

    // The customer and deceased person an order names must be of the organisation and belong
    // together. A wrong id is a bad field (400): repeating the request cannot mend it.
    function checkReferences(ctx, fields) {
        const customers = store.customers(ctx.tenant.id);
        if (!customers.customers.has(fields.customerId)) {
            throw new HttpError(400, 'Клиент не найден');
        }
        if (fields.deceasedId !== null) {
            const deceased = customers.deceased.get(fields.deceasedId);
            if (!deceased || deceased.customerId !== fields.customerId) {
                throw new HttpError(400, 'Умерший не найден у этого клиента');
            }
        }
    }

    // Every change of an order is announced to its room.
    function touch(ctx, order) {
        order.updatedAt = now().iso;
        order.version += 1;
        orderChanged(ctx.tenant.id, order.id);
    }

    function search(orders, ctx, text) {
        const wanted = (text || '').trim().toLowerCase();
        if (wanted === '') {
            return orders;
        }
        const customers = store.customers(ctx.tenant.id);
        return orders.filter((order) => {
            const customer = customers.customers.get(order.customerId);
            const deceased = order.deceasedId ? customers.deceased.get(order.deceasedId) : null;
            return [order.orderNumber, customer && customer.fullName, deceased && deceased.fullName, order.cemetery, order.address]
                .some((value) => value && value.toLowerCase().includes(wanted));
        });
    }

    // Line routes first: "/orders/items/<id>" must not read as an order.
    router.add('PUT', '/orders/items/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const { order, line } = existingLine(ctx);
        assertLinesEditable(order);
        const changes = engravingOf(body);
        if (Object.hasOwn(body, 'quantity')) changes.qty = quantityOf(body, 'quantity');
        if (Object.hasOwn(body, 'customPrice')) changes.unitPrice = priceOf(body, 'customPrice');
        if (Object.hasOwn(body, 'discount') && body.discount !== null) changes.discount = boundedNumber(body, 'discount', { min: 0, max: 100 });
        if (Object.hasOwn(body, 'notes')) changes.notes = optionalText(body, 'notes');
        Object.assign(line, changes, { updatedAt: now().iso });
        touch(ctx, order);
        return { status: 200, json: lineJson(line, store.catalog(ctx.tenant.id)) };
    });

    router.add('DELETE', '/orders/items/:id', { roles: WRITERS }, async (ctx) => {
        const { order, line } = existingLine(ctx);
        assertLinesEditable(order);
        order.items = order.items.filter((candidate) => candidate.id !== line.id);
        bookOf(ctx).lineOrders.delete(line.id);
        touch(ctx, order);
        return { status: 204 };
    });

    router.add('GET', '/orders', {}, async (ctx) => {
        const { query } = ctx;
        const status = query.get('status') || null;
        if (status !== null && !STATUSES.includes(status)) {
            throw new HttpError(400, 'Неизвестный статус заказа');
        }
        const customerId = query.get('customerId') || null;
        const page = Math.max(1, queryInt(query, 'page', 1));
        const pageSize = Math.min(200, Math.max(1, queryInt(query, 'pageSize', 20)));
        const filtered = [...bookOf(ctx).orders.values()].filter(
            (order) => (status === null || order.status === status) && (customerId === null || order.customerId === customerId),
        );
        const matching = search(filtered, ctx, query.get('search')).sort(byNewest);
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                orders: matching.slice(offset, offset + pageSize).map((order) => orderJson(store, ctx.tenant.id, order, { listItem: true })),
                page,
                pageSize,
                total: matching.length,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    // An order made offline arrives with the id the client gave it and keeps it.
    router.add('POST', '/orders', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const book = bookOf(ctx);
        let id = crypto.randomUUID();
        if (body.id !== undefined && body.id !== null) {
            if (typeof body.id !== 'string' || body.id.trim() === '' || body.id.length > 200) {
                throw badField('id');
            }
            if (book.orders.has(body.id) || book.orderTombstones.has(body.id)) {
                throw new HttpError(409, 'Заказ с таким id уже существует');
            }
            id = body.id;
        }
        const fields = readFields(CREATE_FIELDS, body, null);
        checkDates(fields);
        checkReferences(ctx, fields);
        const { iso } = now();
        const order = {
            id,
            orderNumber: book.nextOrderNumber(),
            customerId: fields.customerId,
            deceasedId: fields.deceasedId,
            status: 'NEW',
            progress: 0,
            productionStage: null,
            currency: checkCurrency(fields.currency),
            address: fields.address,
            cemetery: fields.cemetery,
            desiredDate: fields.desiredDate,
            completedDate: null,
            warrantyEnd: null,
            notes: fields.notes,
            crmExternalId: null,
            version: 1,
            createdAt: iso,
            updatedAt: iso,
            items: [],
        };
        book.addOrder(order);
        return answer(ctx, order, 201);
    });

    router.add('GET', '/orders/:id', {}, async (ctx) => answer(ctx, existingOrder(ctx)));

    router.add('PUT', '/orders/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const order = existingOrder(ctx);
        const fields = readFields(UPDATE_FIELDS, body, order);
        checkDates(fields);
        if (fields.customerId !== order.customerId || fields.deceasedId !== order.deceasedId) {
            checkReferences(ctx, fields);
        }
        fields.currency = checkCurrency(fields.currency);
        if (fields.currency !== order.currency && (order.items.length > 0 || bookOf(ctx).paymentsOf(order.id).some((p) => p.status === 'COMPLETED'))) {
            throw new HttpError(409, 'Валюту заказа нельзя сменить: в заказе есть позиции или проведённые платежи');
        }
        for (const [key] of UPDATE_FIELDS) {
            order[key] = fields[key];
        }
        touch(ctx, order);
        return answer(ctx, order);
    });

    router.add('DELETE', '/orders/:id', { roles: WRITERS }, async (ctx) => {
        const order = existingOrder(ctx);
        const book = bookOf(ctx);
        const payments = book.paymentsOf(order.id);
        if (payments.some((payment) => payment.status === 'COMPLETED')) {
            throw new HttpError(409, 'У заказа есть проведённые платежи: сначала отмените их');
        }
        const { stamp } = now();
        for (const payment of payments) {
            book.removePayment(payment.id, stamp);
        }
        book.removeOrder(order.id, stamp);
        const customers = store.customers(ctx.tenant.id);
        customers.values.delete(`order|${order.id}`);
        customers.log.delete(`order|${order.id}`);
        orderChanged(ctx.tenant.id, order.id);
        return { status: 204 };
    });

    router.add('PUT', '/orders/:id/status', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const order = existingOrder(ctx);
        const target = body.status;
        if (typeof target !== 'string' || !STATUSES.includes(target)) {
            throw badField('status');
        }
        const refusal = transitionRefusal(order.status, target);
        if (refusal) {
            throw new HttpError(409, refusal);
        }
        order.status = target;
        if (target === 'ACT_SIGNED' && order.completedDate === null) {
            order.completedDate = now().iso;
        }
        touch(ctx, order);
        return answer(ctx, order);
    });

    router.add('PUT', '/orders/:id/progress', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const order = existingOrder(ctx);
        if (typeof body.stage !== 'string' || body.stage.trim() === '') {
            throw badField('stage');
        }
        order.progress = boundedNumber(body, 'percent', { min: 0, max: 1 });
        order.productionStage = body.stage;
        touch(ctx, order);
        return answer(ctx, order);
    });

    // Catalogue lines take the item's code, name, unit, price and cost; free lines ("custom:…")
    // bring their own.
    router.add('POST', '/orders/:id/items', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const order = existingOrder(ctx);
        assertLinesEditable(order);
        const catalogItemId = body.catalogItemId;
        if (typeof catalogItemId !== 'string' || catalogItemId.trim() === '') {
            throw badField('catalogItemId');
        }
        const qty = quantityOf(body, 'quantity');
        const customPrice = body.customPrice === undefined || body.customPrice === null ? null : priceOf(body, 'customPrice');
        const { iso } = now();
        const line = {
            id: crypto.randomUUID(),
            orderId: order.id,
            catalogItemId: null,
            customRef: null,
            qty,
            discount: 0,
            notes: optionalText(body, 'notes'),
            engravingPortraits: null,
            engravingLetters: null,
            engravingElements: null,
            ...engravingOf(body),
            createdAt: iso,
            updatedAt: iso,
        };
        if (catalogItemId.startsWith(FREE_LINE_PREFIX)) {
            const code = optionalText(body, 'code') || '';
            Object.assign(line, {
                customRef: catalogItemId,
                code,
                name: optionalText(body, 'name') || code || 'Позиция',
                uom: optionalText(body, 'uom') || 'pcs',
                unitPrice: customPrice !== null ? customPrice : body.unitPrice === undefined || body.unitPrice === null ? 0 : priceOf(body, 'unitPrice'),
                vatRate: 20,
                costPrice: null,
            });
        } else {
            assertCatalogCurrency(order);
            const record = store.catalog(ctx.tenant.id).items.get(catalogItemId);
            if (!record) {
                throw new HttpError(400, 'Позиция каталога не найдена');
            }
            const { item } = record;
            const cost = item.attributes ? item.attributes.costPrice : undefined;
            Object.assign(line, {
                catalogItemId,
                code: item.code,
                name: item.name,
                uom: item.uom,
                unitPrice: customPrice !== null ? customPrice : catalogUnitPrice(item),
                vatRate: Math.trunc(item.vatRate),
                costPrice: typeof cost === 'number' && Number.isFinite(cost) ? cost : null,
            });
        }
        order.items.push(line);
        bookOf(ctx).lineOrders.set(line.id, order.id);
        touch(ctx, order);
        return { status: 201, json: lineJson(line, store.catalog(ctx.tenant.id)) };
    });
}

module.exports = { register, orderJson, lineJson, orderRoom, subscriptionRoom, portraitSize, catalogUnitPrice };
