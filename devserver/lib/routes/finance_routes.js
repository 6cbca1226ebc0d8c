'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { queryInt, badField, compareText } = require('./catalog_routes');
const { normalizeCurrency, toKopecks, kopecksText } = require('../order_book');

// Payments of orders. Amounts travel as decimal text; a payment names its order only through
// the nested `order`.

const METHODS = ['CASH', 'BANK_TRANSFER', 'CARD', 'ONLINE', 'INSTALLMENT'];
const STATUSES = ['COMPLETED', 'PENDING', 'FAILED', 'REFUNDED'];
// Allowed status changes of a payment; voiding is the move to REFUNDED.
const STATUS_MOVES = {
    PENDING: ['COMPLETED', 'FAILED', 'REFUNDED'],
    COMPLETED: ['REFUNDED'],
    FAILED: [],
    REFUNDED: [],
};
const CREATORS = ['ADMIN', 'MANAGER', 'ACCOUNTANT'];
const MAX_AMOUNT = 1e9;
const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})$/;

function paymentJson(store, tenantId, payment) {
    const order = store.orders(tenantId).orders.get(payment.orderId);
    return {
        id: payment.id,
        orderId: payment.orderId,
        order: order ? { id: order.id, orderNumber: order.orderNumber } : null,
        amount: kopecksText(payment.amountKopecks),
        method: payment.method,
        status: payment.status,
        currency: payment.currency,
        reference: payment.reference,
        paidAt: payment.paidAt,
        clientRequestId: payment.clientRequestId,
        deleted: false,
        createdAt: payment.createdAt,
        updatedAt: payment.updatedAt,
    };
}

// A positive amount of at most MAX_AMOUNT as a JSON number or decimal text, in kopecks.
function amountKopecks(value) {
    let amount = value;
    if (typeof value === 'string' && /^\s*\d+(?:\.\d+)?\s*$/.test(value)) {
        amount = Number(value);
    }
    if (typeof amount !== 'number' || !Number.isFinite(amount) || amount > MAX_AMOUNT) {
        throw badField('amount');
    }
    const kopecks = toKopecks(amount);
    if (kopecks <= 0) {
        throw badField('amount');
    }
    return kopecks;
}

function optionalEnum(value, allowed, key, fallback) {
    if (value === undefined || value === null) {
        return fallback;
    }
    if (!allowed.includes(value)) {
        throw badField(key);
    }
    return value;
}

function optionalText(body, key, maxLength) {
    const value = body[key];
    if (value === undefined || value === null) {
        return null;
    }
    if (typeof value !== 'string' || value.length > maxLength) {
        throw badField(key);
    }
    return value;
}

function byNewest(a, b) {
    return compareText(b.paidAt || b.createdAt, a.paidAt || a.createdAt) || compareText(b.createdAt, a.createdAt) || compareText(a.id, b.id);
}

function register(router, { store, orderChanged }) {
    const bookOf = (ctx) => store.orders(ctx.tenant.id);
    const json = (ctx, payment) => paymentJson(store, ctx.tenant.id, payment);

    // Payments matching the query's orderId, status, method and (when asked) currency.
    function matching(ctx, withCurrency) {
        const { query } = ctx;
        const orderId = query.get('orderId') || null;
        const status = query.get('status') || null;
        const method = query.get('method') || null;
        const currencyText = withCurrency ? (query.get('currency') || '').trim() : '';
        const currency = currencyText === '' ? null : normalizeCurrency(currencyText);
        return [...bookOf(ctx).payments.values()].filter((payment) => (orderId === null || payment.orderId === orderId)
            && (status === null || payment.status === status)
            && (method === null || payment.method === method)
            && (currency === null || payment.currency === currency));
    }

    router.add('GET', '/finance/payments', {}, async (ctx) => {
        const page = Math.max(1, queryInt(ctx.query, 'page', 1));
        const pageSize = Math.min(500, Math.max(1, queryInt(ctx.query, 'pageSize', 50)));
        const payments = matching(ctx, false).sort(byNewest);
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                items: payments.slice(offset, offset + pageSize).map((payment) => json(ctx, payment)),
                page,
                pageSize,
                total: payments.length,
                pages: Math.ceil(payments.length / pageSize),
            },
        };
    });

    // Without a currency the sum runs over every currency.
    router.add('GET', '/finance/payments/sum', {}, async (ctx) => {
        const payments = matching(ctx, true);
        const kopecks = payments.reduce((sum, payment) => sum + payment.amountKopecks, 0);
        return { status: 200, json: { sum: kopecksText(kopecks), count: payments.length } };
    });

    // A repeat with the same clientRequestId (a save whose answer was lost) gets the payment
    // made the first time; the same id for another payment is refused.
    router.add('POST', '/finance/payments', { roles: CREATORS }, async (ctx) => {
        const body = await ctx.readJson();
        const book = bookOf(ctx);
        if (typeof body.orderId !== 'string' || body.orderId === '') {
            throw badField('orderId');
        }
        const order = book.orders.get(body.orderId);
        if (!order) {
            throw new HttpError(404, 'Заказ не найден');
        }
        const amount = amountKopecks(body.amount);
        const method = optionalEnum(body.method, METHODS, 'method', undefined);
        if (method === undefined) {
            throw badField('method');
        }
        const status = optionalEnum(body.status, ['COMPLETED', 'PENDING'], 'status', 'COMPLETED');
        const currencyText = optionalText(body, 'currency', 10);
        const currency = currencyText === null || currencyText.trim() === '' ? normalizeCurrency(order.currency) : normalizeCurrency(currencyText);
        if (!/^[A-Z]{3}$/.test(currency)) {
            throw badField('currency');
        }
        const paidAt = optionalText(body, 'paidAt', 40);
        if (paidAt !== null && (!ISO_DATE_TIME.test(paidAt) || Number.isNaN(Date.parse(paidAt)))) {
            throw badField('paidAt');
        }
        const reference = optionalText(body, 'reference', 500);
        const clientRequestId = optionalText(body, 'clientRequestId', 200);
        if (clientRequestId !== null) {
            const known = book.payments.get(book.paymentRequests.get(clientRequestId));
            if (known) {
                if (known.orderId !== order.id || known.amountKopecks !== amount || known.method !== method || known.currency !== currency) {
                    throw new HttpError(409, 'Этот идентификатор запроса уже использован для другого платежа');
                }
                return { status: 200, json: json(ctx, known) };
            }
        }
        const iso = new Date(store.stamp()).toISOString();
        const payment = {
            id: crypto.randomUUID(),
            orderId: order.id,
            amountKopecks: amount,
            method,
            status,
            currency,
            reference,
            paidAt: paidAt !== null ? paidAt : status === 'COMPLETED' ? iso : null,
            clientRequestId,
            createdAt: iso,
            updatedAt: iso,
        };
        book.addPayment(payment);
        orderChanged(ctx.tenant.id, order.id);
        return { status: 201, json: json(ctx, payment) };
    });

    // Voiding (REFUNDED) and the other status changes are for the owner only.
    router.add('PUT', '/finance/payments/:id/status', { roles: ['ADMIN'] }, async (ctx) => {
        const body = await ctx.readJson();
        const payment = bookOf(ctx).payments.get(ctx.params.id);
        if (!payment) {
            throw new HttpError(404, 'Платёж не найден');
        }
        if (!STATUSES.includes(body.status)) {
            throw badField('status');
        }
        if (!STATUS_MOVES[payment.status].includes(body.status)) {
            throw new HttpError(409, `Платёж в статусе ${payment.status} нельзя перевести в ${body.status}`);
        }
        payment.status = body.status;
        payment.updatedAt = new Date(store.stamp()).toISOString();
        if (body.status === 'COMPLETED' && payment.paidAt === null) {
            payment.paidAt = payment.updatedAt;
        }
        orderChanged(ctx.tenant.id, payment.orderId);
        return { status: 200, json: json(ctx, payment) };
    });
}

module.exports = { register, paymentJson };
