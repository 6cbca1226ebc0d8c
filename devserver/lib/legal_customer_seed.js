'use strict';

const { stableUuid } = require('./ids');
const { customerRecord } = require('./routes/customers_routes');
const { toKopecks } = require('./order_book');
const { catalogUnitPrice } = require('./routes/orders_routes');
const { seededOrderLine } = require('./orders_seed');

// A customer that is a legal entity, with its requisites in custom fields (codes unp, bank,
// account, bik, legal_address, signer, sign_basis, email), and a prepaid order of it: the
// legal-entity contract prints these requisites and the invoice the rest to pay. Values are
// keyed by field id, as the server stores every value. Added after the other seeds, so their
// data stays as it was.

const DAY = 24 * 60 * 60 * 1000;

const LEGAL_FIELDS = [
    ['unp', 'УНП организации', 'text', '192837465'],
    ['bank', 'Банк организации', 'text', 'ОАО «Белагропромбанк», г. Минск'],
    ['account', 'Расчётный счёт', 'text', 'BY61BAPB30122418400100000000'],
    ['bik', 'БИК банка', 'text', 'BAPBBY2X'],
    ['legal_address', 'Юридический адрес', 'textarea', '220030, г. Минск, ул. Кирова, д. 8, пом. 12'],
    ['signer', 'Подписант', 'text', 'директора Савицкого Андрея Николаевича'],
    ['sign_basis', 'Основание подписи', 'text', 'Устава'],
    ['email', 'E-mail для документов', 'email', 'buh@memorial-stroy.by'],
];

function seedLegalCustomer(store, tenant) {
    const customers = store.customers(tenant.id);
    const orders = store.orders(tenant.id);
    const catalog = store.catalog(tenant.id);

    let sort = Math.max(0, ...[...customers.fields.values()].filter((field) => field.entity === 'customer').map((field) => field.sort));
    const values = {};
    for (const [code, label, type, value] of LEGAL_FIELDS) {
        sort += 1;
        const id = stableUuid(`custom-field:${tenant.slug}:legal:${code}`);
        customers.fields.set(id, { id, entity: 'customer', label, type, options: [], sort, active: true, code, sensitive: false, required: false });
        values[id] = value;
    }

    // Older than the other orders, so the newest-first lists start as before.
    const created = Date.parse('2024-01-10T08:30:00.000Z');
    const customer = customerRecord(stableUuid(`customer:${tenant.slug}:legal-entity`), {
        fullName: 'ООО «Мемориал-Строй»',
        phone: '+375 17 388-41-20',
        email: 'info@memorial-stroy.by',
        address: 'г. Минск, ул. Кирова, д. 8, пом. 12',
        gdprOptin: true,
        optOutWa: false,
        optOutTg: false,
        optOutSms: false,
        optOutEmail: false,
        crmExternalId: null,
        notes: 'Юридическое лицо: договор юрлица и счёт по реквизитам из доп. полей.',
        passportNumber: null,
        passportIssuedBy: null,
        passportIssueDate: null,
        passportIdNumber: null,
    }, new Date(created).toISOString(), new Date(created + 2 * DAY).toISOString());
    customers.customers.set(customer.id, customer);
    customers.values.set(`customer|${customer.id}`, values);

    const monument = [...catalog.items.values()]
        .map(({ item }) => item)
        .find((item) => item.group === 'monuments-single' && item.active && catalogUnitPrice(item) > 0);
    const orderId = stableUuid(`order:${tenant.slug}:legal-entity`);
    const at = new Date(created + 3 * DAY).toISOString();
    const line = (index, fields) => seededOrderLine(tenant.slug, orderId, index, { uom: 'pcs', qty: 1, ...fields }, at);
    const items = [
        line(0, monument
            ? { catalogItemId: monument.id, code: monument.code, name: monument.name, uom: monument.uom, unitPrice: catalogUnitPrice(monument) }
            : { customRef: 'custom:monument', code: 'PM-01', name: 'Памятник гранитный', unitPrice: 1450 }),
        line(1, { customRef: 'custom:installation', code: 'UST-01', name: 'Установка памятника', unitPrice: 350 }),
    ];
    const order = {
        id: orderId,
        orderNumber: orders.nextOrderNumber(),
        customerId: customer.id,
        deceasedId: null,
        status: 'PREPAID',
        progress: 0,
        productionStage: null,
        currency: 'BYN',
        address: null,
        cemetery: 'Северное кладбище',
        desiredDate: new Date(created + 60 * DAY).toISOString(),
        completedDate: null,
        warrantyEnd: null,
        notes: 'Памятник для мемориала предприятия, оплата безналичным переводом.',
        crmExternalId: null,
        version: 1,
        createdAt: at,
        updatedAt: at,
        items,
    };
    orders.addOrder(order);
    const totalKopecks = orders.totals(order).totalKopecks;
    orders.addPayment({
        id: stableUuid(`payment:${tenant.slug}:legal-entity`),
        orderId,
        amountKopecks: toKopecks(Math.round(totalKopecks / 200)),
        method: 'BANK_TRANSFER',
        status: 'COMPLETED',
        currency: 'BYN',
        reference: 'Платёжное поручение № 318',
        paidAt: new Date(created + 5 * DAY).toISOString(),
        clientRequestId: null,
        createdAt: new Date(created + 5 * DAY).toISOString(),
        updatedAt: new Date(created + 5 * DAY).toISOString(),
    });
}

module.exports = { seedLegalCustomer, LEGAL_FIELDS };
