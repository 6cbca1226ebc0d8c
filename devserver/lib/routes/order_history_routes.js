'use strict';

const { HttpError } = require('../http_util');
const { badField } = require('./catalog_routes');
const { NUMBER_ROLES } = require('./documents_routes');
const { orderHistory, KP_TYPES, KP_CHANNELS, DOC_TYPES } = require('../order_history_book');

// Estimate versions and the proposal history of an order. Who recorded an entry is taken from
// the token, never from the body; the order must be one of the caller's organisation.

const MAX_LINES = 1000;
const MAX_TEXT = 2000;
const MAX_LIMIT = 1000;
const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})$/;

function isoTime(value, key) {
    if (typeof value !== 'string' || !ISO_DATE_TIME.test(value) || Number.isNaN(Date.parse(value))) {
        throw badField(key);
    }
    return new Date(Date.parse(value)).toISOString();
}

function integerOf(value, key, { optional = false } = {}) {
    if (optional && (value === undefined || value === null)) {
        return null;
    }
    if (!Number.isSafeInteger(value)) {
        throw badField(key);
    }
    return value;
}

// A trimmed text or null; anything but a text or null is a bad field.
function textOf(value, key) {
    if (value === undefined || value === null) {
        return null;
    }
    if (typeof value !== 'string' || value.length > MAX_TEXT) {
        throw badField(key);
    }
    const text = value.trim();
    return text === '' ? null : text;
}

function versionLine(value, index) {
    const where = `snapshot.lines[${index}]`;
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw badField(where);
    }
    const name = value.name;
    if (typeof name !== 'string' || name.trim() === '' || name.length > MAX_TEXT) {
        throw badField(`${where}.name`);
    }
    if (typeof value.qty !== 'number' || !Number.isFinite(value.qty)) {
        throw badField(`${where}.qty`);
    }
    return {
        code: textOf(value.code, `${where}.code`) || '',
        name,
        uom: textOf(value.uom, `${where}.uom`) || '',
        qty: value.qty,
        unitKopecks: integerOf(value.unitKopecks, `${where}.unitKopecks`),
        totalKopecks: integerOf(value.totalKopecks, `${where}.totalKopecks`),
    };
}

function kpEventOf(value, user) {
    if (value === null || typeof value !== 'object' || Array.isArray(value)) {
        throw badField('event');
    }
    if (!KP_TYPES.includes(value.type)) {
        throw badField('event.type');
    }
    const sent = value.type === 'SENT';
    const comment = textOf(value.comment, 'event.comment');
    let channel = null;
    if (sent) {
        if (!KP_CHANNELS.includes(value.channel)) {
            throw new HttpError(400, 'Укажите, куда отправлено КП.');
        }
        channel = value.channel;
    }
    if (value.type === 'REVISE' && comment === null) {
        throw new HttpError(400, 'Запишите, что клиент просит поправить.');
    }
    const event = { type: value.type, at: isoTime(value.at, 'event.at') };
    if (channel !== null) event.channel = channel;
    if (comment !== null) event.comment = comment;
    if (sent) {
        const total = integerOf(value.totalKopecks, 'event.totalKopecks', { optional: true });
        const currency = textOf(value.currency, 'event.currency');
        const lines = integerOf(value.lines, 'event.lines', { optional: true });
        if (total !== null) event.totalKopecks = total;
        if (currency !== null) event.currency = currency;
        if (lines !== null) event.lines = lines;
    }
    event.by = user.id;
    event.byName = user.fullName;
    return event;
}

// Newest first; events of one time in the order they were recorded, the later first.
function eventsNewestFirst(events) {
    return events
        .map((event, index) => ({ event, index }))
        .sort((a, b) => Date.parse(b.event.at) - Date.parse(a.event.at) || b.index - a.index)
        .map(({ event }) => event);
}

function register(router, { store }) {
    function historyOf(ctx) {
        if (!store.orders(ctx.tenant.id).orders.has(ctx.params.id)) {
            throw new HttpError(404, 'Заказ не найден');
        }
        return orderHistory(store, ctx.tenant.id, ctx.params.id);
    }

    router.add('GET', '/orders/:id/versions', {}, async (ctx) => {
        const history = historyOf(ctx);
        const raw = ctx.query.get('limit');
        let items = [...history.versions].reverse();
        if (raw !== null && raw !== '') {
            const limit = Number(raw);
            if (!Number.isInteger(limit) || limit < 1 || limit > MAX_LIMIT) {
                throw new HttpError(400, 'Параметр limit должен быть целым числом от 1');
            }
            items = items.slice(0, limit);
        }
        return { status: 200, json: { items } };
    });

    router.add('POST', '/orders/:id/versions', { roles: NUMBER_ROLES }, async (ctx) => {
        const body = await ctx.readJson();
        const history = historyOf(ctx);
        const baseSeq = integerOf(body.baseSeq, 'baseSeq');
        const latest = history.versions.length > 0 ? history.versions[history.versions.length - 1] : null;
        const latestSeq = latest ? latest.seq : 0;
        if (baseSeq !== latestSeq) {
            return { status: 409, json: { message: 'Смета заказа уже изменена другим пользователем', latest } };
        }
        const snapshot = body.snapshot;
        if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) {
            throw badField('snapshot');
        }
        if (!Array.isArray(snapshot.lines) || snapshot.lines.length > MAX_LINES) {
            throw badField('snapshot.lines');
        }
        const docType = textOf(snapshot.docType, 'snapshot.docType');
        if (docType !== null && !DOC_TYPES.includes(docType)) {
            throw badField('snapshot.docType');
        }
        const version = {
            seq: latestSeq + 1,
            at: isoTime(snapshot.at, 'snapshot.at'),
            lines: snapshot.lines.map(versionLine),
            totalKopecks: integerOf(snapshot.totalKopecks, 'snapshot.totalKopecks'),
            currency: textOf(snapshot.currency, 'snapshot.currency') || 'BYN',
            docType,
            docNumber: textOf(snapshot.docNumber, 'snapshot.docNumber'),
            by: ctx.user.id,
            byName: ctx.user.fullName,
        };
        history.versions.push(version);
        return { status: 201, json: { snapshot: version } };
    });

    router.add('GET', '/orders/:id/kp-events', {}, async (ctx) => ({
        status: 200,
        json: { items: eventsNewestFirst(historyOf(ctx).kpEvents) },
    }));

    router.add('POST', '/orders/:id/kp-events', { roles: NUMBER_ROLES }, async (ctx) => {
        const body = await ctx.readJson();
        const history = historyOf(ctx);
        const event = kpEventOf(body.event, ctx.user);
        history.kpEvents.push(event);
        return { status: 201, json: { event } };
    });
}

module.exports = { register };
