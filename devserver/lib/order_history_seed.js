'use strict';

const { orderHistory } = require('./order_history_book');
const { toKopecks, lineTotalKopecks } = require('./order_book');

// The estimate history of one demo order in CONTRACT: a first quote without engraving, a
// second after the customer asked for changes, and the current estimate recorded when the
// contract was printed; with the proposal events between them. Times follow the order's
// creation, so they are the same on every start.

const HOUR = 60 * 60 * 1000;
const DAY = 24 * HOUR;
const iso = (ms) => new Date(ms).toISOString();

function versionLineOf(line, overrides = {}) {
    const merged = { ...line, ...overrides };
    return {
        code: merged.code,
        name: merged.name,
        uom: merged.uom,
        qty: merged.qty,
        unitKopecks: toKopecks(merged.unitPrice),
        totalKopecks: lineTotalKopecks(merged),
    };
}

function snapshot(seq, at, lines, user, extra = {}) {
    return {
        seq,
        at: iso(at),
        lines,
        totalKopecks: lines.reduce((sum, line) => sum + line.totalKopecks, 0),
        currency: 'BYN',
        docType: null,
        docNumber: null,
        by: user.id,
        byName: user.fullName,
        ...extra,
    };
}

function seedOrderHistory(store, tenant) {
    const manager = [...store.users.values()].find((user) => user.tenantId === tenant.id && user.role === 'MANAGER');
    const book = store.orders(tenant.id);
    const order = [...book.orders.values()].find(
        (candidate) => candidate.status === 'CONTRACT' && candidate.currency === 'BYN' && candidate.items.length >= 3,
    );
    if (!manager || !order) {
        return;
    }
    const [monument, ...rest] = order.items;
    const engraving = rest.find((line) => line.customRef === 'custom:engraving');
    const others = rest.filter((line) => line !== engraving);
    const created = Date.parse(order.createdAt);
    const history = orderHistory(store, tenant.id, order.id);

    const first = snapshot(1, created + 2 * HOUR, [monument, ...others].map((line) => versionLineOf(line)), manager);
    const secondLines = [monument, ...rest].map((line) => (line === engraving ? versionLineOf(line, { unitPrice: line.unitPrice - 45 }) : versionLineOf(line)));
    const second = snapshot(2, created + 2 * DAY, secondLines, manager);
    const third = snapshot(3, created + 4 * DAY, order.items.map((line) => versionLineOf(line)), manager, { docType: 'contract', docNumber: '14/2025' });
    history.versions.push(first, second, third);

    const by = { by: manager.id, byName: manager.fullName };
    const sentOf = (version, channel, at, comment) => ({
        type: 'SENT', at: iso(at), channel, ...(comment ? { comment } : {}),
        totalKopecks: version.totalKopecks, currency: 'BYN', lines: version.lines.length, ...by,
    });
    history.kpEvents.push(
        sentOf(first, 'VIBER', created + 3 * HOUR, 'Первый вариант: памятник и установка, без гравировки'),
        { type: 'SEEN', at: iso(created + 5 * HOUR), ...by },
        { type: 'REVISE', at: iso(created + DAY), comment: 'Просит добавить гравировку портрета и надписи', ...by },
        sentOf(second, 'EMAIL', created + 2 * DAY + HOUR),
        { type: 'VISIT', at: iso(created + 3 * DAY), comment: 'Хочет вместе посмотреть место на кладбище до установки', ...by },
        sentOf(third, 'APP', created + 4 * DAY - HOUR),
        { type: 'APPROVED', at: iso(created + 4 * DAY - 30 * 60 * 1000), comment: 'Согласовали по телефону, договор подписывает в офисе', ...by },
    );
}

module.exports = { seedOrderHistory };
