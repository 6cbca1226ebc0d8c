'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { badField, compareText } = require('./catalog_routes');
const { instantOf } = require('./installations_routes');
const { siteVisitBook } = require('../site_visit_book');
const { localIso } = require('../lead_book');

// Surveyors' site visits: documents under `data` that the program writes whole (read, change
// its keys, write back). The server keeps every key it gets and, as with leads, refuses a write
// that does not carry the revision it read. The check-in on site is the server's own write.
// Working hours are one document per surveyor key.

// Planning visits, changing them and checking in is the office's and the foreman's work; a
// worker's role is tasks and time.
const VISIT_WRITERS = ['ADMIN', 'MANAGER', 'FOREMAN'];
const HOURS_WRITERS = ['ADMIN', 'MANAGER'];
const CONFLICT = 'Данные изменены коллегой — обновите и повторите.';
const NOT_FOUND = 'Выезд не найден';
const FINAL = ['DONE', 'CANCELED', 'RESCHEDULED'];
const STATUS_LABELS = {
    PLANNED: 'Запланирован',
    CONFIRMED: 'Подтверждён',
    ENROUTE: 'В пути',
    ONSITE: 'На месте',
    DONE: 'Выполнен',
    FAILED: 'Сорвался',
    CANCELED: 'Отменён',
    RESCHEDULED: 'Перенесён',
};
const MAX_TEXT = 2000;
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const absent = (value) => value === undefined || value === null;

function requiredText(data, key) {
    if (typeof data[key] !== 'string' || data[key].trim() === '' || data[key].length > MAX_TEXT) {
        throw badField(key);
    }
}

// The document of a POST or PUT body, checked so far that the program can read it back; every
// key is kept as sent.
function visitDocumentOf(body) {
    const data = body.data;
    if (!isObject(data)) {
        throw badField('data');
    }
    requiredText(data, 'contactName');
    requiredText(data, 'surveyor');
    if (instantOf(data.plannedAt) === null) {
        throw badField('plannedAt');
    }
    for (const key of ['status', 'zone', 'failReason', 'leadId', 'phone', 'address', 'note']) {
        if (!absent(data[key]) && (typeof data[key] !== 'string' || data[key].length > MAX_TEXT)) {
            throw badField(key);
        }
    }
    if (!absent(data.durationMin) && (typeof data.durationMin !== 'number' || !Number.isFinite(data.durationMin))) {
        throw badField('durationMin');
    }
    for (const key of ['deleted', 'clientPresent']) {
        if (!absent(data[key]) && typeof data[key] !== 'boolean') {
            throw badField(key);
        }
    }
    for (const key of ['burial', 'checklist']) {
        if (!absent(data[key]) && !isObject(data[key])) {
            throw badField(key);
        }
    }
    for (const key of ['statusLog', 'photos']) {
        if (!absent(data[key]) && (!Array.isArray(data[key]) || !data[key].every(isObject))) {
            throw badField(key);
        }
    }
    const document = {};
    for (const [key, value] of Object.entries(data)) {
        if (key !== '__proto__') {
            document[key] = value;
        }
    }
    return document;
}

// A working window [startMin, endMin] of one day.
function isWindow(value) {
    return Array.isArray(value) && value.length === 2 && value.every(Number.isInteger)
        && value[0] >= 0 && value[0] < value[1] && value[1] <= 1440;
}

// The hours of a PUT body: "weekly" from weekday "1".."7" to a window, "exceptions" from a day
// key to a window or null (a day off); other keys kept.
function hoursDocumentOf(body) {
    const data = body.data;
    if (!isObject(data)) {
        throw badField('data');
    }
    if (!absent(data.weekly)) {
        if (!isObject(data.weekly)) {
            throw badField('weekly');
        }
        for (const [day, window] of Object.entries(data.weekly)) {
            if (!/^[1-7]$/.test(day) || !isWindow(window)) {
                throw badField(`weekly.${day}`);
            }
        }
    }
    if (!absent(data.exceptions)) {
        if (!isObject(data.exceptions)) {
            throw badField('exceptions');
        }
        for (const [day, window] of Object.entries(data.exceptions)) {
            if (!DAY_KEY.test(day) || instantOf(day) === null || (window !== null && !isWindow(window))) {
                throw badField(`exceptions.${day}`);
            }
        }
    }
    const document = {};
    for (const [key, value] of Object.entries(data)) {
        if (key !== '__proto__') {
            document[key] = value;
        }
    }
    return document;
}

function coordinate(body, key, limit) {
    const value = body[key];
    if (typeof value !== 'number' || !Number.isFinite(value) || Math.abs(value) > limit) {
        throw badField(key);
    }
    return value;
}

function register(router, { store }) {
    const bookOf = (ctx) => siteVisitBook(store, ctx.tenant.id);

    function existing(ctx) {
        const document = bookOf(ctx).visits.get(ctx.params.id);
        if (!document) {
            throw new HttpError(404, NOT_FOUND);
        }
        return document;
    }

    // By the window [from, to) on `plannedAt`, earliest first, or every visit of a lead.
    router.add('GET', '/site-visits', {}, async (ctx) => {
        const leadId = ctx.query.get('leadId');
        const from = ctx.query.get('from');
        const to = ctx.query.get('to');
        let visits = [...bookOf(ctx).visits.values()];
        if (leadId !== null && leadId !== '') {
            visits = visits.filter((document) => document.leadId === leadId);
        } else if (from !== null && to !== null) {
            const fromMs = instantOf(from);
            const toMs = instantOf(to);
            if (fromMs === null || toMs === null) {
                throw new HttpError(400, `Параметр «${fromMs === null ? 'from' : 'to'}» заполнен неверно`);
            }
            visits = visits.filter((document) => {
                const ms = instantOf(document.plannedAt);
                return ms !== null && ms >= fromMs && ms < toMs;
            });
        } else {
            throw new HttpError(400, 'Укажите период (from и to) или обращение (leadId)');
        }
        const items = visits
            .map((document) => ({ document, at: instantOf(document.plannedAt) ?? Infinity }))
            .sort((a, b) => a.at - b.at || compareText(a.document.id, b.document.id))
            .map(({ document }) => document);
        return { status: 200, json: { items } };
    });

    // Registered before "/site-visits/:id" so that "availability" is no visit id.
    router.add('GET', '/site-visits/availability/:key', {}, async (ctx) => {
        const hours = bookOf(ctx).availability.get(ctx.params.key);
        return { status: 200, json: hours ? { surveyor: hours.surveyor, data: hours.data } : { surveyor: null, data: null } };
    });

    router.add('PUT', '/site-visits/availability/:key', { roles: HOURS_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        if (typeof body.surveyor !== 'string' || body.surveyor.trim() === '' || body.surveyor.length > MAX_TEXT) {
            throw badField('surveyor');
        }
        const hours = { surveyor: body.surveyor, data: hoursDocumentOf(body) };
        bookOf(ctx).availability.set(ctx.params.key, hours);
        return { status: 200, json: hours };
    });

    router.add('GET', '/site-visits/:id', {}, async (ctx) => {
        const document = existing(ctx);
        return { status: 200, json: { id: document.id, data: document } };
    });

    router.add('POST', '/site-visits', { roles: VISIT_WRITERS }, async (ctx) => {
        const sent = visitDocumentOf(await ctx.readJson());
        const id = crypto.randomUUID();
        const document = { ...sent, id, revision: 1 };
        bookOf(ctx).visits.set(id, document);
        return { status: 201, json: { id, data: document } };
    });

    // The whole document as read with the changes merged; refused when it carries another
    // revision than the stored one.
    router.add('PUT', '/site-visits/:id', { roles: VISIT_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const stored = existing(ctx);
        const sent = visitDocumentOf(body);
        if (sent.revision !== stored.revision) {
            throw new HttpError(409, CONFLICT);
        }
        const document = { ...sent, id: stored.id, revision: stored.revision + 1 };
        bookOf(ctx).visits.set(document.id, document);
        return { status: 200, json: { id: document.id, data: document } };
    });

    // The surveyor is at the plot: the visit goes on site with the position, logged under the
    // caller. A visit already on site keeps its log (a repeated check-in only renews the place).
    router.add('POST', '/site-visits/:id/onsite', { roles: VISIT_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const stored = existing(ctx);
        const lat = coordinate(body, 'lat', 90);
        const lon = coordinate(body, 'lon', 180);
        const from = Object.hasOwn(STATUS_LABELS, stored.status) ? stored.status : 'PLANNED';
        if (FINAL.includes(from)) {
            throw new HttpError(409, 'Выезд закрыт — статус не меняется.');
        }
        if (from === 'FAILED') {
            throw new HttpError(409, `Из «${STATUS_LABELS.FAILED}» нельзя перейти в «${STATUS_LABELS.ONSITE}».`);
        }
        const at = localIso(Date.now());
        const document = { ...stored, checkIn: { lat, lon, at, by: ctx.user.id }, revision: stored.revision + 1 };
        if (from !== 'ONSITE') {
            const log = Array.isArray(stored.statusLog) ? stored.statusLog : [];
            document.status = 'ONSITE';
            document.statusChangedAt = at;
            document.statusLog = [...log, { from, to: 'ONSITE', by: ctx.user.id, byName: ctx.user.fullName, at }];
        }
        bookOf(ctx).visits.set(document.id, document);
        return { status: 200, json: { id: document.id, data: document } };
    });
}

module.exports = { register, VISIT_WRITERS };
