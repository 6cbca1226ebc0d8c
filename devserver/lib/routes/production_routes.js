'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { ROLE_RANKS } = require('../store');
const { queryInt, badField, compareText } = require('./catalog_routes');
const { TASK_STATUSES, allowedTargets, taskBook } = require('../production_book');

// Production tasks in the production service's own shape: display fields come as nested
// `order`, `process` and `assignee` objects, a task may lack its type, and progress may be text.

const WRITERS = ['ADMIN', 'MANAGER', 'FOREMAN'];
// Anyone on the shop floor moves a task along.
const STATUS_WRITERS = Object.keys(ROLE_RANKS).filter((role) => ROLE_RANKS[role] >= ROLE_RANKS.WORKER);
const MAX_PAGE_SIZE = 200;
const BUCKET_LIMIT = 200;
const TRUNCATED_MARKER = '__truncated__';
const MAX_TEXT = 2000;
const MAX_RESCHEDULES = 100;

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;

function isoText(value, key) {
    if (typeof value !== 'string' || !ISO_DATE_TIME.test(value) || Number.isNaN(Date.parse(value))) {
        throw badField(key);
    }
    return new Date(Date.parse(value)).toISOString();
}

function requiredText(body, key) {
    const value = body[key];
    if (typeof value !== 'string' || value.trim() === '' || value.length > MAX_TEXT) {
        throw badField(key);
    }
    return value;
}

function optionalText(body, key) {
    const value = body[key];
    if (value === undefined || value === null) {
        return null;
    }
    if (typeof value !== 'string' || value.length > MAX_TEXT) {
        throw badField(key);
    }
    return value;
}

function optionalDate(body, key) {
    const value = body[key];
    return value === undefined || value === null ? null : isoText(value, key);
}

function reschedulesOf(body) {
    const value = body.reschedules;
    if (value === null) {
        return [];
    }
    if (!Array.isArray(value) || value.length > MAX_RESCHEDULES) {
        throw badField('reschedules');
    }
    return value.map((entry) => {
        if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
            throw badField('reschedules');
        }
        return {
            from: isoText(entry.from, 'reschedules'),
            to: entry.to === undefined || entry.to === null ? null : isoText(entry.to, 'reschedules'),
            at: isoText(entry.at, 'reschedules'),
            byName: optionalText(entry, 'byName'),
            reason: optionalText(entry, 'reason') || '',
        };
    });
}

function progressOf(body) {
    const value = body.progress;
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0 || value > 100) {
        throw badField('progress');
    }
    return value;
}

// A task as the server answers it.
function taskJson(store, tenantId, task) {
    const order = store.orders(tenantId).orders.get(task.orderId) || null;
    const customer = order ? store.customers(tenantId).customers.get(order.customerId) || null : null;
    const process = task.processId ? taskBook(store, tenantId).processes.get(task.processId) || null : null;
    const user = task.assigneeId ? store.users.get(task.assigneeId) : null;
    const assignee = user && user.tenantId === tenantId ? user : null;
    const json = { id: task.id, orderId: task.orderId };
    if (task.type !== null) {
        json.type = task.type;
    }
    Object.assign(json, {
        stage: task.stage,
        status: task.status,
        progress: task.progress,
        processId: task.processId,
        assigneeId: task.assigneeId,
        assigneeName: task.assigneeName,
        notes: task.notes,
        plannedDate: task.plannedDate,
        reschedules: task.reschedules,
        startedAt: task.startedAt,
        completedAt: task.completedAt,
        deleted: false,
        createdAt: task.createdAt,
        updatedAt: task.updatedAt,
        order: order && {
            id: order.id,
            orderNumber: order.orderNumber,
            customerId: order.customerId,
            customer: customer && { id: customer.id, fullName: customer.fullName },
        },
        process: process && { id: process.id, name: process.name },
        assignee: assignee && { id: assignee.id, fullName: assignee.fullName },
        geoCheckin: task.geoCheckin || null,
        geoCheckout: task.geoCheckout || null,
    });
    return json;
}

// One stop of a day's route in the route service's flat shape: the planned date as epoch
// milliseconds, the site as the task holds it (values as they were written), else the order's
// cemetery and address with its grave's coordinates.
function routeStop(store, tenantId, task) {
    const order = store.orders(tenantId).orders.get(task.orderId) || null;
    const book = store.customers(tenantId);
    const customer = order ? book.customers.get(order.customerId) || null : null;
    const grave = order && order.deceasedId ? book.deceased.get(order.deceasedId) || null : null;
    const site = task.site || {
        cemetery: order && order.cemetery,
        address: order && order.address,
        latitude: grave && grave.latitude,
        longitude: grave && grave.longitude,
    };
    const user = task.assigneeId ? store.users.get(task.assigneeId) : null;
    const assignee = user && user.tenantId === tenantId ? user : null;
    return {
        taskId: task.id,
        orderId: task.orderId,
        orderNumber: order ? order.orderNumber : null,
        customerName: customer ? customer.fullName : null,
        cemetery: site.cemetery ?? null,
        address: site.address ?? null,
        latitude: site.latitude ?? null,
        longitude: site.longitude ?? null,
        plannedDate: Date.parse(task.plannedDate),
        status: task.status,
        assigneeId: task.assigneeId,
        assigneeName: task.assigneeName ?? (assignee ? assignee.fullName : null),
    };
}

// Local midnight of a YYYY-MM-DD text and of the day after, or null.
function localDayOf(text) {
    const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text || '');
    if (!match) {
        return null;
    }
    const [year, month, day] = match.slice(1).map(Number);
    const start = new Date(year, month - 1, day);
    if (start.getMonth() !== month - 1 || start.getDate() !== day) {
        return null;
    }
    return { start: start.getTime(), end: new Date(year, month - 1, day + 1).getTime() };
}

function coordinate(body, key, limit) {
    const value = body[key];
    if (typeof value !== 'number' || !Number.isFinite(value) || Math.abs(value) > limit) {
        throw badField(key);
    }
    return value;
}

// Moves a task by the status table (409 otherwise); the same status again changes nothing.
function moveTask(task, target, stamp) {
    if (target === task.status) {
        return;
    }
    const allowed = allowedTargets(task.status);
    if (!allowed.includes(target)) {
        throw new HttpError(409, `Недопустимый переход статуса задачи: ${task.status} -> ${target} (разрешено: ${allowed.join(', ') || 'ничего'})`);
    }
    task.status = target;
    if (target === 'IN_PROGRESS') {
        task.startedAt = stamp;
    } else if (target === 'COMPLETED') {
        task.completedAt = stamp;
    }
}

// Planned tasks first (earliest first), then the unplanned; ties by creation and id.
function byPlan(a, b) {
    if (a.plannedDate !== b.plannedDate) {
        if (a.plannedDate === null) return 1;
        if (b.plannedDate === null) return -1;
        return compareText(a.plannedDate, b.plannedDate);
    }
    return compareText(a.createdAt, b.createdAt) || compareText(a.id, b.id);
}

function register(router, { store }) {
    const bookOf = (ctx) => taskBook(store, ctx.tenant.id);
    const answer = (ctx, task, status = 200) => ({ status, json: taskJson(store, ctx.tenant.id, task) });
    const now = () => new Date(store.stamp()).toISOString();

    function existingTask(ctx) {
        const task = bookOf(ctx).liveTask(ctx.params.id);
        if (!task) {
            throw new HttpError(404, 'Задача не найдена');
        }
        return task;
    }

    function checkOrder(ctx, orderId) {
        if (!store.orders(ctx.tenant.id).orders.has(orderId)) {
            throw new HttpError(400, 'Заказ не найден');
        }
        return orderId;
    }

    function tasksOf(ctx) {
        const orderId = ctx.query.get('orderId') || null;
        return [...bookOf(ctx).tasks.values()].filter((task) => orderId === null || task.orderId === orderId).sort(byPlan);
    }

    router.add('GET', '/production/tasks', {}, async (ctx) => {
        const status = ctx.query.get('status') || null;
        const orderId = ctx.query.get('orderId') || null;
        const page = Math.max(1, queryInt(ctx.query, 'page', 1));
        const pageSize = Math.min(MAX_PAGE_SIZE, Math.max(1, queryInt(ctx.query, 'pageSize', 50)));
        const matching = tasksOf(ctx).filter((task) => (status === null || task.status === status)
            && (orderId === null || task.orderId === orderId));
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                items: matching.slice(offset, offset + pageSize).map((task) => taskJson(store, ctx.tenant.id, task)),
                total: matching.length,
                page,
                pageSize,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    // The four status buckets always, then any other status the data holds; a bucket over the
    // limit is cut and the board marked as incomplete.
    router.add('GET', '/production/kanban', {}, async (ctx) => {
        const buckets = new Map(TASK_STATUSES.map((status) => [status, []]));
        for (const task of tasksOf(ctx)) {
            if (!buckets.has(task.status)) {
                buckets.set(task.status, []);
            }
            buckets.get(task.status).push(task);
        }
        const json = {};
        let truncated = false;
        for (const [status, tasks] of buckets) {
            truncated = truncated || tasks.length > BUCKET_LIMIT;
            json[status] = tasks.slice(0, BUCKET_LIMIT).map((task) => taskJson(store, ctx.tenant.id, task));
        }
        if (truncated) {
            json[TRUNCATED_MARKER] = true;
        }
        return { status: 200, json };
    });

    router.add('GET', '/production/tasks/:id', {}, async (ctx) => answer(ctx, existingTask(ctx)));

    // A new task always gets the server's id: one made offline arrives under a new one.
    router.add('POST', '/production/tasks', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const task = {
            id: crypto.randomUUID(),
            orderId: checkOrder(ctx, requiredText(body, 'orderId')),
            type: requiredText(body, 'type'),
            stage: requiredText(body, 'stage'),
            status: 'PENDING',
            progress: 0,
            processId: optionalText(body, 'processId'),
            assigneeId: optionalText(body, 'assigneeId'),
            assigneeName: optionalText(body, 'assigneeName'),
            notes: optionalText(body, 'notes'),
            plannedDate: optionalDate(body, 'plannedDate'),
            reschedules: [],
            startedAt: null,
            completedAt: null,
        };
        task.createdAt = now();
        task.updatedAt = task.createdAt;
        bookOf(ctx).tasks.set(task.id, task);
        return answer(ctx, task, 201);
    });

    // Changes the keys the body names; the status and progress have their own call.
    router.add('PUT', '/production/tasks/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const task = existingTask(ctx);
        const has = (key) => Object.hasOwn(body, key);
        const changes = {};
        if (has('orderId')) changes.orderId = checkOrder(ctx, requiredText(body, 'orderId'));
        if (has('type')) changes.type = requiredText(body, 'type');
        if (has('stage')) changes.stage = requiredText(body, 'stage');
        for (const key of ['processId', 'assigneeId', 'assigneeName', 'notes']) {
            if (has(key)) changes[key] = optionalText(body, key);
        }
        if (has('plannedDate')) changes.plannedDate = optionalDate(body, 'plannedDate');
        if (has('reschedules')) changes.reschedules = reschedulesOf(body);
        Object.assign(task, changes, { updatedAt: now() });
        return answer(ctx, task);
    });

    // Moves follow the status table (409 otherwise); the same status again only updates the
    // progress, so a repeated request does no harm.
    router.add('PUT', '/production/tasks/:id/status', { roles: STATUS_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const task = existingTask(ctx);
        const target = body.status;
        if (typeof target !== 'string' || !TASK_STATUSES.includes(target)) {
            throw badField('status');
        }
        const progress = body.progress === undefined || body.progress === null ? null : progressOf(body);
        const stamp = now();
        moveTask(task, target, stamp);
        if (progress !== null) {
            task.progress = progress;
        }
        if (target === 'COMPLETED') {
            task.progress = 100;
        }
        task.updatedAt = stamp;
        return answer(ctx, task);
    });

    // The installation tasks planned on a local day, earliest first; `assigneeId` narrows them
    // to one person's.
    router.add('GET', '/production/installation-routes', {}, async (ctx) => {
        const day = localDayOf(ctx.query.get('date'));
        if (!day) {
            throw new HttpError(400, 'Параметр «date» должен быть датой ГГГГ-ММ-ДД');
        }
        const assigneeId = ctx.query.get('assigneeId') || null;
        const tasks = [...bookOf(ctx).tasks.values()]
            .filter((task) => task.type === 'INSTALLATION' && task.plannedDate !== null
                && Date.parse(task.plannedDate) >= day.start && Date.parse(task.plannedDate) < day.end
                && (assigneeId === null || task.assigneeId === assigneeId))
            .sort(byPlan);
        return { status: 200, json: { tasks: tasks.map((task) => routeStop(store, ctx.tenant.id, task)) } };
    });

    // Arrival and completion on site, with the device's position: the task starts (IN_PROGRESS)
    // or is completed by the status table, and the position is kept with the time.
    for (const [mark, target] of [['geo-checkin', 'IN_PROGRESS'], ['geo-checkout', 'COMPLETED']]) {
        router.add('PUT', `/production/tasks/:id/${mark}`, { roles: STATUS_WRITERS }, async (ctx) => {
            const body = await ctx.readJson();
            const task = existingTask(ctx);
            const position = { latitude: coordinate(body, 'latitude', 90), longitude: coordinate(body, 'longitude', 180) };
            const stamp = now();
            moveTask(task, target, stamp);
            if (target === 'COMPLETED') {
                task.progress = 100;
            }
            task[target === 'COMPLETED' ? 'geoCheckout' : 'geoCheckin'] = { ...position, at: stamp };
            task.updatedAt = stamp;
            return answer(ctx, task);
        });
    }

    router.add('DELETE', '/production/tasks/:id', { roles: WRITERS }, async (ctx) => {
        const task = existingTask(ctx);
        const book = bookOf(ctx);
        book.tasks.delete(task.id);
        book.tombstones.set(task.id, store.stamp());
        return { status: 204 };
    });
}

module.exports = { register, taskJson, optionalText };
