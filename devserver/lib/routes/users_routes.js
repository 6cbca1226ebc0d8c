'use strict';

const { HttpError } = require('../http_util');
const { compareText } = require('./catalog_routes');
const { positiveInt } = require('./audit_routes');

// The organisation's staff for the head: whom a lead can be handed to, whose timesheet to open.

const PAGE_SIZE_MAX = 500;

function userJson(user) {
    return {
        id: user.id,
        email: user.email,
        fullName: user.fullName,
        role: user.role,
        active: user.active,
        accessUntil: user.accessUntil,
        createdAt: user.createdAt,
    };
}

function register(router, { store }) {
    // Sorted by name, then e-mail; "active" true or false keeps only such users.
    router.add('GET', '/users', { roles: ['ADMIN'] }, async (ctx) => {
        const { query } = ctx;
        const active = query.get('active');
        if (active !== null && active !== '' && active !== 'true' && active !== 'false') {
            throw new HttpError(400, 'Параметр «active» должен быть true или false');
        }
        const page = positiveInt(query, 'page', 1);
        const pageSize = Math.min(PAGE_SIZE_MAX, positiveInt(query, 'pageSize', 50));
        const matching = [...store.users.values()]
            .filter((user) => user.tenantId === ctx.tenant.id)
            .filter((user) => active === null || active === '' || user.active === (active === 'true'))
            .sort((a, b) => compareText((a.fullName || '').toLowerCase(), (b.fullName || '').toLowerCase()) || compareText(a.email, b.email));
        return {
            status: 200,
            json: {
                items: matching.slice((page - 1) * pageSize, page * pageSize).map(userJson),
                total: matching.length,
                page,
                pageSize,
                pages: Math.max(1, Math.ceil(matching.length / pageSize)),
            },
        };
    });
}

module.exports = { register };
