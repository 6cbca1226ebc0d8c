'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { queryInt, readFields, badField, compareText } = require('./catalog_routes');
const { phoneKey, phoneSearchPrefix, phoneMatchesSearch } = require('../phone_key');

// Customers and their deceased persons, one card index per organisation.

// The card index is the office's: the managers keep it, the others read it.
const WRITERS = ['ADMIN', 'MANAGER'];
const DELETERS = WRITERS;
// The detail screen shows "100+" from here on; the rest reach the program through the feed.
const DECEASED_LIST_LIMIT = 100;

// The customer's fields after its id, in the order of its JSON form; [key, kind, default].
const CUSTOMER_FIELDS = [
    ['fullName', 'text'],
    ['phone', 'text?', null],
    ['email', 'text?', null],
    ['address', 'text?', null],
    ['gdprOptin', 'bool', false],
    ['optOutWa', 'bool', false],
    ['optOutTg', 'bool', false],
    ['optOutSms', 'bool', false],
    ['optOutEmail', 'bool', false],
    ['crmExternalId', 'text?', null],
    ['notes', 'text?', null],
    ['passportNumber', 'text?', null],
    ['passportIssuedBy', 'text?', null],
    ['passportIssueDate', 'text?', null],
    ['passportIdNumber', 'text?', null],
];

const DECEASED_FIELDS = [
    ['customerId', 'text'],
    ['fullName', 'text'],
    ['birthDate', 'text?', null],
    ['deathDate', 'text?', null],
    ['cemetery', 'text?', null],
    ['section', 'text?', null],
    ['row', 'text?', null],
    ['place', 'text?', null],
    ['plotAccountNumber', 'text?', null],
    ['latitude', 'number?', null],
    ['longitude', 'number?', null],
    ['crmExternalId', 'text?', null],
];

// A date, or a date and time with optional fractions and zone, as the program writes them.
const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;

function checkDeceased(fields) {
    for (const key of ['birthDate', 'deathDate']) {
        const value = fields[key];
        if (value !== null && (!ISO_DATE_TIME.test(value) || Number.isNaN(Date.parse(value)))) {
            throw badField(key);
        }
    }
    if (fields.latitude !== null && Math.abs(fields.latitude) > 90) throw badField('latitude');
    if (fields.longitude !== null && Math.abs(fields.longitude) > 180) throw badField('longitude');
    return fields;
}

function withFields(id, fields, keys, createdAt, updatedAt) {
    const json = { id };
    for (const [key] of keys) {
        json[key] = fields[key];
    }
    json.createdAt = createdAt;
    json.updatedAt = updatedAt;
    return json;
}

const customerRecord = (id, fields, createdAt, updatedAt) => withFields(id, fields, CUSTOMER_FIELDS, createdAt, updatedAt);
const deceasedRecord = (id, fields, createdAt, updatedAt) => withFields(id, fields, DECEASED_FIELDS, createdAt, updatedAt);

// The customer as the program reads it: "deceased" before the times and "_count" last. Lists
// and feeds leave the deceased out (they have their own list and feed); one customer has them.
function customerJson(customer, deceased = []) {
    const { createdAt, updatedAt, ...rest } = customer;
    return { ...rest, deceased, createdAt, updatedAt, _count: { orders: 0 } };
}

function byName(a, b) {
    return compareText(a.fullName, b.fullName) || compareText(a.id, b.id);
}

// How a customer matches a text, lower first: 0 when the name starts with it (the surname), 1
// when a later word of the name does ("Нов" finds "Новик", not "Иванов"), 2 when the phone or
// the e-mail contains it; null when nothing does.
function nameRank(customer, lower) {
    const name = (customer.fullName || '').trim().toLowerCase();
    for (let at = name.indexOf(lower); at >= 0; at = name.indexOf(lower, at + 1)) {
        if (at === 0) return 0;
        if (!/[\p{L}\p{N}]/u.test(name[at - 1])) return 1;
    }
    return [customer.phone, customer.email].some((value) => value && value.toLowerCase().includes(lower)) ? 2 : null;
}

// The customers a search finds, best matches first, then by name. A phone query matches by
// phone key instead, as the program's offline search does, and the exact key always finds its
// customers.
function searchCustomers(customers, search) {
    const text = (search || '').trim();
    if (text === '') {
        return customers.sort(byName);
    }
    const prefix = phoneSearchPrefix(text);
    if (prefix !== null) {
        const digits = text.replace(/[^0-9]/g, '');
        return customers.filter((c) => phoneMatchesSearch(c.phone, prefix) || phoneKey(c.phone) === digits).sort(byName);
    }
    const lower = text.toLowerCase();
    return customers
        .map((customer) => ({ customer, rank: nameRank(customer, lower) }))
        .filter(({ rank }) => rank !== null)
        .sort((a, b) => a.rank - b.rank || byName(a.customer, b.customer))
        .map(({ customer }) => customer);
}

function register(router, { store }) {
    const bookOf = (ctx) => store.customers(ctx.tenant.id);
    const now = () => {
        const stamp = store.stamp();
        return { stamp, iso: new Date(stamp).toISOString() };
    };

    function found(records, id, message) {
        const record = records.get(id);
        if (!record) {
            throw new HttpError(404, message);
        }
        return record;
    }

    const existingCustomer = (ctx, id = ctx.params.id) => found(bookOf(ctx).customers, id, 'Клиент не найден');
    const existingDeceased = (ctx) => found(bookOf(ctx).deceased, ctx.params.id, 'Запись об умершем не найдена');

    function deceasedList(book, customerId) {
        return book.deceasedOf(customerId).sort(byName).slice(0, DECEASED_LIST_LIMIT);
    }

    // The deceased paths come first: "/customers/deceased/<id>" must not read as a customer.
    router.add('POST', '/customers/deceased', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const fields = checkDeceased(readFields(DECEASED_FIELDS, body, null));
        existingCustomer(ctx, fields.customerId);
        const { iso } = now();
        const record = deceasedRecord(crypto.randomUUID(), fields, iso, iso);
        bookOf(ctx).deceased.set(record.id, record);
        return { status: 201, json: record };
    });

    router.add('GET', '/customers/deceased/:id', {}, async (ctx) => ({ status: 200, json: existingDeceased(ctx) }));

    router.add('PUT', '/customers/deceased/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const record = existingDeceased(ctx);
        const fields = checkDeceased(readFields(DECEASED_FIELDS, body, record));
        if (fields.customerId !== record.customerId) {
            existingCustomer(ctx, fields.customerId);
        }
        const updated = deceasedRecord(record.id, fields, record.createdAt, now().iso);
        bookOf(ctx).deceased.set(record.id, updated);
        return { status: 200, json: updated };
    });

    router.add('DELETE', '/customers/deceased/:id', { roles: DELETERS }, async (ctx) => {
        const record = existingDeceased(ctx);
        const book = bookOf(ctx);
        book.deceased.delete(record.id);
        book.deceasedTombstones.set(record.id, now().stamp);
        return { status: 204 };
    });

    router.add('GET', '/customers', {}, async (ctx) => {
        const { query } = ctx;
        const page = Math.max(1, queryInt(query, 'page', 1));
        const pageSize = Math.min(200, Math.max(1, queryInt(query, 'pageSize', 20)));
        const matching = searchCustomers([...bookOf(ctx).customers.values()], query.get('search'));
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                items: matching.slice(offset, offset + pageSize).map((customer) => customerJson(customer)),
                page,
                pageSize,
                total: matching.length,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    // The server gives every new customer its own id: one made offline arrives under a new one.
    router.add('POST', '/customers', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const fields = readFields(CUSTOMER_FIELDS, body, null);
        const { iso } = now();
        const customer = customerRecord(crypto.randomUUID(), fields, iso, iso);
        bookOf(ctx).customers.set(customer.id, customer);
        return { status: 201, json: customerJson(customer) };
    });

    router.add('GET', '/customers/:id', {}, async (ctx) => {
        const customer = existingCustomer(ctx);
        return { status: 200, json: customerJson(customer, deceasedList(bookOf(ctx), customer.id)) };
    });

    router.add('GET', '/customers/:id/deceased', {}, async (ctx) => {
        const customer = existingCustomer(ctx);
        return { status: 200, json: deceasedList(bookOf(ctx), customer.id) };
    });

    router.add('PUT', '/customers/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const customer = existingCustomer(ctx);
        const fields = readFields(CUSTOMER_FIELDS, body, customer);
        const updated = customerRecord(customer.id, fields, customer.createdAt, now().iso);
        const book = bookOf(ctx);
        book.customers.set(customer.id, updated);
        return { status: 200, json: customerJson(updated, deceasedList(book, customer.id)) };
    });

    // A removed customer leaves the lists and the feed with its deceased persons and values.
    router.add('DELETE', '/customers/:id', { roles: DELETERS }, async (ctx) => {
        const customer = existingCustomer(ctx);
        const book = bookOf(ctx);
        const { stamp } = now();
        book.customers.delete(customer.id);
        book.customerTombstones.set(customer.id, stamp);
        for (const record of book.deceasedOf(customer.id)) {
            book.deceased.delete(record.id);
            book.deceasedTombstones.set(record.id, stamp);
        }
        book.values.delete(`customer|${customer.id}`);
        book.log.delete(`customer|${customer.id}`);
        return { status: 204 };
    });
}

module.exports = { register, customerRecord, deceasedRecord, customerJson, CUSTOMER_FIELDS, DECEASED_FIELDS };
