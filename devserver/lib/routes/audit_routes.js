'use strict';

const { HttpError } = require('../http_util');

// The organisation's change log, read only. Each tenant gets a few demo events the first time
// its log is read.

const PAGE_SIZE_MAX = 200;
const DAY_MS = 24 * 60 * 60 * 1000;

function seedEvents(ctx) {
    const now = Date.now();
    const who = { fullName: ctx.user.fullName || null, email: ctx.user.email || null };
    const samples = [
        ['CREATE', 'customer', 'c-101', 'Новый клиент: Иванова А. П.'],
        ['CREATE', 'order', '1042', 'Заказ на памятник из гранита'],
        ['UPDATE', 'order', '1042', 'Статус: в работе'],
        ['UPDATE', 'catalog_item', 'st-7', 'Цена изменена'],
        ['DELETE', 'customer', 'c-99', null],
    ];
    return samples.map(([action, entity, entityId, summary], index) => ({
        id: `audit-${index + 1}`,
        action,
        entity,
        entityId,
        summary,
        user: who,
        createdAt: new Date(now - (samples.length - index) * DAY_MS).toISOString(),
    }));
}

function dateParam(query, key) {
    const raw = query.get(key);
    if (raw === null || raw === '') {
        return null;
    }
    const ms = Date.parse(raw);
    if (Number.isNaN(ms)) {
        throw new HttpError(400, `Параметр «${key}» должен быть датой`);
    }
    return ms;
}

function positiveInt(query, key, fallback) {
    const raw = query.get(key);
    const value = raw === null ? fallback : Number(raw);
    if (!Number.isInteger(value) || value < 1) {
        throw new HttpError(400, `Параметр «${key}» должен быть целым числом больше нуля`);
    }
    return value;
}

function register(router) {
    const logs = new Map();

    router.add('GET', '/audit', {}, async (ctx) => {
        if (!logs.has(ctx.tenant.id)) {
            logs.set(ctx.tenant.id, seedEvents(ctx));
        }
        const entity = ctx.query.get('entity');
        const from = dateParam(ctx.query, 'from');
        const to = dateParam(ctx.query, 'to');
        const page = positiveInt(ctx.query, 'page', 1);
        const pageSize = Math.min(PAGE_SIZE_MAX, positiveInt(ctx.query, 'pageSize', 50));
        const matching = logs.get(ctx.tenant.id)
            .filter((event) => !entity || event.entity === entity)
            .filter((event) => from === null || Date.parse(event.createdAt) >= from)
            .filter((event) => to === null || Date.parse(event.createdAt) <= to)
            .sort((a, b) => b.createdAt.localeCompare(a.createdAt));
        const pages = Math.max(1, Math.ceil(matching.length / pageSize));
        return {
            status: 200,
            json: {
                events: matching.slice((page - 1) * pageSize, page * pageSize),
                total: matching.length,
                pages,
                page,
            },
        };
    });
}

module.exports = { register, positiveInt };
