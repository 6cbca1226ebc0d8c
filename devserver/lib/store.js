'use strict';

const crypto = require('crypto');
const { OrderBook } = require('./order_book');

// The server's whole state, in memory: organisations, accounts, refresh tokens, invites,
// catalogues, customers, custom fields, notifications, media, favourites and supplier documents.

const ROLE_RANKS = {
    ADMIN: 100,
    MANAGER: 80,
    ACCOUNTANT: 60,
    FOREMAN: 50,
    WORKER: 30,
    PARTNER: 20,
    VIEWER: 10,
};

const REFRESH_TTL_MS = 30 * 24 * 60 * 60 * 1000;
// How long a rotated refresh token still gets the pair it was exchanged for.
const REFRESH_GRACE_MS = 30 * 1000;

function hashPassword(password, salt = crypto.randomBytes(16)) {
    return { salt, hash: crypto.scryptSync(password, salt, 32) };
}

function normalizeEmail(email) {
    return String(email || '').trim().toLowerCase();
}

class Catalog {
    constructor() {
        this.items = new Map(); // id -> { item, popularity }
        this.groups = new Map(); // id -> { group, updatedAt (ms) }
        this.itemTombstones = new Map(); // id -> updatedAt (ms)
        this.groupTombstones = new Map();
    }

    activeCount(groupId) {
        let count = 0;
        for (const { item } of this.items.values()) {
            if (item.group === groupId && item.active) {
                count += 1;
            }
        }
        return count;
    }

    groupJson(group) {
        return { ...group, count: this.activeCount(group.id) };
    }
}

// One organisation's customers, their deceased persons and its custom fields.
class CustomerBook {
    constructor() {
        this.customers = new Map(); // id -> customer JSON without "deceased" and "_count"
        this.deceased = new Map(); // id -> deceased JSON
        this.customerTombstones = new Map(); // id -> updatedAt (ms)
        this.deceasedTombstones = new Map();
        this.fields = new Map(); // id -> definition JSON
        this.values = new Map(); // `${entity}|${entityId}` -> { fieldId: text }
        this.log = new Map(); // `${entity}|${entityId}` -> [change], newest first
    }

    deceasedOf(customerId) {
        return [...this.deceased.values()].filter((record) => record.customerId === customerId);
    }
}

class Store {
    constructor() {
        this.tenants = new Map();
        this.users = new Map();
        this.refreshTokens = new Map(); // token -> { userId, expiresAt, rotation: { at, pair } | null }
        this.invites = new Map(); // code -> invite
        this.verifications = new Map(); // `${code}|${email}` -> { token, expiresAt }
        this.catalogs = new Map(); // tenantId -> Catalog
        this.customerBooks = new Map(); // tenantId -> CustomerBook
        this.orderBooks = new Map(); // tenantId -> OrderBook (orders and payments)
        this.notifications = new Map(); // userId -> [notice], newest first
        this.media = new Map(); // id -> media
        this.favorites = new Map(); // `${tenantId}|${userId}` -> [favourite], newest first
        this.supplierDocuments = new Map(); // tenantId -> [document], ascending by sourceId
        this.lastStamp = 0;
        this.now = () => Date.now(); // tests move it to step over the refresh grace period
    }

    // Change times are strictly increasing, so the change feeds' keyset never skips a write.
    stamp() {
        this.lastStamp = Math.max(Date.now(), this.lastStamp + 1);
        return this.lastStamp;
    }

    addTenant(tenant) {
        this.tenants.set(tenant.id, tenant);
        this.catalogs.set(tenant.id, new Catalog());
        this.customerBooks.set(tenant.id, new CustomerBook());
        this.orderBooks.set(tenant.id, new OrderBook());
        return tenant;
    }

    tenantBySlug(slug) {
        for (const tenant of this.tenants.values()) {
            if (tenant.slug === slug) {
                return tenant;
            }
        }
        return null;
    }

    // `passwordHash` (the record of another user with the same password) spares a second hashing.
    addUser({ id, tenantId, email, password, passwordHash = null, fullName, role, active = true, accessUntil = null, createdAt }) {
        const user = {
            id,
            tenantId,
            email: normalizeEmail(email),
            fullName,
            role,
            active,
            accessUntil,
            createdAt: createdAt || new Date().toISOString(),
            password: passwordHash || hashPassword(password),
        };
        this.users.set(id, user);
        this.notifications.set(id, []);
        return user;
    }

    usersByEmail(email) {
        const wanted = normalizeEmail(email);
        return [...this.users.values()].filter((user) => user.email === wanted);
    }

    passwordMatches(user, password) {
        const { hash } = hashPassword(String(password), user.password.salt);
        return crypto.timingSafeEqual(hash, user.password.hash);
    }

    // The text why a user may not work now, or null.
    accessDenial(user, nowMs = Date.now()) {
        if (user.active === false) {
            return 'Доступ отключён руководителем организации';
        }
        if (user.accessUntil && Date.parse(user.accessUntil) <= nowMs) {
            return 'Срок доступа истёк';
        }
        return null;
    }

    issueRefreshToken(userId) {
        const token = crypto.randomBytes(32).toString('base64url');
        this.refreshTokens.set(token, { userId, expiresAt: this.now() + REFRESH_TTL_MS, rotation: null });
        return token;
    }

    // Exchanges a refresh token for a new pair made by issue(record), which may throw to refuse.
    // Tokens are single-use, but a client may lose the answer to a refresh: for a short grace
    // period after the exchange, and while the new refresh token is unused, the old token gets
    // the same pair again. Returns null for an unknown, expired or spent token.
    rotateRefreshToken(token, issue) {
        const record = this.refreshTokens.get(token);
        const now = this.now();
        if (!record || record.expiresAt <= now) {
            this.refreshTokens.delete(token);
            return null;
        }
        if (record.rotation) {
            const successor = this.refreshTokens.get(record.rotation.pair.refreshToken);
            if (now - record.rotation.at > REFRESH_GRACE_MS || !successor || successor.rotation) {
                this.refreshTokens.delete(token);
                return null;
            }
            issue(record); // the account may have been switched off meanwhile
            return record.rotation.pair;
        }
        const pair = issue(record);
        record.rotation = { at: now, pair };
        return pair;
    }

    removeUser(userId) {
        this.users.delete(userId);
        this.notifications.delete(userId);
        for (const key of this.favorites.keys()) {
            if (key.endsWith(`|${userId}`)) {
                this.favorites.delete(key);
            }
        }
        for (const [token, record] of this.refreshTokens) {
            if (record.userId === userId) {
                this.refreshTokens.delete(token);
            }
        }
    }

    catalog(tenantId) {
        return this.catalogs.get(tenantId);
    }

    customers(tenantId) {
        return this.customerBooks.get(tenantId);
    }

    orders(tenantId) {
        return this.orderBooks.get(tenantId);
    }

    addNotification(userId, notice) {
        const list = this.notifications.get(userId);
        if (!list) {
            return null;
        }
        const record = {
            id: crypto.randomUUID(),
            kind: 'system',
            title: '',
            body: '',
            createdAt: new Date().toISOString(),
            readAt: null,
            leadId: null,
            ...notice,
        };
        list.unshift(record);
        return record;
    }
}

module.exports = { Store, ROLE_RANKS, normalizeEmail };
