'use strict';

const { tenantBooks } = require('./tenant_books');

// One organisation's installation calendar: the crews' measurements and installations as
// documents. A document keeps every key it was written with, also those the program does not
// model. Kept beside the store like the production books: made on first use of an organisation.

// The keys the calendar reads, in the order a document is answered with; other keys follow.
const KNOWN_KEYS = ['id', 'orderId', 'orderNumber', 'customerName', 'address', 'scheduledDate', 'type', 'status', 'notes', 'reschedules', 'deleted', 'createdAt', 'updatedAt'];

const installationBook = tenantBooks(() => new Map()); // id -> document

// The document with the known keys first, in their order.
function ordered(document) {
    const json = {};
    for (const key of KNOWN_KEYS) {
        json[key] = Object.hasOwn(document, key) ? document[key] : null;
    }
    for (const [key, value] of Object.entries(document)) {
        // A "__proto__" key of a body would set the prototype by assignment.
        if (!KNOWN_KEYS.includes(key) && key !== '__proto__') {
            json[key] = value;
        }
    }
    return json;
}

module.exports = { KNOWN_KEYS, installationBook, ordered };
