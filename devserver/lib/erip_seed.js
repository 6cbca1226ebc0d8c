'use strict';

const { stableUuid } = require('./ids');
const { eripBook, newInvoice, remainingKopecks, CANCELLED } = require('./routes/erip_routes');

// ERIP of the first organisation: its settings, and for its first order under contract an open
// invoice with a link and an earlier cancelled one. The second organisation has no ERIP settings
// (issuing is refused there). Ids are the same on every start; times follow the start.

const DAY = 24 * 60 * 60 * 1000;

function seedErip(store, tenant) {
    if (tenant.slug !== 'demo') {
        return;
    }
    const book = eripBook(store, tenant.id);
    book.settings = {
        servicePath: 'Система «Расчёт» (ЕРИП) → Ритуальные услуги → Минская обл. → Гранит-Демо → Оплата по договору',
        serviceCode: '4445551',
        accountPrefix: '',
        payDays: 5,
    };
    const order = [...store.orders(tenant.id).orders.values()]
        .find((candidate) => candidate.status === 'CONTRACT' && remainingKopecks(store, tenant.id, candidate) > 0);
    if (!order) {
        return;
    }
    const amountKopecks = remainingKopecks(store, tenant.id, order);
    const now = Date.now();
    const earlier = newInvoice(book, { id: stableUuid(`erip-invoice:${tenant.slug}:1`), order, settings: book.settings, amountKopecks, nowMs: now - 9 * DAY });
    earlier.status = CANCELLED;
    const open = newInvoice(book, { id: stableUuid(`erip-invoice:${tenant.slug}:2`), order, settings: book.settings, amountKopecks, nowMs: now - 2 * DAY });
    book.invoices.set(earlier.id, earlier);
    book.invoices.set(open.id, open);
}

module.exports = { seedErip };
