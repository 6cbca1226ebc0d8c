'use strict';

const { stableUuid, seededRandom } = require('./ids');
const { taskBook, inventoryBook } = require('./production_book');

// Demo production and stock of one organisation: about forty materials (some numbers as text,
// restock marks, one removed), material norms in the catalogue items' attributes
// ("materialNorms"), about 150 tasks on the seeded orders (every status, one ON_HOLD, overdue
// and moved ones with reasons, some without a type, some with progress as text, a few with a
// person's name as the assignee id; demo-north also a queue of more than 200 PENDING tasks), the
// reserve moves of the orders in production, and today's installation route. Ids are the same
// on every start; task dates follow today.

const DAY = 24 * 60 * 60 * 1000;
const HOUR = 60 * 60 * 1000;
const iso = (ms) => new Date(ms).toISOString();

const STONES = ['Габбро-диабаз', 'Покостовский', 'Дымовский', 'Капустинский', 'Амфиболит', 'Мансуровский', 'Коелга', 'Лезники'];

// [key, code, name, uom, category]
const SUPPLIES = [
    ['glue', 'KL-01', 'Клей для камня двухкомпонентный', 'кг', 'Химия'],
    ['epoxy', 'KL-02', 'Смола эпоксидная', 'кг', 'Химия'],
    ['polish', 'PL-01', 'Паста полировальная', 'кг', 'Химия'],
    ['wax', 'PL-02', 'Воск для камня', 'кг', 'Химия'],
    ['paintGold', 'KR-01', 'Краска по камню золотая', 'л', 'Краски'],
    ['paintWhite', 'KR-02', 'Краска по камню белая', 'л', 'Краски'],
    ['goldLeaf', 'KR-03', 'Сусальное золото', 'лист', 'Краски'],
    ['stencil', 'GR-01', 'Плёнка пескоструйная', 'м²', 'Гравировка'],
    ['cement', 'ST-01', 'Цемент М500', 'кг', 'Строительные'],
    ['sand', 'ST-02', 'Песок строительный', 'кг', 'Строительные'],
    ['gravel', 'ST-03', 'Щебень гранитный 5–20', 'кг', 'Строительные'],
    ['rebar', 'ST-04', 'Арматура 10 мм', 'м', 'Строительные'],
    ['tiles', 'ST-05', 'Плитка тротуарная', 'м²', 'Благоустройство'],
    ['geotextile', 'ST-06', 'Геотекстиль', 'м²', 'Благоустройство'],
    ['posts', 'OG-01', 'Столбик гранитный 100×100×400', 'шт', 'Ограды'],
    ['curb', 'OG-02', 'Бордюр гранитный 50 мм', 'м', 'Ограды'],
    ['vaseBlank', 'VZ-01', 'Заготовка для вазы и лампады', 'шт', 'Заготовки'],
    ['disc', 'IN-01', 'Диск алмазный 400 мм', 'шт', 'Инструмент'],
    ['abrasive', 'IN-02', 'Круг шлифовальный «черепашка»', 'шт', 'Инструмент'],
    ['pins', 'KR-04', 'Штыри крепёжные нержавеющие', 'шт', 'Крепёж'],
    ['anchors', 'KR-05', 'Анкер химический', 'шт', 'Крепёж'],
    ['paintSilver', 'KR-06', 'Краска по камню серебряная (снята с учёта)', 'л', 'Краски'],
];
const REMOVED_SUPPLY = 'paintSilver';

const PROCESSES = [
    ['PRODUCTION', 'Распиловка и полировка'],
    ['ENGRAVING', 'Художественная гравировка'],
    ['INSTALLATION', 'Монтаж на кладбище'],
    ['DELIVERY', 'Доставка на объект'],
];

// The stems by which an order line asks for a kind of task (the program plans by the same).
const TASK_STEMS = {
    ENGRAVING: ['гравир', 'портрет', 'эпитаф', 'надпис', 'шрифт', 'медальон'],
    INSTALLATION: ['установ', 'монтаж', 'благоустр', 'плитк', 'фундамент', 'ограда'],
    DELIVERY: ['доставк', 'перевозк', 'транспорт'],
};
const PLANNED_TITLES = {
    PRODUCTION: 'Изготовление по заказу ',
    ENGRAVING: 'Гравировка по заказу ',
    INSTALLATION: 'Установка по заказу ',
    DELIVERY: 'Доставка по заказу ',
};
const PRODUCTION_STAGES = ['Распил', 'Шлифовка', 'Полировка', 'Сборка'];
const STAGE_OF = { ENGRAVING: 'Гравировка', INSTALLATION: 'Монтаж', DELIVERY: 'Доставка' };
const CREWS = ['Бригада № 1 (Ковальчук)', 'Бригада № 2 (Жук)', 'Гравёр Синкевич'];
const REASONS = [
    'Клиент перенёс дату установки',
    'Нет камня нужного размера на складе',
    'Дождь: установка на кладбище невозможна',
    'Бригада занята на другом объекте',
    '',
];

// Orders that have been launched into production, by the server's status.
const LAUNCHED = ['PREPAID', 'IN_PROGRESS', 'DELIVERY', 'INSTALLATION', 'ACT_SIGNED', 'WARRANTY', 'SERVICE', 'CLOSED', 'CANCELLED'];
const FINISHED = ['ACT_SIGNED', 'WARRANTY', 'SERVICE', 'CLOSED'];

const LEDGER_RESERVE = 'Резерв под заказ ';

function round3(value) {
    return Math.round(value * 1000) / 1000;
}

function seedMaterials(tenant, book, random) {
    const ids = { slab80: new Map(), slab50: new Map() };
    const created = iso(Date.UTC(2025, 0, 10));
    let index = 0;
    const add = (key, code, name, uom, category, onHand, unitCost) => {
        const id = stableUuid(`material:${tenant.slug}:${key}`);
        const material = {
            id,
            code,
            name,
            uom,
            category,
            onHand,
            reserved: 0,
            minStock: Math.round(onHand * (0.2 + random.next() * 0.6)),
            unitCost,
            numbersAsText: index % 4 === 3,
            deleted: key === REMOVED_SUPPLY,
            createdAt: created,
            updatedAt: created,
        };
        // Some materials carry a mark set by the storekeeper; the rest leave it to the levels.
        if (index % 9 === 2) material.restockMark = true;
        if (index % 9 === 5) material.restockMark = false;
        if (index === 16) material.restockMark = 'да';
        book.materials.set(id, material);
        index += 1;
        return id;
    };
    STONES.forEach((stone, stoneIndex) => {
        const short = stone.toLowerCase();
        ids.slab80.set(stone, add(`slab80:${stone}`, `PL-80-${stoneIndex + 1}`, `Плита ${short} 80 мм`, 'м²', 'Камень', 4 + random.int(0, 40), 180 + random.int(0, 30) * 5));
        ids.slab50.set(stone, add(`slab50:${stone}`, `PL-50-${stoneIndex + 1}`, `Плита ${short} 50 мм`, 'м²', 'Камень', 3 + random.int(0, 30), 120 + random.int(0, 20) * 5));
    });
    for (const [key, code, name, uom, category] of SUPPLIES) {
        ids[key] = add(key, code, name, uom, category, 5 + random.int(0, 400), Math.round((2 + random.next() * 60) * 100) / 100);
    }
    return ids;
}

// The norms of one catalogue item, or null when it uses no tracked material.
function normsFor(item, ids, materials) {
    const norms = [];
    const norm = (materialId, qtyPerUnit, wastePercent = 0) => {
        if (!materialId || !(qtyPerUnit > 0)) {
            return;
        }
        const material = materials.get(materialId);
        const entry = { materialId, qtyPerUnit, materialName: material.name, uom: material.uom };
        if (wastePercent > 0) {
            entry.wastePercent = wastePercent;
        }
        norms.push(entry);
    };
    const dims = item.dimensions || {};
    const slab80 = ids.slab80.get(item.stoneName);
    const slab50 = ids.slab50.get(item.stoneName);
    const area = (w, h) => (w && h ? round3((w * h) / 1e6) : 0);
    const text = `${item.name} ${item.tags.join(' ')}`.toLowerCase();
    switch (item.group) {
        case 'monuments-single':
        case 'monuments-double':
        case 'monuments-exclusive':
        case 'monuments-complex':
            norm(slab80, area(dims.stelaW, dims.stelaH) || 0.6, item.group === 'monuments-exclusive' ? 20 : item.group === 'monuments-double' ? 15 : 12);
            norm(slab50, area(dims.tumbaW, dims.tumbaD), 10);
            norm(slab50, area(dims.tsvetnikW, dims.tsvetnikD), 10);
            norm(ids.glue, 0.4);
            norm(ids.polish, 0.15, 5);
            norm(ids.pins, 4);
            if (item.group === 'monuments-exclusive') norm(ids.epoxy, 0.3, 10);
            if (item.group === 'monuments-complex') norm(ids.cement, 50, 5);
            break;
        case 'fences-granite':
            norm(ids.posts, 4);
            norm(ids.curb, 7.6, 5);
            norm(ids.cement, 25);
            break;
        case 'accessories-granite-vases':
        case 'accessories-lamps':
            norm(ids.vaseBlank, 1);
            norm(ids.polish, 0.05);
            break;
        case 'pedestals':
            norm(slab50, area(dims.tumbaW, dims.tumbaD), 10);
            norm(ids.glue, 0.1);
            break;
        case 'flowerbeds':
            norm(slab50, area(dims.tsvetnikW, dims.tsvetnikD), 10);
            break;
        case 'bronze-letters':
            norm(ids.glue, 0.01);
            break;
        case 'services':
            if (text.includes('установ')) {
                norm(ids.cement, 40, 5);
                norm(ids.sand, 60);
                norm(ids.gravel, 80);
                norm(ids.anchors, 4);
            } else if (text.includes('благоустр') || text.includes('плитк')) {
                norm(ids.tiles, 4, 7.5);
                norm(ids.sand, 120);
                norm(ids.geotextile, 4);
            } else if (text.includes('гравир')) {
                norm(ids.paintGold, 0.05);
                norm(ids.stencil, 0.3, 10);
                norm(ids[REMOVED_SUPPLY], 0.02);
            }
            break;
        default:
            break;
    }
    return norms.length > 0 ? norms : null;
}

// What one line needs of each material: quantity times the norm, plus its waste allowance.
function addRequirements(totals, norms, quantity) {
    if (!(quantity > 0)) {
        return;
    }
    for (const norm of norms) {
        const base = norm.qtyPerUnit * quantity;
        const waste = norm.wastePercent > 0 ? (norm.wastePercent * base) / 100 : 0;
        const need = base + waste;
        if (need > 0) {
            totals.set(norm.materialId, (totals.get(norm.materialId) || 0) + need);
        }
    }
}

function taskTypesFor(order, catalog) {
    const texts = order.items.map((line) => {
        const record = line.catalogItemId ? catalog.items.get(line.catalogItemId) : null;
        const item = record ? record.item : null;
        return [line.name, item ? item.group : '', ...(item ? item.tags : [])].join(' ').toLowerCase();
    });
    const types = ['PRODUCTION'];
    for (const [type, stems] of Object.entries(TASK_STEMS)) {
        if (texts.some((text) => stems.some((stem) => text.includes(stem)))) {
            types.push(type);
        }
    }
    return types;
}

// [type, stage, notes] of the tasks an order has: freshly launched orders carry exactly what the
// launch makes; orders further on have their production split by stages.
function plannedTasks(order, types) {
    if (order.status === 'PREPAID') {
        return types.map((type) => [type, 'PENDING', PLANNED_TITLES[type] + order.orderNumber]);
    }
    const tasks = PRODUCTION_STAGES.map((stage, index) => ['PRODUCTION', stage, index === 0 ? PLANNED_TITLES.PRODUCTION + order.orderNumber : null]);
    for (const type of types.slice(1)) {
        tasks.push([type, STAGE_OF[type], PLANNED_TITLES[type] + order.orderNumber]);
    }
    if (order.items.some((line) => Array.isArray(line.engravingPortraits) && line.engravingPortraits.length > 0)) {
        tasks.push(['ENGRAVING', 'Портрет', 'Портрет по фото клиента']);
    }
    return tasks;
}

// The status of one task from where its order stands.
function statusFor(order, type, stage, orderIndex) {
    const productionStep = PRODUCTION_STAGES.indexOf(stage);
    switch (order.status) {
        case 'PREPAID':
            return 'PENDING';
        case 'IN_PROGRESS': {
            const current = orderIndex % PRODUCTION_STAGES.length;
            if (type === 'ENGRAVING' && current >= 2) {
                return 'IN_PROGRESS';
            }
            if (type !== 'PRODUCTION') {
                return 'PENDING';
            }
            if (productionStep < current) return 'COMPLETED';
            if (productionStep > current) return 'PENDING';
            return orderIndex % 3 === 1 ? 'PAUSED' : 'IN_PROGRESS';
        }
        case 'DELIVERY':
            if (type === 'DELIVERY') return 'IN_PROGRESS';
            return type === 'INSTALLATION' ? 'PENDING' : 'COMPLETED';
        case 'INSTALLATION':
            return type === 'INSTALLATION' ? 'IN_PROGRESS' : 'COMPLETED';
        case 'CANCELLED':
            return productionStep === 0 ? 'PAUSED' : 'PENDING';
        default:
            return FINISHED.includes(order.status) ? 'COMPLETED' : 'PENDING';
    }
}

function seedTasks(store, tenant, random, now) {
    const book = taskBook(store, tenant.id);
    const catalog = store.catalog(tenant.id);
    const orders = [...store.orders(tenant.id).orders.values()].filter((order) => LAUNCHED.includes(order.status));
    const staff = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const processIds = {};
    for (const [type, name] of PROCESSES) {
        const id = stableUuid(`process:${tenant.slug}:${type}`);
        book.processes.set(id, { id, name });
        processIds[type] = id;
    }
    const dayAt = (ms) => Math.floor(ms / DAY) * DAY + 9 * HOUR;
    let count = 0;
    let onHold = false;
    let removed = false;
    orders.forEach((order, orderIndex) => {
        const types = taskTypesFor(order, catalog);
        const orderStart = Math.min(Date.parse(order.createdAt) + 3 * DAY, now - 40 * DAY);
        plannedTasks(order, types).forEach(([type, stage, notes], taskIndex) => {
            count += 1;
            const id = stableUuid(`task:${tenant.slug}:${order.id}:${taskIndex}`);
            let status = statusFor(order, type, stage, orderIndex);
            if (!onHold && order.status === 'CANCELLED' && status === 'PENDING') {
                status = 'ON_HOLD'; // a status of another workflow: the program routes it aside
                onHold = true;
            }
            const createdMs = orderStart + taskIndex * HOUR;
            const task = {
                id,
                orderId: order.id,
                type: type === 'PRODUCTION' && count % 5 === 0 ? null : type,
                stage,
                status,
                progress: 0,
                processId: count % 6 === 5 ? null : processIds[type],
                assigneeId: null,
                assigneeName: null,
                notes,
                plannedDate: null,
                reschedules: [],
                startedAt: null,
                completedAt: null,
                createdAt: iso(createdMs),
                updatedAt: iso(createdMs),
            };
            const assignment = count % 5;
            if (assignment < 2 && staff.length > 0) {
                task.assigneeId = staff[(count + assignment) % staff.length].id;
            } else if (assignment === 2) {
                task.assigneeName = CREWS[count % CREWS.length];
            }
            if (status === 'COMPLETED') {
                const started = createdMs + random.int(1, 20) * DAY;
                const completed = Math.min(started + random.int(1, 6) * DAY + random.int(0, 8) * HOUR, now - DAY);
                task.startedAt = iso(started);
                task.completedAt = iso(completed);
                // Some were finished after their planned day: late completions.
                task.plannedDate = iso(dayAt(completed + random.int(-2, 6) * DAY));
                task.progress = 100;
                task.updatedAt = task.completedAt;
            } else {
                // Open work is planned around today; those before it are overdue.
                task.plannedDate = count % 8 === 0 ? null : iso(dayAt(now + random.int(-12, 25) * DAY));
                if (status === 'IN_PROGRESS' || status === 'PAUSED') {
                    task.startedAt = iso(now - random.int(1, 10) * DAY);
                    task.progress = random.int(2, 16) * 5;
                }
                task.updatedAt = iso(Math.max(createdMs, now - random.int(1, 72) * HOUR));
            }
            if (count % 9 === 4) {
                task.progress = String(task.progress); // the production service sometimes sends text
            }
            if (count % 6 === 1 && task.plannedDate !== null) {
                const moves = 1 + (count % 4 === 1 ? 1 : 0);
                let to = Date.parse(task.plannedDate);
                const entries = [];
                for (let move = 0; move < moves; move += 1) {
                    const from = to - random.int(2, 9) * DAY;
                    entries.unshift({
                        from: iso(from),
                        to: iso(to),
                        at: iso(Math.min(from + random.int(-3, 1) * DAY, now - HOUR)), // some after the day had passed
                        byName: staff.length > 0 && move % 2 === 0 ? staff[count % staff.length].fullName : null,
                        reason: REASONS[(count + move) % REASONS.length],
                    });
                    to = from;
                }
                task.reschedules = entries;
            }
            if (!removed && order.status === 'CANCELLED' && taskIndex === PRODUCTION_STAGES.length - 1) {
                book.tombstones.set(id, Date.parse(task.updatedAt));
                removed = true;
                return;
            }
            book.tasks.set(id, task);
        });
    });
}

// Orders in production hold their materials: one reserve move per material, as the launch writes.
// So does the first cancelled order with norms: its release did not go through, and the order's
// materials card offers to repeat it.
function seedReserves(store, tenant, inventory, now) {
    const catalog = store.catalog(tenant.id);
    const requirementsOf = (order) => {
        const totals = new Map();
        for (const line of order.items) {
            const record = line.catalogItemId ? catalog.items.get(line.catalogItemId) : null;
            const norms = record && record.item.attributes ? record.item.attributes.materialNorms : null;
            if (norms) {
                addRequirements(totals, norms, line.qty);
            }
        }
        return totals;
    };
    const all = [...store.orders(tenant.id).orders.values()];
    const orders = all.filter((order) => order.status === 'IN_PROGRESS');
    const cancelledHolding = all.find((order) => order.status === 'CANCELLED' && requirementsOf(order).size > 0);
    if (cancelledHolding) {
        orders.push(cancelledHolding);
    }
    orders.forEach((order, orderIndex) => {
        const totals = requirementsOf(order);
        const createdAt = iso(now - (10 + orderIndex) * DAY);
        for (const [materialId, qty] of totals) {
            const material = inventory.materials.get(materialId);
            // The demo stock always covers what was reserved.
            material.onHand = Math.max(material.onHand, Math.ceil(material.reserved + qty + 1));
            material.reserved += qty;
            inventory.moves.push({
                id: stableUuid(`move:${tenant.slug}:${order.id}:${materialId}`),
                materialId,
                type: 'RESERVE',
                qty,
                taskId: null,
                warehouse: 'MAIN',
                notes: LEDGER_RESERVE + order.orderNumber,
                createdAt,
            });
        }
    });
}

// Older tasks kept a typed assignee's name in the assignee id; the program moves it on save.
const LEGACY_ASSIGNEES = ['Ковальчук Пётр Иванович', 'Жук А.', 'Синкевич Ольга'];

// A few open tasks without an assignee get a name in place of the id.
function seedLegacyAssignees(store, tenant) {
    const book = taskBook(store, tenant.id);
    const open = [...book.tasks.values()].filter((task) => task.status !== 'COMPLETED' && task.assigneeId === null && task.assigneeName === null);
    LEGACY_ASSIGNEES.forEach((name, index) => {
        if (index < open.length) {
            open[index].assigneeId = name;
        }
    });
}

// The queued work of the second organisation's board outgrows one bucket of the kanban (200), so
// that the board is cut and says so: the PENDING bucket holds this many.
const NORTH_BACKLOG_PENDING = 240;
const BACKLOG_STAGES = { PRODUCTION: 'Распил', ENGRAVING: 'Гравировка', INSTALLATION: 'Монтаж', DELIVERY: 'Доставка' };

function seedBacklog(store, tenant, now) {
    const book = taskBook(store, tenant.id);
    const orders = [...store.orders(tenant.id).orders.values()].filter((order) => LAUNCHED.includes(order.status) && order.status !== 'CANCELLED');
    const pending = [...book.tasks.values()].filter((task) => task.status === 'PENDING').length;
    const types = Object.keys(BACKLOG_STAGES);
    const dayAt = (ms) => Math.floor(ms / DAY) * DAY + 9 * HOUR;
    for (let n = 0; n < NORTH_BACKLOG_PENDING - pending && orders.length > 0; n += 1) {
        const order = orders[n % orders.length];
        const type = types[n % types.length];
        const id = stableUuid(`task:${tenant.slug}:backlog:${n}`);
        const created = iso(now - (30 - (n % 30)) * DAY);
        book.tasks.set(id, {
            id,
            orderId: order.id,
            type,
            stage: BACKLOG_STAGES[type],
            status: 'PENDING',
            progress: 0,
            processId: null,
            assigneeId: null,
            assigneeName: n % 3 === 0 ? CREWS[n % CREWS.length] : null,
            notes: `${PLANNED_TITLES[type]}${order.orderNumber} (очередь, № ${n + 1})`,
            plannedDate: n % 5 === 0 ? null : iso(dayAt(now + (1 + (n % 40)) * DAY)),
            reschedules: [],
            startedAt: null,
            completedAt: null,
            createdAt: created,
            updatedAt: created,
        });
    }
}

// Today's installation route: six stops at cemeteries around Minsk, with their site as the route
// documents give it: one latitude as text with a decimal comma, one out of range, one stop
// without coordinates. The organisation's crew member (a WORKER) is named on three, by account
// or by a typed name; crews and nobody on the rest. Every status a stop can have occurs.
const ROUTE_STOPS = [
    // [hour, minute, status, assignee, cemetery, address, latitude, longitude]
    [9, 0, 'PENDING', 'worker', 'Северное кладбище', 'Минский р-н, Долгиновский тракт', 53.9745, 27.612],
    [10, 30, 'PENDING', 'workerName', 'Восточное кладбище', 'г. Минск, ул. Кольцова', '53,9381', 27.644],
    [12, 0, 'IN_PROGRESS', CREWS[0], 'Чижовское кладбище', 'г. Минск, ул. Гурского', 53.848, 27.601],
    [13, 30, 'PENDING', null, 'Кальварийское кладбище', 'г. Минск, ул. Кальварийская', 91.5, 27.523],
    [15, 0, 'PAUSED', 'worker', 'Кладбище «Колодищи»', 'Минский р-н, д. Колодищи', null, null],
    [16, 30, 'COMPLETED', CREWS[1], 'Западное кладбище', 'Минский р-н, д. Дегтяревка', 53.906, 27.356],
];
// The orders the stops serve, by how far they are (an installation is their next step).
const ROUTE_ORDER_STATUSES = ['INSTALLATION', 'DELIVERY', 'IN_PROGRESS', 'PREPAID', 'ACT_SIGNED', 'WARRANTY'];

function seedDayRoute(store, tenant, now) {
    const book = taskBook(store, tenant.id);
    const orders = [...store.orders(tenant.id).orders.values()]
        .filter((order) => ROUTE_ORDER_STATUSES.includes(order.status))
        .sort((a, b) => ROUTE_ORDER_STATUSES.indexOf(a.status) - ROUTE_ORDER_STATUSES.indexOf(b.status));
    const worker = [...store.users.values()].find((user) => user.tenantId === tenant.id && user.role === 'WORKER') || null;
    const processId = stableUuid(`process:${tenant.slug}:INSTALLATION`);
    const today = new Date(now);
    ROUTE_STOPS.forEach(([hour, minute, status, assignee, cemetery, address, latitude, longitude], index) => {
        const order = orders[index % orders.length];
        const planned = new Date(today.getFullYear(), today.getMonth(), today.getDate(), hour, minute).getTime();
        const id = stableUuid(`task:${tenant.slug}:route:${index}`);
        const task = {
            id,
            orderId: order.id,
            type: 'INSTALLATION',
            stage: 'Монтаж',
            status,
            progress: status === 'COMPLETED' ? 100 : status === 'PENDING' ? 0 : 40,
            processId,
            assigneeId: null,
            assigneeName: null,
            notes: PLANNED_TITLES.INSTALLATION + order.orderNumber,
            plannedDate: iso(planned),
            reschedules: [],
            startedAt: status === 'PENDING' ? null : iso(Math.min(planned, now)),
            completedAt: status === 'COMPLETED' ? iso(Math.min(planned + 2 * HOUR, now)) : null,
            site: { cemetery, address, latitude, longitude },
            createdAt: iso(now - 7 * DAY),
            updatedAt: iso(now - 7 * DAY),
        };
        // Without a crew member in the organisation, a crew takes the worker's stops.
        if (assignee === 'worker' && worker) {
            task.assigneeId = worker.id;
        } else if (assignee === 'workerName' && worker) {
            task.assigneeName = worker.fullName;
        } else if (assignee === 'worker' || assignee === 'workerName') {
            task.assigneeName = CREWS[index % CREWS.length];
        } else {
            task.assigneeName = assignee;
        }
        book.tasks.set(id, task);
    });
}

function seedProduction(store, tenant) {
    const random = seededRandom(`production:${tenant.slug}`);
    const now = Date.now();
    const inventory = inventoryBook(store, tenant.id);
    const ids = seedMaterials(tenant, inventory, random);
    for (const { item } of store.catalog(tenant.id).items.values()) {
        const norms = normsFor(item, ids, inventory.materials);
        if (norms) {
            item.attributes = { ...item.attributes, materialNorms: norms };
        }
    }
    seedTasks(store, tenant, random, now);
    seedLegacyAssignees(store, tenant);
    if (tenant.slug === 'demo-north') {
        seedBacklog(store, tenant, now);
    }
    seedReserves(store, tenant, inventory, now);
    seedDayRoute(store, tenant, now);
}

module.exports = { seedProduction, LEDGER_RESERVE };
