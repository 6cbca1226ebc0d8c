'use strict';

const crypto = require('crypto');
const { isDeepStrictEqual } = require('util');
const { HttpError } = require('../http_util');
const { badField, compareText } = require('./catalog_routes');
const { instantOf } = require('./installations_routes');
const { leadBook } = require('../lead_book');

// The sales funnel: lead documents under `data`, the cohort funnel, the first-touch settings
// and the rotation of managers. A lead document is written whole by the program (read, merge,
// write back), so the server keeps every key it gets and guards two things: a write must carry
// the revision it read (a colleague's write in between is refused with 409), and the logs inside
// the document only grow, each new entry signed with the caller from the token.

const LIST_LIMIT = 300;
const CONFLICT = 'Данные изменены коллегой — обновите и повторите.';
const HEAD_ONLY = 'Нет прав для этого действия.';
// Leads, their conversations and the rotation are sales work: the head's and the managers'.
// Other staff (a worker's role is tasks and time) read them and write nothing.
const SALES = ['ADMIN', 'MANAGER'];
// Funnel steps in order; DEFERRED and LOST are no steps of it.
const FUNNEL = ['INQUIRY', 'CONTACTED', 'QUALIFIED', 'SITE_SURVEY', 'DESIGN', 'WON'];
const SLA_DEFAULT = { firstTouchMinutes: 15, workStartHour: 9, workEndHour: 18 };
const MEMBER_KEYS = ['name', 'active', 'weight', 'pausedUntil', 'pauseReason', 'missesClearedAt'];
const MAX_TEXT = 2000;

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const absent = (value) => value === undefined || value === null;

function listOf(value) {
    return Array.isArray(value) ? value : [];
}

function editsOf(value) {
    return isObject(value) ? value : {};
}

// The document of a POST or PUT body, checked so that the program can read it back.
function leadDocumentOf(body) {
    const data = body.data;
    if (!isObject(data)) {
        throw badField('data');
    }
    if (typeof data.contactName !== 'string' || data.contactName.trim() === '' || data.contactName.length > MAX_TEXT) {
        throw badField('contactName');
    }
    if (instantOf(data.receivedAt) === null) {
        throw badField('receivedAt');
    }
    for (const key of ['stage', 'source', 'lostReason']) {
        if (!absent(data[key]) && typeof data[key] !== 'string') {
            throw badField(key);
        }
    }
    if (!absent(data.budgetKopecks) && (typeof data.budgetKopecks !== 'number' || !Number.isFinite(data.budgetKopecks))) {
        throw badField('budgetKopecks');
    }
    for (const key of ['history', 'activities']) {
        if (!absent(data[key]) && (!Array.isArray(data[key]) || !data[key].every(isObject))) {
            throw badField(key);
        }
    }
    if (!absent(data.activityEdits)) {
        if (!isObject(data.activityEdits)) {
            throw badField('activityEdits');
        }
        for (const [key, edits] of Object.entries(data.activityEdits)) {
            if (!Array.isArray(edits) || !edits.every(isObject)) {
                throw badField(`activityEdits.${key}`);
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

// Entries of `sent` past the stored ones; the stored ones must come back unchanged.
function appendedEntries(stored, sent, where) {
    if (sent.length < stored.length || stored.some((entry, index) => !isDeepStrictEqual(entry, sent[index]))) {
        throw new HttpError(400, `Записи «${where}» не исправляются и не удаляются — к ним только добавляют новые`);
    }
    return sent.slice(stored.length);
}

function sign(entry, user) {
    entry.by = user.id;
    entry.byName = user.fullName;
}

// Signs the entries that `document` adds to the history, the activities and their edits.
function signNewEntries(stored, document, user) {
    const logs = [['history', 'history'], ['activities', 'activities']];
    for (const [key, where] of logs) {
        if (Array.isArray(document[key])) {
            appendedEntries(listOf(stored[key]), document[key], where).forEach((entry) => sign(entry, user));
        } else if (listOf(stored[key]).length > 0) {
            throw new HttpError(400, `Записи «${where}» не исправляются и не удаляются — к ним только добавляют новые`);
        }
    }
    const storedEdits = editsOf(stored.activityEdits);
    const sentEdits = editsOf(document.activityEdits);
    for (const [key, edits] of Object.entries(storedEdits)) {
        if (Array.isArray(edits) && edits.length > 0 && !Array.isArray(sentEdits[key])) {
            throw new HttpError(400, 'Записи «activityEdits» не исправляются и не удаляются — к ним только добавляют новые');
        }
    }
    for (const [key, edits] of Object.entries(sentEdits)) {
        appendedEntries(listOf(storedEdits[key]), edits, 'activityEdits').forEach((entry) => sign(entry, user));
    }
}

// Every instant the document names: when it was received, changed, touched, logged.
function touchedMsOf({ document, writtenMs }) {
    const times = [document.receivedAt, document.stageChangedAt, document.closedAt, document.firstTouchAt];
    for (const entry of [...listOf(document.history), ...listOf(document.activities)]) {
        times.push(isObject(entry) ? entry.at : null);
    }
    for (const edits of Object.values(editsOf(document.activityEdits))) {
        for (const edit of listOf(edits)) {
            times.push(isObject(edit) ? edit.at : null);
        }
    }
    let latest = writtenMs === null ? -Infinity : writtenMs;
    for (const text of times) {
        const ms = instantOf(text);
        if (ms !== null && ms > latest) {
            latest = ms;
        }
    }
    return latest;
}

// How far along the funnel a lead got by its history and its stage: an index into FUNNEL.
function furthestStep(document) {
    let furthest = 0;
    const consider = (code) => {
        const index = FUNNEL.indexOf(code);
        if (index > furthest) {
            furthest = index;
        }
    };
    consider(document.stage);
    for (const entry of listOf(document.history)) {
        if (isObject(entry) && entry.kind === 'STAGE') {
            consider(entry.from);
            consider(entry.to);
        }
    }
    return furthest;
}

// The cohort of leads received in [fromMs, toMs): how many reached each step or went further.
function cohortFunnel(documents, fromMs, toMs) {
    const cohort = documents.filter((document) => {
        const received = instantOf(document.receivedAt);
        return document.deleted !== true && received !== null && received >= fromMs && received < toMs;
    });
    const reached = FUNNEL.map((code, index) => cohort.filter((document) => furthestStep(document) >= index).length);
    const stages = FUNNEL.map((code, index) => ({
        code,
        reached: reached[index],
        convFromPrev: index === 0 || reached[index - 1] === 0 ? null : Math.round((reached[index] * 1000) / reached[index - 1]) / 10,
    }));
    return {
        cohortTotal: cohort.length,
        stages,
        lostCount: cohort.filter((document) => document.stage === 'LOST').length,
    };
}

function requiredInstant(ctx, key) {
    const ms = instantOf(ctx.query.get(key));
    if (ms === null) {
        throw new HttpError(400, `Параметр «${key}» заполнен неверно`);
    }
    return ms;
}

function slaValueOf(body) {
    const value = body.value;
    if (!isObject(value)) {
        throw badField('value');
    }
    const ranges = { firstTouchMinutes: [1, 1440], workStartHour: [0, 23], workEndHour: [1, 24] };
    const settings = {};
    for (const [key, [min, max]] of Object.entries(ranges)) {
        if (!Number.isInteger(value[key]) || value[key] < min || value[key] > max) {
            throw badField(key);
        }
        settings[key] = value[key];
    }
    if (settings.workEndHour <= settings.workStartHour) {
        throw new HttpError(400, 'Рабочий день должен кончаться позже, чем начинается');
    }
    return settings;
}

// The checked value of one member field; a null clears it (a cleared name is refused).
function memberValue(key, value) {
    if (value === null) {
        if (key === 'name') {
            throw badField(key);
        }
        return null;
    }
    switch (key) {
        case 'name':
        case 'pauseReason':
            if (typeof value !== 'string' || value.length > MAX_TEXT || (key === 'name' && value.trim() === '')) {
                throw badField(key);
            }
            return key === 'name' ? value.trim() : value;
        case 'active':
            if (typeof value !== 'boolean') {
                throw badField(key);
            }
            return value;
        case 'weight':
            if (typeof value !== 'number' || !(value > 0 && value <= 10)) {
                throw badField(key);
            }
            return value;
        default: // pausedUntil, missesClearedAt
            if (instantOf(value) === null) {
                throw badField(key);
            }
            return value;
    }
}

function newMember(user) {
    return { name: (user.fullName || '').trim(), weight: 1, active: true, pausedUntil: null, pauseReason: null, missesClearedAt: null };
}

function register(router, { store }) {
    const bookOf = (ctx) => leadBook(store, ctx.tenant.id);

    function existing(ctx) {
        const record = bookOf(ctx).leads.get(ctx.params.id);
        if (!record) {
            throw new HttpError(404, 'Обращение не найдено');
        }
        return record;
    }

    // Newest received first, at most LIST_LIMIT; optional `customerId` and `touchedSince`.
    router.add('GET', '/leads', {}, async (ctx) => {
        const customerId = ctx.query.get('customerId');
        const since = ctx.query.get('touchedSince');
        const sinceMs = since === null || since === '' ? null : instantOf(since);
        if (since !== null && since !== '' && sinceMs === null) {
            throw new HttpError(400, 'Параметр «touchedSince» заполнен неверно');
        }
        const records = [...bookOf(ctx).leads.values()]
            .filter(({ document }) => customerId === null || customerId === '' || document.customerId === customerId)
            .filter((record) => sinceMs === null || touchedMsOf(record) >= sinceMs)
            .map(({ document }) => ({ document, received: instantOf(document.receivedAt) ?? -Infinity }))
            .sort((a, b) => b.received - a.received || compareText(a.document.id, b.document.id));
        return { status: 200, json: { items: records.slice(0, LIST_LIMIT).map(({ document }) => document) } };
    });

    // Registered before "/leads/:id": the router takes the first pattern that matches.
    router.add('GET', '/leads/analytics/funnel', { roles: ['ADMIN'] }, async (ctx) => {
        const fromMs = requiredInstant(ctx, 'from');
        const toMs = requiredInstant(ctx, 'to');
        const documents = [...bookOf(ctx).leads.values()].map(({ document }) => document);
        return { status: 200, json: cohortFunnel(documents, fromMs, toMs) };
    });

    router.add('GET', '/leads/rotation', {}, async (ctx) => {
        const items = [...bookOf(ctx).rotation.entries()]
            .map(([uid, data]) => ({ uid, data }))
            .sort((a, b) => compareText(a.data.name.toLowerCase(), b.data.name.toLowerCase()) || compareText(a.uid, b.uid));
        return { status: 200, json: { items } };
    });

    // Changes the named fields; a uid not yet listed joins the rotation. Weights, the clearing of
    // missed deadlines and other people's members are the head's.
    router.add('PUT', '/leads/rotation/:uid', { roles: SALES }, async (ctx) => {
        const body = await ctx.readJson();
        const staff = store.users.get(ctx.params.uid);
        if (!staff || staff.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Сотрудник не найден');
        }
        const fields = body.fields;
        if (!isObject(fields)) {
            throw badField('fields');
        }
        const changes = {};
        for (const [key, value] of Object.entries(fields)) {
            if (!MEMBER_KEYS.includes(key)) {
                throw badField(key);
            }
            changes[key] = memberValue(key, value);
        }
        const headOnly = staff.id !== ctx.user.id || 'weight' in changes || 'missesClearedAt' in changes;
        if (headOnly && ctx.user.role !== 'ADMIN') {
            throw new HttpError(403, HEAD_ONLY);
        }
        const rotation = bookOf(ctx).rotation;
        const member = { ...(rotation.get(staff.id) || newMember(staff)), ...changes };
        // The list drops a nameless member: he would never be shown nor given leads.
        if (member.name.trim() === '') {
            throw badField('name');
        }
        rotation.set(staff.id, member);
        return { status: 200, json: { uid: staff.id, data: member } };
    });

    router.add('GET', '/leads/:id', {}, async (ctx) => ({ status: 200, json: { data: existing(ctx).document } }));

    router.add('POST', '/leads', { roles: SALES }, async (ctx) => {
        const body = await ctx.readJson();
        const sent = leadDocumentOf(body);
        signNewEntries({}, sent, ctx.user);
        const id = crypto.randomUUID();
        const document = { id, ...sent, revision: 1 };
        document.id = id;
        bookOf(ctx).leads.set(id, { document, writtenMs: store.stamp() });
        return { status: 201, json: { id, data: document } };
    });

    // The whole document, as read with the changes merged; refused when it carries another
    // revision than the stored one.
    router.add('PUT', '/leads/:id', { roles: SALES }, async (ctx) => {
        const body = await ctx.readJson();
        const record = existing(ctx);
        const sent = leadDocumentOf(body);
        if (sent.revision !== record.document.revision) {
            throw new HttpError(409, CONFLICT);
        }
        signNewEntries(record.document, sent, ctx.user);
        const document = { ...sent, id: record.document.id, revision: record.document.revision + 1 };
        bookOf(ctx).leads.set(document.id, { document, writtenMs: store.stamp() });
        return { status: 200, json: { data: document } };
    });

    router.add('GET', '/settings/leadSla', {}, async (ctx) => ({
        status: 200,
        json: { key: 'leadSla', value: bookOf(ctx).leadSla || { ...SLA_DEFAULT } },
    }));

    router.add('PUT', '/settings/leadSla', { roles: ['ADMIN'] }, async (ctx) => {
        const body = await ctx.readJson();
        const book = bookOf(ctx);
        book.leadSla = slaValueOf(body);
        return { status: 200, json: { key: 'leadSla', value: book.leadSla } };
    });
}

module.exports = { register, cohortFunnel, FUNNEL, SALES };
