'use strict';

const crypto = require('crypto');
const QRCode = require('qrcode');
const { HttpError } = require('../http_util');
const { badField, compareText } = require('./catalog_routes');
const { normalizeCurrency, kopecksText, CATALOG_CURRENCY } = require('../order_book');

// The organisation's ERIP settings and the ERIP invoices issued for its orders. A deployment
// issues them through its payment provider; here the provider is simulated: an invoice waits
// for payment, expires after its pay days, counts as paid once the order is paid in full, and
// can be cancelled while it waits.

const ISSUERS = ['ADMIN', 'MANAGER', 'ACCOUNTANT'];
const CANCELLERS = ['ADMIN', 'ACCOUNTANT'];
const DAY = 24 * 60 * 60 * 1000;

// The provider's status codes with their labels; the first two may still be cancelled.
const WAITING = 1;
const EXPIRED = 2;
const PAID = 3;
const CANCELLED = 5;
const STATUS_LABELS = {
    [WAITING]: 'Ожидает оплату',
    [EXPIRED]: 'Просрочен',
    [PAID]: 'Оплачен',
    [CANCELLED]: 'Отменён',
};
const OPEN_STATUSES = [WAITING, EXPIRED];

// One organisation's settings (null until an administrator saves them) and invoices.
function eripBook(store, tenantId) {
    if (!store.eripBooks) {
        store.eripBooks = new Map();
    }
    if (!store.eripBooks.has(tenantId)) {
        store.eripBooks.set(tenantId, { settings: null, invoices: new Map(), lastInvoiceNo: 51000 });
    }
    return store.eripBooks.get(tenantId);
}

function isConfigured(settings) {
    return Boolean(settings && (settings.servicePath !== '' || settings.serviceCode !== ''));
}

// The payment number: the prefix, then the year and the number padded to five digits for
// "12/2025", else the digits of the order number.
function accountNoFor(prefix, orderNumber) {
    const match = /^\s*(\d+)\s*\/\s*(\d{4})\s*$/.exec(orderNumber);
    const digits = match ? match[2] + match[1].padStart(5, '0') : String(orderNumber).replace(/[^0-9]/g, '');
    return digits === '' ? '' : prefix + digits;
}

// What remains to pay of an order, in kopecks: the total less its completed payments in its currency.
function remainingKopecks(store, tenantId, order) {
    const book = store.orders(tenantId);
    const currency = normalizeCurrency(order.currency);
    const paid = book.paymentsOf(order.id)
        .filter((payment) => payment.status === 'COMPLETED' && payment.currency === currency)
        .reduce((sum, payment) => sum + payment.amountKopecks, 0);
    return Math.max(0, book.totals(order).totalKopecks - paid);
}

function invoiceJson(invoice) {
    return {
        id: invoice.id,
        orderId: invoice.orderId,
        invoiceNo: invoice.invoiceNo,
        accountNo: invoice.accountNo,
        amount: Number(kopecksText(invoice.amountKopecks)),
        currency: invoice.currency,
        status: invoice.status,
        statusLabel: STATUS_LABELS[invoice.status],
        isOpen: OPEN_STATUSES.includes(invoice.status),
        invoiceUrl: invoice.invoiceUrl,
        expiresAt: invoice.expiresAt,
        paidAt: invoice.paidAt,
        createdAt: invoice.createdAt,
    };
}

// A new invoice record; nowMs is its creation time.
function newInvoice(book, { id, order, settings, amountKopecks, nowMs }) {
    book.lastInvoiceNo += 1;
    const invoiceNo = String(book.lastInvoiceNo);
    return {
        id,
        orderId: order.id,
        invoiceNo,
        accountNo: accountNoFor(settings.accountPrefix, order.orderNumber),
        amountKopecks,
        currency: CATALOG_CURRENCY,
        status: WAITING,
        invoiceUrl: `https://erip.demo.lapidor/invoice/${invoiceNo}`,
        expiresAt: new Date(nowMs + settings.payDays * DAY).toISOString(),
        paidAt: null,
        createdAt: new Date(nowMs).toISOString(),
    };
}

// The settings of a PUT body's "value"; a bad field is refused.
function settingsFrom(value) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw badField('value');
    }
    const text = (key, maxLength) => {
        const field = value[key] === undefined || value[key] === null ? '' : value[key];
        if (typeof field !== 'string' || field.length > maxLength) {
            throw badField(key);
        }
        return field.trim();
    };
    const settings = {
        servicePath: text('servicePath', 500),
        serviceCode: text('serviceCode', 50),
        accountPrefix: text('accountPrefix', 10),
        payDays: value.payDays === undefined || value.payDays === null ? 5 : value.payDays,
    };
    if (!/^\d*$/.test(settings.accountPrefix)) {
        throw badField('accountPrefix');
    }
    if (!Number.isInteger(settings.payDays) || settings.payDays < 1 || settings.payDays > 90) {
        throw badField('payDays');
    }
    return settings;
}

function register(router, { store }) {
    const bookOf = (ctx) => eripBook(store, ctx.tenant.id);

    function existingOrder(ctx) {
        const order = store.orders(ctx.tenant.id).orders.get(ctx.params.id);
        if (!order) {
            throw new HttpError(404, 'Заказ не найден');
        }
        return order;
    }

    function existingInvoice(ctx) {
        const invoice = bookOf(ctx).invoices.get(ctx.params.id);
        if (!invoice) {
            throw new HttpError(404, 'Счёт не найден');
        }
        return invoice;
    }

    // What the provider would answer now: a waiting invoice is paid once the order is, or
    // expires after its date.
    function sync(ctx, invoice) {
        if (invoice.status !== WAITING) {
            return;
        }
        const order = store.orders(ctx.tenant.id).orders.get(invoice.orderId);
        const nowMs = store.now();
        if (order && remainingKopecks(store, ctx.tenant.id, order) === 0) {
            invoice.status = PAID;
            invoice.paidAt = new Date(nowMs).toISOString();
        } else if (Date.parse(invoice.expiresAt) <= nowMs) {
            invoice.status = EXPIRED;
        }
    }

    // Every signed-in user reads them: the invoice document prints the ERIP block.
    router.add('GET', '/settings/erip', {}, async (ctx) => ({ status: 200, json: { value: bookOf(ctx).settings } }));

    router.add('PUT', '/settings/erip', { roles: ['ADMIN'] }, async (ctx) => {
        const body = await ctx.readJson();
        const book = bookOf(ctx);
        book.settings = settingsFrom(body.value);
        return { status: 200, json: { value: book.settings } };
    });

    router.add('GET', '/orders/:id/erip-invoices', {}, async (ctx) => {
        const order = existingOrder(ctx);
        const invoices = [...bookOf(ctx).invoices.values()].filter((invoice) => invoice.orderId === order.id);
        invoices.sort((a, b) => compareText(b.createdAt, a.createdAt) || compareText(b.invoiceNo, a.invoiceNo));
        return { status: 200, json: invoices.map(invoiceJson) };
    });

    router.add('POST', '/orders/:id/erip-invoices', { roles: ISSUERS }, async (ctx) => {
        await ctx.readJson();
        const order = existingOrder(ctx);
        const book = bookOf(ctx);
        if (!isConfigured(book.settings)) {
            throw new HttpError(503, 'ЕРИП не подключён: задайте путь или код услуги в настройках');
        }
        if (normalizeCurrency(order.currency) !== CATALOG_CURRENCY) {
            throw new HttpError(400, 'Счёт ЕРИП выставляется только по заказу в BYN');
        }
        for (const invoice of book.invoices.values()) {
            if (invoice.orderId === order.id && OPEN_STATUSES.includes(invoice.status)) {
                throw new HttpError(409, `По заказу уже есть открытый счёт ЕРИП № ${invoice.invoiceNo}`);
            }
        }
        const amountKopecks = remainingKopecks(store, ctx.tenant.id, order);
        if (amountKopecks <= 0) {
            throw new HttpError(400, 'Заказ оплачен полностью: выставлять нечего');
        }
        if (accountNoFor(book.settings.accountPrefix, order.orderNumber) === '') {
            throw new HttpError(400, 'В номере заказа нет цифр для номера оплаты');
        }
        const invoice = newInvoice(book, { id: crypto.randomUUID(), order, settings: book.settings, amountKopecks, nowMs: store.stamp() });
        book.invoices.set(invoice.id, invoice);
        return { status: 201, json: invoiceJson(invoice) };
    });

    router.add('POST', '/erip-invoices/:id/cancel', { roles: CANCELLERS }, async (ctx) => {
        await ctx.readJson();
        const invoice = existingInvoice(ctx);
        sync(ctx, invoice);
        if (!OPEN_STATUSES.includes(invoice.status)) {
            throw new HttpError(409, `Счёт в статусе «${STATUS_LABELS[invoice.status]}» отменить нельзя`);
        }
        invoice.status = CANCELLED;
        return { status: 200, json: invoiceJson(invoice) };
    });

    router.add('POST', '/erip-invoices/:id/refresh', { roles: ISSUERS }, async (ctx) => {
        await ctx.readJson();
        const invoice = existingInvoice(ctx);
        sync(ctx, invoice);
        return { status: 200, json: invoiceJson(invoice) };
    });

    // The QR code carries the invoice's link.
    router.add('GET', '/erip-invoices/:id/qr', {}, async (ctx) => {
        const invoice = existingInvoice(ctx);
        const png = await QRCode.toBuffer(invoice.invoiceUrl, { type: 'png', errorCorrectionLevel: 'M', margin: 2, width: 240 });
        return { status: 200, json: { qrBase64: png.toString('base64') } };
    });
}

module.exports = { register, eripBook, newInvoice, remainingKopecks, CANCELLED };
