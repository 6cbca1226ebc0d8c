'use strict';

const crypto = require('crypto');
const { stableUuid } = require('./ids');
const { STATUSES } = require('./order_book');

// The documents the server keeps for orders and the document numbers it issues, per
// organisation.

const DOCUMENT_KINDS = {
    contract: 'Договор',
    quote: 'Смета',
    invoice: 'Счёт',
    act: 'Акт',
    contract_jur: 'Договор юрлица',
    consent: 'Согласие на ПД',
    invoice_only: 'Счёт-спецификация',
};

// An order has one contract, whichever of the two forms is printed: both carry one number.
function numberKey(orderId, kind) {
    return `${orderId}\u0000${kind === 'contract_jur' ? 'contract' : kind}`;
}

class DocumentsBook {
    constructor() {
        this.saved = []; // {id, orderId, type, title, createdAt, createdBy}
        this.lastNumbers = new Map(); // year -> last number issued
        this.orderNumbers = new Map(); // numberKey(order, kind) -> number issued
    }

    // The next number of the year, "12/2025".
    issueNumber(year) {
        const next = (this.lastNumbers.get(year) || 0) + 1;
        this.lastNumbers.set(year, next);
        return `${next}/${year}`;
    }

    // The number of the order's document of that kind: issued on the first request, the same
    // one on every later request, so that a document opened twice and the documents citing it
    // agree.
    numberFor(orderId, kind, year) {
        const key = numberKey(orderId, kind);
        let number = this.orderNumbers.get(key);
        if (number === undefined) {
            number = this.issueNumber(year);
            this.orderNumbers.set(key, number);
        }
        return number;
    }

    // The number already issued, or null; issues nothing.
    issuedNumber(orderId, kind) {
        const number = this.orderNumbers.get(numberKey(orderId, kind));
        return number === undefined ? null : number;
    }

    add(document) {
        this.saved.push(document);
        return document;
    }

    // Newest first.
    savedFor(orderId) {
        return this.saved
            .filter((document) => document.orderId === orderId)
            .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    }
}

function documentsOf(store, tenantId) {
    if (!store.documentBooks) {
        store.documentBooks = new Map();
    }
    let book = store.documentBooks.get(tenantId);
    if (!book) {
        book = new DocumentsBook();
        store.documentBooks.set(tenantId, book);
    }
    return book;
}

function newSavedDocument(orderId, type, orderNumber, createdBy, createdAt = new Date().toISOString(), id = crypto.randomUUID()) {
    return { id, orderId, type, title: `${DOCUMENT_KINDS[type] || type} № ${orderNumber}`, createdAt, createdBy };
}

// Documents an order of the demo would have by its status: a quote from QUOTE on, a contract
// from CONTRACT, an invoice from PREPAID, an act from ACT_SIGNED. The first order also keeps
// a document of a kind this program does not know, and one without a title.
function seedDocuments(store, tenant) {
    const book = documentsOf(store, tenant.id);
    const orders = [...store.orders(tenant.id).orders.values()].slice(0, 16);
    const DAY = 24 * 60 * 60 * 1000;
    const steps = [['QUOTE', 'quote'], ['CONTRACT', 'contract'], ['PREPAID', 'invoice'], ['ACT_SIGNED', 'act']];
    orders.forEach((order, orderIndex) => {
        const stage = STATUSES.indexOf(order.status);
        if (order.status === 'CANCELLED') {
            return;
        }
        steps.forEach(([from, type], stepIndex) => {
            if (stage < STATUSES.indexOf(from)) {
                return;
            }
            const createdAt = new Date(Date.parse(order.createdAt) + (stepIndex + 1) * 3 * DAY).toISOString();
            const id = stableUuid(`saved-document:${tenant.slug}:${order.id}:${type}`);
            book.add(newSavedDocument(order.id, type, order.orderNumber, null, createdAt, id));
        });
        if (orderIndex === 0) {
            const createdAt = new Date(Date.parse(order.createdAt) + DAY).toISOString();
            book.add({ id: stableUuid(`saved-document:${tenant.slug}:${order.id}:offer`), orderId: order.id, type: 'offer', title: null, createdAt, createdBy: null });
            book.add({ id: stableUuid(`saved-document:${tenant.slug}:${order.id}:consent`), orderId: order.id, type: 'consent', title: null, createdAt, createdBy: null });
        }
    });
    const year = new Date().getFullYear();
    book.lastNumbers.set(year, 11);
}

module.exports = { DOCUMENT_KINDS, documentsOf, newSavedDocument, seedDocuments };
