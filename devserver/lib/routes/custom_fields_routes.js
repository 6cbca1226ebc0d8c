'use strict';

const { HttpError } = require('../http_util');
const { compareText } = require('./catalog_routes');

// The organisation's own fields of customers and orders, their values per record and the log
// of value changes. Definitions are the administrator's; values any staff member's.

const ENTITIES = ['customer', 'order'];
const TYPES = ['text', 'textarea', 'number', 'date', 'select', 'phone', 'email', 'url', 'checkbox'];
const CODE_PATTERN = /^[a-z][a-z0-9_]{1,31}$/;
const VALUE_LIMIT = 500;
// The values belong to customers and orders: written by those who write them.
const VALUE_WRITERS = ['ADMIN', 'MANAGER'];

function isPlainObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function bad(message) {
    return new HttpError(400, message);
}

function optionalType(body, key, type, fallback) {
    const value = body[key];
    if (value === undefined || value === null) {
        return fallback;
    }
    if (typeof value !== type) {
        throw bad(`Поле «${key}» заполнено неверно`);
    }
    return value;
}

// A definition from a request body, in the key order the program reads and writes.
function readDefinition(body) {
    if (typeof body.id !== 'string' || body.id.trim() === '') {
        throw bad('Поле «id» заполнено неверно');
    }
    if (!ENTITIES.includes(body.entity)) {
        throw bad('Неизвестная сущность поля');
    }
    if (!TYPES.includes(body.type)) {
        throw bad('Неизвестный тип поля');
    }
    const label = optionalType(body, 'label', 'string', '').trim();
    if (label === '') {
        throw bad('Название поля обязательно');
    }
    const options = body.options === undefined || body.options === null ? [] : body.options;
    if (!Array.isArray(options) || options.some((option) => typeof option !== 'string')) {
        throw bad('Поле «options» заполнено неверно');
    }
    const trimmed = options.map((option) => option.trim()).filter((option) => option !== '');
    if (body.type === 'select' && trimmed.length === 0) {
        throw bad('Для списка нужны варианты через «|»');
    }
    const code = optionalType(body, 'code', 'string', '').trim().toLowerCase();
    if (code !== '' && !CODE_PATTERN.test(code)) {
        throw bad(`Код: латиница, цифры и «_», с буквы, 2–32 знака — «${body.code}» не подходит`);
    }
    const sort = optionalType(body, 'sort', 'number', 0);
    if (!Number.isFinite(sort)) {
        throw bad('Поле «sort» заполнено неверно');
    }
    return {
        id: body.id,
        entity: body.entity,
        label,
        type: body.type,
        options: body.type === 'select' ? trimmed : [],
        sort: Math.trunc(sort),
        active: optionalType(body, 'active', 'boolean', true),
        code,
        sensitive: optionalType(body, 'sensitive', 'boolean', false),
        required: optionalType(body, 'required', 'boolean', false),
    };
}

function recordKey(entity, entityId) {
    return `${entity}|${entityId}`;
}

function register(router, { store }) {
    const bookOf = (ctx) => store.customers(ctx.tenant.id);

    // The record named by entity and entityId; customers of other organisations are not found.
    // Orders live elsewhere, so any order id of the organisation is taken as it is.
    function recordOf(ctx, entity, entityId) {
        if (!ENTITIES.includes(entity)) {
            throw bad('Неизвестная сущность поля');
        }
        if (typeof entityId !== 'string' || entityId === '') {
            throw bad('Не указана запись');
        }
        if (entity === 'customer' && !bookOf(ctx).customers.has(entityId)) {
            throw new HttpError(404, 'Клиент не найден');
        }
        return recordKey(entity, entityId);
    }

    const queryRecord = (ctx) => recordOf(ctx, ctx.query.get('entity'), ctx.query.get('entityId'));

    // The records of the field's entity that hold a value of it.
    function storedValues(book, field) {
        const prefix = `${field.entity}|`;
        return [...book.values].filter(([key, values]) => key.startsWith(prefix) && Object.hasOwn(values, field.id)).map(([, values]) => values[field.id]);
    }

    router.add('GET', '/custom-fields/fields', {}, async (ctx) => {
        const fields = [...bookOf(ctx).fields.values()].sort(
            (a, b) => ENTITIES.indexOf(a.entity) - ENTITIES.indexOf(b.entity) || a.sort - b.sort || compareText(a.id, b.id),
        );
        return { status: 200, json: fields };
    });

    // One request creates a definition or replaces the one of that id.
    router.add('POST', '/custom-fields/fields', { roles: ['ADMIN'] }, async (ctx) => {
        const field = readDefinition(await ctx.readJson());
        const book = bookOf(ctx);
        const previous = book.fields.get(field.id);
        if (previous && (previous.entity !== field.entity || previous.type !== field.type)) {
            throw new HttpError(409, 'Сущность и тип поля после создания не меняются');
        }
        for (const other of book.fields.values()) {
            if (other.id === field.id || other.entity !== field.entity) continue;
            if (other.label.toLowerCase() === field.label.toLowerCase()) {
                throw new HttpError(409, `Поле «${field.label}» уже есть`);
            }
            if (field.code !== '' && other.code === field.code) {
                throw new HttpError(409, `Код «${field.code}» уже занят другим полем`);
            }
        }
        if (previous && previous.type === 'select') {
            const dropped = new Set(previous.options.filter((option) => !field.options.includes(option)));
            const used = storedValues(book, previous).find((value) => dropped.has(value));
            if (used !== undefined) {
                throw new HttpError(409, `Вариант «${used}» уже выбран в карточках — его нельзя убрать`);
            }
        }
        book.fields.set(field.id, field);
        return { status: previous ? 200 : 201, json: field };
    });

    router.add('DELETE', '/custom-fields/fields/:id', { roles: ['ADMIN'] }, async (ctx) => {
        const book = bookOf(ctx);
        const field = book.fields.get(ctx.params.id);
        if (!field) {
            throw new HttpError(404, 'Поле не найдено');
        }
        if (storedValues(book, field).length > 0) {
            throw new HttpError(409, `Поле «${field.label}» заполнено в карточках — сначала очистите значения`);
        }
        book.fields.delete(field.id);
        return { status: 204 };
    });

    router.add('GET', '/custom-fields/values', {}, async (ctx) => ({
        status: 200,
        json: { values: { ...(bookOf(ctx).values.get(queryRecord(ctx)) || {}) } },
    }));

    router.add('GET', '/custom-fields/log', {}, async (ctx) => ({
        status: 200,
        json: bookOf(ctx).log.get(queryRecord(ctx)) || [],
    }));

    // The complete values of one record and the changes to log; the log's author is the
    // signed-in user, whatever the body says.
    router.add('POST', '/custom-fields/values', { roles: VALUE_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        const key = recordOf(ctx, body.entity, body.entityId);
        const book = bookOf(ctx);
        if (!isPlainObject(body.values)) {
            throw bad('Поле «values» заполнено неверно');
        }
        const values = {};
        for (const [fieldId, value] of Object.entries(body.values)) {
            const field = book.fields.get(fieldId);
            if (!field || field.entity !== body.entity) {
                throw bad('Значение для неизвестного поля');
            }
            if (typeof value !== 'string' || value.length > VALUE_LIMIT) {
                throw bad(`«${field.label}»: значение заполнено неверно`);
            }
            if (value !== '') {
                values[fieldId] = value;
            }
        }
        const changes = body.changes === undefined || body.changes === null ? [] : body.changes;
        if (!Array.isArray(changes) || changes.some((change) => !isPlainObject(change))) {
            throw bad('Поле «changes» заполнено неверно');
        }
        const at = new Date(store.stamp()).toISOString();
        const text = (value) => (typeof value === 'string' ? value : '');
        const entries = changes.map((change) => ({
            fieldId: text(change.fieldId),
            label: text(change.label),
            before: text(change.before),
            after: text(change.after),
            by: ctx.user.fullName,
            at,
        }));
        if (Object.keys(values).length > 0) {
            book.values.set(key, values);
        } else {
            book.values.delete(key);
        }
        if (entries.length > 0) {
            book.log.set(key, [...entries, ...(book.log.get(key) || [])]);
        }
        return { status: 200, json: { values } };
    });
}

module.exports = { register };
