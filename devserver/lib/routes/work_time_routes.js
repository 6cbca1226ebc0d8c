'use strict';

const { isDeepStrictEqual } = require('node:util');
const { HttpError } = require('../http_util');
const { compareText } = require('./catalog_routes');
const { leadBook } = require('../lead_book');
const { tenantBooks } = require('../tenant_books');
const { ROLE_RANKS } = require('../store');

// Staff time beyond the day reads: saving work days, the month's days, approvals that lock a
// month, the office position and each user's work pattern. The days themselves live in the
// sales funnel's book, where the rotation reads them.

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
// Staff who work shifts mark their days, from WORKER up; a viewer only looks.
const DAY_WRITERS = Object.keys(ROLE_RANKS).filter((role) => ROLE_RANKS[role] >= ROLE_RANKS.WORKER);
const MONTH_KEY = /^\d{4}-\d{2}$/;
const PATTERNS = ['daily', '5/2', '2/2'];

const workTimeBook = tenantBooks(() => ({
    approvals: new Map(), // `${userId}_${ym}` -> { userId, ym, minutes, approvedByName, approvedById, approvedAt }
    officeLocation: null, // { lat, lng } once written
    schedules: new Map(), // userId -> { pattern, anchor? }
}));

const isText = (value) => typeof value === 'string';
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isNumber = (value) => typeof value === 'number' && Number.isFinite(value);

function bad(message) {
    return new HttpError(400, message);
}

function monthParam(ctx) {
    const ym = ctx.query.get('ym');
    if (ym === null || !MONTH_KEY.test(ym)) {
        throw bad('Параметр «ym» заполнен неверно');
    }
    return ym;
}

// A span as the program writes it: texts for times, lists for breaks and edits.
function checkSpan(span) {
    if (!isObject(span) || !isText(span.start) || !(span.end === null || isText(span.end)) || !Array.isArray(span.breaks)) {
        throw bad('Смена записана неверно');
    }
    for (const pause of span.breaks) {
        if (!isObject(pause) || !isText(pause.start) || !(pause.end === null || isText(pause.end))) {
            throw bad('Перерыв записан неверно');
        }
    }
    if (span.edits !== undefined && !Array.isArray(span.edits)) {
        throw bad('Правки смены записаны неверно');
    }
}

function dayOf(body) {
    if (!isObject(body) || !isText(body.userId) || body.userId === '' || !isText(body.date) || !DAY_KEY.test(body.date)) {
        throw bad('День записан неверно');
    }
    const { userId, date } = body;
    if (body.id !== `${userId}_${date}` || body.month !== date.slice(0, 7) || !isText(body.userName)) {
        throw bad('День записан неверно');
    }
    const data = body.data;
    if (!isObject(data) || data.userId !== userId || data.date !== date || !Array.isArray(data.spans)) {
        throw bad('День записан неверно');
    }
    data.spans.forEach(checkSpan);
    return { ...data, id: body.id, userId, userName: body.userName, date, month: body.month };
}

// Only the last span, left open, gains an end and the forgotten mark, and its running break
// ends with it: the closing of a forgotten shift, which even an approved month lets through.
function closesForgottenShift(stored, next) {
    if (!stored || stored.spans.length === 0 || stored.spans.length !== next.spans.length) {
        return false;
    }
    const last = stored.spans.length - 1;
    for (let index = 0; index < last; index += 1) {
        if (!isDeepStrictEqual(stored.spans[index], next.spans[index])) {
            return false;
        }
    }
    const before = stored.spans[last];
    const after = next.spans[last];
    if (before.end !== null || !isText(after.end) || after.autoClosed !== true) {
        return false;
    }
    const breaks = before.breaks.map((pause, index) =>
        index === before.breaks.length - 1 && pause.end === null ? { ...pause, end: after.end } : pause);
    const expected = { ...before, end: after.end, autoClosed: true, breaks };
    return isDeepStrictEqual(expected, after);
}

function approvalOf(body) {
    if (!isObject(body) || !isText(body.userId) || body.userId === '' || !isText(body.ym) || !MONTH_KEY.test(body.ym)
        || !Number.isInteger(body.minutes) || body.minutes < 0 || !isText(body.approvedByName)) {
        throw bad('Утверждение записано неверно');
    }
    return body;
}

function officeOf(body) {
    const value = isObject(body) ? body.value : undefined;
    if (!isObject(value) || !isNumber(value.lat) || !isNumber(value.lng)
        || Math.abs(value.lat) > 90 || Math.abs(value.lng) > 180) {
        throw bad('Координаты офиса заполнены неверно');
    }
    return { lat: value.lat, lng: value.lng };
}

function scheduleOf(body) {
    const value = isObject(body) ? body.value : undefined;
    if (!isObject(value) || !PATTERNS.includes(value.pattern)) {
        throw bad('График заполнен неверно');
    }
    if (value.anchor === undefined) {
        return { pattern: value.pattern };
    }
    if (!isText(value.anchor) || !DAY_KEY.test(value.anchor.slice(0, 10))) {
        throw bad('Начало графика заполнено неверно');
    }
    return { pattern: value.pattern, anchor: value.anchor };
}

function register(router, { store }) {
    const bookOf = (ctx) => workTimeBook(store, ctx.tenant.id);
    const daysOf = (ctx) => leadBook(store, ctx.tenant.id).workDays;
    const isStaff = (ctx, userId) => store.users.has(userId) && store.users.get(userId).tenantId === ctx.tenant.id;

    router.add('POST', '/timesheet/days', { roles: DAY_WRITERS }, async (ctx) => {
        const day = dayOf(await ctx.readJson());
        if (day.userId !== ctx.user.id && ctx.user.role !== 'ADMIN') {
            throw new HttpError(403, 'Можно отмечать только свой день');
        }
        if (!isStaff(ctx, day.userId)) {
            throw bad('Сотрудник не найден');
        }
        const stored = daysOf(ctx).get(day.id);
        if (bookOf(ctx).approvals.has(`${day.userId}_${day.month}`) && !closesForgottenShift(stored, day)) {
            throw new HttpError(409, 'Табель за месяц утверждён — смену не изменить');
        }
        daysOf(ctx).set(day.id, day);
        return { status: 200, json: { day } };
    });

    router.add('GET', '/timesheet/month', { roles: ['ADMIN'] }, async (ctx) => {
        const ym = monthParam(ctx);
        const days = [...daysOf(ctx).values()]
            .filter((day) => day.month === ym)
            .sort((a, b) => compareText(a.date, b.date) || compareText(a.userId, b.userId));
        return { status: 200, json: { days } };
    });

    // Anyone learns whether his own month is approved; the head sees every approval.
    router.add('GET', '/timesheet/approvals', {}, async (ctx) => {
        const ym = monthParam(ctx);
        const userId = ctx.query.get('userId') || null;
        if (ctx.user.role !== 'ADMIN' && userId !== ctx.user.id) {
            throw new HttpError(403, 'Нет прав для этого действия.');
        }
        const approvals = [...bookOf(ctx).approvals.values()]
            .filter((approval) => approval.ym === ym && (userId === null || approval.userId === userId))
            .sort((a, b) => compareText(a.userId, b.userId))
            .map(({ approvedByName, minutes, userId: uid, ym: month }) => ({ approvedByName, minutes, userId: uid, ym: month }));
        return { status: 200, json: { approvals } };
    });

    router.add('POST', '/timesheet/approve', { roles: ['ADMIN'] }, async (ctx) => {
        const { userId, ym, minutes, approvedByName } = approvalOf(await ctx.readJson());
        if (!isStaff(ctx, userId)) {
            throw bad('Сотрудник не найден');
        }
        const approval = { userId, ym, minutes, approvedByName, approvedById: ctx.user.id, approvedAt: new Date(store.now()).toISOString() };
        bookOf(ctx).approvals.set(`${userId}_${ym}`, approval);
        return { status: 200, json: { approval } };
    });

    router.add('GET', '/settings/officeLocation', {}, async (ctx) => ({
        status: 200,
        json: { key: 'officeLocation', value: bookOf(ctx).officeLocation },
    }));

    router.add('PUT', '/settings/officeLocation', { roles: ['ADMIN'] }, async (ctx) => {
        const book = bookOf(ctx);
        book.officeLocation = officeOf(await ctx.readJson());
        return { status: 200, json: { key: 'officeLocation', value: book.officeLocation } };
    });

    router.add('GET', '/settings/workSchedule_:userId', {}, async (ctx) => ({
        status: 200,
        json: { key: `workSchedule_${ctx.params.userId}`, value: bookOf(ctx).schedules.get(ctx.params.userId) || null },
    }));

    router.add('PUT', '/settings/workSchedule_:userId', { roles: ['ADMIN'] }, async (ctx) => {
        const { userId } = ctx.params;
        if (!isStaff(ctx, userId)) {
            throw new HttpError(404, 'Сотрудник не найден');
        }
        const value = scheduleOf(await ctx.readJson());
        bookOf(ctx).schedules.set(userId, value);
        return { status: 200, json: { key: `workSchedule_${userId}`, value } };
    });
}

module.exports = { register, workTimeBook };
