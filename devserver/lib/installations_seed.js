'use strict';

const { stableUuid } = require('./ids');
const { installationBook, ordered } = require('./installation_book');

// Demo installation calendar of one organisation: about forty measurements and installations
// from six weeks back to six weeks ahead of today (local days), a few of them today. Past ones are
// mostly done, some cancelled and some still planned (overdue); one status is "Planned" and one
// empty, which the program does not know; some events were moved with reasons, a few only after
// their day had passed; installations name their crew in a key the program does not model.
// Ids are the same on every start; dates follow today.

const DAY = 24 * 60 * 60 * 1000;
const HOUR = 60 * 60 * 1000;
const EVENT_COUNT = 36;
const SPAN_DAYS = 45;

const EARLY = ['NEW', 'QUOTE', 'CONTRACT'];
const CREWS = ['Бригада № 1 (Ковальчук)', 'Бригада № 2 (Жук)'];
const NOTES = [
    'Позвонить клиенту за день до выезда',
    'Нужен кран-манипулятор',
    'Старый памятник демонтировать',
    'Ключ от ограды у сторожа',
];
const REASONS = [
    'Клиент попросил перенести',
    'Дождь: работы на кладбище невозможны',
    'Памятник не готов к сроку',
    'Бригада занята на другом объекте',
];

function seedInstallations(store, tenant, nowMs = Date.now()) {
    const book = installationBook(store, tenant.id);
    const customers = store.customers(tenant.id).customers;
    const orders = [...store.orders(tenant.id).orders.values()];
    const measured = orders.filter((order) => EARLY.includes(order.status));
    const installed = orders.filter((order) => !EARLY.includes(order.status) && order.status !== 'CANCELLED');
    const people = [...customers.values()];
    const staff = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const today = new Date(nowMs);
    const localDay = (offset, hour = 0, minute = 0) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset, hour, minute).getTime();
    const iso = (ms) => new Date(ms).toISOString();

    const add = (index, { offset, hour, minute, type, status, order, customerName = null, notes = null, crew = null, moves = 0 }) => {
        const scheduled = localDay(offset, hour, minute);
        const reschedules = [];
        let to = scheduled;
        for (let move = 0; move < moves; move += 1) {
            const from = to - (2 + ((index + move) % 5)) * DAY;
            // Made the evening before the old day, on it, or (every third) only the day after.
            const fromDay = new Date(from);
            const made = new Date(fromDay.getFullYear(), fromDay.getMonth(), fromDay.getDate() + ((index + move) % 3) - 1, 17).getTime();
            reschedules.unshift({
                from: iso(from),
                to: iso(to),
                at: iso(Math.min(made, nowMs - HOUR)),
                byName: (index + move) % 4 === 3 || staff.length === 0 ? null : staff[(index + move) % staff.length].fullName,
                reason: REASONS[(index + move) % REASONS.length],
            });
            to = from;
        }
        const created = Math.min(scheduled, reschedules.length > 0 ? Date.parse(reschedules[0].from) : scheduled, nowMs) - 10 * DAY;
        const updated = reschedules.length > 0 ? Date.parse(reschedules[reschedules.length - 1].at) : created;
        const customer = order ? customers.get(order.customerId) : null;
        const document = {
            id: stableUuid(`installation:${tenant.slug}:${index}`),
            orderId: order ? order.id : null,
            orderNumber: order ? order.orderNumber : null,
            customerName: customer ? customer.fullName : customerName,
            address: order ? order.cemetery || order.address || (customer && customer.address) || null : null,
            scheduledDate: iso(scheduled),
            type,
            status,
            notes,
            reschedules,
            deleted: false,
            createdAt: iso(created),
            updatedAt: iso(Math.max(created, updated)),
        };
        if (crew) {
            document.crew = crew;
        }
        book.set(document.id, ordered(document));
    };

    for (let index = 0; index < EVENT_COUNT; index += 1) {
        // Spread evenly from SPAN_DAYS back to SPAN_DAYS ahead.
        const offset = -SPAN_DAYS + Math.floor((index * 2 * SPAN_DAYS) / (EVENT_COUNT - 1));
        const type = index % 3 === 2 ? 'measurement' : 'installation';
        let status;
        if (offset < 0) {
            status = index % 5 === 0 ? 'planned' : index % 5 === 3 ? 'cancelled' : 'done';
        } else {
            status = index % 6 === 4 ? 'cancelled' : 'planned';
        }
        if (index === 20) status = 'Planned'; // another system's spelling
        if (index === 25) status = '';
        const pool = type === 'measurement' ? measured : installed;
        const walkIn = type === 'measurement' && index % 9 === 8;
        add(index, {
            offset,
            hour: 9 + ((index * 5) % 8),
            minute: (index % 2) * 30,
            type,
            status,
            order: walkIn || pool.length === 0 ? null : pool[index % pool.length],
            customerName: walkIn && people.length > 0 ? people[index % people.length].fullName : null,
            notes: index % 4 === 0 ? NOTES[(index / 4) % NOTES.length] : null,
            crew: type === 'installation' ? CREWS[index % CREWS.length] : null,
            moves: index % 8 === 1 ? 2 : index % 4 === 1 ? 1 : 0,
        });
    }
    // Today's day: two planned events and one done early in the morning.
    const todays = [
        { hour: 8, minute: 0, type: 'measurement', status: 'done' },
        { hour: 10, minute: 0, type: 'installation', status: 'planned', crew: CREWS[0] },
        { hour: 14, minute: 30, type: 'measurement', status: 'planned', notes: NOTES[0] },
    ];
    todays.forEach((event, n) => {
        const pool = event.type === 'measurement' ? measured : installed;
        add(EVENT_COUNT + n, { offset: 0, order: pool.length === 0 ? null : pool[(n * 3 + 1) % pool.length], ...event });
    });
}

module.exports = { seedInstallations };
