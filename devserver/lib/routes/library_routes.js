'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { queryInt, publicItem, readFields, badField, compareText } = require('./catalog_routes');
const { PHOTO_PATH } = require('../catalog_seed');
const { libraryBook, TEMPLATE_CATEGORIES } = require('../library_book');

// Bundles of catalogue items, engraving templates and the epitaph library.

const WRITERS = ['ADMIN', 'MANAGER'];

// The keys a bundle's update may change, in the order of its JSON form; [key, kind, default].
const BUNDLE_FIELDS = [
    ['code', 'text'],
    ['name', 'text'],
    ['description', 'text?', null],
    ['tier', 'text?', null],
    ['type', 'text?', null],
    ['discountPercent', 'number?', null],
    ['images', 'texts', []],
    ['tags', 'texts', []],
    ['active', 'bool', true],
];

const TEMPLATE_FIELDS = [
    ['category', 'text'],
    ['name', 'text'],
    ['text', 'text?', null],
    ['imageUrl', 'text?', null],
    ['tags', 'texts', []],
    ['popular', 'bool', false],
    ['sortOrder', 'int?', 0],
    ['active', 'bool', true],
    ['deleted', 'bool', false],
];

const BUNDLE_PAGE_MAX = 100;

// Demo pictures are kept as paths of this server; a client gets full addresses of its origin.
function published(address, origin) {
    return typeof address === 'string' && address.startsWith(PHOTO_PATH) ? origin + address : address;
}

function bundleJson(bundle, catalog, origin) {
    const json = { id: bundle.id };
    for (const [key] of BUNDLE_FIELDS) {
        json[key] = bundle[key];
    }
    json.images = bundle.images.map((image) => published(image, origin));
    json.items = bundle.lines.map((line) => lineJson(line, catalog, origin));
    json.createdAt = bundle.createdAt;
    json.updatedAt = bundle.updatedAt;
    return json;
}

// A line names its catalogue item; an item removed from the catalogue since is null.
function lineJson(line, catalog, origin) {
    const record = catalog.items.get(line.catalogItemId);
    return { id: line.id, catalogItemId: line.catalogItemId, qty: line.qty, catalogItem: record ? publicItem(record.item, origin) : null };
}

function templateJson(template, origin) {
    return { ...template, imageUrl: published(template.imageUrl, origin) };
}

function checkDiscount(fields) {
    const value = fields.discountPercent;
    if (value !== null && (value < 0 || value > 100)) {
        throw badField('discountPercent');
    }
}

function checkCategory(fields) {
    if (!TEMPLATE_CATEGORIES.includes(fields.category)) {
        throw new HttpError(400, `Неизвестная категория шаблона «${fields.category}»`);
    }
}

function queryBool(query, key) {
    const raw = query.get(key);
    if (raw === null || raw === '') {
        return null;
    }
    if (raw !== 'true' && raw !== 'false') {
        throw new HttpError(400, `Параметр ${key} должен быть true или false`);
    }
    return raw === 'true';
}

function nowText(store) {
    return new Date(store.stamp()).toISOString();
}

function register(router, { store }) {
    const bookOf = (ctx) => libraryBook(store, ctx.tenant.id);
    const catalogOf = (ctx) => store.catalog(ctx.tenant.id);

    function existingBundle(ctx) {
        const bundle = bookOf(ctx).bundles.get(ctx.params.id);
        if (!bundle) {
            throw new HttpError(404, 'Комплект не найден');
        }
        return bundle;
    }

    function existingTemplate(ctx) {
        const template = bookOf(ctx).templates.get(ctx.params.id);
        if (!template) {
            throw new HttpError(404, 'Шаблон не найден');
        }
        return template;
    }

    // Bundles in pages, by name; `active` picks active or inactive ones, absent gives all.
    router.add('GET', '/catalog/bundles', {}, async (ctx) => {
        const active = queryBool(ctx.query, 'active');
        const page = Math.max(1, queryInt(ctx.query, 'page', 1));
        const pageSize = Math.min(BUNDLE_PAGE_MAX, Math.max(1, queryInt(ctx.query, 'pageSize', 20)));
        const matching = [...bookOf(ctx).bundles.values()]
            .filter((bundle) => active === null || bundle.active === active)
            .sort((a, b) => compareText(a.name, b.name) || compareText(a.id, b.id));
        const offset = (page - 1) * pageSize;
        const catalog = catalogOf(ctx);
        return {
            status: 200,
            json: {
                items: matching.slice(offset, offset + pageSize).map((bundle) => bundleJson(bundle, catalog, ctx.origin)),
                total: matching.length,
                page,
                pageSize,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    router.add('GET', '/catalog/bundles/:id', {}, async (ctx) => ({ status: 200, json: bundleJson(existingBundle(ctx), catalogOf(ctx), ctx.origin) }));

    // Lines are not taken here: they come one by one through the bundle's /items.
    router.add('POST', '/catalog/bundles', { roles: WRITERS }, async (ctx) => {
        const fields = readFields(BUNDLE_FIELDS, await ctx.readJson(), null);
        checkDiscount(fields);
        const stamp = nowText(store);
        const bundle = { id: crypto.randomUUID(), ...fields, lines: [], createdAt: stamp, updatedAt: stamp };
        bookOf(ctx).bundles.set(bundle.id, bundle);
        return { status: 201, json: bundleJson(bundle, catalogOf(ctx), ctx.origin) };
    });

    // Keys outside the whitelist (lines, prices, id, dates) are ignored.
    router.add('PUT', '/catalog/bundles/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const bundle = existingBundle(ctx);
        const fields = readFields(BUNDLE_FIELDS, body, bundle);
        checkDiscount(fields);
        Object.assign(bundle, fields, { updatedAt: nowText(store) });
        return { status: 200, json: bundleJson(bundle, catalogOf(ctx), ctx.origin) };
    });

    // Deleting withdraws the bundle: old orders and favourites still find it.
    router.add('DELETE', '/catalog/bundles/:id', { roles: WRITERS }, async (ctx) => {
        const bundle = existingBundle(ctx);
        bundle.active = false;
        bundle.updatedAt = nowText(store);
        return { status: 204 };
    });

    router.add('POST', '/catalog/bundles/:id/items', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const bundle = existingBundle(ctx);
        const { catalogItemId, qty } = body;
        if (typeof catalogItemId !== 'string' || !catalogOf(ctx).items.has(catalogItemId)) {
            throw new HttpError(400, 'Позиция каталога для строки комплекта не найдена');
        }
        if (!Number.isInteger(qty) || qty < 1) {
            throw badField('qty');
        }
        const line = { id: crypto.randomUUID(), catalogItemId, qty };
        bundle.lines.push(line);
        bundle.updatedAt = nowText(store);
        return { status: 201, json: lineJson(line, catalogOf(ctx), ctx.origin) };
    });

    const byOrder = (a, b) => a.sortOrder - b.sortOrder || compareText(a.name, b.name) || compareText(a.id, b.id);

    // Templates by sort order, then name; the search finds the text anywhere in the name.
    router.add('GET', '/engraving/templates', {}, async (ctx) => {
        const category = ctx.query.get('category') || null;
        if (category !== null && !TEMPLATE_CATEGORIES.includes(category)) {
            throw new HttpError(400, `Неизвестная категория шаблона «${category}»`);
        }
        const active = queryBool(ctx.query, 'active');
        const search = (ctx.query.get('search') || '').toLowerCase();
        const list = [...bookOf(ctx).templates.values()]
            .filter((template) => !template.deleted)
            .filter((template) => category === null || template.category === category)
            .filter((template) => active === null || template.active === active)
            .filter((template) => search === '' || template.name.toLowerCase().includes(search))
            .sort(byOrder);
        return { status: 200, json: list.map((template) => templateJson(template, ctx.origin)) };
    });

    // Before the by-id route, so "popular" is never read as an id.
    router.add('GET', '/engraving/templates/popular', {}, async (ctx) => {
        const list = [...bookOf(ctx).templates.values()]
            .filter((template) => template.popular && template.active && !template.deleted)
            .sort(byOrder);
        return { status: 200, json: list.map((template) => templateJson(template, ctx.origin)) };
    });

    router.add('GET', '/engraving/templates/:id', {}, async (ctx) => ({ status: 200, json: templateJson(existingTemplate(ctx), ctx.origin) }));

    router.add('POST', '/engraving/templates', { roles: WRITERS }, async (ctx) => {
        const fields = readFields(TEMPLATE_FIELDS, await ctx.readJson(), null);
        checkCategory(fields);
        const stamp = nowText(store);
        const template = { id: crypto.randomUUID(), ...fields, createdAt: stamp, updatedAt: stamp };
        bookOf(ctx).templates.set(template.id, template);
        return { status: 201, json: templateJson(template, ctx.origin) };
    });

    router.add('PUT', '/engraving/templates/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const template = existingTemplate(ctx);
        const fields = readFields(TEMPLATE_FIELDS, body, template);
        checkCategory(fields);
        Object.assign(template, fields, { updatedAt: nowText(store) });
        return { status: 200, json: templateJson(template, ctx.origin) };
    });

    router.add('DELETE', '/engraving/templates/:id', { roles: WRITERS }, async (ctx) => {
        const template = existingTemplate(ctx);
        template.active = false;
        template.updatedAt = nowText(store);
        return { status: 204 };
    });

    // The epitaph library, read-only, in its own order.
    router.add('GET', '/epitaph', {}, async (ctx) => {
        const category = ctx.query.get('category') || null;
        const lang = ctx.query.get('lang') || null;
        const active = queryBool(ctx.query, 'active');
        const list = bookOf(ctx).epitaphs.filter(
            (epitaph) =>
                (category === null || epitaph.category === category) &&
                (lang === null || epitaph.lang === lang) &&
                (active === null || epitaph.active === active),
        );
        return { status: 200, json: list };
    });

    // The categories of the active epitaphs, with their counts, in the library's order.
    router.add('GET', '/epitaph/categories', {}, async (ctx) => {
        const counts = new Map();
        for (const epitaph of bookOf(ctx).epitaphs) {
            if (epitaph.active) {
                counts.set(epitaph.category, (counts.get(epitaph.category) || 0) + 1);
            }
        }
        return { status: 200, json: [...counts].map(([category, count]) => ({ category, count })) };
    });
}

module.exports = { register, bundleJson, templateJson };
