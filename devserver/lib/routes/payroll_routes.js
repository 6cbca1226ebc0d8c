'use strict';

const { HttpError } = require('../http_util');
const { leadBook } = require('../lead_book');
const { siteVisitBook } = require('../site_visit_book');
const { tenantBooks } = require('../tenant_books');

// Payroll underneath the program's own computation: the rates setting, the period's payments
// and completed visits, the managers of orders, margin shares frozen once (and recomputed by an
// owner), approved months, and the server's own sheet, which only the northern branch keeps.

const MONTH_KEY = /^\d{4}-\d{2}$/;
const ADMIN = { roles: ['ADMIN'] };
const SHEET_TENANT = 'demo-north';

const payrollBook = tenantBooks(() => ({
    rates: null, // the setting's value once written
    managers: new Map(), // orderId -> userId
    assignments: new Map(), // orderId -> { setByName, setAt } of a manager an owner set
    margins: new Map(), // orderId -> { share, frozenAt, paymentId, recomputedFrom?, recomputedById?, recomputedByName? }
    months: new Map(), // ym -> approved month as the program sent it, with the approver
    sheets: new Map(), // ym -> users of the server's sheet
}));

const isText = (value) => typeof value === 'string';
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isShare = (value) => typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 1;

function bad(message) {
    return new HttpError(400, message);
}

// The bounds of a period: local times without a zone, "from" included, "to" excluded.
function periodOf(ctx) {
    const from = Date.parse(ctx.query.get('from') || '');
    const to = Date.parse(ctx.query.get('to') || '');
    if (Number.isNaN(from) || Number.isNaN(to) || from > to) {
        throw bad('Период задан неверно');
    }
    return (text) => {
        const ms = text ? Date.parse(text) : NaN;
        return !Number.isNaN(ms) && ms >= from && ms < to;
    };
}

function orderIdsOf(ctx) {
    const text = ctx.query.get('orderIds') || '';
    return [...new Set(text.split(',').filter((id) => id !== ''))];
}

// When a refunded payment was voided: its own stamp, else its last change.
function voidedAtOf(payment) {
    return payment.status === 'REFUNDED' ? payment.voidedAt || payment.updatedAt || null : null;
}

// The lead the order came from, when it has a responsible person.
function leadOfOrder(store, tenantId, orderId) {
    for (const { document } of leadBook(store, tenantId).leads.values()) {
        if (document.orderId === orderId && document.ownerId) {
            return document;
        }
    }
    return null;
}

function register(router, { store }) {
    const bookOf = (ctx) => payrollBook(store, ctx.tenant.id);
    const ordersOf = (ctx) => store.orders(ctx.tenant.id);

    // An owner's choice first, else the responsible person of the order's lead; null for none.
    const managerOf = (ctx, orderId) => {
        const book = bookOf(ctx);
        const user = store.users.get(book.managers.get(orderId));
        if (user) {
            const set = book.assignments.get(orderId) || {};
            return { managerId: user.id, managerName: user.fullName || null, setByName: set.setByName || null, setAt: set.setAt || null };
        }
        const lead = leadOfOrder(store, ctx.tenant.id, orderId);
        return lead ? { source: 'lead', id: lead.ownerId, name: lead.ownerName || null } : null;
    };

    router.add('GET', '/settings/payroll', ADMIN, async (ctx) => ({
        status: 200,
        json: { key: 'payroll', value: bookOf(ctx).rates },
    }));

    router.add('PUT', '/settings/payroll', ADMIN, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isObject(body.value)) {
            throw bad('Ставки записаны неверно');
        }
        bookOf(ctx).rates = body.value;
        return { status: 200, json: { key: 'payroll', value: body.value } };
    });

    router.add('GET', '/payroll/payments', ADMIN, async (ctx) => {
        const inPeriod = periodOf(ctx);
        const book = ordersOf(ctx);
        const items = [...book.payments.values()]
            .filter((payment) => payment.currency === 'BYN' && payment.status !== 'PENDING' && payment.status !== 'FAILED')
            .filter((payment) => inPeriod(payment.paidAt) || inPeriod(voidedAtOf(payment)))
            .map((payment) => {
                const order = book.orders.get(payment.orderId) || null;
                return {
                    id: payment.id,
                    orderId: payment.orderId,
                    orderNumber: order ? order.orderNumber : null,
                    amount: payment.amountKopecks / 100,
                    status: payment.status,
                    paidAt: payment.paidAt,
                    voidedAt: voidedAtOf(payment),
                };
            });
        return { status: 200, json: { items } };
    });

    router.add('GET', '/payroll/managers', ADMIN, async (ctx) => {
        const book = bookOf(ctx);
        const managers = {};
        for (const orderId of orderIdsOf(ctx)) {
            const user = store.users.get(book.managers.get(orderId));
            const lead = user ? null : leadOfOrder(store, ctx.tenant.id, orderId);
            if (user) {
                managers[orderId] = { id: user.id, name: user.fullName };
            } else if (lead) {
                managers[orderId] = { id: lead.ownerId, name: lead.ownerName || '' };
            }
        }
        return { status: 200, json: { managers } };
    });

    router.add('GET', '/payroll/order-manager/:id', ADMIN, async (ctx) => {
        if (!ordersOf(ctx).orders.has(ctx.params.id)) {
            throw new HttpError(404, 'Заказ не найден');
        }
        return { status: 200, json: { orderId: ctx.params.id, manager: managerOf(ctx, ctx.params.id) } };
    });

    // The one who assigns is the signed-in owner, whatever the body's "by" says.
    router.add('PUT', '/payroll/order-manager/:id', ADMIN, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isObject(body.manager) || !isText(body.manager.id) || body.manager.id === '') {
            throw bad('Менеджер заказа записан неверно');
        }
        if (!ordersOf(ctx).orders.has(ctx.params.id)) {
            throw new HttpError(404, 'Заказ не найден');
        }
        const user = store.users.get(body.manager.id);
        if (!user || user.tenantId !== ctx.tenant.id) {
            throw bad('Сотрудник не найден');
        }
        const book = bookOf(ctx);
        book.managers.set(ctx.params.id, user.id);
        book.assignments.set(ctx.params.id, { setByName: ctx.user.fullName || '', setAt: new Date(store.now()).toISOString() });
        return { status: 200, json: { orderId: ctx.params.id, manager: managerOf(ctx, ctx.params.id) } };
    });

    router.add('GET', '/payroll/visits', ADMIN, async (ctx) => {
        const inPeriod = periodOf(ctx);
        const items = [...siteVisitBook(store, ctx.tenant.id).visits.values()]
            .filter((visit) => visit.status === 'DONE' && inPeriod(visit.completedAt))
            .map((visit) => ({ id: visit.id, completedAt: visit.completedAt, surveyor: visit.surveyor }));
        return { status: 200, json: { items } };
    });

    router.add('GET', '/payroll/margins', ADMIN, async (ctx) => {
        const book = bookOf(ctx);
        const margins = {};
        for (const orderId of orderIdsOf(ctx)) {
            if (book.margins.has(orderId)) {
                margins[orderId] = book.margins.get(orderId);
            }
        }
        return { status: 200, json: { margins } };
    });

    router.add('POST', '/payroll/margin/freeze', ADMIN, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isText(body.orderId) || !isShare(body.share) || !(body.paymentId === null || isText(body.paymentId))) {
            throw bad('Заморозка маржи записана неверно');
        }
        if (!ordersOf(ctx).orders.has(body.orderId)) {
            throw bad('Заказ не найден');
        }
        const book = bookOf(ctx);
        if (book.margins.has(body.orderId)) {
            throw new HttpError(409, 'Маржа заказа уже заморожена');
        }
        const margin = { share: body.share, frozenAt: new Date(store.now()).toISOString(), paymentId: body.paymentId };
        book.margins.set(body.orderId, margin);
        return { status: 200, json: { margin } };
    });

    // The recompute is the signed-in owner's, whatever names the body carries.
    router.add('POST', '/payroll/margin/refreeze', ADMIN, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isText(body.orderId) || !isShare(body.from) || !isShare(body.to)) {
            throw bad('Пересчёт маржи записан неверно');
        }
        const book = bookOf(ctx);
        const stored = book.margins.get(body.orderId);
        if (!stored) {
            throw new HttpError(409, 'Маржа заказа ещё не заморожена');
        }
        if (Math.abs(stored.share - body.from) >= 1e-9) {
            throw new HttpError(409, 'Маржу заказа уже пересчитали — обновите ведомость');
        }
        const margin = {
            ...stored,
            share: body.to,
            recomputedFrom: stored.share,
            recomputedById: ctx.user.id,
            recomputedByName: ctx.user.fullName || '',
            recomputedAt: new Date(store.now()).toISOString(),
        };
        book.margins.set(body.orderId, margin);
        return { status: 200, json: { margin } };
    });

    router.add('GET', '/payroll/month/:ym', ADMIN, async (ctx) => {
        if (!MONTH_KEY.test(ctx.params.ym)) {
            throw bad('Месяц задан неверно');
        }
        return { status: 200, json: { ym: ctx.params.ym, data: bookOf(ctx).months.get(ctx.params.ym) || null } };
    });

    router.add('PUT', '/payroll/month/:ym', ADMIN, async (ctx) => {
        const { ym } = ctx.params;
        const body = await ctx.readJson();
        if (!MONTH_KEY.test(ym) || !isObject(body) || !isObject(body.data) || body.data.ym !== ym || !Array.isArray(body.data.accruals)) {
            throw bad('Ведомость записана неверно');
        }
        const book = bookOf(ctx);
        if (book.months.has(ym)) {
            throw new HttpError(409, 'Ведомость за месяц уже утверждена');
        }
        const data = {
            ...body.data,
            approvedByName: ctx.user.fullName || '',
            approvedById: ctx.user.id,
            approvedAt: new Date(store.now()).toISOString(),
        };
        book.months.set(ym, data);
        return { status: 200, json: { ym, data } };
    });

    // Only the northern branch keeps a sheet of its own; elsewhere the program computes it.
    router.add('GET', '/payroll/sheet', ADMIN, async (ctx) => {
        const ym = ctx.query.get('ym');
        if (ym === null || !MONTH_KEY.test(ym)) {
            throw bad('Параметр «ym» заполнен неверно');
        }
        if (ctx.tenant.slug !== SHEET_TENANT) {
            return { status: 200, json: { ym } };
        }
        return { status: 200, json: { ym, users: bookOf(ctx).sheets.get(ym) || [] } };
    });
}

module.exports = { register, payrollBook, SHEET_TENANT };
