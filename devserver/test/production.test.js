'use strict';

// Production tasks and stock in depth: the seeded data in the services' own shape, the task
// status table, roles, the kanban cut, the task feed, moves read by exact notes, and batches
// applied whole under the stock check and the reserve guard.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const RESERVE = 'Резерв под заказ ';
const CANCEL_RELEASE = (number) => `Отмена заказа ${number} — резерв снят`;

describe('production tasks and stock', () => {
    let api;
    let owner;
    let manager;
    let foreman;
    let worker;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        foreman = (await api.registerStaff(manager, 'FOREMAN', 'production.foreman@demo.lapidor')).accessToken;
        worker = (await api.registerStaff(manager, 'WORKER', 'production.worker@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const allTasks = async (token = manager) => {
        const tasks = [];
        for (let page = 1; ; page += 1) {
            const reply = await ok(200, 'GET', `/production/tasks?pageSize=200&page=${page}`, { token });
            tasks.push(...reply.items);
            if (page >= reply.pages) {
                return tasks;
            }
        }
    };
    const someOrder = async () => (await ok(200, 'GET', '/orders?status=PREPAID&pageSize=1', { token: manager })).orders[0];
    const newTask = async (fields = {}, token = manager) => {
        const order = await someOrder();
        return ok(201, 'POST', '/production/tasks', { token, body: { orderId: order.id, type: 'ENGRAVING', stage: 'Гравировка', ...fields } });
    };
    const setStatus = (task, status, token = worker, progress) => api.call('PUT', `/production/tasks/${task.id}/status`, {
        token,
        body: progress === undefined ? { status } : { status, progress },
    });

    test('seeded tasks: every status, nested order, process and assignee, some without a type, some with progress as text, moved ones with reasons', async () => {
        const tasks = await allTasks();
        assert.ok(tasks.length >= 120, `${tasks.length} tasks`);
        assert.deepEqual([...new Set(tasks.map((task) => task.status))].sort(), ['COMPLETED', 'IN_PROGRESS', 'ON_HOLD', 'PAUSED', 'PENDING']);
        assert.equal(tasks.filter((task) => task.status === 'ON_HOLD').length, 1);
        assert.ok(tasks.some((task) => !('type' in task)), 'a document without a type');
        assert.ok(tasks.some((task) => typeof task.progress === 'string' && Number.isFinite(Number(task.progress))), 'progress as numeric text');
        // Display fields come nested, not copied.
        for (const task of tasks) {
            assert.ok(!('orderNumber' in task) && !('customerName' in task) && !('processName' in task));
            assert.ok(task.order && /^ORD-\d+$/.test(task.order.orderNumber) && task.order.customer.fullName, JSON.stringify(task.order));
        }
        assert.ok(tasks.some((task) => task.process && task.process.name));
        assert.ok(tasks.some((task) => task.assignee && task.assignee.fullName && task.assigneeName === null));
        assert.ok(tasks.some((task) => task.assigneeId === null && task.assigneeName), 'a typed assignee');
        const now = Date.now();
        assert.ok(tasks.some((task) => task.status !== 'COMPLETED' && task.plannedDate && Date.parse(task.plannedDate) < now), 'an overdue task');
        assert.ok(tasks.some((task) => task.completedAt && Date.parse(task.completedAt) > Date.parse(task.plannedDate)), 'a late completion');
        const moved = tasks.filter((task) => task.reschedules.length > 0);
        assert.ok(moved.some((task) => task.reschedules.some((move) => move.reason !== '')));
        for (const { reschedules, plannedDate } of moved) {
            assert.equal(reschedules[reschedules.length - 1].to, plannedDate, 'the last move ends on the planned date');
        }
        // Freshly launched orders carry what the launch makes: stage PENDING, the planned title.
        assert.ok(tasks.some((task) => task.stage === 'PENDING' && task.notes === `Изготовление по заказу ${task.order.orderNumber}`));
    });

    test('the list filters by order and status and pages by at most 200', async () => {
        const tasks = await allTasks();
        const { orderId } = tasks.find((task) => task.status === 'COMPLETED');
        const ofOrder = await ok(200, 'GET', `/production/tasks?orderId=${orderId}&pageSize=200`, { token: worker });
        assert.deepEqual(ofOrder.items.map((task) => task.id).sort(), tasks.filter((task) => task.orderId === orderId).map((task) => task.id).sort());
        const paused = await ok(200, 'GET', '/production/tasks?status=PAUSED&pageSize=200', { token: worker });
        assert.ok(paused.items.length > 0 && paused.items.every((task) => task.status === 'PAUSED'));
        const capped = await ok(200, 'GET', '/production/tasks?pageSize=1000&page=1', { token: manager });
        assert.deepEqual([capped.pageSize, capped.total, capped.pages], [200, tasks.length, Math.ceil(tasks.length / 200)]);
        const small = await ok(200, 'GET', '/production/tasks?pageSize=50&page=2', { token: manager });
        assert.deepEqual(small.items.map((task) => task.id), tasks.slice(50, 100).map((task) => task.id));
    });

    test('the kanban: the four buckets first, other statuses after, buckets cut at 200 and marked', async () => {
        const board = await ok(200, 'GET', '/production/kanban', { token: worker });
        assert.deepEqual(Object.keys(board), ['PENDING', 'IN_PROGRESS', 'PAUSED', 'COMPLETED', 'ON_HOLD']);
        for (const [bucket, tasks] of Object.entries(board)) {
            assert.ok(tasks.every((task) => task.status === bucket && task.order));
        }
        const order = (await ok(200, 'GET', '/orders?status=NEW&pageSize=1', { token: manager })).orders[0];
        assert.deepEqual(await ok(200, 'GET', `/production/kanban?orderId=${order.id}`, { token: worker }),
            { PENDING: [], IN_PROGRESS: [], PAUSED: [], COMPLETED: [] });

        const pending = board.PENDING.length;
        await Promise.all(Array.from({ length: 200 - pending }, () => newTask({}, foreman)));
        const full = await ok(200, 'GET', '/production/kanban', { token: worker });
        assert.equal(full.PENDING.length, 200);
        assert.ok(!('__truncated__' in full));
        await newTask();
        const cut = await ok(200, 'GET', '/production/kanban', { token: worker });
        assert.equal(cut.PENDING.length, 200);
        assert.equal(cut.__truncated__, true);
    });

    test('the second organisation queues more than 200 PENDING tasks: its board is cut and marked', async () => {
        const north = (await api.login(MULTI, 'demo-north')).accessToken;
        const pending = await ok(200, 'GET', '/production/tasks?status=PENDING&pageSize=1', { token: north });
        assert.ok(pending.total > 200, `${pending.total} pending`);
        const board = await ok(200, 'GET', '/production/kanban', { token: north });
        assert.equal(board.PENDING.length, 200);
        assert.equal(board.__truncated__, true);
        assert.ok(board.PENDING.every((task) => task.status === 'PENDING' && task.order && task.order.orderNumber));
    });

    test('a few open tasks keep a person\'s name in the assignee id, as older tasks did', async () => {
        const staffIds = new Set((await allTasks()).filter((task) => task.assignee).map((task) => task.assigneeId));
        const legacy = (await allTasks()).filter((task) => task.assigneeId !== null && !staffIds.has(task.assigneeId));
        assert.ok(legacy.length >= 3, `${legacy.length} legacy assignees`);
        for (const task of legacy) {
            assert.equal(task.assignee, null);
            assert.equal(task.assigneeName, null);
            assert.notEqual(task.status, 'COMPLETED');
            // A name, not an opaque id: blanks, Cyrillic or shorter than 16 characters.
            assert.ok(!/^[A-Za-z0-9_-]{16,}$/.test(task.assigneeId), task.assigneeId);
        }
    });

    test('create takes the server id and keeps the typed assignee; update changes the keys it names, order, moves and assignee name included', async () => {
        const order = await someOrder();
        const other = (await ok(200, 'GET', '/orders?status=IN_PROGRESS&pageSize=1', { token: manager })).orders[0];
        const created = await ok(201, 'POST', '/production/tasks', {
            token: foreman,
            body: { id: 'client-made', orderId: order.id, type: 'INSTALLATION', stage: 'PENDING', assigneeName: 'Бригада № 5', plannedDate: '2026-03-01T09:00:00.000Z', status: 'COMPLETED', progress: 50 },
        });
        assert.notEqual(created.id, 'client-made');
        assert.deepEqual([created.status, created.progress, created.assigneeName, created.order.orderNumber, created.plannedDate],
            ['PENDING', 0, 'Бригада № 5', order.orderNumber, '2026-03-01T09:00:00.000Z']);
        assert.equal((await ok(200, 'GET', `/production/tasks/${encodeURIComponent(created.id)}`, { token: worker })).id, created.id);

        const move = { from: '2026-03-01T09:00:00.000Z', to: '2026-03-05T09:00:00.000Z', at: '2026-02-27T10:00:00.000Z', byName: 'Алексей Дубровский', reason: 'Клиент перенёс дату' };
        const changed = await ok(200, 'PUT', `/production/tasks/${created.id}`, {
            token: manager,
            body: { orderId: other.id, notes: 'Заметка', plannedDate: move.to, reschedules: [move], assigneeName: 'Бригада № 6', status: 'COMPLETED', progress: 90 },
        });
        assert.deepEqual([changed.orderId, changed.order.orderNumber, changed.notes, changed.plannedDate, changed.reschedules, changed.assigneeName, changed.status, changed.progress],
            [other.id, other.orderNumber, 'Заметка', move.to, [move], 'Бригада № 6', 'PENDING', 0]);
        const cleared = await ok(200, 'PUT', `/production/tasks/${created.id}`, { token: manager, body: { plannedDate: null, assigneeId: null } });
        assert.deepEqual([cleared.plannedDate, cleared.assigneeName, cleared.notes], [null, 'Бригада № 6', 'Заметка']);
    });

    test('bad task bodies are refused with 400 and unknown tasks with 404', async () => {
        const order = await someOrder();
        const base = { orderId: order.id, type: 'PRODUCTION', stage: 'PENDING' };
        const refused = [
            ['POST', '/production/tasks', { ...base, orderId: 'no-such-order' }],
            ['POST', '/production/tasks', { ...base, stage: '  ' }],
            ['POST', '/production/tasks', { ...base, type: null }],
            ['POST', '/production/tasks', { ...base, plannedDate: 'завтра' }],
            ['POST', '/production/tasks', { ...base, notes: 5 }],
        ];
        const task = await newTask();
        refused.push(
            ['PUT', `/production/tasks/${task.id}`, { stage: null }],
            ['PUT', `/production/tasks/${task.id}`, { reschedules: [{ from: 'вчера', at: '2026-01-01T00:00:00Z' }] }],
            ['PUT', `/production/tasks/${task.id}/status`, { status: 'DONE' }],
            ['PUT', `/production/tasks/${task.id}/status`, { status: 'IN_PROGRESS', progress: 140 }],
        );
        for (const [method, path, body] of refused) {
            await ok(400, method, path, { token: manager, body });
        }
        await ok(404, 'GET', '/production/tasks/no-such-task', { token: manager });
        await ok(404, 'PUT', '/production/tasks/no-such-task/status', { token: worker, body: { status: 'PAUSED' } });
    });

    test('status moves follow the table: refused moves are 409, start and completion are stamped, the same status again is no move', async () => {
        const task = await newTask();
        // [target, HTTP status, whether the start is stamped anew]
        const cases = [
            ['PAUSED', 409, false],
            ['IN_PROGRESS', 200, true],
            ['PENDING', 409, false],
            ['IN_PROGRESS', 200, false], // already under way: no move
            ['PAUSED', 200, false],
            ['IN_PROGRESS', 200, true],
            ['COMPLETED', 200, false],
            ['IN_PROGRESS', 409, false],
            ['PENDING', 409, false],
        ];
        let started = null;
        for (const [status, expected, stamped] of cases) {
            const reply = await setStatus(task, status, worker, 40);
            assert.equal(reply.status, expected, `${status}: ${JSON.stringify(reply.json)}`);
            if (expected === 200) {
                assert.equal(reply.json.status, status);
                assert.equal(reply.json.startedAt !== started, stamped, `${status}: start ${reply.json.startedAt}`);
                started = reply.json.startedAt;
                assert.equal(reply.json.progress, status === 'COMPLETED' ? 100 : 40);
            }
        }
        const done = await ok(200, 'GET', `/production/tasks/${task.id}`, { token: worker });
        assert.deepEqual([done.status, done.progress, done.startedAt], ['COMPLETED', 100, started]);
        assert.ok(Date.parse(done.completedAt) >= Date.parse(started));
        // A repeated request (an answer lost on the way) does no harm.
        assert.equal((await setStatus(task, 'COMPLETED')).status, 200);

        // A status outside the table may only go back to PENDING.
        const held = (await allTasks()).find((candidate) => candidate.status === 'ON_HOLD');
        assert.equal((await setStatus(held, 'IN_PROGRESS')).status, 409);
        assert.equal((await setStatus(held, 'PENDING')).json.status, 'PENDING');
    });

    test('roles: task writes for ADMIN, MANAGER and FOREMAN, status changes from WORKER up', async () => {
        const order = await someOrder();
        const body = { orderId: order.id, type: 'DELIVERY', stage: 'Доставка' };
        await ok(403, 'POST', '/production/tasks', { token: worker, body });
        const task = await ok(201, 'POST', '/production/tasks', { token: owner, body });
        await ok(403, 'PUT', `/production/tasks/${task.id}`, { token: worker, body: { notes: 'x' } });
        await ok(200, 'PUT', `/production/tasks/${task.id}`, { token: foreman, body: { notes: 'x' } });
        await ok(403, 'DELETE', `/production/tasks/${task.id}`, { token: worker });
        assert.equal((await setStatus(task, 'IN_PROGRESS', worker)).status, 200);
        assert.equal((await setStatus(task, 'PAUSED', foreman)).status, 200);
        await ok(204, 'DELETE', `/production/tasks/${task.id}`, { token: foreman });
        await ok(404, 'GET', `/production/tasks/${task.id}`, { token: manager });
        for (const path of ['/production/tasks', '/production/kanban', '/inventory/materials', '/inventory/moves?notes=x']) {
            await ok(401, 'GET', path);
        }
    });

    test('the task feed pages every task once and reports later changes and deletions', async () => {
        const seen = [];
        let query = 'limit=60';
        let cursor = null;
        for (;;) {
            const page = await ok(200, 'GET', `/production/sync/tasks?${query}`, { token: manager });
            seen.push(...page.items.filter((item) => !item.deleted).map((item) => item.id));
            cursor = page.cursor || cursor;
            if (!page.hasMore) break;
            query = `updatedSince=${encodeURIComponent(cursor.updatedAt)}&afterId=${cursor.id}&limit=60`;
        }
        const live = (await allTasks()).map((task) => task.id);
        assert.deepEqual([...seen].sort(), [...live].sort());
        const ids = [];
        for (let afterId = ''; ;) {
            const page = await ok(200, 'GET', `/production/sync/tasks/ids?limit=100&afterId=${afterId}`, { token: manager });
            ids.push(...page.ids);
            if (!page.hasMore) break;
            afterId = page.cursor;
        }
        assert.deepEqual(ids.sort(), [...live].sort());

        const [changed, removed] = await Promise.all([newTask(), newTask()]);
        const since = `updatedSince=${encodeURIComponent(cursor.updatedAt)}&afterId=${cursor.id}&limit=500`;
        await ok(204, 'DELETE', `/production/tasks/${removed.id}`, { token: manager });
        const edited = await ok(200, 'PUT', `/production/tasks/${changed.id}`, { token: manager, body: { notes: 'после' } });
        const later = await ok(200, 'GET', `/production/sync/tasks?${since}`, { token: manager });
        assert.deepEqual(later.items.slice(-2), [{ id: removed.id, deleted: true }, edited]);
    });


    const num = (value) => Number(value);
    const materials = () => ok(200, 'GET', '/inventory/materials', { token: worker });
    const material = async (id) => ok(200, 'GET', `/inventory/materials/${encodeURIComponent(id)}`, { token: worker });
    const batch = (moves, token = manager) => api.call('POST', '/inventory/moves/batch', { token, body: { moves } });
    const movesByNotes = (notes, page = '&pageSize=500') => ok(200, 'GET', `/inventory/moves?notes=${encodeURIComponent(notes.join(','))}${page}`, { token: worker });

    test('materials: a list of documents, some numbers as text, restock marks, a removed one answered by id only', async () => {
        const list = await materials();
        assert.ok(Array.isArray(list) && list.length >= 30);
        assert.ok(list.every((entry) => entry.deleted === false && entry.id && entry.code && entry.name && entry.uom));
        assert.ok(list.some((entry) => typeof entry.available === 'string'));
        assert.ok(list.some((entry) => typeof entry.available === 'number'));
        for (const entry of list) {
            assert.ok(Math.abs(num(entry.stock) - num(entry.reserved) - num(entry.available)) < 1e-9, entry.name);
        }
        assert.ok(list.some((entry) => entry.needsRestock === true) && list.some((entry) => entry.needsRestock === false));
        assert.ok(list.some((entry) => !('needsRestock' in entry)));
        assert.ok(list.some((entry) => num(entry.reserved) > 0));

        // Norms in the catalogue name materials of this stock, one of them the removed one.
        const items = (await ok(200, 'GET', '/catalog/items?pageSize=200', { token: worker })).items;
        const norms = items.flatMap((item) => item.attributes.materialNorms || []);
        assert.ok(norms.length > 100);
        for (const norm of norms) {
            assert.ok(typeof norm.qtyPerUnit === 'number' && norm.qtyPerUnit > 0 && norm.materialName && norm.uom);
            assert.ok(!('wastePercent' in norm) || norm.wastePercent > 0);
        }
        const known = new Set(list.map((entry) => entry.id));
        const missing = [...new Set(norms.map((norm) => norm.materialId))].filter((id) => !known.has(id));
        for (const id of missing) {
            assert.equal((await material(id)).deleted, true);
        }
        await ok(404, 'GET', '/inventory/materials/no-such-material', { token: worker });
    });

    test('reserves of orders in production are in the ledger, read back by exact notes, paged', async () => {
        const orders = (await ok(200, 'GET', '/orders?status=IN_PROGRESS&pageSize=50', { token: manager })).orders;
        const reserved = [];
        for (const order of orders) {
            const { items } = await movesByNotes([RESERVE + order.orderNumber, CANCEL_RELEASE(order.orderNumber)]);
            reserved.push(...items);
            assert.ok(items.every((move) => move.type === 'RESERVE' && move.notes === RESERVE + order.orderNumber && typeof move.qty === 'string'));
        }
        assert.ok(reserved.length > 0);
        // A note is matched exactly, not by its beginning.
        assert.deepEqual((await movesByNotes([RESERVE.trim()])).items, []);
        const notes = [...new Set(reserved.map((move) => move.notes))];
        const first = await movesByNotes(notes, '&page=1&pageSize=2');
        assert.deepEqual([first.items.length, first.total, first.pages], [2, reserved.length, Math.ceil(reserved.length / 2)]);
        const second = await movesByNotes(notes, '&page=2&pageSize=2');
        assert.notDeepEqual(second.items[0].id, first.items[0].id);
    });

    test('reserves with a fraction: in the ledger and in the materials\' reserved figures', async () => {
        const orders = (await ok(200, 'GET', '/orders?status=IN_PROGRESS&pageSize=50', { token: manager })).orders;
        const { items } = await movesByNotes(orders.map((order) => RESERVE + order.orderNumber));
        assert.ok(items.some((move) => !Number.isInteger(num(move.qty))), items.map((move) => move.qty).join());
        assert.ok((await materials()).some((item) => num(item.reserved) > 0 && !Number.isInteger(num(item.reserved))));
    });

    test('a batch is applied whole: a refused move leaves every level and the ledger as they were', async () => {
        const list = await materials();
        const [a, b] = list.filter((entry) => num(entry.available) > 5);
        const note = 'Резерв под заказ TEST-1';
        const tooMuch = num(b.available) + 1;
        const refused = await batch([
            { materialId: a.id, type: 'RESERVE', qty: 2, warehouse: 'MAIN', notes: note },
            { materialId: b.id, type: 'RESERVE', qty: tooMuch, warehouse: 'MAIN', notes: note },
        ]);
        assert.equal(refused.status, 409);
        assert.deepEqual(
            { code: refused.json.code, materialId: refused.json.materialId, field: refused.json.field, current: num(refused.json.current), requested: num(refused.json.requested) },
            { code: 'INSUFFICIENT_STOCK', materialId: b.id, field: 'available', current: num(b.available), requested: tooMuch },
        );
        assert.equal(typeof refused.json.message, 'string');
        assert.deepEqual(await material(a.id), list.find((entry) => entry.id === a.id));
        assert.deepEqual((await movesByNotes([note])).items, []);

        const written = await batch([
            { materialId: a.id, type: 'RESERVE', qty: 2, taskId: null, warehouse: 'MAIN', notes: note },
            { materialId: a.id, type: 'UNRESERVE', qty: 0.5, warehouse: 'MAIN', notes: 'Снятие резерва по заказу TEST-1' },
            { materialId: a.id, type: 'OUT', qty: 0.5, taskId: 't-1', warehouse: 'MAIN', notes: 'Расход по заказу TEST-1' },
        ], foreman);
        assert.equal(written.status, 201, JSON.stringify(written.json));
        assert.deepEqual(written.json.items.map((move) => [move.type, num(move.qty), move.taskId]), [['RESERVE', 2, null], ['UNRESERVE', 0.5, null], ['OUT', 0.5, 't-1']]);
        const after = await material(a.id);
        assert.deepEqual([num(after.stock), num(after.reserved)], [num(a.stock) - 0.5, num(a.reserved) + 1.5]);

        // Releasing more than is reserved is refused on the reserve.
        const over = await batch([{ materialId: a.id, type: 'UNRESERVE', qty: num(after.reserved) + 1, notes: null }]);
        assert.deepEqual([over.status, over.json.code, over.json.field], [409, 'INSUFFICIENT_STOCK', 'reserved']);
    });

    test('the reserve guard compares the reserve under its notes and refuses the whole batch on a race', async () => {
        const [entry] = (await materials()).filter((candidate) => num(candidate.available) > 10);
        const number = 'TEST-2';
        const guardNotes = [RESERVE + number, CANCEL_RELEASE(number)];
        const reserve = (qty, expected) => ({ materialId: entry.id, type: 'RESERVE', qty, warehouse: 'MAIN', notes: RESERVE + number, reserveGuard: { expected, notes: guardNotes } });
        assert.equal((await batch([reserve(3, 0)])).status, 201);
        // Another device reserved meanwhile: this one still expects nothing reserved.
        const race = await batch([{ materialId: entry.id, type: 'IN', qty: 1, notes: null }, reserve(1, 0)]);
        assert.equal(race.status, 409);
        assert.deepEqual([race.json.code, race.json.materialId, num(race.json.marked), num(race.json.expected)], ['RESERVE_RACE', entry.id, 3, 0]);
        assert.equal(num((await material(entry.id)).stock), num(entry.stock), 'the IN before the refused move was not kept');
        // A cancel release under the guard notes lowers the reserve the guard sees.
        assert.equal((await batch([{ materialId: entry.id, type: 'UNRESERVE', qty: 1, notes: CANCEL_RELEASE(number) }])).status, 201);
        assert.equal((await batch([reserve(1, 2)])).status, 201);
        assert.equal(num((await material(entry.id)).reserved), num(entry.reserved) + 3);
    });

    test('batches: roles and bad bodies', async () => {
        const [entry] = await materials();
        const move = { materialId: entry.id, type: 'IN', qty: 1, warehouse: 'MAIN', notes: null };
        assert.equal((await batch([move], worker)).status, 403);
        const removed = (await ok(200, 'GET', '/catalog/items?pageSize=200', { token: worker })).items
            .flatMap((item) => item.attributes.materialNorms || [])
            .find((norm) => norm.materialName.includes('снята с учёта'));
        const bad = [
            [],
            [{ ...move, type: 'RELEASE' }],
            [{ ...move, qty: -1 }],
            [{ ...move, qty: '1' }],
            [{ ...move, materialId: 'no-such-material' }],
            [{ ...move, materialId: removed.materialId }],
            [{ ...move, reserveGuard: { expected: 1, notes: 'Резерв' } }],
            [move, 'move'],
        ];
        for (const moves of bad) {
            const reply = await batch(moves);
            assert.equal(reply.status, 400, JSON.stringify(moves));
        }
        assert.equal(num((await material(entry.id)).stock), num(entry.stock));
    });
});
