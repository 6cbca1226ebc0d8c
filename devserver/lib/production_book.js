'use strict';

const { tenantBooks } = require('./tenant_books');

// One organisation's production tasks and its stock (materials and the ledger of moves), with
// the task status machine and the stock arithmetic the production and inventory routes share.
// Kept beside the store rather than in it: a book is made on first use of an organisation.

const TASK_STATUSES = ['PENDING', 'IN_PROGRESS', 'PAUSED', 'COMPLETED'];

// The moves the program allows; a status outside the table may only go back to PENDING.
const TASK_TRANSITIONS = {
    PENDING: ['IN_PROGRESS', 'COMPLETED'],
    IN_PROGRESS: ['PAUSED', 'COMPLETED'],
    PAUSED: ['IN_PROGRESS', 'COMPLETED'],
    COMPLETED: [],
};
const UNKNOWN_STATUS_TARGETS = ['PENDING'];

function allowedTargets(from) {
    return Object.hasOwn(TASK_TRANSITIONS, from) ? TASK_TRANSITIONS[from] : UNKNOWN_STATUS_TARGETS;
}

// Stock move types in the server's own names.
const MOVE_TYPES = ['RESERVE', 'UNRESERVE', 'OUT', 'IN', 'ADJUSTMENT'];

class TaskBook {
    constructor() {
        this.tasks = new Map(); // id -> task record
        this.tombstones = new Map(); // id -> updatedAt (ms)
        this.processes = new Map(); // id -> { id, name }
    }

    liveTask(id) {
        return this.tasks.get(id) || null;
    }
}

// A material keeps what is on hand and what is reserved; available is the difference.
class InventoryBook {
    constructor() {
        this.materials = new Map(); // id -> material record
        this.moves = []; // in the order they were written
    }
}

const booksOf = tenantBooks(() => ({ tasks: new TaskBook(), inventory: new InventoryBook() }));

const taskBook = (store, tenantId) => booksOf(store, tenantId).tasks;
const inventoryBook = (store, tenantId) => booksOf(store, tenantId).inventory;

// A refused stock batch: the 409 body names the code and the figures.
class StockConflict extends Error {
    constructor(body) {
        super(body.message);
        this.body = body;
    }
}

const EPSILON = 1e-9;

// The reserve the ledger holds for one material under the guard notes: reserves less releases.
function guardedReserve(moves, materialId, notes) {
    let sum = 0;
    for (const move of moves) {
        if (move.materialId !== materialId || !notes.includes(move.notes)) {
            continue;
        }
        if (move.type === 'RESERVE') {
            sum += move.qty;
        } else if (move.type === 'UNRESERVE') {
            sum -= move.qty;
        }
    }
    return sum;
}

function insufficient(materialId, field, current, requested) {
    return new StockConflict({
        message: `Недостаточно на складе (${materialId}): ${field}=${current}, требуется=${requested}`,
        code: 'INSUFFICIENT_STOCK',
        materialId,
        field,
        current: String(current),
        requested: String(requested),
    });
}

// Applies checked moves ({materialId, type, qty, reserveGuard?}) to the figures of `levels`
// (materialId -> {onHand, reserved}) in order; `ledger` grows by each applied move. Throws a
// StockConflict at the first move the stock or the reserve guard refuses.
function applyMoves(levels, ledger, moves) {
    for (const move of moves) {
        const level = levels.get(move.materialId);
        if (move.reserveGuard) {
            const marked = guardedReserve(ledger, move.materialId, move.reserveGuard.notes);
            if (Math.abs(marked - move.reserveGuard.expected) > EPSILON) {
                throw new StockConflict({
                    message: `Резерв ${move.materialId} уже изменён с другого устройства`,
                    code: 'RESERVE_RACE',
                    materialId: move.materialId,
                    marked: String(marked),
                    expected: String(move.reserveGuard.expected),
                });
            }
        }
        const available = level.onHand - level.reserved;
        switch (move.type) {
            case 'RESERVE':
                if (available + EPSILON < move.qty) {
                    throw insufficient(move.materialId, 'available', available, move.qty);
                }
                level.reserved += move.qty;
                break;
            case 'UNRESERVE':
                if (level.reserved + EPSILON < move.qty) {
                    throw insufficient(move.materialId, 'reserved', level.reserved, move.qty);
                }
                level.reserved = Math.max(0, level.reserved - move.qty);
                break;
            case 'OUT':
                if (available + EPSILON < move.qty) {
                    throw insufficient(move.materialId, 'available', available, move.qty);
                }
                level.onHand -= move.qty;
                break;
            default: // IN, ADJUSTMENT
                level.onHand += move.qty;
        }
        ledger.push(move);
    }
}

module.exports = {
    TASK_STATUSES,
    MOVE_TYPES,
    allowedTargets,
    taskBook,
    inventoryBook,
    StockConflict,
    applyMoves,
};
