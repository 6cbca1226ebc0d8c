'use strict';

const { HttpError } = require('../http_util');
const { compareText } = require('./catalog_routes');
const { leadBook } = require('../lead_book');

// Staff time: one user's work days between two dates. Every staff member reads anybody's days
// (each client runs the lead rotation, which scales shares by the hours worked), but where a
// shift was started is shown only to the head and to the user himself.

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

function dayParam(ctx, key) {
    const value = ctx.query.get(key);
    if (value === null || !DAY_KEY.test(value)) {
        throw new HttpError(400, `Параметр «${key}» заполнен неверно`);
    }
    return value;
}

function withoutPositions(day) {
    return {
        ...day,
        spans: day.spans.map((span) => {
            const { startLat, startLng, ...rest } = span;
            return rest;
        }),
    };
}

function register(router, { store }) {
    router.add('GET', '/timesheet/days', {}, async (ctx) => {
        const userId = ctx.query.get('userId');
        if (userId === null || userId === '') {
            throw new HttpError(400, 'Параметр «userId» заполнен неверно');
        }
        const from = dayParam(ctx, 'from');
        const to = dayParam(ctx, 'to');
        const seesPositions = ctx.user.role === 'ADMIN' || ctx.user.id === userId;
        const days = [...leadBook(store, ctx.tenant.id).workDays.values()]
            .filter((day) => day.userId === userId && day.date >= from && day.date <= to)
            .sort((a, b) => compareText(a.date, b.date))
            .map((day) => (seesPositions ? day : withoutPositions(day)));
        return { status: 200, json: { days } };
    });
}

module.exports = { register };
