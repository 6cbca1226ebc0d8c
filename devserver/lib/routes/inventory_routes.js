'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { queryInt, badField } = require('./catalog_routes');
const { MOVE_TYPES, inventoryBook, StockConflict, applyMoves } = require('../production_book');
const { optionalText } = require('./production_routes');

// Stock: materials with their levels, the ledger of moves read back by their exact notes, and
// batches of moves applied as a whole. Quantities are decimals; the stock service writes some of
// them as text.

const BATCH_WRITERS = ['ADMIN', 'MANAGER', 'FOREMAN'];
const MAX_PAGE_SIZE = 500;
const MAX_BATCH = 500;
const MAX_NOTES = 50;

const number = (material, value) => (material.numbersAsText ? String(value) : value);

function materialJson(material) {
    const available = material.onHand - material.reserved;
    const json = {
        id: material.id,
        code: material.code,
        name: material.name,
        uom: material.uom,
        category: material.category,
        stock: number(material, material.onHand),
        reserved: number(material, material.reserved),
        available: number(material, available),
        minStock: number(material, material.minStock),
        unitCost: number(material, material.unitCost),
    };
    if (material.restockMark !== undefined) {
        json.needsRestock = material.restockMark;
    }
    json.deleted = material.deleted;
    json.createdAt = material.createdAt;
    json.updatedAt = material.updatedAt;
    return json;
}

function moveJson(move) {
    return {
        id: move.id,
        materialId: move.materialId,
        type: move.type,
        qty: String(move.qty),
        taskId: move.taskId,
        warehouse: move.warehouse,
        notes: move.notes,
        createdAt: move.createdAt,
    };
}

function positiveNumber(value, key) {
    if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) {
        throw badField(key);
    }
    return value;
}

function register(router, { store }) {
    const bookOf = (ctx) => inventoryBook(store, ctx.tenant.id);

    // A batch entry checked against the organisation's materials.
    function checkedMove(ctx, entry, index) {
        const where = `moves[${index}]`;
        if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) {
            throw badField(where);
        }
        const material = typeof entry.materialId === 'string' ? bookOf(ctx).materials.get(entry.materialId) : undefined;
        if (!material || material.deleted) {
            throw new HttpError(400, `Материал не найден: ${where}.materialId`);
        }
        if (!MOVE_TYPES.includes(entry.type)) {
            throw badField(`${where}.type`);
        }
        let reserveGuard = null;
        if (entry.reserveGuard !== undefined && entry.reserveGuard !== null) {
            const guard = entry.reserveGuard;
            const notes = guard && guard.notes;
            if (typeof guard !== 'object' || typeof guard.expected !== 'number' || !Number.isFinite(guard.expected)
                || !Array.isArray(notes) || notes.length === 0 || notes.length > MAX_NOTES || notes.some((note) => typeof note !== 'string')) {
                throw badField(`${where}.reserveGuard`);
            }
            reserveGuard = { expected: guard.expected, notes: [...notes] };
        }
        const warehouse = optionalText(entry, 'warehouse');
        return {
            materialId: material.id,
            type: entry.type,
            qty: positiveNumber(entry.qty, `${where}.qty`),
            taskId: optionalText(entry, 'taskId'),
            warehouse: warehouse || 'MAIN',
            notes: optionalText(entry, 'notes'),
            reserveGuard,
        };
    }

    router.add('GET', '/inventory/materials', {}, async (ctx) => {
        const category = ctx.query.get('category') || null;
        const materials = [...bookOf(ctx).materials.values()].filter((material) => !material.deleted && (category === null || material.category === category));
        return { status: 200, json: materials.map(materialJson) };
    });

    // A removed material is still answered by id, marked deleted.
    router.add('GET', '/inventory/materials/:id', {}, async (ctx) => {
        const material = bookOf(ctx).materials.get(ctx.params.id);
        if (!material) {
            throw new HttpError(404, 'Материал не найден');
        }
        return { status: 200, json: materialJson(material) };
    });

    // `notes`: comma-separated exact notes (a note itself cannot hold a comma here).
    router.add('GET', '/inventory/moves', {}, async (ctx) => {
        const notesText = ctx.query.get('notes');
        const notes = notesText ? notesText.split(',') : null;
        const materialId = ctx.query.get('materialId') || null;
        const page = Math.max(1, queryInt(ctx.query, 'page', 1));
        const pageSize = Math.min(MAX_PAGE_SIZE, Math.max(1, queryInt(ctx.query, 'pageSize', 50)));
        const matching = bookOf(ctx).moves.filter(
            (move) => (notes === null || notes.includes(move.notes)) && (materialId === null || move.materialId === materialId),
        );
        const offset = (page - 1) * pageSize;
        return {
            status: 200,
            json: {
                items: matching.slice(offset, offset + pageSize).map(moveJson),
                total: matching.length,
                page,
                pageSize,
                pages: Math.ceil(matching.length / pageSize),
            },
        };
    });

    // All moves or none: the batch is applied to a copy of the levels and kept only when every
    // move passed its stock check and reserve guard.
    router.add('POST', '/inventory/moves/batch', { roles: BATCH_WRITERS }, async (ctx) => {
        const body = await ctx.readJson();
        if (!Array.isArray(body.moves) || body.moves.length === 0 || body.moves.length > MAX_BATCH) {
            throw badField('moves');
        }
        const moves = body.moves.map((entry, index) => checkedMove(ctx, entry, index));
        const book = bookOf(ctx);
        const levels = new Map();
        for (const move of moves) {
            const material = book.materials.get(move.materialId);
            levels.set(move.materialId, { onHand: material.onHand, reserved: material.reserved });
        }
        const ledger = [...book.moves];
        try {
            applyMoves(levels, ledger, moves);
        } catch (error) {
            if (error instanceof StockConflict) {
                return { status: 409, json: error.body };
            }
            throw error;
        }
        const createdAt = new Date(store.stamp()).toISOString();
        const written = moves.map(({ reserveGuard, ...move }) => ({ id: crypto.randomUUID(), ...move, createdAt }));
        for (const [materialId, level] of levels) {
            Object.assign(book.materials.get(materialId), level, { updatedAt: createdAt });
        }
        book.moves.push(...written);
        return { status: 201, json: { items: written.map(moveJson) } };
    });
}

module.exports = { register, materialJson };
