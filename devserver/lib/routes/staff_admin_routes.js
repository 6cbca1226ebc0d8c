'use strict';

const { HttpError } = require('../http_util');

// The owner's administration of staff access: who may work and until when. The one who changes
// it comes from the token, never from the body.

function staffJson(user) {
    return {
        id: user.id,
        email: user.email,
        fullName: user.fullName,
        role: user.role,
        active: user.active !== false,
        accessUntil: user.accessUntil || null,
        accessChangedAt: user.accessChangedAt || null,
        accessChangedByName: user.accessChangedByName || null,
    };
}

// An access end: null (no limit) or a date-time text that parses.
function accessUntilOf(body) {
    if (!('until' in body)) {
        throw new HttpError(400, 'Поле «until» обязательно');
    }
    const until = body.until;
    if (until === null) {
        return null;
    }
    if (typeof until !== 'string' || Number.isNaN(Date.parse(until))) {
        throw new HttpError(400, 'Поле «until» должно быть датой или null');
    }
    return until;
}

function register(router, { store }) {
    const member = (ctx) => {
        const user = store.users.get(ctx.params.id);
        if (!user || user.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Сотрудник не найден');
        }
        return user;
    };

    router.add('GET', '/staff', { roles: ['ADMIN'] }, async (ctx) => ({
        status: 200,
        json: {
            items: [...store.users.values()]
                .filter((user) => user.tenantId === ctx.tenant.id)
                .map(staffJson),
        },
    }));

    router.add('PUT', '/staff/:id/access', { roles: ['ADMIN'] }, async (ctx) => {
        const body = await ctx.readJson();
        if (body === null || typeof body !== 'object' || Array.isArray(body)) {
            throw new HttpError(400, 'Нужен объект');
        }
        const user = member(ctx);
        user.accessUntil = accessUntilOf(body);
        user.accessChangedAt = new Date().toISOString();
        user.accessChangedBy = ctx.user.id;
        user.accessChangedByName = ctx.user.fullName;
        return { status: 200, json: staffJson(user) };
    });

    router.add('PUT', '/staff/:id/active', { roles: ['ADMIN'] }, async (ctx) => {
        const body = await ctx.readJson();
        if (body === null || typeof body !== 'object' || typeof body.active !== 'boolean') {
            throw new HttpError(400, 'Поле «active» должно быть true или false');
        }
        const user = member(ctx);
        if (user.id === ctx.user.id && !body.active) {
            throw new HttpError(409, 'Себя не отключить');
        }
        user.active = body.active;
        return { status: 200, json: staffJson(user) };
    });
}

module.exports = { register, staffJson };
