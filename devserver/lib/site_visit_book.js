'use strict';

const { tenantBooks } = require('./tenant_books');

// One organisation's site visits: visit documents as the program writes them, and the
// surveyors' working hours by surveyor key. Kept beside the store like the other books.
const siteVisitBook = tenantBooks(() => ({
    visits: new Map(), // id -> document (with its id and revision)
    availability: new Map(), // surveyor key -> { surveyor, data }
}));

module.exports = { siteVisitBook };
