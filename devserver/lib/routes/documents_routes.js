'use strict';

const path = require('path');
const PDFDocument = require('pdfkit');
const { HttpError } = require('../http_util');
const { kopecksText, lineTotalKopecks, decimalText } = require('../order_book');
const { DOCUMENT_KINDS, documentsOf, newSavedDocument } = require('../documents_book');

// Document numbers, server-made PDF previews and the documents kept for orders.

const FONT_DIR = '/usr/share/fonts/truetype/paratype';
const FONT_REGULAR = path.join(FONT_DIR, 'PTS55F.ttf');
const FONT_BOLD = path.join(FONT_DIR, 'PTS75F.ttf');
// Who makes an order's documents: their numbers, the files and (order history) the versions.
const NUMBER_ROLES = ['ADMIN', 'MANAGER'];

function documentKind(query) {
    const type = query.get('type');
    if (!type || !Object.prototype.hasOwnProperty.call(DOCUMENT_KINDS, type)) {
        throw new HttpError(400, 'Неизвестный тип документа');
    }
    return type;
}

// The kind a number is asked for; a request without one asks for the contract's number.
function numberKind(value) {
    if (value === undefined || value === null) {
        return 'contract';
    }
    if (typeof value !== 'string' || !Object.prototype.hasOwnProperty.call(DOCUMENT_KINDS, value)) {
        throw new HttpError(400, 'Неизвестный тип документа');
    }
    return value;
}

// "2 × 60.00 − 10 % = 108.00": a discounted line shows its discount.
function lineText(line, index, currency) {
    const discount = Number(line.discount) > 0 ? ` − ${decimalText(Number(line.discount), 2)} %` : '';
    return `${index + 1}. ${line.name} — ${decimalText(line.qty)} × ${kopecksText(Math.round(line.unitPrice * 100))}${discount} = ${kopecksText(lineTotalKopecks(line))} ${currency}`;
}

function savedJson(document) {
    return {
        id: document.id,
        type: document.type,
        title: document.title,
        fileUrl: `/api/pdf/preview/${encodeURIComponent(document.orderId)}?type=${encodeURIComponent(document.type)}&lang=ru`,
        createdAt: document.createdAt,
    };
}

// A small A4 document: the kind, the order number, the customer, the lines and the total.
function renderPdf({ label, orderNumber, customerName, lines, totalText, currency }) {
    return new Promise((resolve, reject) => {
        const doc = new PDFDocument({ size: 'A4', margin: 56, info: { Title: `${label} ${orderNumber}`, Producer: 'Lapidor devserver' } });
        const chunks = [];
        doc.on('data', (chunk) => chunks.push(chunk));
        doc.on('end', () => resolve(Buffer.concat(chunks)));
        doc.on('error', reject);
        doc.registerFont('regular', FONT_REGULAR);
        doc.registerFont('bold', FONT_BOLD);
        doc.font('bold').fontSize(20).text(label);
        doc.moveDown(0.3);
        doc.font('regular').fontSize(12).text(`Заказ ${orderNumber}`);
        doc.text(`Заказчик: ${customerName || '—'}`);
        doc.moveDown();
        lines.forEach((line, index) => {
            doc.font('regular').fontSize(11).text(lineText(line, index, currency));
        });
        doc.moveDown();
        doc.font('bold').fontSize(12).text(`Итого: ${totalText} ${currency}`);
        doc.end();
    });
}

function register(router, { store }) {
    const orderOf = (ctx, id) => {
        const order = store.orders(ctx.tenant.id).orders.get(id);
        if (!order) {
            throw new HttpError(404, 'Заказ не найден');
        }
        return order;
    };

    router.add('POST', '/documents/doc-number', { roles: NUMBER_ROLES }, async (ctx) => {
        const body = await ctx.readJson();
        const orderId = body && typeof body === 'object' ? body.orderId : undefined;
        if (typeof orderId !== 'string' || orderId.trim() === '') {
            throw new HttpError(400, 'Не указан заказ');
        }
        const kind = numberKind(body.docType);
        orderOf(ctx, orderId);
        const number = documentsOf(store, ctx.tenant.id).numberFor(orderId, kind, new Date().getFullYear());
        return { status: 200, json: { number } };
    });

    // The number of the order's document of a kind when one was issued, else null; issues none.
    router.add('GET', '/documents/doc-number', { roles: NUMBER_ROLES }, async (ctx) => {
        const orderId = ctx.query.get('orderId');
        if (!orderId || orderId.trim() === '') {
            throw new HttpError(400, 'Не указан заказ');
        }
        const kind = numberKind(ctx.query.get('docType'));
        orderOf(ctx, orderId);
        return { status: 200, json: { number: documentsOf(store, ctx.tenant.id).issuedNumber(orderId, kind) } };
    });

    router.add('GET', '/pdf/preview/:orderId', {}, async (ctx) => {
        const type = documentKind(ctx.query);
        const order = orderOf(ctx, ctx.params.orderId);
        const customer = store.customers(ctx.tenant.id).customers.get(order.customerId);
        const book = store.orders(ctx.tenant.id);
        const bytes = await renderPdf({
            label: DOCUMENT_KINDS[type],
            orderNumber: order.orderNumber,
            customerName: customer ? customer.fullName : null,
            lines: order.items,
            totalText: kopecksText(book.totals(order).totalKopecks),
            currency: order.currency,
        });
        return { status: 200, bytes, contentType: 'application/pdf' };
    });

    router.add('POST', '/pdf/generate/:orderId', { roles: NUMBER_ROLES }, async (ctx) => {
        const type = documentKind(ctx.query);
        const order = orderOf(ctx, ctx.params.orderId);
        const document = documentsOf(store, ctx.tenant.id).add(newSavedDocument(order.id, type, order.orderNumber, ctx.user.id));
        return { status: 201, json: savedJson(document) };
    });

    router.add('GET', '/orders/:id/documents', {}, async (ctx) => {
        const order = orderOf(ctx, ctx.params.id);
        return { status: 200, json: documentsOf(store, ctx.tenant.id).savedFor(order.id).map(savedJson) };
    });
}

module.exports = { register, NUMBER_ROLES };
