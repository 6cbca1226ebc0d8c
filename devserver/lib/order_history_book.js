'use strict';

// Estimate versions and proposal (KP) events of an organisation's orders, kept apart from the
// order book: versions are append-only snapshots numbered by this server.

const KP_TYPES = ['SENT', 'APPROVED', 'REVISE', 'VISIT', 'SEEN'];
const KP_CHANNELS = ['APP', 'VIBER', 'TELEGRAM', 'WHATSAPP', 'EMAIL', 'IN_PERSON', 'OTHER'];
const DOC_TYPES = ['contract', 'invoice', 'act', 'contract_jur', 'consent', 'invoice_only'];

// The history of one order: { versions: [oldest … newest], kpEvents: [] }, made on first use.
function orderHistory(store, tenantId, orderId) {
    if (!store.orderHistory) {
        store.orderHistory = new Map();
    }
    if (!store.orderHistory.has(tenantId)) {
        store.orderHistory.set(tenantId, new Map());
    }
    const book = store.orderHistory.get(tenantId);
    if (!book.has(orderId)) {
        book.set(orderId, { versions: [], kpEvents: [] });
    }
    return book.get(orderId);
}

module.exports = { orderHistory, KP_TYPES, KP_CHANNELS, DOC_TYPES };
