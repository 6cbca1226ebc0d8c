'use strict';

// One organisation's bundles, engraving templates and epitaph library. Kept beside the store
// rather than in it: a book is made on first use of an organisation.

const TEMPLATE_CATEGORIES = ['epitaph', 'ornament', 'frame', 'cross', 'flowers', 'portrait'];

class LibraryBook {
    constructor() {
        this.bundles = new Map(); // id -> bundle record, lines as { id, catalogItemId, qty }
        this.templates = new Map(); // id -> template record
        this.epitaphs = []; // { id, category, lang, text, active }, in the library's order
    }
}

const books = new WeakMap(); // store -> Map(tenantId -> LibraryBook)

function libraryBook(store, tenantId) {
    if (!books.has(store)) {
        books.set(store, new Map());
    }
    const byTenant = books.get(store);
    if (!byTenant.has(tenantId)) {
        byTenant.set(tenantId, new LibraryBook());
    }
    return byTenant.get(tenantId);
}

module.exports = { libraryBook, TEMPLATE_CATEGORIES };
