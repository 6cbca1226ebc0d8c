'use strict';

const { stableUuid } = require('./ids');
const { customerRecord, deceasedRecord } = require('./routes/customers_routes');

// A customer with three deceased and a new order made for one of them: the order's grave and
// another one share a burial place written in other letter case and spacing, the third lies
// elsewhere. The monument designer fills its persons from such an order. Added after the other
// seeds and older than their orders, so their data and the newest-first lists stay as they were.

const DAY = 24 * 60 * 60 * 1000;

const FAMILY_GRAVES = [
    // key, full name, born, died, cemetery, section, row, place
    ['father', 'Ковалёв Николай Петрович', '1931-04-12', '2001-11-03', 'Восточное кладбище', '7', '2', '15'],
    ['grandfather', 'Ковалёв Пётр Семёнович', '1905-02-20', '1999-06-17', 'Северное кладбище', '3', '12', '4'],
    ['grandmother', 'Ковалёва Анна Ильинична', '1910-09-01', '2010-01-25', '  СЕВЕРНОЕ кладбище ', '3', '12', '4'],
];

function seedFamilyGraves(store, tenant) {
    const customers = store.customers(tenant.id);
    const orders = store.orders(tenant.id);
    const created = Date.parse('2024-02-05T09:15:00.000Z');
    const at = (offsetDays) => new Date(created + offsetDays * DAY).toISOString();
    const customer = customerRecord(stableUuid(`customer:${tenant.slug}:family-graves`), {
        fullName: 'Ковалёва Ирина Николаевна',
        phone: '+375 29 615-40-72',
        email: null,
        address: 'г. Минск, ул. Калиновского, д. 55, кв. 31',
        gdprOptin: true,
        optOutWa: false,
        optOutTg: false,
        optOutSms: false,
        optOutEmail: false,
        crmExternalId: null,
        notes: 'Памятник деду на семейное место, бабушка похоронена рядом.',
        passportNumber: null,
        passportIssuedBy: null,
        passportIssueDate: null,
        passportIdNumber: null,
    }, at(0), at(0));
    customers.customers.set(customer.id, customer);

    const graves = FAMILY_GRAVES.map(([key, fullName, born, died, cemetery, section, row, place], index) => {
        const record = deceasedRecord(stableUuid(`deceased:${tenant.slug}:family-graves:${key}`), {
            customerId: customer.id,
            fullName,
            birthDate: `${born}T00:00:00.000Z`,
            deathDate: `${died}T00:00:00.000Z`,
            cemetery,
            section,
            row,
            place,
            plotAccountNumber: null,
            latitude: null,
            longitude: null,
            crmExternalId: null,
        }, new Date(created + index * 60 * 1000).toISOString(), at(0));
        customers.deceased.set(record.id, record);
        return record;
    });

    const grave = graves[1];
    orders.addOrder({
        id: stableUuid(`order:${tenant.slug}:family-graves`),
        orderNumber: orders.nextOrderNumber(),
        customerId: customer.id,
        deceasedId: grave.id,
        status: 'NEW',
        progress: 0,
        productionStage: null,
        currency: 'BYN',
        address: null,
        cemetery: grave.cemetery,
        desiredDate: at(45),
        completedDate: null,
        warrantyEnd: null,
        notes: 'Двойной памятник: дед и бабушка.',
        crmExternalId: null,
        version: 1,
        createdAt: at(1),
        updatedAt: at(1),
        items: [],
    });
}

module.exports = { seedFamilyGraves, FAMILY_GRAVES };
