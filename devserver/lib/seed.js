'use strict';

const crypto = require('crypto');
const { Store } = require('./store');
const { seedCatalog } = require('./catalog_seed');
const { seedCustomers } = require('./customers_seed');
const { seedOrders } = require('./orders_seed');
const { seedFamilyGraves } = require('./family_graves_seed');
const { seedFavorites } = require('./favorites_seed');
const { seedProduction } = require('./production_seed');
const { seedInstallations } = require('./installations_seed');
const { seedOrderHistory } = require('./order_history_seed');
const { seedErip } = require('./erip_seed');
const { seedOverpaidOrder } = require('./payments_seed');
const { stableUuid, seededRandom } = require('./ids');
const { seedDocuments } = require('./documents_book');
const { seedLegalCustomer } = require('./legal_customer_seed');
const { seedLibrary } = require('./library_seed');
const { seedSalesStaff, seedLeads } = require('./leads_seed');
const { seedSiteVisits } = require('./site_visits_seed');
const { seedWorkTime } = require('./work_time_seed');
const { seedPayroll } = require('./payroll_seed');
const { seedStaffAccess } = require('./staff_admin_seed');
const { seedTraining } = require('./routes/training_routes');
const { seedAttestations } = require('./routes/training_attestation_routes');

// Demo data of a fresh server. The accounts and their passwords are listed in README.md.

const DEMO_ACCOUNTS = [
    { email: 'owner@demo.lapidor', password: 'owner-demo-1', fullName: 'Ирина Ковалёва', memberships: [['demo', 'ADMIN']] },
    { email: 'manager@demo.lapidor', password: 'manager-demo-1', fullName: 'Алексей Дубровский', memberships: [['demo', 'MANAGER']] },
    {
        email: 'multi@demo.lapidor',
        password: 'multi-demo-1',
        fullName: 'Сергей Лапицкий',
        memberships: [
            ['demo', 'MANAGER'],
            ['demo-north', 'ADMIN'],
        ],
    },
    // A crew member: named on stops of the day's route, checks in and out there.
    { email: 'worker@demo.lapidor', password: 'worker-demo-1', fullName: 'Павел Жук', memberships: [['demo', 'WORKER']] },
];

const DEMO_INVITE_CODE = 'LP-DEMO-7777';

const TENANTS = [
    {
        slug: 'demo',
        name: 'Гранит-Демо',
        requisites: {
            legalForm: 'ООО',
            companyName: 'ООО «Гранит-Демо»',
            unp: '191234567',
            bankName: 'ОАО «Приорбанк»',
            account: 'BY20PJCB30120123451000000933',
        },
    },
    {
        slug: 'demo-north',
        name: 'Гранит-Север (демо)',
        requisites: {
            legalForm: 'ЧУП',
            companyName: 'ЧУП «Гранит-Север»',
            unp: '391765432',
            bankName: 'ОАО «АСБ Беларусбанк»',
            account: 'BY86AKBB30120000000040000000',
        },
    },
];

const FEATURE_FLAGS = {
    supplierDocuments: true,
    analyticsDashboard: true,
    telegramLink: false,
    configurator3d: true,
};

function seedNotifications(store, user) {
    const hour = 60 * 60 * 1000;
    const now = Date.now();
    const notices = [
        {
            kind: 'system',
            title: 'Добро пожаловать в Lapidor',
            body: 'Это демонстрационная организация: данные хранятся только в памяти сервера разработки.',
            createdAt: new Date(now - 72 * hour).toISOString(),
            readAt: new Date(now - 70 * hour).toISOString(),
        },
        {
            kind: 'catalog',
            title: 'Обновлены цены на гранит',
            body: 'Поставщик повысил цены на дымовский гранит на 5 %. Проверьте прайс перед новыми заказами.',
            createdAt: new Date(now - 30 * hour).toISOString(),
            readAt: new Date(now - 29 * hour).toISOString(),
        },
        {
            kind: 'task',
            title: 'Установка назначена на завтра',
            body: 'Кладбище «Северное», участок 12, ряд 4. Бригада № 2, выезд в 9:00.',
            createdAt: new Date(now - 5 * hour).toISOString(),
        },
        {
            kind: 'lead',
            title: 'Новая заявка с сайта',
            body: 'Клиент интересуется стелой «Классика» из габбро-диабаза с гравировкой портрета.',
            leadId: stableUuid(`lead:${user.id}`),
            createdAt: new Date(now - 2 * hour).toISOString(),
        },
        {
            kind: 'order',
            title: 'Заказ № 1042 готов к установке',
            body: 'Памятник изготовлен и ждёт на складе. Согласуйте дату установки с клиентом.',
            createdAt: new Date(now - 40 * 60 * 1000).toISOString(),
        },
    ];
    for (const notice of notices) {
        store.addNotification(user.id, notice);
    }
}

// The two preview pictures shipped with the program; a drawing on the server may name only these.
const SHIPPED_PREVIEWS = [
    'assets/vessan-18da264d35452f891c9eb4da8b345ca9e87a851dadf6b94f5c8959da851756e6.webp',
    'assets/vessan-2a052d450a8efb7765575d233e8ee731a11f352eb68bcdfd79f587436761ddb0.webp',
];

// The components of drawing `index`: mostly a full set, but also a set without quantities, a
// stela whose measurements are not on the drawing, and (every tenth) no components at all.
function drawingComponents(index, height, width) {
    if (index % 10 === 0) {
        return [];
    }
    const stela = { name: 'Стела', quantity: 1, sourcePage: 1, drawingDimensions: [height, width, 80] };
    const base = { name: 'Тумба', quantity: 1, sourcePage: 1, dimensions: { width: width + 100, depth: 200, height: 150 } };
    const bed = { name: 'Цветник', quantity: 2, sourcePage: 2, dimensions: { length: 1000, thickness: 50 } };
    if (index % 7 === 0) {
        delete stela.quantity;
        delete bed.quantity;
    }
    if (index % 9 === 0) {
        delete stela.drawingDimensions;
    }
    return index % 3 === 0 ? [stela, base] : [stela, base, bed];
}

function drawingNotes(index) {
    if (index % 5 === 0) {
        return undefined;
    }
    const notes = ['Размеры сняты с чертежа поставщика.'];
    if (index % 2 === 0) {
        notes.push('Неподписанные размеры уточняются у поставщика.');
    }
    return notes;
}

// Drawings of the supplier "vessanstone" kept as supplier documents of one organisation.
function seedSupplierDocuments(store, tenantId) {
    const manufacturer = 'vessanstone';
    const random = seededRandom('supplier-documents');
    const kinds = [
        ['Памятник вертикальный', 'vertical'],
        ['Памятник горизонтальный', 'horizontal'],
        ['Комплекс семейный', 'family'],
        ['Памятник с цветником', 'with-bed'],
        ['Памятник фигурный', 'shaped'],
        ['Надгробие с плитой', 'slab'],
    ];
    const documents = [];
    for (let index = 1; index <= 60; index += 1) {
        const [title, slug] = kinds[index % kinds.length];
        const sha = crypto.createHash('sha256').update(`vessanstone-drawing-${index}`).digest('hex');
        const sourceId = `${manufacturer}:document:${sha}`;
        const confirmed = index % 4 !== 0;
        const height = 800 + random.int(0, 8) * 50;
        const width = 400 + random.int(0, 6) * 50;
        const file = `drawings/${slug}-${String(index).padStart(2, '0')}`;
        const payload = {
            sourceId,
            sourceSha256: sha,
            name: `${title} № ${index}`,
            supplierId: manufacturer,
            manufacturerId: confirmed ? manufacturer : null,
            unit: 'mm',
            components: drawingComponents(index, height, width),
            price: null,
            priceStatus: 'unknown',
            availability: 'unknown',
            sourcePaths: index % 3 === 1 ? [`${file}.pdf`, `${file}-details.pdf`] : [`${file}.pdf`],
        };
        const notes = drawingNotes(index);
        if (notes) {
            payload.notes = notes;
        }
        if (index % 6 !== 5) {
            payload.overall = { sourcePage: 1, width: width + 100, depth: 1000, height: height + 150 };
        }
        if (index % 2 === 1) {
            payload.previewMedia = { previewAsset: SHIPPED_PREVIEWS[Math.floor(index / 2) % SHIPPED_PREVIEWS.length] };
        }
        if (confirmed) {
            payload.manufacturerEvidence = { id: manufacturer, evidencePage: 1 };
        }
        documents.push({
            sourceId,
            supplierId: manufacturer,
            manufacturerId: payload.manufacturerId,
            sourceSha256: sha,
            payload,
        });
    }
    documents.sort((a, b) => (a.sourceId < b.sourceId ? -1 : a.sourceId > b.sourceId ? 1 : 0));
    store.supplierDocuments.set(tenantId, documents);
}

function seedStore() {
    const store = new Store();
    for (const tenant of TENANTS) {
        const id = stableUuid(`tenant:${tenant.slug}`);
        store.addTenant({ id, ...tenant, featureFlags: { ...FEATURE_FLAGS } });
        const catalog = store.catalog(id);
        const { groups, items } = seedCatalog(id);
        for (const record of groups) {
            catalog.groups.set(record.group.id, record);
        }
        for (const record of items) {
            catalog.items.set(record.item.id, record);
        }
    }
    for (const account of DEMO_ACCOUNTS) {
        for (const [slug, role] of account.memberships) {
            const tenant = store.tenantBySlug(slug);
            const user = store.addUser({
                id: stableUuid(`user:${slug}:${account.email}`),
                tenantId: tenant.id,
                email: account.email,
                password: account.password,
                fullName: account.fullName,
                role,
                createdAt: '2025-01-15T09:00:00.000Z',
            });
            seedNotifications(store, user);
        }
    }
    const demo = store.tenantBySlug('demo');
    const owner = store.usersByEmail('owner@demo.lapidor')[0];
    const now = Date.now();
    store.invites.set(DEMO_INVITE_CODE, {
        code: DEMO_INVITE_CODE,
        tenantId: demo.id,
        role: 'WORKER',
        email: null,
        note: 'Демо-приглашение',
        createdBy: owner.id,
        createdAt: new Date(now).toISOString(),
        expiresAt: new Date(now + 7 * 24 * 60 * 60 * 1000).toISOString(),
        usedAt: null,
        revokedAt: null,
    });
    for (const tenant of store.tenants.values()) {
        const staffNames = [...store.users.values()].filter((user) => user.tenantId === tenant.id).map((user) => user.fullName);
        seedCustomers(store.customers(tenant.id), { tenantSlug: tenant.slug, count: 150, staffNames });
        seedOrders(store, tenant);
        seedOverpaidOrder(store, tenant);
        seedProduction(store, tenant);
        seedInstallations(store, tenant);
        seedOrderHistory(store, tenant);
        seedErip(store, tenant);
        seedDocuments(store, tenant);
        seedLegalCustomer(store, tenant);
        seedFamilyGraves(store, tenant);
        seedLibrary(store, tenant);
    }
    // The first organisation has the drawings; the second has none (the empty view).
    seedSupplierDocuments(store, demo.id);
    seedFavorites(store);
    // Last, so that the staff added here change none of the data seeded above.
    seedSalesStaff(store);
    for (const tenant of store.tenants.values()) {
        seedLeads(store, tenant);
        // After the leads: a lead in the survey step has its visit planned.
        seedSiteVisits(store, tenant);
        seedWorkTime(store, tenant);
        // After the work time: the people it pays have no shifts of their own.
        seedPayroll(store, tenant);
        seedTraining(store, tenant);
        seedAttestations(store, tenant);
    }
    // Last of all: these accounts change none of the data seeded above.
    seedStaffAccess(store);
    return store;
}

module.exports = { seedStore };
