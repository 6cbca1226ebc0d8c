'use strict';

const { stableUuid, seededRandom } = require('./ids');
const { STATUSES, toKopecks } = require('./order_book');
const { catalogUnitPrice } = require('./routes/orders_routes');

// Demo orders of one organisation for its seeded customers, in every status: catalogue lines of
// its own catalogue, free lines (engraving with its signs, installation, delivery), one order in
// euro; and their payments (completed, pending, refunded, one in dollars). The same on every
// start, ids included.

const DAY = 24 * 60 * 60 * 1000;
const ORDER_COUNT = 40;
const PAID_FROM = STATUSES.indexOf('PREPAID');
const DONE_FROM = STATUSES.indexOf('ACT_SIGNED');
const STAGES = ['Распил', 'Полировка', 'Гравировка', 'Монтаж'];
const METHODS = ['CASH', 'BANK_TRANSFER', 'CARD', 'CASH', 'ONLINE', 'INSTALLMENT'];

const FREE_LINES = {
    engraving: { code: 'GR-01', name: 'Гравировка портрета и надписи', price: 180, perLetter: 4.5 },
    installation: { code: 'UST-01', name: 'Установка памятника', price: 350 },
    delivery: { code: 'DST-01', name: 'Доставка на кладбище', price: 60 },
};

const iso = (ms) => new Date(ms).toISOString();

// Active catalogue items of a group with a known price, in catalogue order.
function priced(catalog, group) {
    return [...catalog.items.values()]
        .map(({ item }) => item)
        .filter((item) => item.group === group && item.active && catalogUnitPrice(item) > 0);
}

// Line number `index` of a seeded order: the defaults of a free line, completed by fields.
function seededOrderLine(tenantSlug, orderId, index, fields, createdAt) {
    return {
        id: stableUuid(`order-line:${tenantSlug}:${orderId}:${index}`),
        orderId,
        catalogItemId: null,
        customRef: null,
        discount: 0,
        notes: null,
        costPrice: null,
        vatRate: 20,
        engravingPortraits: null,
        engravingLetters: null,
        engravingElements: null,
        createdAt,
        updatedAt: createdAt,
        ...fields,
    };
}

function seedOrders(store, tenant) {
    const random = seededRandom(`orders:${tenant.slug}`);
    const book = store.orders(tenant.id);
    const customers = store.customers(tenant.id);
    const catalog = store.catalog(tenant.id);
    const people = [...customers.customers.values()];
    const kinds = [priced(catalog, 'monuments-single'), priced(catalog, 'monuments-double'), priced(catalog, 'fences-granite'), priced(catalog, 'accessories-vases')];
    const pick = (list) => list[random.int(0, list.length - 1)];
    const line = (orderId, index, fields, createdAt) => seededOrderLine(tenant.slug, orderId, index, fields, createdAt);
    const catalogLine = (orderId, index, item, qty, createdAt) => line(orderId, index, {
        catalogItemId: item.id,
        code: item.code,
        name: item.name,
        uom: item.uom,
        qty,
        unitPrice: catalogUnitPrice(item),
        vatRate: Math.trunc(item.vatRate),
        costPrice: item.attributes && typeof item.attributes.costPrice === 'number' ? item.attributes.costPrice : null,
    }, createdAt);
    const freeLine = (orderId, index, tag, fields, createdAt) => {
        const free = FREE_LINES[tag];
        return line(orderId, index, { customRef: `custom:${tag}`, code: free.code, name: free.name, uom: 'pcs', qty: 1, unitPrice: free.price, ...fields }, createdAt);
    };

    let paymentIndex = 0;
    const addPayment = (order, amount, fields) => {
        paymentIndex += 1;
        const paidMs = Date.parse(order.createdAt) + random.int(2, 20) * DAY;
        book.addPayment({
            id: stableUuid(`payment:${tenant.slug}:${paymentIndex}`),
            orderId: order.id,
            amountKopecks: toKopecks(amount),
            method: METHODS[paymentIndex % METHODS.length],
            status: 'COMPLETED',
            currency: order.currency,
            reference: paymentIndex % 3 === 0 ? `Квитанция № ${4100 + paymentIndex}` : null,
            paidAt: iso(paidMs),
            clientRequestId: null,
            createdAt: iso(paidMs),
            updatedAt: iso(paidMs + DAY),
            ...fields,
        });
    };

    for (let index = 0; index < ORDER_COUNT; index += 1) {
        const status = STATUSES[index % STATUSES.length];
        const stage = STATUSES.indexOf(status);
        // The agency has several orders; the others go to customers across the book.
        const customer = index % 10 === 0 ? people[0] : people[(index * 7 + 3) % people.length];
        const graves = customers.deceasedOf(customer.id);
        const deceased = graves.length > 0 ? graves[random.int(0, graves.length - 1)] : null;
        const createdMs = Date.parse(customer.createdAt) + random.int(1, 40) * DAY + random.int(0, 480) * 60 * 1000;
        const createdAt = iso(createdMs);
        const id = stableUuid(`order:${tenant.slug}:${index}`);
        // A paid order in euro, and a new one in euro without payments.
        const euro = index === 15 || index === 12;
        const items = [];
        if (euro) {
            // Imported work priced in euro: free lines only (catalogue prices are in roubles).
            items.push(line(id, 0, { customRef: 'custom:import', code: 'IMP-01', name: 'Памятник из итальянского мрамора по эскизу', uom: 'pcs', qty: 1, unitPrice: 2400 }, createdAt));
            items.push(freeLine(id, 1, 'delivery', { unitPrice: 180 }, createdAt));
        } else {
            items.push(catalogLine(id, 0, pick(kinds[index % 2]), 1, createdAt));
            if (index % 3 !== 2) {
                items.push(catalogLine(id, 1, pick(kinds[2 + (index % 2)]), index % 2 === 0 ? 1 : 2, createdAt));
            }
            if (index % 2 === 0) {
                const letters = random.int(20, 90);
                const portraits = index % 4 === 0 ? ['30×40'] : index % 8 === 2 ? ['30×40', ''] : [];
                // Some engraving lines wait for the manager to enter what the engraver works from.
                const unsigned = index % 8 === 6;
                items.push(freeLine(id, 2, 'engraving', unsigned ? {
                    unitPrice: FREE_LINES.engraving.price,
                    notes: 'Текст надписи согласовать с клиентом',
                } : {
                    unitPrice: FREE_LINES.engraving.price * portraits.length + FREE_LINES.engraving.perLetter * letters,
                    engravingPortraits: portraits,
                    engravingLetters: letters,
                    engravingElements: index % 6 === 0 ? 2 : 0,
                    notes: portraits.includes('') ? 'Размер второго портрета уточнить у клиента' : null,
                }, createdAt));
            }
            if (index % 5 !== 4) {
                items.push(freeLine(id, 3, 'installation', {}, createdAt));
            }
            if (index % 7 === 3) {
                items.push(freeLine(id, 4, 'delivery', { qty: 2, discount: 10 }, createdAt));
            }
        }
        const done = stage >= DONE_FROM && status !== 'CANCELLED';
        const completedMs = createdMs + random.int(50, 90) * DAY;
        let progress = 0;
        let productionStage = null;
        if (status === 'IN_PROGRESS') {
            // Production takes the band 0.6..0.8 of the progress, 0.05 a finished stage.
            const stagesDone = Math.floor(index / STATUSES.length) % 3;
            progress = [0.65, 0.7, 0.75][stagesDone];
            productionStage = STAGES[stagesDone];
        } else if (stage > STATUSES.indexOf('IN_PROGRESS') && status !== 'CANCELLED') {
            progress = 1;
            productionStage = 'Готово к выдаче';
        }
        const order = {
            id,
            orderNumber: book.nextOrderNumber(),
            customerId: customer.id,
            deceasedId: deceased ? deceased.id : null,
            status,
            progress,
            productionStage,
            currency: euro ? 'EUR' : 'BYN',
            address: deceased && deceased.cemetery ? null : customer.address,
            cemetery: deceased ? deceased.cemetery : null,
            desiredDate: iso(createdMs + random.int(30, 75) * DAY),
            completedDate: done ? iso(completedMs) : null,
            warrantyEnd: done ? iso(completedMs + 3 * 365 * DAY) : null,
            notes: index % 4 === 1 ? 'Клиент просит согласовать эскиз до начала работ.' : null,
            crmExternalId: index % 9 === 5 ? `amo-${70000 + index}` : null,
            version: 1 + random.int(0, 4),
            createdAt,
            updatedAt: iso(createdMs + random.int(0, 45) * DAY),
            items,
        };
        book.addOrder(order);

        const total = book.totals(order).totalKopecks / 100;
        if (status === 'CONTRACT') {
            addPayment(order, Math.round(total * 0.3), { status: 'PENDING', paidAt: null, method: 'BANK_TRANSFER' });
        } else if (status === 'CANCELLED') {
            addPayment(order, Math.round(total * 0.3), { status: 'REFUNDED', reference: 'Возврат предоплаты' });
        } else if (stage >= PAID_FROM) {
            addPayment(order, Math.round(total * 0.5));
            if (done) {
                const rest = total - Math.round(total * 0.5);
                if (index === 21) {
                    // Part of the balance paid by a relative abroad, in dollars.
                    addPayment(order, 100, { currency: 'USD', method: 'CARD' });
                    addPayment(order, Math.max(1, rest - 300));
                } else {
                    addPayment(order, rest);
                }
            }
        }
    }
}

module.exports = { seedOrders, seededOrderLine };
