'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { PHOTO_PATH } = require('../catalog_seed');

// Each user's favourite positions. The server sets the entry's id, its owner and the time it
// was added; a user sees and changes only their own entries in their own organisation.

const ITEM_TYPES = ['product', 'service', 'bundle'];

// A demo photo kept as a path of this server becomes a full address of the origin called.
function favoriteJson(entry, origin) {
    const image = entry.itemImage;
    return {
        id: entry.id,
        userId: entry.userId,
        itemId: entry.itemId,
        itemType: entry.itemType,
        itemName: entry.itemName,
        itemImage: typeof image === 'string' && image.startsWith(PHOTO_PATH) ? origin + image : image,
        addedAt: entry.addedAt,
    };
}

function requiredText(body, key) {
    const value = body[key];
    if (typeof value !== 'string' || value.trim() === '') {
        throw new HttpError(400, `Поле «${key}» заполнено неверно`);
    }
    return value.trim();
}

function itemIdQuery(ctx) {
    const itemId = (ctx.query.get('itemId') || '').trim();
    if (!itemId) {
        throw new HttpError(400, 'Не указан itemId');
    }
    return itemId;
}

function register(router, { store }) {
    // Newest first.
    function own(ctx) {
        const key = `${ctx.tenant.id}|${ctx.user.id}`;
        if (!store.favorites.has(key)) {
            store.favorites.set(key, []);
        }
        return store.favorites.get(key);
    }

    router.add('GET', '/favorites', {}, async (ctx) => ({ status: 200, json: own(ctx).map((entry) => favoriteJson(entry, ctx.origin)) }));

    router.add('GET', '/favorites/check', {}, async (ctx) => {
        const itemId = itemIdQuery(ctx);
        return { status: 200, json: { favorite: own(ctx).some((entry) => entry.itemId === itemId) } };
    });

    router.add('GET', '/favorites/by-item', {}, async (ctx) => {
        const itemId = itemIdQuery(ctx);
        const entry = own(ctx).find((candidate) => candidate.itemId === itemId);
        return { status: 200, json: { item: entry ? favoriteJson(entry, ctx.origin) : null } };
    });

    router.add('POST', '/favorites', { anyRole: true }, async (ctx) => {
        const body = await ctx.readJson();
        const itemId = requiredText(body, 'itemId');
        const itemType = body.itemType === undefined ? 'product' : body.itemType;
        if (!ITEM_TYPES.includes(itemType)) {
            throw new HttpError(400, 'Поле «itemType» должно быть product, service или bundle');
        }
        const itemName = requiredText(body, 'itemName');
        const itemImage = body.itemImage === undefined || body.itemImage === null ? null : body.itemImage;
        if (itemImage !== null && typeof itemImage !== 'string') {
            throw new HttpError(400, 'Поле «itemImage» заполнено неверно');
        }
        // Products and services are positions of the caller's own catalogue.
        if (itemType !== 'bundle' && !store.catalog(ctx.tenant.id).items.has(itemId)) {
            throw new HttpError(404, 'Позиция каталога не найдена');
        }
        const list = own(ctx);
        const existing = list.find((entry) => entry.itemId === itemId);
        if (existing) {
            return { status: 200, json: favoriteJson(existing, ctx.origin) };
        }
        const entry = {
            id: crypto.randomUUID(),
            userId: ctx.user.id,
            itemId,
            itemType,
            itemName,
            itemImage,
            addedAt: new Date().toISOString(),
        };
        list.unshift(entry);
        return { status: 201, json: favoriteJson(entry, ctx.origin) };
    });

    router.add('DELETE', '/favorites/:id', { anyRole: true }, async (ctx) => {
        const list = own(ctx);
        const index = list.findIndex((entry) => entry.id === ctx.params.id);
        if (index < 0) {
            throw new HttpError(404, 'Запись избранного не найдена');
        }
        list.splice(index, 1);
        return { status: 204 };
    });
}

module.exports = { register };
