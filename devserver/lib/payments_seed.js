'use strict';

const { stableUuid } = require('./ids');

// Of the first organisation's orders fully paid in roubles, the first also got a second
// payment of the balance by mistake: the overpaid order of the payments screens. The same on
// every start.

const DAY = 24 * 60 * 60 * 1000;
const OVERPAY_KOPECKS = 25000;

function completedKopecks(book, order) {
    return [...book.payments.values()]
        .filter((payment) => payment.orderId === order.id && payment.status === 'COMPLETED' && payment.currency === order.currency)
        .reduce((sum, payment) => sum + payment.amountKopecks, 0);
}

function seedOverpaidOrder(store, tenant) {
    if (tenant.slug !== 'demo') {
        return;
    }
    const book = store.orders(tenant.id);
    const order = [...book.orders.values()]
        .filter((candidate) => candidate.currency === 'BYN' && candidate.items.length > 0)
        .find((candidate) => completedKopecks(book, candidate) === book.totals(candidate).totalKopecks);
    if (!order) {
        return;
    }
    const paidMs = Date.parse(order.completedDate || order.updatedAt) + DAY;
    const at = new Date(paidMs).toISOString();
    book.addPayment({
        id: stableUuid(`payment:${tenant.slug}:overpaid`),
        orderId: order.id,
        amountKopecks: OVERPAY_KOPECKS,
        method: 'CARD',
        status: 'COMPLETED',
        currency: 'BYN',
        reference: 'Повторная оплата картой — вернуть клиенту',
        paidAt: at,
        clientRequestId: null,
        createdAt: at,
        updatedAt: at,
    });
}

module.exports = { seedOverpaidOrder, OVERPAY_KOPECKS };
