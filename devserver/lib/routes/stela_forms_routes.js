'use strict';

const { HttpError } = require('../http_util');

// The stela contour forms of each organisation, by model code. A form travels as the text of
// its JSON entry, the way the program stores it; only managers and the owner change them.

const WRITERS = ['ADMIN', 'MANAGER'];

// Two forms drawn over demo stela photos, as the form editor saves them.
const SEEDED_FORMS = [
    {
        code: 'PM-11-1',
        form: {
            pts: [[-0.5, 0], [0.5, 0], [0.5, 1], [-0.5, 1]],
            nodes: [[-0.5, 0], [0.5, 0], [0.5, 1], [-0.5, 1]],
            sm: [0, 0, 0, 0],
            aspect: 1.9,
            safeTop: 0.98,
            figured: true,
            box: [0.3, 0.12, 0.7, 0.88],
        },
    },
    {
        code: 'PM-12-1',
        form: {
            pts: [[-0.5, 0], [0.5, 0], [0.5, 0.78], [0.4, 0.92], [0.2, 0.99], [0, 1], [-0.2, 0.99], [-0.4, 0.92], [-0.5, 0.78]],
            nodes: [[-0.5, 0], [0.5, 0], [0.5, 0.78], [0, 1.05], [-0.5, 0.78]],
            sm: [0, 0, 0, 8, 0],
            aspect: 1.75,
            safeTop: 0.775,
            figured: true,
            box: [0.28, 0.1, 0.72, 0.87],
        },
    },
];

function requiredCode(body) {
    const code = body && body.code;
    if (typeof code !== 'string' || code.trim() === '') {
        throw new HttpError(400, 'Поле «code» заполнено неверно');
    }
    return code.trim();
}

function register(router, { store }) {
    const forms = new Map(); // tenantId -> Map(code -> { code, form, updatedBy, updatedAt })

    function own(ctx) {
        const tenantId = ctx.tenant.id;
        if (!forms.has(tenantId)) {
            const seeded = new Map();
            const catalog = store.catalog(tenantId);
            const codes = new Set(catalog ? [...catalog.items.values()].map((record) => record.item.code) : []);
            for (const { code, form } of SEEDED_FORMS) {
                if (codes.has(code)) {
                    seeded.set(code, { code, form: JSON.stringify(form), updatedBy: null, updatedAt: '2025-02-01T09:00:00.000Z' });
                }
            }
            forms.set(tenantId, seeded);
        }
        return forms.get(tenantId);
    }

    router.add('GET', '/configurator/stela-forms', {}, async (ctx) => ({
        status: 200,
        json: { items: [...own(ctx).values()] },
    }));

    router.add('POST', '/configurator/stela-forms', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const code = requiredCode(body);
        const data = body.data;
        if (!data || typeof data !== 'object' || typeof data.form !== 'string') {
            throw new HttpError(400, 'Поле «data.form» должно быть текстом');
        }
        let form;
        try {
            form = JSON.parse(data.form);
        } catch {
            throw new HttpError(400, 'Поле «data.form» не JSON');
        }
        if (!form || typeof form !== 'object' || Array.isArray(form) || !Array.isArray(form.pts)) {
            throw new HttpError(400, 'Форма должна быть объектом со списком pts');
        }
        const entry = { code, form: data.form, updatedBy: ctx.user.id, updatedAt: new Date(store.now()).toISOString() };
        own(ctx).set(code, entry);
        return { status: 200, json: entry };
    });

    router.add('POST', '/configurator/stela-forms/remove', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const code = requiredCode(body);
        const removed = own(ctx).delete(code);
        return { status: 200, json: { code, removed } };
    });
}

module.exports = { register, SEEDED_FORMS };
