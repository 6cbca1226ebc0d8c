'use strict';

const { HttpError } = require('../http_util');
const { queryInt, publicItem } = require('./catalog_routes');
const { customerJson } = require('./customers_routes');
const { orderJson } = require('./orders_routes');
const { paymentJson } = require('./finance_routes');
const { taskJson } = require('./production_routes');
const { taskBook } = require('../production_book');
const { libraryBook } = require('../library_book');
const { bundleJson, templateJson } = require('./library_routes');

// Change feeds for the client's offline cache: records changed since a time, keyset-paged by
// (updatedAt, id), with deletions as {id, deleted: true}; and the full id lists.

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

    // A feed and its id list over one kind of record: records(ctx) gives the live records (a
    // Map by id), entry(record, ctx) a feed entry, removed(ctx) the tombstones.
    function addFeed(path, { records, entry, removed }) {
        router.add('GET', path, {}, async (ctx) => {
            const live = [...records(ctx).values()].map((record) => entry(record, ctx));
            return { status: 200, json: feedPage([...live, ...tombstones(removed(ctx))], ctx.query) };
        });
        router.add('GET', `${path}/ids`, {}, async (ctx) => ({ status: 200, json: idsPage([...records(ctx).keys()], ctx.query) }));
    }

    // Records that carry their change time as ISO text.
    const stamped = (json) => ({ id: json.id, updatedAt: Date.parse(json.updatedAt), json });

    addFeed('/catalog/sync/items', {
        records: (ctx) => catalogOf(ctx).items,
        entry: ({ item }, ctx) => ({ ...stamped(item), json: publicItem(item, ctx.origin) }),
        removed: (ctx) => catalogOf(ctx).itemTombstones,
    });
    addFeed('/catalog/sync/groups', {
        records: (ctx) => catalogOf(ctx).groups,
        entry: ({ group, updatedAt }, ctx) => ({ id: group.id, updatedAt, json: catalogOf(ctx).groupJson(group) }),
        removed: (ctx) => catalogOf(ctx).groupTombstones,
    });

    // Registered before the customer routes, so "sync" is never read as a customer id.
    const customersOf = (ctx) => store.customers(ctx.tenant.id);
    addFeed('/customers/sync', {
        records: (ctx) => customersOf(ctx).customers,
        entry: (customer) => ({ ...stamped(customer), json: customerJson(customer) }),
        removed: (ctx) => customersOf(ctx).customerTombstones,
    });
    addFeed('/customers/sync/deceased', {
        records: (ctx) => customersOf(ctx).deceased,
        entry: stamped,
        removed: (ctx) => customersOf(ctx).deceasedTombstones,
    });

    // Orders in their single-order form (the customer with its dates), and payments.
    const ordersOf = (ctx) => store.orders(ctx.tenant.id);
    addFeed('/orders/sync', {
        records: (ctx) => ordersOf(ctx).orders,
        entry: (order, ctx) => ({ id: order.id, updatedAt: Date.parse(order.updatedAt), json: orderJson(store, ctx.tenant.id, order) }),
        removed: (ctx) => ordersOf(ctx).orderTombstones,
    });
    addFeed('/finance/sync/payments', {
        records: (ctx) => ordersOf(ctx).payments,
        entry: (payment, ctx) => ({ id: payment.id, updatedAt: Date.parse(payment.updatedAt), json: paymentJson(store, ctx.tenant.id, payment) }),
        removed: (ctx) => ordersOf(ctx).paymentTombstones,
    });

    // Tasks in the production service's shape (nested order, process and assignee).
    addFeed('/production/sync/tasks', {
        records: (ctx) => taskBook(store, ctx.tenant.id).tasks,
        entry: (task, ctx) => ({ id: task.id, updatedAt: Date.parse(task.updatedAt), json: taskJson(store, ctx.tenant.id, task) }),
        removed: (ctx) => taskBook(store, ctx.tenant.id).tombstones,
    });

    // Bundles in the server's own shape (lines with their catalogue items) and templates.
    // Deleting withdraws them, so both feeds carry changes and no tombstones.
    const libraryOf = (ctx) => libraryBook(store, ctx.tenant.id);
    addFeed('/catalog/sync/bundles', {
        records: (ctx) => libraryOf(ctx).bundles,
        entry: (bundle, ctx) => stamped(bundleJson(bundle, catalogOf(ctx), ctx.origin)),
        removed: () => new Map(),
    });
    addFeed('/engraving/templates/sync', {
        records: (ctx) => libraryOf(ctx).templates,
        entry: (template, ctx) => stamped(templateJson(template, ctx.origin)),
        removed: () => new Map(),
    });
}

module.exports = { register };
