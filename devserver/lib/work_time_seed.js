'use strict';

const { leadBook, localIso, localDayKey } = require('./lead_book');
const { workTimeBook } = require('./routes/work_time_routes');

// Three months of staff time before today: plain days, lunches and meetings, starts in and out
// of the office, forgotten shifts closed by the program, corrected days, long lunches, a split
// day and one shift left open yesterday; the month before last approved; the office position
// and two work patterns. Today's days are the sales funnel's.

const OFFICE = { lat: 53.9006, lng: 27.559 };
const MINUTE = 60 * 1000;

function seedWorkTime(store, tenant, nowMs = Date.now()) {
    const users = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const head = users.find((user) => user.role === 'ADMIN');
    const staff = users.filter((user) => user !== head);
    const workDays = leadBook(store, tenant.id).workDays;
    const book = workTimeBook(store, tenant.id);
    const today = new Date(nowMs);
    const first = new Date(today.getFullYear(), today.getMonth() - 2, 1);
    const approvedMonth = localDayKey(first.getTime()).slice(0, 7);

    const at = (date, hour, minute = 0) => new Date(date.getFullYear(), date.getMonth(), date.getDate(), hour, minute).getTime();
    const lunch = (date, from, to, kind = 'lunch') => ({ start: localIso(at(date, ...from)), end: localIso(at(date, ...to)), kind });
    const span = (date, from, to, fields = {}) => ({
        start: localIso(at(date, ...from)),
        end: to === null ? null : localIso(at(date, ...to)),
        breaks: [],
        autoClosed: false,
        ...fields,
    });
    const kinds = [
        (d) => [span(d, [9, 0], [18, 0], { breaks: [lunch(d, [13, 0], [14, 0])], startLat: OFFICE.lat, startLng: OFFICE.lng })],
        (d) => [span(d, [8, 30], [17, 30], { breaks: [lunch(d, [11, 0], [12, 0], 'meeting'), lunch(d, [13, 0], [13, 45])], startLat: 53.9381, startLng: 27.6602 })],
        (d) => [span(d, [9, 10], [18, 0], { autoClosed: true })],
        (d) => [span(d, [9, 0], [18, 0], {
            breaks: [lunch(d, [13, 0], [14, 0])],
            edits: [{ at: localIso(at(d, 18, 40)), byName: head ? head.fullName : '', reason: 'Забыл отметить приход', prevStart: localIso(at(d, 9, 40)), prevEnd: localIso(at(d, 18, 0)) }],
            startLat: OFFICE.lat + 0.0004,
            startLng: OFFICE.lng - 0.0003,
        })],
        (d) => [span(d, [9, 0], [19, 0], { breaks: [lunch(d, [12, 0], [14, 30])] })],
        (d) => [span(d, [8, 0], [12, 0]), span(d, [13, 0], [17, 0], { startLat: OFFICE.lat, startLng: OFFICE.lng })],
    ];
    const worked = (spans) => spans.reduce((sum, s) => {
        const lunches = s.breaks.filter((b) => b.kind !== 'meeting').reduce((m, b) => m + (Date.parse(b.end) - Date.parse(b.start)), 0);
        return sum + Math.max(0, Math.floor((Date.parse(s.end) - Date.parse(s.start) - lunches) / MINUTE));
    }, 0);

    staff.forEach((user, person) => {
        let index = person;
        let approvedMinutes = 0;
        for (let date = new Date(first); localDayKey(date.getTime()) < localDayKey(nowMs); date.setDate(date.getDate() + 1)) {
            const weekday = date.getDay();
            if (weekday === 0 || weekday === 6 || (person + date.getDate()) % 11 === 0) {
                continue; // weekends, and a day off now and then
            }
            const key = localDayKey(date.getTime());
            const id = `${user.id}_${key}`;
            if (workDays.has(id)) {
                continue;
            }
            const spans = kinds[index % kinds.length](date);
            index += 1;
            if (key.startsWith(approvedMonth)) {
                approvedMinutes += worked(spans);
            }
            workDays.set(id, { id, userId: user.id, userName: user.fullName, date: key, month: key.slice(0, 7), spans });
        }
        if (head) {
            book.approvals.set(`${user.id}_${approvedMonth}`, {
                userId: user.id, ym: approvedMonth, minutes: approvedMinutes, approvedByName: head.fullName, approvedById: head.id,
                approvedAt: new Date(at(new Date(first.getFullYear(), first.getMonth() + 1, 2), 10)).toISOString(),
            });
        }
    });

    // A shift left open yesterday, which the program closes when its user next loads his days.
    const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
    const forgetful = staff[0];
    if (forgetful) {
        const key = localDayKey(yesterday.getTime());
        const id = `${forgetful.id}_${key}`;
        workDays.set(id, {
            id, userId: forgetful.id, userName: forgetful.fullName, date: key, month: key.slice(0, 7),
            spans: [span(yesterday, [9, 5], null, { breaks: [lunch(yesterday, [13, 0], [13, 50])], startLat: OFFICE.lat, startLng: OFFICE.lng })],
        });
    }

    if (tenant.slug === 'demo') {
        book.officeLocation = { ...OFFICE };
    }
    const anchor = new Date(first.getFullYear(), first.getMonth(), 3, 8, 0);
    if (staff[1]) {
        book.schedules.set(staff[1].id, { pattern: '5/2' });
    }
    if (staff[2]) {
        book.schedules.set(staff[2].id, { pattern: '2/2', anchor: localIso(anchor.getTime()) });
    }
}

module.exports = { seedWorkTime };
