'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');

// The organisation's integration keys and each user's link to the surveyors' Telegram bot.
// Key values are kept but never answered or logged: clients only learn where a value comes from.

const INTEGRATION_KEYS = [
    'TELEGRAM_BOT_TOKEN',
    'TELEGRAM_BOT_USERNAME',
    'TELEGRAM_WEBHOOK_SECRET',
    'EXPRESSPAY_TOKEN',
    'EXPRESSPAY_SECRET_WORD',
    'EXPRESSPAY_BASE_URL',
];
// Keys the server itself provides, as a deployment would from its environment.
const SERVER_KEYS = ['EXPRESSPAY_BASE_URL'];

function register(router) {
    const integrations = new Map(); // tenantId -> Map(key -> value)
    const telegramLinks = new Map(); // userId -> { connected, code }

    function report(tenantId) {
        const stored = integrations.get(tenantId) || new Map();
        return {
            items: INTEGRATION_KEYS.map((name) => ({
                name,
                source: stored.has(name) ? 'db' : SERVER_KEYS.includes(name) ? 'env' : 'none',
            })),
        };
    }

    router.add('GET', '/integrations', { roles: ['ADMIN'] }, async (ctx) => ({
        status: 200,
        json: report(ctx.tenant.id),
    }));

    router.add('PUT', '/integrations/:key', { roles: ['ADMIN'] }, async (ctx) => {
        const name = ctx.params.key;
        if (!INTEGRATION_KEYS.includes(name)) {
            throw new HttpError(404, 'Неизвестный ключ интеграции');
        }
        const body = await ctx.readJson();
        if (!body || typeof body.value !== 'string') {
            throw new HttpError(400, 'Поле «value» должно быть строкой');
        }
        if (!integrations.has(ctx.tenant.id)) {
            integrations.set(ctx.tenant.id, new Map());
        }
        const stored = integrations.get(ctx.tenant.id);
        if (body.value.trim() === '') {
            stored.delete(name);
        } else {
            stored.set(name, body.value);
        }
        return { status: 200, json: report(ctx.tenant.id) };
    });

    router.add('GET', '/telegram/link', {}, async (ctx) => {
        const link = telegramLinks.get(ctx.user.id);
        return { status: 200, json: { connected: Boolean(link && link.connected) } };
    });

    router.add('POST', '/telegram/link-code', { anyRole: true }, async (ctx) => {
        const code = crypto.randomBytes(12).toString('hex');
        // The bot, not this server, confirms the code; the user stays unlinked until then.
        const previous = telegramLinks.get(ctx.user.id);
        telegramLinks.set(ctx.user.id, { connected: Boolean(previous && previous.connected), code });
        return { status: 200, json: { link: `https://t.me/lapidor_demo_bot?start=${code}` } };
    });

    router.add('DELETE', '/telegram/link', { anyRole: true }, async (ctx) => {
        telegramLinks.delete(ctx.user.id);
        return { status: 204 };
    });
}

module.exports = { register };
