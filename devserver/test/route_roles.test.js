'use strict';

// Who may call each write route: the table below names every write route the server has, and
// every role calls every one of them. A refused role gets 403 before the route's own code runs,
// so nothing is written; an allowed role passes the role check (the call may still fail on its
// made-up id or empty body).

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, WORKER, startServer } = require('./support');

const ROLES = ['ADMIN', 'MANAGER', 'ACCOUNTANT', 'FOREMAN', 'WORKER', 'PARTNER', 'VIEWER'];
const HEAD = ['ADMIN'];
const OFFICE = ['ADMIN', 'MANAGER'];
const MONEY = ['ADMIN', 'MANAGER', 'ACCOUNTANT'];
const FIELD = ['ADMIN', 'MANAGER', 'FOREMAN'];
const CREW = ['ADMIN', 'MANAGER', 'ACCOUNTANT', 'FOREMAN', 'WORKER'];
const UPLOADERS = ['ADMIN', 'MANAGER', 'ACCOUNTANT', 'FOREMAN', 'WORKER', 'PARTNER'];
// Each signed-in user's own records (notices, favourites, learning, links): the route's code
// keeps them apart.
const ANYONE = ROLES;
const PLATFORM_OWNER = 'platform owner';
const PUBLIC = 'public';

const TABLE = {
    'POST /auth/login': PUBLIC,
    'POST /auth/refresh': PUBLIC,
    'POST /auth/invite-email-verification': PUBLIC,
    'POST /auth/register-with-invite': PUBLIC,
    'DELETE /users/me': ANYONE,
    'POST /invites/staff': OFFICE,
    'DELETE /invites/:code': OFFICE,
    'PUT /staff/:id/access': HEAD,
    'PUT /staff/:id/active': HEAD,
    'POST /staff-notifications/read-all': ANYONE,
    'POST /staff-notifications/delete-all': ANYONE,
    'POST /staff-notifications/:id/read': ANYONE,
    'POST /customers': OFFICE,
    'PUT /customers/:id': OFFICE,
    'DELETE /customers/:id': OFFICE,
    'POST /customers/deceased': OFFICE,
    'PUT /customers/deceased/:id': OFFICE,
    'DELETE /customers/deceased/:id': OFFICE,
    'POST /custom-fields/fields': HEAD,
    'DELETE /custom-fields/fields/:id': HEAD,
    'POST /custom-fields/values': OFFICE,
    'POST /catalog/items': OFFICE,
    'PUT /catalog/items/:id': OFFICE,
    'DELETE /catalog/items/:id': OFFICE,
    'POST /catalog/groups': OFFICE,
    'PUT /catalog/groups/:id': OFFICE,
    'DELETE /catalog/groups/:id': OFFICE,
    'POST /catalog/bundles': OFFICE,
    'PUT /catalog/bundles/:id': OFFICE,
    'DELETE /catalog/bundles/:id': OFFICE,
    'POST /catalog/bundles/:id/items': OFFICE,
    'POST /engraving/templates': OFFICE,
    'PUT /engraving/templates/:id': OFFICE,
    'DELETE /engraving/templates/:id': OFFICE,
    'POST /configurator/stela-forms': OFFICE,
    'POST /configurator/stela-forms/remove': OFFICE,
    'POST /favorites': ANYONE,
    'DELETE /favorites/:id': ANYONE,
    'POST /ar-share': ANYONE,
    'DELETE /ar-share/:id': ANYONE,
    'POST /orders': OFFICE,
    'PUT /orders/:id': OFFICE,
    'DELETE /orders/:id': OFFICE,
    'PUT /orders/:id/status': OFFICE,
    'PUT /orders/:id/progress': OFFICE,
    'POST /orders/:id/items': OFFICE,
    'PUT /orders/items/:id': OFFICE,
    'DELETE /orders/items/:id': OFFICE,
    'POST /orders/:id/versions': OFFICE,
    'POST /orders/:id/kp-events': OFFICE,
    'POST /documents/doc-number': OFFICE,
    'POST /pdf/generate/:orderId': OFFICE,
    'POST /finance/payments': MONEY,
    'PUT /finance/payments/:id/status': HEAD,
    'PUT /settings/erip': HEAD,
    'POST /orders/:id/erip-invoices': MONEY,
    'POST /erip-invoices/:id/cancel': ['ADMIN', 'ACCOUNTANT'],
    'POST /erip-invoices/:id/refresh': MONEY,
    'POST /production/tasks': FIELD,
    'PUT /production/tasks/:id': FIELD,
    'PUT /production/tasks/:id/status': CREW,
    'PUT /production/tasks/:id/geo-checkin': CREW,
    'PUT /production/tasks/:id/geo-checkout': CREW,
    'DELETE /production/tasks/:id': FIELD,
    'POST /installations': FIELD,
    'PUT /installations/:id': FIELD,
    'PUT /installations/:id/status': CREW,
    'POST /installations/:id/delete': FIELD,
    'POST /inventory/moves/batch': FIELD,
    'POST /media/upload': UPLOADERS,
    'DELETE /media/:id': ANYONE,
    'POST /leads': OFFICE,
    'PUT /leads/:id': OFFICE,
    'PUT /leads/rotation/:uid': OFFICE,
    'PUT /settings/leadSla': HEAD,
    'PUT /messaging/conversations/:id/read': OFFICE,
    'POST /messaging/conversations/:id/messages': OFFICE,
    'PUT /messaging/conversations/:id/lead': OFFICE,
    'POST /site-visits': FIELD,
    'PUT /site-visits/:id': FIELD,
    'POST /site-visits/:id/onsite': FIELD,
    'PUT /site-visits/availability/:key': OFFICE,
    'PUT /morning-review/mark': HEAD,
    'POST /morning-review/days/snapshot': HEAD,
    'POST /timesheet/days': CREW,
    'POST /timesheet/approve': HEAD,
    'PUT /settings/officeLocation': HEAD,
    'PUT /settings/workSchedule_:userId': HEAD,
    'PUT /settings/payroll': HEAD,
    'PUT /payroll/order-manager/:id': HEAD,
    'POST /payroll/margin/freeze': HEAD,
    'POST /payroll/margin/refreeze': HEAD,
    'PUT /payroll/month/:ym': HEAD,
    'PUT /integrations/:key': HEAD,
    'POST /telegram/link-code': ANYONE,
    'DELETE /telegram/link': ANYONE,
    'POST /training/lessons/:id/read': ANYONE,
    'POST /training/test/start': ANYONE,
    'POST /training/test/submit': ANYONE,
    'POST /training/drill/start': ANYONE,
    'POST /training/drill/finish': ANYONE,
    'POST /training/attestations': HEAD,
    'POST /training/attestations/:id/assign': OFFICE,
    'POST /training/attestations/:id/close': OFFICE,
    'POST /super-admin/tenants': PLATFORM_OWNER,
    'POST /super-admin/tenants/:id/provision': PLATFORM_OWNER,
    'POST /super-admin/invites': PLATFORM_OWNER,
    'POST /super-admin/invites/:code/send': PLATFORM_OWNER,
    'DELETE /super-admin/invites/:code': PLATFORM_OWNER,
};

// A call that would end the caller's own account is not made by an allowed role.
const NOT_CALLED_BY_ALLOWED = new Set(['DELETE /users/me']);
const ROLE_DENIAL = 'Недостаточно прав для этого действия';

let api;
const tokens = {}; // role -> access token

before(async () => {
    api = await startServer();
    tokens.ADMIN = (await api.login(OWNER)).accessToken;
    tokens.MANAGER = (await api.login(MANAGER)).accessToken;
    tokens.WORKER = (await api.login(WORKER)).accessToken;
    for (const role of ['ACCOUNTANT', 'FOREMAN', 'PARTNER', 'VIEWER']) {
        tokens[role] = (await api.registerStaff(tokens.ADMIN, role, `table.${role.toLowerCase()}@demo.lapidor`)).accessToken;
    }
});

after(async () => {
    await api.close();
});

const writeRoutes = () => api.server.routes.filter((route) => route.method !== 'GET');
const keyOf = (route) => `${route.method} ${route.pattern}`;

test('the table names every write route of the server, and only those', () => {
    const routes = writeRoutes().map(keyOf).sort();
    assert.deepEqual(routes, Object.keys(TABLE).sort());
});

test('a viewer writes only records of his own', () => {
    const viewerWrites = Object.entries(TABLE)
        .filter(([, allowed]) => Array.isArray(allowed) && allowed.includes('VIEWER'))
        .map(([key]) => key);
    assert.ok(viewerWrites.every((key) => TABLE[key] === ANYONE), viewerWrites.join(', '));
});

test('every write route by every role', async () => {
    for (const route of writeRoutes()) {
        const key = keyOf(route);
        const allowed = TABLE[key];
        if (allowed === PUBLIC) {
            continue;
        }
        // Each ":name" segment gets a made-up value; the path must still reach this route.
        const path = route.pattern.replace(/:[A-Za-z]+/g, 'probe-id');
        assert.equal(api.server.matchRoute(route.method, path).route, route, `${key}: ${path} reaches another route`);
        const handler = route.handler;
        let ran = 0;
        route.handler = (ctx) => {
            ran += 1;
            return handler(ctx);
        };
        try {
            for (const role of ROLES) {
                const may = allowed === PLATFORM_OWNER ? role === 'ADMIN' : allowed.includes(role);
                if (may && NOT_CALLED_BY_ALLOWED.has(key)) {
                    continue;
                }
                const runsBefore = ran;
                const reply = await api.call(route.method, path, { token: tokens[role], body: {} });
                const message = reply.json && reply.json.message;
                if (may) {
                    assert.ok(!(reply.status === 403 && message === ROLE_DENIAL), `${key} as ${role}: refused`);
                    assert.ok(reply.status !== 401, `${key} as ${role}: ${reply.status}`);
                } else {
                    assert.equal(reply.status, 403, `${key} as ${role}: ${reply.status} ${JSON.stringify(reply.json)}`);
                    // The platform owner's routes ask who calls them first thing; the others
                    // never reach their code.
                    if (allowed !== PLATFORM_OWNER) {
                        assert.equal(ran, runsBefore, `${key} as ${role} ran the route's code`);
                    }
                }
            }
        } finally {
            route.handler = handler;
        }
    }
});
