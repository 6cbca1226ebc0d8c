'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { ROLE_RANKS } = require('../store');
const { badField, compareText } = require('./catalog_routes');
const { installationBook, ordered } = require('../installation_book');

// The installation calendar: measurements and installations as documents under `data`. Writes
// keep the keys the program does not model; dates are stored as UTC instants.

// Planning, moving and deleting events is the office's and the foreman's work.
const WRITERS = ['ADMIN', 'MANAGER', 'FOREMAN'];
// The crews mark an event done or cancelled on site.
const STATUS_WRITERS = Object.keys(ROLE_RANKS).filter((role) => ROLE_RANKS[role] >= ROLE_RANKS.WORKER);
const STATUSES = ['planned', 'done', 'cancelled'];
const LIST_LIMIT = 500;
const MAX_TEXT = 2000;
const MAX_RESCHEDULES = 100;

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})?$/;
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

// The instant of an ISO-8601 text in ms, or null. A text without a zone is the server's local
// time, as the program writes its local dates; a bare date is local midnight.
function instantOf(text) {
    if (typeof text !== 'string') {
        return null;
    }
    const day = ISO_DATE.exec(text.slice(0, 10));
    if (!day) {
        return null;
    }
    // Date.parse would take 30 February for 2 March.
    const [year, month, date] = day.slice(1).map(Number);
    const local = new Date(2000, 0, 1);
    local.setFullYear(year, month - 1, date); // years below 100 as they are
    if (local.getMonth() !== month - 1 || local.getDate() !== date) {
        return null;
    }
    if (text.length === 10) {
        return local.getTime();
    }
    if (!ISO_DATE_TIME.test(text)) {
        return null;
    }
    const ms = Date.parse(text);
    return Number.isNaN(ms) ? null : ms;
}

function textOrNull(data, key) {
    const value = data[key];
    if (value === undefined || value === null) {
        return null;
    }
    if (typeof value !== 'string' || value.length > MAX_TEXT) {
        throw badField(key);
    }
    return value;
}

// The document a POST or PUT writes: its `data` checked, the known keys normalised, any other
// key kept as sent. The id and the timestamps are the server's.
function documentOf(body, id, createdAt, updatedAt) {
    const data = body.data;
    if (data === null || typeof data !== 'object' || Array.isArray(data)) {
        throw badField('data');
    }
    const scheduled = instantOf(data.scheduledDate);
    if (scheduled === null) {
        throw badField('scheduledDate');
    }
    const reschedules = data.reschedules === undefined || data.reschedules === null ? [] : data.reschedules;
    if (!Array.isArray(reschedules) || reschedules.length > MAX_RESCHEDULES
        || reschedules.some((entry) => entry === null || typeof entry !== 'object' || Array.isArray(entry))) {
        throw badField('reschedules');
    }
    if (data.deleted !== undefined && data.deleted !== null && typeof data.deleted !== 'boolean') {
        throw badField('deleted');
    }
    return ordered({
        ...data,
        id,
        orderId: textOrNull(data, 'orderId'),
        orderNumber: textOrNull(data, 'orderNumber'),
        customerName: textOrNull(data, 'customerName'),
        address: textOrNull(data, 'address'),
        scheduledDate: new Date(scheduled).toISOString(),
        type: textOrNull(data, 'type') ?? 'installation',
        status: textOrNull(data, 'status') ?? 'planned',
        notes: textOrNull(data, 'notes'),
        reschedules,
        deleted: data.deleted === true,
        createdAt,
        updatedAt,
    });
}

function register(router, { store }) {
    const bookOf = (ctx) => installationBook(store, ctx.tenant.id);
    const now = () => new Date(store.stamp()).toISOString();

    function existing(ctx) {
        const document = bookOf(ctx).get(ctx.params.id);
        if (!document) {
            throw new HttpError(404, 'Монтаж не найден');
        }
        return document;
    }

    function checkOrder(ctx, document) {
        if (document.orderId !== null && !store.orders(ctx.tenant.id).orders.has(document.orderId)) {
            throw new HttpError(400, 'Заказ не найден');
        }
        return document;
    }

    function windowEdge(ctx, key) {
        const text = ctx.query.get(key);
        if (text === null || text === '') {
            return null;
        }
        const ms = instantOf(text);
        if (ms === null) {
            throw new HttpError(400, `Параметр «${key}» заполнен неверно`);
        }
        return ms;
    }

    // The events from `from` (inclusive) to `to` (exclusive), earliest first; an open side
    // without its key. At most LIST_LIMIT from the earliest; a cut list says so.
    router.add('GET', '/installations', {}, async (ctx) => {
        const from = windowEdge(ctx, 'from');
        const to = windowEdge(ctx, 'to');
        const matching = [...bookOf(ctx).values()]
            .map((document) => ({ document, at: Date.parse(document.scheduledDate) }))
            .filter(({ at }) => (from === null || at >= from) && (to === null || at < to))
            .sort((a, b) => a.at - b.at || compareText(a.document.id, b.document.id));
        return {
            status: 200,
            json: {
                items: matching.slice(0, LIST_LIMIT).map(({ document }) => document),
                truncated: matching.length > LIST_LIMIT,
            },
        };
    });

    router.add('GET', '/installations/:id', {}, async (ctx) => ({ status: 200, json: { data: existing(ctx) } }));

    // A new event always gets the server's id (the program sends an empty one).
    router.add('POST', '/installations', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const stamp = now();
        const document = checkOrder(ctx, documentOf(body, crypto.randomUUID(), stamp, stamp));
        bookOf(ctx).set(document.id, document);
        return { status: 201, json: { data: document } };
    });

    // A move writes the whole document: the program sends the stored one with its changes.
    router.add('PUT', '/installations/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const stored = existing(ctx);
        const document = checkOrder(ctx, documentOf(body, stored.id, stored.createdAt, now()));
        bookOf(ctx).set(document.id, document);
        return { status: 200, json: { data: document } };
    });

    router.add('PUT', '/installations/:id/status', { roles: STATUS_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const stored = existing(ctx);
        if (!STATUSES.includes(body.status)) {
            throw badField('status');
        }
        const document = { ...stored, status: body.status, updatedAt: now() };
        bookOf(ctx).set(document.id, document);
        return { status: 200, json: { data: document } };
    });

    // Removal is a POST of its own; the event is gone from later lists.
    router.add('POST', '/installations/:id/delete', { roles: WRITERS }, async (ctx) => {
        const document = existing(ctx);
        bookOf(ctx).delete(document.id);
        return { status: 200, json: { id: document.id, deleted: true } };
    });
}

module.exports = { register, instantOf };
