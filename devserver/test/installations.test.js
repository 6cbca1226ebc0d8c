'use strict';

// The installation calendar and the crews' day route in depth: the seeded events and stops, the
// list window and its cut, documents that keep keys of their own, refused bodies, roles, and
// check-in and check-out by the task status table with the position kept.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, WORKER, startServer, localText, localDay } = require('./support');

const DAY = 24 * 60 * 60 * 1000;
const dayText = (date) => localText(date).slice(0, 10);
const programWindow = () => `from=${encodeURIComponent(localText(localDay(-365)))}&to=${encodeURIComponent(localText(localDay(730)))}`;

describe('installation calendar and day route', () => {
    let api;
    let owner;
    let manager;
    let foreman;
    let worker;
    let viewer;
    let north;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.login(WORKER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        foreman = (await api.registerStaff(manager, 'FOREMAN', 'calendar.foreman@demo.lapidor')).accessToken;
        viewer = (await api.registerStaff(manager, 'VIEWER', 'calendar.viewer@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const someOrder = async (status = 'CONTRACT') => (await ok(200, 'GET', `/orders?status=${status}&pageSize=1`, { token: manager })).orders[0];
    const event = (fields = {}) => ({
        id: '', orderId: null, orderNumber: null, customerName: 'Клиент без заказа', address: null, scheduledDate: localText(localDay(5, 10)),
        type: 'installation', status: 'planned', notes: null, reschedules: [], deleted: false, createdAt: null, updatedAt: null, ...fields,
    });
    const create = async (fields, token = manager) => (await ok(201, 'POST', '/installations', { token, body: { data: event(fields) } })).data;
    const route = async (date, token = worker) => (await ok(200, 'GET', `/production/installation-routes?date=${date}`, { token })).tasks;

    test('seeded calendar of each organisation: every status, overdue planned events, moves with reasons, today\'s events', async () => {
        for (const token of [owner, north]) {
            const { items, truncated } = await ok(200, 'GET', `/installations?${programWindow()}`, { token });
            assert.equal(truncated, false);
            const at = items.map((item) => Date.parse(item.scheduledDate));
            assert.deepEqual(at, [...at].sort((a, b) => a - b), 'earliest first');
            // Dates follow today, so the calendar shows them whenever the server runs.
            assert.ok(at.every((ms) => Math.abs(ms - Date.now()) < 50 * DAY));
            const statuses = items.map((item) => item.status);
            for (const status of ['planned', 'done', 'cancelled', 'Planned', '']) {
                assert.ok(statuses.includes(status), `status ${JSON.stringify(status)}`);
            }
            assert.equal(statuses.filter((status) => status === 'Planned').length, 1);
            assert.equal(statuses.filter((status) => status === '').length, 1);
            assert.deepEqual(new Set(items.map((item) => item.type)), new Set(['installation', 'measurement']));
            const today = localDay(0).getTime();
            assert.ok(items.some((item) => item.status === 'planned' && Date.parse(item.scheduledDate) < today), 'a past planned event');
            assert.ok(items.some((item) => Date.parse(item.scheduledDate) >= today && Date.parse(item.scheduledDate) < localDay(1).getTime()), 'an event today');
            assert.ok(items.some((item) => item.orderId === null && item.customerName), 'an event without an order');
            assert.ok(items.some((item) => typeof item.crew === 'string'), 'a key the program does not model');
            const moves = items.flatMap((item) => item.reschedules);
            assert.ok(moves.length > 0 && moves.every((move) => move.reason.length >= 3 && !Number.isNaN(Date.parse(move.at))));
            // Some were moved only after their day had passed.
            const dayOf = (iso) => { const d = new Date(iso); return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime(); };
            assert.ok(moves.some((move) => dayOf(move.from) < dayOf(move.at)));
            for (const item of items.filter((entry) => entry.reschedules.length > 0)) {
                assert.equal(item.reschedules[item.reschedules.length - 1].to, item.scheduledDate, 'the last move ends on the date');
            }
        }
    });

    test('the window: from inclusive, to exclusive, local texts, open sides; bad edges refused', async () => {
        const day = localDay(900); // past every seeded event
        const early = await create({ scheduledDate: localText(new Date(day.getTime() + 9 * 3600 * 1000)) });
        const late = await create({ scheduledDate: localText(new Date(day.getTime() + DAY)) });
        const list = async (query) => (await ok(200, 'GET', `/installations?${query}`, { token: manager })).items.map((item) => item.id);
        const cases = [
            [`from=${encodeURIComponent(localText(day))}&to=${encodeURIComponent(localText(localDay(901)))}`, [early.id]],
            [`from=${dayText(day)}&to=${dayText(localDay(902))}`, [early.id, late.id]],
            [`from=${encodeURIComponent(localText(localDay(901)))}&to=${dayText(localDay(902))}`, [late.id]],
            [`from=${encodeURIComponent(new Date(day.getTime() + 9 * 3600 * 1000 + 1).toISOString())}&to=${dayText(localDay(902))}`, [late.id]],
        ];
        for (const [query, expected] of cases) {
            assert.deepEqual(await list(query), expected, query);
        }
        assert.ok((await list(`to=${dayText(localDay(1))}`)).length > 0);
        for (const bad of ['from=yesterday', 'to=2026-02-30', 'from=2026-01-01T25:00:00', 'to=16.12.2026']) {
            await ok(400, 'GET', `/installations?${bad}`, { token: manager });
        }
    });

    test('at most 500 events from the earliest; a cut list is marked', async () => {
        const first = localDay(1500, 8);
        const made = [];
        for (let n = 0; n < 501; n += 1) {
            made.push((await create({ scheduledDate: localText(new Date(first.getTime() + n * 60 * 1000)) })).id);
        }
        const query = (to) => `/installations?from=${dayText(localDay(1500))}&to=${dayText(to)}`;
        const cut = await ok(200, 'GET', query(localDay(1501)), { token: manager });
        assert.equal(cut.truncated, true);
        assert.deepEqual(cut.items.map((item) => item.id), made.slice(0, 500));
        await ok(200, 'POST', `/installations/${made[500]}/delete`, { token: manager, body: {} });
        const whole = await ok(200, 'GET', query(localDay(1501)), { token: manager });
        assert.equal(whole.truncated, false);
        assert.equal(whole.items.length, 500);
    });

    test('writes keep keys of their own; the id and timestamps are the server\'s; a move keeps the rest', async () => {
        const order = await someOrder();
        const when = localDay(10, 11, 30);
        const created = await create({ id: 'client-id', orderId: order.id, orderNumber: order.orderNumber, scheduledDate: localText(when), crew: 'Бригада № 1', createdAt: '2000-01-01T00:00:00Z' });
        assert.notEqual(created.id, 'client-id');
        assert.equal(created.crew, 'Бригада № 1');
        assert.equal(created.scheduledDate, when.toISOString(), 'stored as the UTC instant of the local text');
        assert.ok(Date.parse(created.createdAt) > Date.parse('2020-01-01'));
        assert.deepEqual(Object.keys(created), ['id', 'orderId', 'orderNumber', 'customerName', 'address', 'scheduledDate', 'type', 'status', 'notes', 'reschedules', 'deleted', 'createdAt', 'updatedAt', 'crew']);

        const { data: stored } = await ok(200, 'GET', `/installations/${created.id}`, { token: manager });
        assert.deepEqual(stored, created);
        const to = localDay(12, 11, 30);
        const move = { from: stored.scheduledDate, to: to.toISOString(), at: new Date().toISOString(), byName: null, reason: 'Дождь', note: 'ключ записи' };
        const { data: moved } = await ok(200, 'PUT', `/installations/${created.id}`, {
            token: foreman,
            body: { data: { ...stored, id: 'other', scheduledDate: to.toISOString(), reschedules: [move], extra: { depth: [1, 2] } } },
        });
        assert.equal(moved.id, created.id);
        assert.equal(moved.createdAt, created.createdAt);
        assert.deepEqual([moved.crew, moved.extra, moved.reschedules], ['Бригада № 1', { depth: [1, 2] }, [move]]);
        assert.equal(moved.scheduledDate, to.toISOString());
        assert.deepEqual((await ok(200, 'GET', `/installations/${created.id}`, { token: worker })).data, moved);
    });

    test('refused bodies and unknown events', async () => {
        const order = await someOrder();
        const bad = [
            ['no data', {}],
            ['data as a list', { data: [] }],
            ['no date', { data: event({ scheduledDate: undefined }) }],
            ['a date that is no date', { data: event({ scheduledDate: '2026-02-30T10:00:00' }) }],
            ['a date as a number', { data: event({ scheduledDate: Date.now() }) }],
            ['moves that are no list', { data: event({ reschedules: {} }) }],
            ['a move that is no object', { data: event({ reschedules: ['x'] }) }],
            ['an order of no one', { data: event({ orderId: 'no-such-order' }) }],
            ['a status that is no text', { data: event({ status: 1 }) }],
            ['a deletion mark as text', { data: event({ deleted: 'no' }) }],
        ];
        const stored = await create({ orderId: order.id });
        for (const [name, body] of bad) {
            assert.equal((await api.call('POST', '/installations', { token: manager, body })).status, 400, name);
            assert.equal((await api.call('PUT', `/installations/${stored.id}`, { token: manager, body })).status, 400, name);
        }
        for (const status of ['Done', '', 'finished', null]) {
            await ok(400, 'PUT', `/installations/${stored.id}/status`, { token: manager, body: { status } });
        }
        for (const status of ['done', 'cancelled', 'planned']) {
            assert.equal((await ok(200, 'PUT', `/installations/${stored.id}/status`, { token: worker, body: { status } })).data.status, status);
        }
        for (const [method, path, body] of [['GET', '/installations/none'], ['PUT', '/installations/none', { data: event() }],
            ['PUT', '/installations/none/status', { status: 'done' }], ['POST', '/installations/none/delete', {}]]) {
            await ok(404, method, path, { token: manager, body });
        }
        // Another organisation's event is not there for the caller.
        await ok(404, 'GET', `/installations/${stored.id}`, { token: north });
        await ok(404, 'POST', `/installations/${stored.id}/delete`, { token: north, body: {} });
        await ok(200, 'POST', `/installations/${stored.id}/delete`, { token: manager, body: {} });
        await ok(404, 'GET', `/installations/${stored.id}`, { token: manager });
    });

    test('roles: planning, moving and deleting for ADMIN, MANAGER and FOREMAN; the status from WORKER up', async () => {
        const allowed = { owner: true, manager: true, foreman: true, worker: false, viewer: false };
        const tokens = { owner, manager, foreman, worker, viewer };
        const mine = await create({});
        for (const [role, writes] of Object.entries(allowed)) {
            const token = tokens[role];
            const created = await api.call('POST', '/installations', { token, body: { data: event() } });
            assert.equal(created.status, writes ? 201 : 403, role);
            const target = writes ? created.json.data : mine;
            assert.equal((await api.call('PUT', `/installations/${target.id}`, { token, body: { data: target } })).status, writes ? 200 : 403, role);
            const statusAllowed = role !== 'viewer';
            assert.equal((await api.call('PUT', `/installations/${target.id}/status`, { token, body: { status: 'done' } })).status, statusAllowed ? 200 : 403, role);
            assert.equal((await api.call('GET', `/installations?${programWindow()}`, { token })).status, 200, role);
            assert.equal((await api.call('POST', `/installations/${target.id}/delete`, { token, body: {} })).status, writes ? 200 : 403, role);
        }
    });

    test('today\'s route: stops around Minsk, earliest first, with the site as written and dates as epoch numbers', async () => {
        const today = localDay(0).getTime();
        const stops = await route(dayText(localDay(0)));
        assert.ok(stops.length >= 6, `${stops.length} stops`);
        assert.ok(stops.every((stop) => typeof stop.plannedDate === 'number' && stop.plannedDate >= today && stop.plannedDate < localDay(1).getTime()));
        const at = stops.map((stop) => stop.plannedDate);
        assert.deepEqual(at, [...at].sort((a, b) => a - b));
        assert.deepEqual(new Set(stops.map((stop) => stop.status)), new Set(['PENDING', 'IN_PROGRESS', 'PAUSED', 'COMPLETED']));
        assert.ok(stops.every((stop) => stop.taskId && stop.orderNumber && stop.customerName));
        // Coordinates as the route service sends them: numbers, a text with a decimal comma, one
        // out of range, one stop without.
        assert.ok(stops.some((stop) => typeof stop.latitude === 'string' && /^\d+,\d+$/.test(stop.latitude)));
        assert.ok(stops.some((stop) => typeof stop.latitude === 'number' && Math.abs(stop.latitude) > 90));
        assert.ok(stops.some((stop) => stop.latitude === null && stop.longitude === null));
        const aroundMinsk = stops.filter((stop) => Math.abs(Number(String(stop.latitude).replace(',', '.')) - 53.9) < 0.3 && Math.abs(stop.longitude - 27.56) < 0.3);
        assert.ok(aroundMinsk.length >= 4, `${aroundMinsk.length} stops around Minsk`);

        // The demo crew member is named on some stops: by account and by a typed name.
        const me = (await ok(200, 'GET', '/users/me', { token: worker }));
        assert.ok(stops.some((stop) => stop.assigneeId === me.id && stop.assigneeName === me.fullName));
        assert.ok(stops.some((stop) => stop.assigneeId === null && stop.assigneeName === me.fullName));
        assert.ok(stops.some((stop) => stop.assigneeName !== null && stop.assigneeName !== me.fullName));
        const onlyMine = (await ok(200, 'GET', `/production/installation-routes?date=${dayText(localDay(0))}&assigneeId=${me.id}`, { token: worker })).tasks;
        assert.ok(onlyMine.length > 0 && onlyMine.every((stop) => stop.assigneeId === me.id));
        assert.equal((await route(dayText(localDay(0)), north)).filter((stop) => stop.assigneeId === me.id).length, 0, 'another organisation');

        for (const date of ['', '2026-02-30', '16.12.2026', '2026-1-5']) {
            await ok(400, 'GET', `/production/installation-routes?date=${date}`, { token: worker });
        }
    });

    test('a planned installation task joins its day\'s route with its order\'s site; other kinds do not', async () => {
        const order = await someOrder('INSTALLATION');
        const day = localDay(400);
        const planned = localDay(400, 11).toISOString();
        const installation = await ok(201, 'POST', '/production/tasks', { token: manager, body: { orderId: order.id, type: 'INSTALLATION', stage: 'Монтаж', plannedDate: planned } });
        await ok(201, 'POST', '/production/tasks', { token: manager, body: { orderId: order.id, type: 'ENGRAVING', stage: 'Гравировка', plannedDate: planned } });
        await ok(201, 'POST', '/production/tasks', { token: manager, body: { orderId: order.id, type: 'INSTALLATION', stage: 'Монтаж', plannedDate: localDay(401, 11).toISOString() } });
        const stops = await route(dayText(day));
        assert.deepEqual(stops.map((stop) => stop.taskId), [installation.id]);
        const { orders } = await ok(200, 'GET', `/orders?status=INSTALLATION&pageSize=1`, { token: manager });
        assert.deepEqual([stops[0].orderNumber, stops[0].cemetery, stops[0].address, stops[0].plannedDate], [orders[0].orderNumber, orders[0].cemetery, orders[0].address, Date.parse(planned)]);
    });

    test('check-in starts a stop and check-out completes it, by the status table, keeping the position', async () => {
        const stops = await route(dayText(localDay(0)));
        const pending = stops.find((stop) => stop.status === 'PENDING');
        const paused = stops.find((stop) => stop.status === 'PAUSED');
        const completed = stops.find((stop) => stop.status === 'COMPLETED');
        const mark = (stop, kind, body, token = worker) => api.call('PUT', `/production/tasks/${stop.taskId}/geo-${kind}`, { token, body });

        const position = { latitude: 53.9712, longitude: 27.5079 };
        const checkedIn = await mark(pending, 'checkin', position);
        assert.equal(checkedIn.status, 200, JSON.stringify(checkedIn.json));
        assert.equal(checkedIn.json.status, 'IN_PROGRESS');
        assert.ok(checkedIn.json.startedAt);
        assert.deepEqual({ latitude: checkedIn.json.geoCheckin.latitude, longitude: checkedIn.json.geoCheckin.longitude }, position);
        assert.equal(checkedIn.json.geoCheckin.at, checkedIn.json.startedAt);
        // Arriving again only records the new position.
        const again = await mark(pending, 'checkin', { latitude: 53.97, longitude: 27.5 });
        assert.deepEqual([again.status, again.json.status, again.json.startedAt, again.json.geoCheckin.latitude], [200, 'IN_PROGRESS', checkedIn.json.startedAt, 53.97]);
        assert.equal((await route(dayText(localDay(0)))).find((stop) => stop.taskId === pending.taskId).status, 'IN_PROGRESS');

        const checkedOut = await mark(pending, 'checkout', { latitude: -53.9, longitude: -179.5 });
        assert.deepEqual([checkedOut.status, checkedOut.json.status, checkedOut.json.progress], [200, 'COMPLETED', 100]);
        assert.deepEqual([checkedOut.json.geoCheckout.latitude, checkedOut.json.geoCheckout.longitude], [-53.9, -179.5]);
        assert.equal(checkedOut.json.geoCheckin.latitude, 53.97, 'the arrival is kept');
        const task = await ok(200, 'GET', `/production/tasks/${pending.taskId}`, { token: manager });
        assert.deepEqual([task.status, task.geoCheckout.at], ['COMPLETED', task.completedAt]);

        // A completed stop cannot be started again; a paused one can.
        assert.equal((await mark(pending, 'checkin', position)).status, 409);
        assert.equal((await mark(completed, 'checkin', position)).status, 409);
        assert.equal((await mark(paused, 'checkin', position)).json.status, 'IN_PROGRESS');

        const badPositions = [{}, { latitude: 91, longitude: 27 }, { latitude: 53, longitude: -180.5 }, { latitude: '53.9', longitude: 27.5 }, { latitude: null, longitude: 27.5 }];
        for (const body of badPositions) {
            assert.equal((await mark(paused, 'checkout', body)).status, 400, JSON.stringify(body));
        }
        assert.equal((await api.call('PUT', '/production/tasks/none/geo-checkin', { token: worker, body: position })).status, 404);
        assert.equal((await mark(paused, 'checkout', position, viewer)).status, 403);
        assert.equal((await mark(paused, 'checkout', position, foreman)).json.status, 'COMPLETED');
    });
});
