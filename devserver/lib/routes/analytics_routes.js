'use strict';

// The dashboard's figures. Demo numbers, the same for every organisation and stable within a
// day, so that the screen has something to draw.

const DAY_MS = 24 * 60 * 60 * 1000;
const PERIOD_DAYS = { '7d': 7, '30d': 30, '90d': 90 };
const FUNNEL = [
    ['NEW', 14], ['QUOTE', 9], ['CONTRACT', 7], ['PREPAID', 6], ['PRODUCING', 5],
    ['READY', 3], ['INSTALLING', 2], ['COMPLETED', 21], ['CANCELLED', 4],
];
const ALL_ORDERS = FUNNEL.reduce((sum, [, count]) => sum + count, 0);

function periodOf(query) {
    const period = query.get('period');
    return Object.hasOwn(PERIOD_DAYS, period) ? period : '30d';
}

function salesOf(period) {
    const days = PERIOD_DAYS[period];
    const today = Math.floor(Date.now() / DAY_MS) * DAY_MS;
    const points = [];
    for (let i = days - 1; i >= 0; i -= 1) {
        const day = today - i * DAY_MS;
        // Quiet weekends and an uneven week, without randomness.
        const weekday = new Date(day).getUTCDay();
        const amount = weekday === 0 || weekday === 6 ? 0 : 400 + ((day / DAY_MS) * 37) % 900;
        points.push({ date: new Date(day).toISOString().slice(0, 10), amount: Math.round(amount * 100) / 100 });
    }
    return points;
}

function register(router) {
    router.add('GET', '/analytics/dashboard', {}, async (ctx) => {
        const period = periodOf(ctx.query);
        const sales = salesOf(period);
        const total = sales.reduce((sum, point) => sum + point.amount, 0);
        return {
            status: 200,
            json: {
                period,
                // The orders of the period: a share of all orders (the funnel's sum), never more.
                orders: { total: Math.round((ALL_ORDERS * PERIOD_DAYS[period]) / 90) },
                customers: 128,
                catalogItems: 342,
                payments: { totalAmount: Math.round(total * 100) / 100 },
            },
        };
    });

    router.add('GET', '/analytics/sales/chart', {}, async (ctx) => ({ status: 200, json: salesOf(periodOf(ctx.query)) }));

    router.add('GET', '/analytics/orders/funnel', {}, async () => ({
        status: 200,
        json: FUNNEL.map(([status, count]) => ({ status, count })),
    }));

    router.add('GET', '/analytics/export/csv', {}, async (ctx) => {
        const lines = ['date,amount'].concat(salesOf(periodOf(ctx.query)).map((p) => `${p.date},${p.amount}`));
        return { status: 200, json: { csv: `${lines.join('\n')}\n` } };
    });
}

module.exports = { register };
