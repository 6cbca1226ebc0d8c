'use strict';

const { stableUuid } = require('./ids');
const { localDayKey } = require('./lead_book');
const { lineTotalKopecks, toKopecks } = require('./order_book');
const { taskBook } = require('./production_book');
const { payrollBook, SHEET_TENANT } = require('./routes/payroll_routes');
const { SURVEYORS } = require('./site_visits_seed');

// People to pay and three months of their work: a piece-rate engraver, two installers and a
// surveyor; margin-mode rates; managers on most paid orders (some left without); frozen margins,
// one recomputed by the owner; the month before last approved without one of its payments,
// which reached the server later; and the northern branch's own sheet.

const DAY = 24 * 60 * 60 * 1000;
const STAFF = [
    ['engraver', 'Дмитрий Каменев'],
    ['installer1', 'Игорь Лавник'],
    ['installer2', 'Руслан Мельник'],
    ['surveyor', SURVEYORS[0]],
];

const monthOf = (text) => localDayKey(Date.parse(text)).slice(0, 7);

// The margin share of an order when unit costs cover at least 90 % of its revenue.
function marginShare(order) {
    let revenue = 0;
    let covered = 0;
    let cost = 0;
    for (const line of order.items) {
        const total = lineTotalKopecks(line);
        revenue += total;
        if (line.costPrice !== null && line.costPrice !== undefined) {
            covered += total;
            cost += toKopecks(line.qty * line.costPrice);
        }
    }
    if (revenue <= 0 || covered / revenue < 0.9) {
        return null;
    }
    return Math.min(1, Math.max(0, (covered - cost) / covered));
}

function seedPayroll(store, tenant, nowMs = Date.now()) {
    const users = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const head = users.find((user) => user.role === 'ADMIN');
    const managers = users.filter((user) => user.role === 'MANAGER');
    const book = payrollBook(store, tenant.id);
    const orders = store.orders(tenant.id);
    const today = new Date(nowMs);
    const months = [2, 1, 0].map((back) => localDayKey(new Date(today.getFullYear(), today.getMonth() - back, 1).getTime()).slice(0, 7));
    const [approvedMonth] = months;
    const stamp = (ms) => new Date(ms).toISOString();

    // Seeded once, with one hash: these people are paid, they do not sign in.
    let passwordHash = null;
    const staff = {};
    for (const [role, fullName] of STAFF) {
        const user = store.addUser({
            id: stableUuid(`user:${tenant.slug}:payroll:${role}`),
            tenantId: tenant.id,
            email: `${role}.${tenant.slug}@staff.lapidor`,
            password: stableUuid(`password:${tenant.slug}:${role}`),
            passwordHash,
            fullName,
            role: 'WORKER',
            createdAt: '2025-03-03T09:00:00.000Z',
        });
        passwordHash = user.password;
        staff[role] = user;
    }

    book.rates = {
        managerPercent: 5,
        surveyorPerVisit: 40,
        engraverPercent: 10,
        installerPerJob: 120,
        managerBase: 'margin',
        engraverPiece: { portraitBySize: { '30×40': 60, '40×60': 90 }, perLetter: 1.5, perElement: null },
        pieceEngravers: [staff.engraver.id],
    };

    // Payments of the three months on orders in work, each at most a fifth of the order, so
    // that none is overpaid: one refunded the month after, one paid just after midnight on a
    // first (sent in UTC, it is the day before there), and every fourth order without manager.
    // Orders with unit costs take the approved month's first places; the rest have none.
    const candidates = [...orders.orders.values()]
        .filter((order) => order.currency === 'BYN' && order.items.length > 0 && ['PREPAID', 'IN_PROGRESS', 'DELIVERY', 'INSTALLATION'].includes(order.status))
        .sort((a, b) => (a.orderNumber < b.orderNumber ? -1 : 1));
    const costed = candidates.filter((order) => marginShare(order) !== null);
    const plain = candidates.filter((order) => marginShare(order) === null);
    const inWork = [costed[0], plain[0], plain[1], costed[1], plain[2], costed[2], plain[3], plain[4]].filter(Boolean);
    const monthStart = (back) => new Date(today.getFullYear(), today.getMonth() - back, 1);
    const dayIn = (back, day, hour, minute = 0) => {
        const first = monthStart(back);
        return new Date(first.getFullYear(), first.getMonth(), day, hour, minute).getTime();
    };
    const pay = (order, index, paidMs, fields = {}) => {
        const amountKopecks = Math.round(orders.totals(order).totalKopecks / 5);
        const payment = {
            id: stableUuid(`payment:${tenant.slug}:payroll:${index}`),
            orderId: order.id, amountKopecks, method: 'CARD', status: 'COMPLETED', currency: 'BYN',
            reference: null, paidAt: stamp(paidMs), clientRequestId: null, createdAt: stamp(paidMs), updatedAt: stamp(paidMs),
            ...fields,
        };
        orders.addPayment(payment);
        return payment;
    };
    const payments = [];
    inWork.forEach((order, index) => {
        const back = 2 - (index % 3);
        const day = Math.min(5 + index * 3, 27);
        payments.push(pay(order, index, index === 4 ? dayIn(1, 1, 0, 30) : dayIn(back, day, 11)));
        if (index % 4 !== 2 && managers.length > 0) {
            book.managers.set(order.id, managers[index % managers.length].id);
        }
    });
    if (inWork.length > 0) {
        const voidedMs = Math.min(dayIn(0, 2, 15), nowMs - 60 * 1000);
        payments.push(pay(inWork[0], 'refunded', dayIn(1, 20, 12), { status: 'REFUNDED', reference: 'Возврат по заявлению', voidedAt: stamp(voidedMs), updatedAt: stamp(voidedMs) }));
    }
    payments.sort((a, b) => Date.parse(a.paidAt) - Date.parse(b.paidAt));

    // Shares frozen for the approved month's orders; the first one recomputed by the owner.
    let recomputed = false;
    for (const payment of payments.filter((p) => monthOf(p.paidAt) === approvedMonth)) {
        const order = orders.orders.get(payment.orderId);
        const share = order ? marginShare(order) : null;
        if (!book.managers.has(payment.orderId) || share === null || book.margins.has(payment.orderId)) {
            continue;
        }
        const frozenMs = Date.parse(payment.paidAt) + DAY;
        const margin = { share, frozenAt: stamp(frozenMs), paymentId: payment.id };
        if (!recomputed && head) {
            recomputed = true;
            margin.share = Math.max(0, Math.round((share - 0.05) * 1000) / 1000);
            Object.assign(margin, { recomputedFrom: share, recomputedById: head.id, recomputedByName: head.fullName, recomputedAt: stamp(frozenMs + DAY) });
        }
        book.margins.set(payment.orderId, margin);
    }

    // The approved month holds the sale lines of its frozen orders but its last payment.
    const approvedSales = payments.filter((p) => monthOf(p.paidAt) === approvedMonth && book.margins.has(p.orderId));
    const accruals = approvedSales.slice(0, Math.max(0, approvedSales.length - 1)).map((payment) => {
        const share = book.margins.get(payment.orderId).share;
        const manager = store.users.get(book.managers.get(payment.orderId));
        const base = Math.round(payment.amountKopecks * share) / 100;
        const order = orders.orders.get(payment.orderId);
        return {
            id: `sale_${payment.id}`, kind: 'sale', userKey: manager.id, userName: manager.fullName, month: approvedMonth,
            base, rate: 5, amount: Math.round(base * 5) / 100, orderNumber: order ? order.orderNumber : null,
            carriedFrom: null, marginShare: share, piece: null, pieceMissing: false,
        };
    });
    if (head) {
        const total = Math.round(accruals.reduce((sum, line) => sum + line.amount, 0) * 100) / 100;
        book.months.set(approvedMonth, {
            ym: approvedMonth, approvedByName: head.fullName, total, accruals,
            approvedById: head.id, approvedAt: stamp(new Date(today.getFullYear(), today.getMonth() - 1, 3, 10).getTime()),
        });
    }

    // Engraving and installation finished in the three months: the engraver paid by piece,
    // both installers on one order (the pay is split), one installer twice on another.
    const tasks = taskBook(store, tenant.id);
    const work = [
        ['ENGRAVING', 'engraver', 0, 2, 8], ['ENGRAVING', 'engraver', 1, 1, 12], ['ENGRAVING', 'engraver', 2, 0, 1],
        ['INSTALLATION', 'installer1', 0, 1, 14], ['INSTALLATION', 'installer2', 0, 1, 14],
        ['INSTALLATION', 'installer1', 1, 0, 1], ['INSTALLATION', 'installer1', 1, 0, 1],
    ];
    work.forEach(([type, who, orderIndex, back, day], index) => {
        const order = inWork[orderIndex];
        const completedMs = Math.min(dayIn(back, day, 16), nowMs - 60 * 60 * 1000);
        if (!order || completedMs < dayIn(back, 1, 0)) {
            return;
        }
        const id = stableUuid(`task:${tenant.slug}:payroll:${index}`);
        tasks.tasks.set(id, {
            id, orderId: order.id, type, stage: type === 'ENGRAVING' ? 'Гравировка' : 'Установка', status: 'COMPLETED', progress: 100,
            processId: null, assigneeId: staff[who].id, assigneeName: staff[who].fullName, notes: null,
            plannedDate: stamp(completedMs), reschedules: [], startedAt: stamp(completedMs - 6 * 60 * 60 * 1000),
            completedAt: stamp(completedMs), createdAt: stamp(completedMs - 3 * DAY), updatedAt: stamp(completedMs),
        });
    });

    if (tenant.slug === SHEET_TENANT) {
        for (const ym of months) {
            const rows = managers.map((manager, index) => ({
                userId: manager.id,
                name: manager.fullName,
                rows: [
                    { id: `${ym}-${manager.id}-set`, component: 'meet_set', amountKop: 15000 * (index + 1), marginKop: 300000, pct: 500 },
                    { component: 'sale', amountKop: 42000, marginKop: 840000, pct: 500 },
                    { component: 'kp', amountKop: 5000 },
                    { component: 'sale', status: 'void', amountKop: 99900 },
                ],
            }));
            rows.push({ userId: null, name: 'Руководитель отдела продаж', rows: [{ component: 'rop', amountKop: 60000, pct: 100 }] });
            if (head) {
                rows.push({ userId: head.id, name: head.fullName, rows: [{ component: 'manual', amountKop: -2000 }] });
            }
            book.sheets.set(ym, rows);
        }
    }
}

module.exports = { seedPayroll };
