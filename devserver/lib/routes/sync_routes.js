'use strict';

const { HttpError } = require('../http_util');
const { queryInt, publicItem } = require('./catalog_routes');
const { customerJson } = require('./customers_routes');

// Change feeds for the client's offline cache: records changed since a time, keyset-paged by
// (updatedAt, id), with deletions as {id, deleted: true}; and the full id lists.

const EMPTY_FEEDS = [
    '/catalog/sync/bundles',
    '/orders/sync',
    '/production/sync/tasks',
    '/finance/sync/payments',
    '/engraving/templates/sync',
];

function compareText(a, b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

function limitOf(query) {
    return Math.min(1000, Math.max(1, queryInt(query, 'limit', 500)));
}

// entries: [{ id, updatedAt (ms), json }]
function feedPage(entries, query) {
    const sinceText = query.get('updatedSince');
    let since = null;
    if (sinceText) {
        since = Date.parse(sinceText);
        if (Number.isNaN(since)) {
            throw new HttpError(400, 'Некорректный параметр updatedSince');
        }
    }
    const afterId = query.get('afterId') || null;
    const limit = limitOf(query);
    const newer = entries
        .filter((entry) => {
            if (since === null) {
                return true;
            }
            if (afterId === null) {
                return entry.updatedAt >= since;
            }
            return entry.updatedAt > since || (entry.updatedAt === since && entry.id > afterId);
        })
        .sort((a, b) => a.updatedAt - b.updatedAt || compareText(a.id, b.id));
    const page = newer.slice(0, limit);
    const last = page[page.length - 1];
    return {
        items: page.map((entry) => entry.json),
        deletedIds: [],
        cursor: last ? { updatedAt: new Date(last.updatedAt).toISOString(), id: last.id } : null,
        hasMore: newer.length > limit,
    };
}

function idsPage(ids, query) {
    const afterId = query.get('afterId') || null;
    const limit = limitOf(query);
    const rest = ids.filter((id) => afterId === null || id > afterId).sort(compareText);
    const page = rest.slice(0, limit);
    const hasMore = rest.length > limit;
    return { ids: page, cursor: page.length ? page[page.length - 1] : null, hasMore };
}

function tombstones(map) {
    return [...map].map(([id, updatedAt]) => ({ id, updatedAt, json: { id, deleted: true } }));
}

function register(router, { store }) {
    const catalogOf = (ctx) => store.catalog(ctx.tenant.id);

    router.add('GET', '/catalog/sync/items', {}, async (ctx) => {
        const catalog = catalogOf(ctx);
        const live = [...catalog.items.values()].map(({ item }) => ({
            id: item.id,
            updatedAt: Date.parse(item.updatedAt),
            json: publicItem(item, ctx.origin),
        }));
        return { status: 200, json: feedPage([...live, ...tombstones(catalog.itemTombstones)], ctx.query) };
    });

    router.add('GET', '/catalog/sync/items/ids', {}, async (ctx) => ({
        status: 200,
        json: idsPage([...catalogOf(ctx).items.keys()], ctx.query),
    }));

    router.add('GET', '/catalog/sync/groups', {}, async (ctx) => {
        const catalog = catalogOf(ctx);
        const live = [...catalog.groups.values()].map(({ group, updatedAt }) => ({
            id: group.id,
            updatedAt,
            json: catalog.groupJson(group),
        }));
        return { status: 200, json: feedPage([...live, ...tombstones(catalog.groupTombstones)], ctx.query) };
    });

    router.add('GET', '/catalog/sync/groups/ids', {}, async (ctx) => ({
        status: 200,
        json: idsPage([...catalogOf(ctx).groups.keys()], ctx.query),
    }));

    // Registered before the customer routes, so "sync" is never read as a customer id.
    const customersOf = (ctx) => store.customers(ctx.tenant.id);

    router.add('GET', '/customers/sync', {}, async (ctx) => {
        const book = customersOf(ctx);
        const live = [...book.customers.values()].map((customer) => ({
            id: customer.id,
            updatedAt: Date.parse(customer.updatedAt),
            json: customerJson(customer),
        }));
        return { status: 200, json: feedPage([...live, ...tombstones(book.customerTombstones)], ctx.query) };
    });

    router.add('GET', '/customers/sync/ids', {}, async (ctx) => ({
        status: 200,
        json: idsPage([...customersOf(ctx).customers.keys()], ctx.query),
    }));

    router.add('GET', '/customers/sync/deceased', {}, async (ctx) => {
        const book = customersOf(ctx);
        const live = [...book.deceased.values()].map((record) => ({
            id: record.id,
            updatedAt: Date.parse(record.updatedAt),
            json: record,
        }));
        return { status: 200, json: feedPage([...live, ...tombstones(book.deceasedTombstones)], ctx.query) };
    });

    router.add('GET', '/customers/sync/deceased/ids', {}, async (ctx) => ({
        status: 200,
        json: idsPage([...customersOf(ctx).deceased.keys()], ctx.query),
    }));

    // The organisation's orders, tasks and the rest live in other services that this
    // server does not imitate: their feeds are valid and empty.
    for (const path of EMPTY_FEEDS) {
        router.add('GET', path, {}, async (ctx) => ({ status: 200, json: feedPage([], ctx.query) }));
        router.add('GET', `${path}/ids`, {}, async (ctx) => ({ status: 200, json: idsPage([], ctx.query) }));
    }
}

module.exports = { register };
