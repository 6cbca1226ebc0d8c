'use strict';

const crypto = require('crypto');

// The server's whole state, in memory: organisations, accounts, refresh tokens, invites,
// catalogues, notifications, media and supplier documents.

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

class Store {
    constructor() {
        this.tenants = new Map();
        this.users = new Map();
        this.refreshTokens = new Map(); // token -> { userId, expiresAt }
        this.invites = new Map(); // code -> invite
        this.verifications = new Map(); // `${code}|${email}` -> { token, expiresAt }
        this.catalogs = new Map(); // tenantId -> Catalog
        this.notifications = new Map(); // userId -> [notice], newest first
        this.media = new Map(); // id -> media
        this.supplierDocuments = []; // ascending by sourceId
        this.lastStamp = 0;
    }

    // Change times are strictly increasing, so the change feeds' keyset never skips a write.
    stamp() {
        this.lastStamp = Math.max(Date.now(), this.lastStamp + 1);
        return this.lastStamp;
    }

    addTenant(tenant) {
        this.tenants.set(tenant.id, tenant);
        this.catalogs.set(tenant.id, new Catalog());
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

    addUser({ id, tenantId, email, password, fullName, role, active = true, accessUntil = null, createdAt }) {
        const user = {
            id,
            tenantId,
            email: normalizeEmail(email),
            fullName,
            role,
            active,
            accessUntil,
            createdAt: createdAt || new Date().toISOString(),
            password: hashPassword(password),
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
        this.refreshTokens.set(token, { userId, expiresAt: Date.now() + REFRESH_TTL_MS });
        return token;
    }

    // Takes a refresh token out of circulation; returns its record when it was valid.
    consumeRefreshToken(token) {
        const record = this.refreshTokens.get(token);
        if (!record) {
            return null;
        }
        this.refreshTokens.delete(token);
        return record.expiresAt > Date.now() ? record : null;
    }

    removeUser(userId) {
        this.users.delete(userId);
        this.notifications.delete(userId);
        for (const [token, record] of this.refreshTokens) {
            if (record.userId === userId) {
                this.refreshTokens.delete(token);
            }
        }
    }

    catalog(tenantId) {
        return this.catalogs.get(tenantId);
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
