'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { HttpError } = require('../http_util');
const { PHOTO_PATH } = require('../catalog_seed');

// Catalogue items and groups, and the supplier's drawings kept as documents.

const WRITERS = ['ADMIN', 'MANAGER'];

// The item's fields after its id, in the order of its JSON form; [key, kind, default].
const ITEM_FIELDS = [
    ['code', 'text'],
    ['group', 'text'],
    ['name', 'text'],
    ['description', 'text?', null],
    ['uom', 'text'],
    ['basePrice', 'number'],
    ['minStep', 'number', 1],
    ['vatRate', 'number', 21],
    ['images', 'texts', []],
    ['tags', 'texts', []],
    ['active', 'bool', true],
    ['attributes', 'object?', null],
    ['material', 'text?', null],
    ['stoneName', 'text?', null],
    ['stoneColor', 'text?', null],
    ['dimensions', 'object?', null],
    ['weight', 'number?', null],
    ['productionDays', 'int?', null],
    ['warrantyYears', 'int?', null],
    ['inStock', 'bool', false],
    ['components', 'texts', []],
    ['priceFrom', 'number?', null],
    ['priceTo', 'number?', null],
    ['productFamily', 'text?', null],
];

const GROUP_FIELDS = [
    ['name', 'text'],
    ['icon', 'text?', null],
    ['description', 'text?', null],
    ['parentGroupId', 'text?', null],
    ['coverUri', 'text?', null],
    ['sortOrder', 'int?', 0],
];

const SORT_MODES = ['popular', 'priceAsc', 'priceDesc', 'newest'];
const SUPPLIER_DOCUMENT_ID = /^vessanstone:document:[a-f0-9]{64}$/;

// The id a client chose for a new record (checked and free), or a new random one.
function chosenId(body, records, takenMessage) {
    if (body.id === undefined || body.id === null) {
        return crypto.randomUUID();
    }
    if (typeof body.id !== 'string' || body.id.trim() === '') {
        throw badField('id');
    }
    if (records.has(body.id)) {
        throw new HttpError(409, takenMessage);
    }
    return body.id;
}

function isPlainObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function badField(key) {
    return new HttpError(400, `Поле «${key}» заполнено неверно`);
}

// Reads one field of a request body; `present` tells whether the key was sent at all.
function readField(key, kind, fallback, present, value) {
    const absent = !present || value === null;
    switch (kind) {
        case 'text':
            if (typeof value !== 'string' || value.trim() === '') {
                throw badField(key);
            }
            return value.trim();
        case 'text?':
            if (absent) {
                return null;
            }
            if (typeof value !== 'string') {
                throw badField(key);
            }
            return value;
        case 'number':
            if (absent && fallback !== undefined) {
                return fallback;
            }
            if (typeof value !== 'number' || !Number.isFinite(value)) {
                throw badField(key);
            }
            return value;
        case 'number?':
        case 'int?':
            if (absent) {
                return fallback;
            }
            if (typeof value !== 'number' || !Number.isFinite(value)) {
                throw badField(key);
            }
            return kind === 'int?' ? Math.trunc(value) : value;
        case 'bool':
            if (absent) {
                return fallback;
            }
            if (typeof value !== 'boolean') {
                throw badField(key);
            }
            return value;
        case 'texts':
            if (absent) {
                return [];
            }
            if (!Array.isArray(value) || value.some((element) => typeof element !== 'string')) {
                throw badField(key);
            }
            return [...value];
        case 'object?':
            if (absent) {
                return null;
            }
            if (!isPlainObject(value)) {
                throw badField(key);
            }
            return value;
        default:
            throw new Error(`unknown field kind ${kind}`);
    }
}

function readFields(fields, body, base) {
    const result = base ? { ...base } : {};
    for (const [key, kind, fallback] of fields) {
        const present = Object.prototype.hasOwnProperty.call(body, key);
        if (base && !present) {
            continue;
        }
        result[key] = readField(key, kind, fallback, present, body[key]);
    }
    return result;
}

function itemJson(id, fields, createdAt, updatedAt) {
    const json = { id };
    for (const [key] of ITEM_FIELDS) {
        json[key] = fields[key];
    }
    json.createdAt = createdAt;
    json.updatedAt = updatedAt;
    return json;
}

const PHOTO_DIR = path.join(__dirname, '..', '..', 'photos');
const PHOTO_NAME = /^[a-z0-9-]+\.png$/;

// An item as a client reads it: the demo photos, kept as paths of this server, become full
// addresses of the origin the client talks to.
function publicItem(item, origin) {
    if (!item.images.some((image) => image.startsWith(PHOTO_PATH))) {
        return item;
    }
    return { ...item, images: item.images.map((image) => (image.startsWith(PHOTO_PATH) ? origin + image : image)) };
}

function familyKey(item) {
    const match = /^(.+-\d+)-\d+$/.exec(item.code);
    return (match ? match[1] : item.code).toLowerCase();
}

function attribute(item, key) {
    return item.attributes ? item.attributes[key] : undefined;
}

function queryList(query, key) {
    const raw = query.get(key);
    if (!raw) {
        return [];
    }
    return raw
        .split(',')
        .map((part) => part.trim())
        .filter((part) => part !== '');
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

function queryNumber(query, key) {
    const raw = query.get(key);
    if (raw === null || raw === '') {
        return null;
    }
    const value = Number(raw);
    if (!Number.isFinite(value)) {
        throw new HttpError(400, `Параметр ${key} должен быть числом`);
    }
    return value;
}

function queryInt(query, key, fallback) {
    const value = queryNumber(query, key);
    return value === null ? fallback : Math.trunc(value);
}

function compareText(a, b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

function searchMatches(item, prefix) {
    const name = item.name.toLowerCase();
    if (name.startsWith(prefix) || item.code.toLowerCase().startsWith(prefix)) {
        return true;
    }
    return name.split(/[\s«»"(),.×-]+/).some((word) => word !== '' && word.startsWith(prefix));
}

function filterItems(records, query) {
    const groups = new Set(queryList(query, 'groups'));
    const tags = new Set(queryList(query, 'tags'));
    const search = (query.get('search') || '').trim().toLowerCase();
    const active = queryBool(query, 'active');
    const material = (query.get('material') || '').trim().toLowerCase();
    const priceMin = queryNumber(query, 'priceMin');
    const priceMax = queryNumber(query, 'priceMax');
    const inStock = queryBool(query, 'inStock');
    const stoneNames = new Set(queryList(query, 'stoneNames').map((name) => name.toLowerCase()));
    const purposes = new Set(queryList(query, 'purposes').map((purpose) => purpose.toLowerCase()));
    const family = (query.get('productFamily') || '').trim().toLowerCase();

    return records.filter(({ item }) => {
        const priceUnknown = attribute(item, 'priceStatus') === 'unknown';
        if (groups.size && !groups.has(item.group)) return false;
        if (tags.size && !item.tags.some((tag) => tags.has(tag))) return false;
        if (search && !searchMatches(item, search)) return false;
        if (active !== null && item.active !== active) return false;
        if (material && (item.material || '').toLowerCase() !== material) return false;
        if (priceMin !== null && (priceUnknown || item.basePrice < priceMin)) return false;
        if (priceMax !== null && (priceUnknown || item.basePrice > priceMax)) return false;
        if (inStock !== null && (attribute(item, 'availability') === 'unknown' || item.inStock !== inStock)) return false;
        if (stoneNames.size && !stoneNames.has((item.stoneName || '').toLowerCase())) return false;
        if (purposes.size && !item.tags.some((tag) => purposes.has(tag.toLowerCase()))) return false;
        if (family && familyKey(item) !== family) return false;
        return true;
    });
}

function sortItems(records, mode) {
    const byName = (a, b) => compareText(a.item.name, b.item.name) || compareText(a.item.id, b.item.id);
    const comparators = {
        popular: (a, b) => b.popularity - a.popularity || byName(a, b),
        priceAsc: (a, b) => a.item.basePrice - b.item.basePrice || byName(a, b),
        priceDesc: (a, b) => b.item.basePrice - a.item.basePrice || byName(a, b),
        newest: (a, b) => compareText(b.item.createdAt, a.item.createdAt) || byName(a, b),
    };
    return records.sort(comparators[mode]);
}

function register(router, { store }) {
    const catalogOf = (ctx) => store.catalog(ctx.tenant.id);

    function requireGroup(catalog, id) {
        if (!catalog.groups.has(id)) {
            throw new HttpError(400, `Группа «${id}» не найдена`);
        }
    }

    function requireUniqueCode(catalog, code, exceptId) {
        for (const { item } of catalog.items.values()) {
            if (item.code === code && item.id !== exceptId) {
                throw new HttpError(409, `Артикул «${code}» уже используется`);
            }
        }
    }

    // A group's JSON carries its item count, so a change of its items is a change of the group.
    function touchGroups(catalog, ...ids) {
        for (const id of new Set(ids)) {
            const record = catalog.groups.get(id);
            if (record) {
                record.updatedAt = store.stamp();
            }
        }
    }

    function existingItem(ctx) {
        const record = catalogOf(ctx).items.get(ctx.params.id);
        if (!record) {
            throw new HttpError(404, 'Позиция каталога не найдена');
        }
        return record;
    }

    router.add('GET', '/catalog/items', {}, async (ctx) => {
        const { query } = ctx;
        const sortBy = query.get('sortBy') || 'popular';
        if (!SORT_MODES.includes(sortBy)) {
            throw new HttpError(400, 'Неизвестный порядок сортировки');
        }
        const page = Math.max(1, queryInt(query, 'page', 1));
        // The configurator reads its lists in pages of 300.
        const pageSize = Math.min(300, Math.max(1, queryInt(query, 'pageSize', 20)));
        const matching = sortItems(filterItems([...catalogOf(ctx).items.values()], query), sortBy);
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                items: matching.slice(offset, offset + pageSize).map((record) => publicItem(record.item, ctx.origin)),
                total: matching.length,
                page,
                pageSize,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    router.add('GET', '/catalog/items/:id', {}, async (ctx) => ({ status: 200, json: publicItem(existingItem(ctx).item, ctx.origin) }));

    router.add('POST', '/catalog/items', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const catalog = catalogOf(ctx);
        const id = chosenId(body, catalog.items, 'Позиция с таким id уже существует');
        const fields = readFields(ITEM_FIELDS, body, null);
        requireGroup(catalog, fields.group);
        requireUniqueCode(catalog, fields.code, null);
        const stamp = new Date(store.stamp()).toISOString();
        const item = itemJson(id, fields, stamp, stamp);
        catalog.itemTombstones.delete(id);
        catalog.items.set(id, { item, popularity: 0 });
        touchGroups(catalog, item.group);
        return { status: 201, json: publicItem(item, ctx.origin) };
    });

    router.add('PUT', '/catalog/items/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const catalog = catalogOf(ctx);
        const record = existingItem(ctx);
        const fields = readFields(ITEM_FIELDS, body, record.item);
        requireGroup(catalog, fields.group);
        requireUniqueCode(catalog, fields.code, record.item.id);
        const previousGroup = record.item.group;
        record.item = itemJson(record.item.id, fields, record.item.createdAt, new Date(store.stamp()).toISOString());
        touchGroups(catalog, previousGroup, record.item.group);
        return { status: 200, json: publicItem(record.item, ctx.origin) };
    });

    router.add('DELETE', '/catalog/items/:id', { roles: WRITERS }, async (ctx) => {
        const record = existingItem(ctx);
        const catalog = catalogOf(ctx);
        catalog.items.delete(record.item.id);
        catalog.itemTombstones.set(record.item.id, store.stamp());
        touchGroups(catalog, record.item.group);
        return { status: 204 };
    });

    // The demo photos: public, as pictures on a web server are; read once, then kept.
    const photos = new Map();
    router.add('GET', '/catalog/photos/:name', { public: true }, async (ctx) => {
        const { name } = ctx.params;
        if (!PHOTO_NAME.test(name)) {
            throw new HttpError(404, 'Фото не найдено');
        }
        if (!photos.has(name)) {
            try {
                photos.set(name, fs.readFileSync(path.join(PHOTO_DIR, name)));
            } catch {
                throw new HttpError(404, 'Фото не найдено');
            }
        }
        return { status: 200, bytes: photos.get(name), contentType: 'image/png' };
    });

    router.add('GET', '/catalog/groups', {}, async (ctx) => {
        const catalog = catalogOf(ctx);
        const groups = [...catalog.groups.values()]
            .map((record) => record.group)
            .sort((a, b) => a.sortOrder - b.sortOrder || compareText(a.name, b.name));
        return { status: 200, json: groups.map((group) => catalog.groupJson(group)) };
    });

    function existingGroup(ctx) {
        const record = catalogOf(ctx).groups.get(ctx.params.id);
        if (!record) {
            throw new HttpError(404, 'Группа каталога не найдена');
        }
        return record;
    }

    function checkParent(catalog, group) {
        if (group.parentGroupId !== null) {
            requireGroup(catalog, group.parentGroupId);
            if (group.parentGroupId === group.id) {
                throw new HttpError(400, 'Группа не может входить сама в себя');
            }
        }
    }

    router.add('POST', '/catalog/groups', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const catalog = catalogOf(ctx);
        const id = chosenId(body, catalog.groups, 'Группа с таким id уже существует');
        const group = { id, ...readFields(GROUP_FIELDS, body, null), deleted: false };
        checkParent(catalog, group);
        catalog.groupTombstones.delete(id);
        catalog.groups.set(id, { group, updatedAt: store.stamp() });
        return { status: 201, json: catalog.groupJson(group) };
    });

    router.add('PUT', '/catalog/groups/:id', { roles: WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const catalog = catalogOf(ctx);
        const record = existingGroup(ctx);
        const group = readFields(GROUP_FIELDS, body, record.group);
        checkParent(catalog, group);
        record.group = group;
        record.updatedAt = store.stamp();
        return { status: 200, json: catalog.groupJson(group) };
    });

    router.add('DELETE', '/catalog/groups/:id', { roles: WRITERS }, async (ctx) => {
        const catalog = catalogOf(ctx);
        const record = existingGroup(ctx);
        const id = record.group.id;
        const inUse =
            [...catalog.items.values()].some(({ item }) => item.group === id) ||
            [...catalog.groups.values()].some(({ group }) => group.parentGroupId === id);
        if (inUse) {
            throw new HttpError(409, 'В группе есть позиции или подгруппы — сначала перенесите их');
        }
        catalog.groups.delete(id);
        catalog.groupTombstones.set(id, store.stamp());
        return { status: 204 };
    });

    // Any signed-in staff member reads the drawings, like the other catalogue reads; only those
    // of the caller's own organisation.
    router.add('GET', '/catalog/supplier-documents', {}, async (ctx) => {
        const limit = Math.min(50, Math.max(1, queryInt(ctx.query, 'limit', 50)));
        const afterId = ctx.query.get('afterId');
        if (afterId && !SUPPLIER_DOCUMENT_ID.test(afterId)) {
            throw new HttpError(400, 'Некорректный afterId');
        }
        const documents = store.supplierDocuments.get(ctx.tenant.id) || [];
        const rest = afterId ? documents.filter((document) => document.sourceId > afterId) : documents;
        const items = rest.slice(0, limit);
        const hasMore = rest.length > limit;
        return {
            status: 200,
            json: { items, nextCursor: hasMore ? items[items.length - 1].sourceId : null },
        };
    });
}

module.exports = { register, queryInt, publicItem, readFields, badField, compareText };
