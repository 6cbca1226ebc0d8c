'use strict';

// One organisation's orders with their lines, and its payments; the status rules and the money
// arithmetic the order and finance routes share.

// The server's status names, in the order of the life cycle, with their Russian labels.
const STATUS_LABELS = {
    NEW: 'Новый',
    QUOTE: 'Коммерческое предложение',
    CONTRACT: 'Договор',
    PREPAID: 'Предоплата',
    IN_PROGRESS: 'В производстве',
    DELIVERY: 'Готов',
    INSTALLATION: 'Установка',
    ACT_SIGNED: 'Завершён',
    WARRANTY: 'Гарантия',
    SERVICE: 'Сервис',
    CLOSED: 'Закрыт',
    CANCELLED: 'Отменён',
};
const STATUSES = Object.keys(STATUS_LABELS);

const TRANSITIONS = {
    NEW: ['QUOTE', 'CANCELLED'],
    QUOTE: ['CONTRACT', 'NEW', 'CANCELLED'],
    CONTRACT: ['PREPAID', 'QUOTE', 'CANCELLED'],
    PREPAID: ['IN_PROGRESS', 'CANCELLED'],
    IN_PROGRESS: ['DELIVERY', 'CANCELLED'],
    DELIVERY: ['INSTALLATION', 'CANCELLED'],
    INSTALLATION: ['ACT_SIGNED', 'CANCELLED'],
    ACT_SIGNED: ['WARRANTY', 'CLOSED'],
    WARRANTY: ['SERVICE', 'CLOSED'],
    SERVICE: ['WARRANTY', 'CLOSED'],
    CLOSED: [],
    CANCELLED: ['NEW'],
};

// Lines change only until the order is prepaid: later the total is in the documents.
const LINE_EDITABLE = ['NEW', 'QUOTE', 'CONTRACT'];

// Catalogue prices are in roubles.
const CATALOG_CURRENCY = 'BYN';

// The refusal text of a move the table does not allow, or null.
function transitionRefusal(from, to) {
    if (TRANSITIONS[from].includes(to)) {
        return null;
    }
    if (from === to) {
        return `Заказ уже находится в статусе «${STATUS_LABELS[from]}».`;
    }
    if (from === 'CLOSED') {
        return 'Нельзя изменить статус закрытого заказа.';
    }
    if (from === 'CANCELLED') {
        return 'Из отменённого заказа возможен только возврат в статус «Новый».';
    }
    if (to === 'ACT_SIGNED') {
        return 'Завершить заказ можно только после статуса «Установка».';
    }
    return `Нельзя перевести заказ из «${STATUS_LABELS[from]}» в «${STATUS_LABELS[to]}».`;
}

function normalizeCurrency(text) {
    const code = String(text ?? '').trim().toUpperCase();
    return code === '' ? CATALOG_CURRENCY : code;
}

// Money is kept in whole kopecks: halves away from zero.
function toKopecks(amount) {
    return Math.sign(amount) * Math.round(Math.abs(amount) * 100 + 1e-7);
}

function kopecksText(kopecks) {
    const sign = kopecks < 0 ? '-' : '';
    const abs = Math.abs(kopecks);
    return `${sign}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
}

// Amounts travel as decimal text with two decimals, as the accounting service writes them.
const moneyText = (amount) => kopecksText(toKopecks(amount));

// A quantity or percentage as plain decimal text (never exponent notation), without trailing zeros.
function decimalText(value, digits = 3) {
    const text = value.toFixed(digits);
    return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text;
}

// Line total in kopecks: quantity times unit price, less the discount in percent.
function lineTotalKopecks(line) {
    return toKopecks(line.qty * line.unitPrice * (1 - line.discount / 100));
}

class OrderBook {
    constructor() {
        this.orders = new Map(); // id -> order (numbers as numbers, lines in `items`)
        this.orderTombstones = new Map(); // id -> updatedAt (ms)
        this.lineOrders = new Map(); // line id -> order id
        this.payments = new Map(); // id -> payment
        this.paymentTombstones = new Map();
        this.paymentRequests = new Map(); // clientRequestId -> payment id
        this.lastNumber = 1000;
    }

    nextOrderNumber() {
        this.lastNumber += 1;
        return `ORD-${this.lastNumber}`;
    }

    addOrder(order) {
        this.orders.set(order.id, order);
        for (const line of order.items) {
            this.lineOrders.set(line.id, order.id);
        }
    }

    removeOrder(id, stamp) {
        const order = this.orders.get(id);
        for (const line of order.items) {
            this.lineOrders.delete(line.id);
        }
        this.orders.delete(id);
        this.orderTombstones.set(id, stamp);
    }

    addPayment(payment) {
        this.payments.set(payment.id, payment);
        if (payment.clientRequestId) {
            this.paymentRequests.set(payment.clientRequestId, payment.id);
        }
    }

    removePayment(id, stamp) {
        const payment = this.payments.get(id);
        if (payment.clientRequestId) {
            this.paymentRequests.delete(payment.clientRequestId);
        }
        this.payments.delete(id);
        this.paymentTombstones.set(id, stamp);
    }

    paymentsOf(orderId) {
        return [...this.payments.values()].filter((payment) => payment.orderId === orderId);
    }

    // The order a line belongs to, with the line: { order, line } or null.
    findLine(lineId) {
        const order = this.orders.get(this.lineOrders.get(lineId));
        const line = order ? order.items.find((candidate) => candidate.id === lineId) : undefined;
        return line ? { order, line } : null;
    }

    totals(order) {
        let total = 0;
        let cost = 0;
        let costed = false;
        for (const line of order.items) {
            total += lineTotalKopecks(line);
            if (line.costPrice !== null) {
                cost += toKopecks(line.qty * line.costPrice);
                costed = true;
            }
        }
        return { totalKopecks: total, costKopecks: costed ? cost : null };
    }
}

module.exports = {
    OrderBook,
    STATUSES,
    STATUS_LABELS,
    LINE_EDITABLE,
    CATALOG_CURRENCY,
    transitionRefusal,
    normalizeCurrency,
    toKopecks,
    kopecksText,
    moneyText,
    decimalText,
    lineTotalKopecks,
};
