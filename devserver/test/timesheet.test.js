'use strict';

// Staff time: saving days (own, anyone's for the head), the month and its approvals, the lock
// of an approved month with its one exception, the office position, work patterns, and the
// seeded months behind the timesheet.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');
const { localDayKey } = require('../lib/lead_book');

const LOCKED = 'Табель за месяц утверждён — смену не изменить';
const SPAN = { start: 'string', end: 'string|null', breaks: 'array', autoClosed: 'boolean' };
const DAY = { id: 'string', userId: 'string', userName: 'string', date: 'string', month: 'string', spans: [SPAN] };
const APPROVAL = { approvedByName: 'string', minutes: 'integer', userId: 'string', ym: 'string' };

function span(date, start, end, fields = {}) {
    return { start: `${date}T${start}:00.000`, end: end === null ? null : `${date}T${end}:00.000`, breaks: [], autoClosed: false, ...fields };
}

// The body the program posts for a day.
function dayBody(userId, date, spans, userName = 'Сотрудник') {
    const month = date.slice(0, 7);
    return { id: `${userId}_${date}`, userId, date, month, userName, data: { userId, userName, date, month, spans } };
}

describe('staff time routes', () => {
    let api;
    let owner;
    let manager;
    let north;
    let ids;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        const me = async (token) => (await api.call('GET', '/users/me', { token })).json;
        ids = { owner: (await me(owner)).id, manager: (await me(manager)).id };
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);
    const save = (body, token = manager) => api.call('POST', '/timesheet/days', { token, body });

    test('days are saved by their user or by the head, and read back', async () => {
        const mine = dayBody(ids.manager, '2020-03-02', [span('2020-03-02', '09:00', '18:00', { startLat: 53.9, startLng: 27.5 })]);
        await expect(200, { day: DAY }, 'POST', '/timesheet/days', { token: manager, body: mine });
        const read = await expect(200, { days: [DAY] }, 'GET', `/timesheet/days?userId=${ids.manager}&from=2020-03-01&to=2020-03-31`, { token: manager });
        assert.deepEqual(read.days[0].spans, mine.data.spans);

        assert.equal((await save(dayBody(ids.owner, '2020-03-02', []))).status, 403);
        await expect(200, undefined, 'POST', '/timesheet/days', { token: owner, body: dayBody(ids.manager, '2020-03-03', [span('2020-03-03', '10:00', null)]) });

        for (const broken of [
            { ...mine, id: 'x_2020-03-02' },
            { ...mine, month: '2020-04' },
            { ...mine, date: '2020-3-2' },
            { ...mine, data: { ...mine.data, spans: [{ start: 5 }] } },
            { ...mine, data: { ...mine.data, date: '2020-03-05' } },
            { ...mine, data: null },
        ]) {
            assert.equal((await save(broken)).status, 400, JSON.stringify(broken));
        }
        assert.equal((await save(dayBody('nobody', '2020-03-02', []), owner)).status, 400);

        const month = await expect(200, { days: [DAY] }, 'GET', '/timesheet/month?ym=2020-03', { token: owner });
        assert.deepEqual(month.days.map((day) => day.date), ['2020-03-02', '2020-03-03']);
        assert.equal((await api.call('GET', '/timesheet/month?ym=2020-03', { token: manager })).status, 403);
        assert.equal((await api.call('GET', '/timesheet/month?ym=2020-3', { token: owner })).status, 400);
        // Each organisation apart.
        assert.deepEqual((await expect(200, undefined, 'GET', '/timesheet/month?ym=2020-03', { token: north })).days, []);
    });

    test('an approved month refuses saves but the closing of a forgotten shift', async () => {
        const date = '2020-05-04';
        const open = [span(date, '08:00', '12:00'), span(date, '13:00', null, { breaks: [{ start: `${date}T15:00:00.000`, end: null, kind: 'lunch' }], startLat: 53.9, startLng: 27.5 })];
        await expect(200, undefined, 'POST', '/timesheet/days', { token: manager, body: dayBody(ids.manager, date, open) });

        assert.equal((await api.call('POST', '/timesheet/approve', { token: manager, body: { userId: ids.manager, ym: '2020-05', minutes: 600, approvedByName: 'Я' } })).status, 403);
        await expect(200, { approval: APPROVAL }, 'POST', '/timesheet/approve', { token: owner, body: { userId: ids.manager, ym: '2020-05', minutes: 600, approvedByName: 'Анна' } });
        assert.equal((await api.call('POST', '/timesheet/approve', { token: owner, body: { userId: ids.manager, ym: '2020-05', minutes: 1.5, approvedByName: 'Анна' } })).status, 400);

        const own = await expect(200, { approvals: [APPROVAL] }, 'GET', `/timesheet/approvals?ym=2020-05&userId=${ids.manager}`, { token: manager });
        assert.deepEqual(own.approvals, [{ approvedByName: 'Анна', minutes: 600, userId: ids.manager, ym: '2020-05' }]);
        assert.deepEqual((await expect(200, undefined, 'GET', `/timesheet/approvals?ym=2020-05&userId=${ids.owner}`, { token: owner })).approvals, []);
        assert.equal((await expect(200, undefined, 'GET', '/timesheet/approvals?ym=2020-05', { token: owner })).approvals.length, 1);
        assert.equal((await api.call('GET', '/timesheet/approvals?ym=2020-05', { token: manager })).status, 403);
        assert.equal((await api.call('GET', `/timesheet/approvals?ym=2020-05&userId=${ids.owner}`, { token: manager })).status, 403);

        const closeAt = `${date}T18:00:00.000`;
        const closed = [open[0], { ...open[1], end: closeAt, autoClosed: true, breaks: [{ ...open[1].breaks[0], end: closeAt }] }];
        const refused = [
            [open[0], { ...open[1], end: closeAt }], // not marked as forgotten
            [{ ...open[0], end: `${date}T12:30:00.000` }, closed[1]], // another span changed too
            [open[0], { ...closed[1], startLat: 1 }],
            [...closed, span(date, '19:00', null)],
        ];
        for (const spans of refused) {
            const answer = await save(dayBody(ids.manager, date, spans));
            assert.equal(answer.status, 409, JSON.stringify(spans));
            assert.equal(answer.json.message, LOCKED);
        }
        assert.equal((await save(dayBody(ids.manager, '2020-05-05', [span('2020-05-05', '09:00', null)]))).status, 409);
        // Keys may come in any order.
        const reordered = { autoClosed: true, breaks: closed[1].breaks, end: closeAt, startLng: 27.5, startLat: 53.9, start: open[1].start };
        await expect(200, undefined, 'POST', '/timesheet/days', { token: manager, body: dayBody(ids.manager, date, [open[0], reordered]) });
        // Once closed, nothing more goes through; another month does.
        assert.equal((await save(dayBody(ids.manager, date, closed))).status, 409);
        await expect(200, undefined, 'POST', '/timesheet/days', { token: manager, body: dayBody(ids.manager, '2020-06-01', []) });
    });

    test('the office position and work patterns are read by all and written by the head', async () => {
        const office = await expect(200, { key: 'string', value: { lat: 'number', lng: 'number' } }, 'GET', '/settings/officeLocation', { token: manager });
        assert.equal(office.key, 'officeLocation');
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/officeLocation', { token: north })).value, null);
        assert.equal((await api.call('PUT', '/settings/officeLocation', { token: manager, body: { value: { lat: 53, lng: 27 } } })).status, 403);
        for (const value of [{ lat: '53', lng: 27 }, { lat: 53 }, { lat: 91, lng: 27 }, null]) {
            assert.equal((await api.call('PUT', '/settings/officeLocation', { token: owner, body: { value } })).status, 400, JSON.stringify(value));
        }
        await expect(200, undefined, 'PUT', '/settings/officeLocation', { token: owner, body: { value: { lat: 53.91, lng: 27.55 } } });
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/officeLocation', { token: manager })).value, { lat: 53.91, lng: 27.55 });

        const path = `/settings/workSchedule_${encodeURIComponent(ids.manager)}`;
        assert.equal((await api.call('PUT', path, { token: manager, body: { value: { pattern: 'daily' } } })).status, 403);
        for (const value of [{ pattern: '5/2 ' }, { pattern: '2/2', anchor: 'завтра' }, {}]) {
            assert.equal((await api.call('PUT', path, { token: owner, body: { value } })).status, 400, JSON.stringify(value));
        }
        assert.equal((await api.call('PUT', '/settings/workSchedule_nobody', { token: owner, body: { value: { pattern: 'daily' } } })).status, 404);
        const twoTwo = { pattern: '2/2', anchor: '2024-05-06T08:30:00.000' };
        await expect(200, undefined, 'PUT', path, { token: owner, body: { value: twoTwo } });
        assert.deepEqual(await expect(200, undefined, 'GET', path, { token: manager }), { key: `workSchedule_${ids.manager}`, value: twoTwo });
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/workSchedule_nobody', { token: manager })).value, null);
    });

    test('the demo has months of work days of every kind and an approved month', async () => {
        const now = new Date();
        const approvedMonth = localDayKey(new Date(now.getFullYear(), now.getMonth() - 2, 1).getTime()).slice(0, 7);
        const month = await expect(200, { days: [DAY] }, 'GET', `/timesheet/month?ym=${approvedMonth}`, { token: owner });
        const spans = month.days.flatMap((day) => day.spans);
        assert.ok(spans.some((s) => s.autoClosed));
        assert.ok(spans.some((s) => (s.edits || []).length > 0));
        assert.ok(spans.some((s) => s.breaks.some((b) => b.kind === 'meeting')));
        assert.ok(spans.some((s) => typeof s.startLat === 'number'));
        const approvals = await expect(200, { approvals: [APPROVAL] }, 'GET', `/timesheet/approvals?ym=${approvedMonth}`, { token: owner });
        assert.ok(approvals.approvals.every((a) => a.minutes > 0));

        const yesterday = localDayKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime());
        const previous = await expect(200, undefined, 'GET', `/timesheet/month?ym=${yesterday.slice(0, 7)}`, { token: owner });
        assert.ok(previous.days.some((day) => day.date === yesterday && day.spans.at(-1).end === null));
        const patterns = [];
        for (const { userId } of approvals.approvals) {
            const schedule = (await expect(200, undefined, 'GET', `/settings/workSchedule_${encodeURIComponent(userId)}`, { token: owner })).value;
            patterns.push(schedule && schedule.pattern);
        }
        assert.ok(patterns.includes('5/2') && patterns.includes('2/2'), JSON.stringify(patterns));
    });
});
