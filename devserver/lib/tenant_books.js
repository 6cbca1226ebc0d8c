'use strict';

// Books kept beside a store, one per organisation, made on first use: `make()` gives a new one.
// Returns the look-up (store, tenantId) -> book.
function tenantBooks(make) {
    const books = new WeakMap(); // store -> Map(tenantId -> book)
    return (store, tenantId) => {
        let byTenant = books.get(store);
        if (!byTenant) {
            byTenant = new Map();
            books.set(store, byTenant);
        }
        let book = byTenant.get(tenantId);
        if (!book) {
            book = make();
            byTenant.set(tenantId, book);
        }
        return book;
    };
}

module.exports = { tenantBooks };
