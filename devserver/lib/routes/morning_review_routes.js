'use strict';

const { HttpError } = require('../http_util');
const { badField, compareText } = require('./catalog_routes');
const { instantOf } = require('./installations_routes');
const { leadBook } = require('../lead_book');

// The head's morning review: marks that resolve rows of a morning's summary, the keys of the rows
// each morning showed, and the keys resolved since a day, from which the program reckons the
// review debt. A row key is "<day>_<kind>_<ref>". The resolver of a mark is the caller from the
// token, whatever the body says.

const KINDS = ['unanswered', 'deferred', 'stages'];
const ACTIONS = ['talked', 'take', 'false'];
const NOTE_LIMIT = 500;
const MAX_REF = 2000;
// A morning shows a few dozen rows; the cap only keeps one request from filling the memory.
const MAX_SNAPSHOT_KEYS = 5000;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// "YYYY-MM-DD" of a real calendar day, else null.
function dayOf(value) {
    return typeof value === 'string' && value.length === 10 && instantOf(value) !== null ? value : null;
}

function requiredDay(ctx, key) {
    const day = dayOf(ctx.query.get(key));
    if (day === null) {
        throw new HttpError(400, `Параметр «${key}» заполнен неверно`);
    }
    return day;
}

function reviewKey(day, kind, ref) {
    return `${day}_${kind}_${ref}`;
}

// The stored form of a sent mark; "byId" and "byName" are the caller's.
function markOf(body, user) {
    if (typeof body.key !== 'string') {
        throw badField('key');
    }
    const data = body.data;
    if (!isObject(data)) {
        throw badField('data');
    }
    const day = dayOf(data.day);
    if (day === null) {
        throw badField('day');
    }
    if (!KINDS.includes(data.kind)) {
        throw badField('kind');
    }
    if (typeof data.ref !== 'string' || data.ref === '' || data.ref.length > MAX_REF) {
        throw badField('ref');
    }
    if (!ACTIONS.includes(data.action)) {
        throw badField('action');
    }
    if (data.note !== undefined && data.note !== null && typeof data.note !== 'string') {
        throw badField('note');
    }
    if (instantOf(data.at) === null || data.at.length === 10) {
        throw badField('at');
    }
    if (body.key !== reviewKey(day, data.kind, data.ref)) {
        throw new HttpError(400, 'Ключ не соответствует дню, виду и строке отметки');
    }
    const note = (data.note || '').trim().slice(0, NOTE_LIMIT);
    return { day, kind: data.kind, ref: data.ref, action: data.action, note, byId: user.id, byName: user.fullName, at: data.at };
}

function snapshotOf(body) {
    const day = dayOf(body.day);
    if (day === null) {
        throw badField('day');
    }
    const keys = body.keys;
    if (!Array.isArray(keys) || keys.length > MAX_SNAPSHOT_KEYS || !keys.every((key) => typeof key === 'string' && key !== '' && key.length <= MAX_REF)) {
        throw badField('keys');
    }
    return { day, keys };
}

function register(router, { store }) {
    const bookOf = (ctx) => leadBook(store, ctx.tenant.id);
    const HEAD = { roles: ['ADMIN'] };

    // The marks of the rows of one morning, oldest resolution first.
    router.add('GET', '/morning-review', HEAD, async (ctx) => {
        const day = requiredDay(ctx, 'day');
        const marks = [...bookOf(ctx).reviewMarks.values()]
            .filter((mark) => mark.day === day)
            .sort((a, b) => instantOf(a.at) - instantOf(b.at) || compareText(a.ref, b.ref));
        return { status: 200, json: { day, marks } };
    });

    // Resolving a row again replaces its mark.
    router.add('PUT', '/morning-review/mark', HEAD, async (ctx) => {
        const mark = markOf(await ctx.readJson(), ctx.user);
        const key = reviewKey(mark.day, mark.kind, mark.ref);
        bookOf(ctx).reviewMarks.set(key, mark);
        return { status: 200, json: { key, data: mark } };
    });

    // The summary sends its rows on every showing; a row once shown that morning stays shown.
    router.add('POST', '/morning-review/days/snapshot', HEAD, async (ctx) => {
        const { day, keys } = snapshotOf(await ctx.readJson());
        const snapshots = bookOf(ctx).reviewSnapshots;
        const stored = snapshots.get(day) || [];
        const known = new Set(stored);
        for (const key of keys) {
            if (!known.has(key)) {
                known.add(key);
                stored.push(key);
            }
        }
        snapshots.set(day, stored);
        return { status: 200, json: { day, count: stored.length } };
    });

    router.add('GET', '/morning-review/days', HEAD, async (ctx) => {
        const from = requiredDay(ctx, 'from');
        const days = {};
        for (const day of [...bookOf(ctx).reviewSnapshots.keys()].filter((d) => d >= from).sort()) {
            days[day] = bookOf(ctx).reviewSnapshots.get(day);
        }
        return { status: 200, json: { days } };
    });

    // Keys resolved on or after the day: by the day of the resolution, or of the row when the
    // resolver's clock put the resolution before the row's own morning.
    router.add('GET', '/morning-review/resolved', HEAD, async (ctx) => {
        const from = requiredDay(ctx, 'from');
        const keys = [];
        for (const [key, mark] of bookOf(ctx).reviewMarks) {
            const resolvedDay = mark.at.slice(0, 10) > mark.day ? mark.at.slice(0, 10) : mark.day;
            if (resolvedDay >= from) {
                keys.push(key);
            }
        }
        return { status: 200, json: { keys: keys.sort(compareText) } };
    });
}

module.exports = { register, reviewKey };
