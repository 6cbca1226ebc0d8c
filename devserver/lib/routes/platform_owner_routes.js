'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { normalizeEmail } = require('../store');

// The platform owner's administration: organisations, their preparation and the invitations
// of each organisation's first owner. Only the accounts below are platform owners.

const PLATFORM_OWNER_EMAILS = new Set(['owner@demo.lapidor']);
const EMAIL_PATTERN = /^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$/;
const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
const DAY_MS = 24 * 60 * 60 * 1000;

function isPlatformOwner(user) {
    return PLATFORM_OWNER_EMAILS.has(user.email);
}

function requirePlatformOwner(ctx) {
    if (!isPlatformOwner(ctx.user)) {
        throw new HttpError(403, 'Нет права управлять организациями');
    }
}

function tenantJson(tenant) {
    return {
        id: tenant.id,
        name: tenant.name,
        slug: tenant.slug,
        unp: tenant.requisites && tenant.requisites.unp ? tenant.requisites.unp : null,
        active: tenant.active !== false,
    };
}

function inviteStatus(invite, nowMs = Date.now()) {
    if (invite.revokedAt) {
        return 'revoked';
    }
    if (invite.usedAt) {
        return 'accepted';
    }
    return Date.parse(invite.expiresAt) <= nowMs ? 'expired' : 'pending';
}

function inviteJson(store, invite) {
    const tenant = store.tenants.get(invite.tenantId);
    return {
        type: invite.type || 'STAFF',
        code: invite.code,
        tenantSlug: tenant ? tenant.slug : null,
        tenantName: tenant ? tenant.name : null,
        email: invite.email,
        role: invite.role,
        status: inviteStatus(invite),
        createdAt: invite.createdAt,
        expiresAt: invite.expiresAt,
    };
}

function newInviteCode(store) {
    for (;;) {
        const symbols = Array.from({ length: 8 }, () => CODE_ALPHABET[crypto.randomInt(CODE_ALPHABET.length)]);
        const code = `LP-${symbols.slice(0, 4).join('')}-${symbols.slice(4).join('')}`;
        if (!store.invites.has(code)) {
            return code;
        }
    }
}

function register(router, { store, log }) {
    router.add('GET', '/platform-access', {}, async (ctx) => ({
        status: 200,
        json: { manageOrganizations: isPlatformOwner(ctx.user) },
    }));

    router.add('GET', '/super-admin/tenants', {}, async (ctx) => {
        requirePlatformOwner(ctx);
        return { status: 200, json: [...store.tenants.values()].map(tenantJson) };
    });

    router.add('POST', '/super-admin/tenants', { platformOwner: true }, async (ctx) => {
        requirePlatformOwner(ctx);
        const body = await ctx.readJson();
        const name = typeof body.name === 'string' ? body.name.trim() : '';
        const unp = typeof body.unp === 'string' ? body.unp.trim() : '';
        const slug = typeof body.slug === 'string' ? body.slug.trim() : '';
        const problems = [];
        if (name.length < 2) {
            problems.push('Название организации слишком короткое');
        }
        if (!/^[0-9]{9}$/.test(unp)) {
            problems.push('УНП должен состоять из 9 цифр');
        }
        if (!/^[a-z0-9-]{2,64}$/.test(slug)) {
            problems.push('Некорректный идентификатор организации');
        }
        if (problems.length > 0) {
            throw new HttpError(400, problems.join('\n'));
        }
        if (store.tenantBySlug(slug)) {
            throw new HttpError(409, 'Организация с таким идентификатором уже есть');
        }
        const tenant = store.addTenant({
            id: crypto.randomUUID(),
            slug,
            name,
            active: false,
            requisites: { legalForm: '', companyName: name, unp, bankName: '', account: '' },
            featureFlags: {},
        });
        return { status: 201, json: tenantJson(tenant) };
    });

    router.add('POST', '/super-admin/tenants/:id/provision', { platformOwner: true }, async (ctx) => {
        requirePlatformOwner(ctx);
        const tenant = store.tenants.get(ctx.params.id);
        if (!tenant) {
            throw new HttpError(404, 'Организация не найдена');
        }
        tenant.active = true;
        return { status: 200, json: tenantJson(tenant) };
    });

    router.add('GET', '/super-admin/invites', {}, async (ctx) => {
        requirePlatformOwner(ctx);
        const items = [...store.invites.values()]
            .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0))
            .map((invite) => inviteJson(store, invite));
        return { status: 200, json: { items } };
    });

    router.add('POST', '/super-admin/invites', { platformOwner: true }, async (ctx) => {
        requirePlatformOwner(ctx);
        const body = await ctx.readJson();
        const tenant = typeof body.tenantSlug === 'string' ? store.tenantBySlug(body.tenantSlug) : null;
        if (!tenant) {
            throw new HttpError(404, 'Организация не найдена');
        }
        if (tenant.active === false) {
            throw new HttpError(409, 'Сначала подготовьте и включите организацию');
        }
        const email = normalizeEmail(typeof body.email === 'string' ? body.email : '');
        if (!EMAIL_PATTERN.test(email)) {
            throw new HttpError(400, 'Некорректный email');
        }
        const days = body.expiresInDays;
        if (!Number.isInteger(days) || days < 1 || days > 90) {
            throw new HttpError(400, 'Срок приглашения: от 1 до 90 дней');
        }
        const now = Date.now();
        const invite = {
            type: 'ORG',
            code: newInviteCode(store),
            tenantId: tenant.id,
            role: 'ADMIN',
            email,
            note: 'Владелец организации',
            createdBy: ctx.user.id,
            createdAt: new Date(now).toISOString(),
            expiresAt: new Date(now + days * DAY_MS).toISOString(),
            usedAt: null,
            revokedAt: null,
        };
        store.invites.set(invite.code, invite);
        return { status: 201, json: inviteJson(store, invite) };
    });

    function orgInvite(code) {
        const invite = store.invites.get(String(code).trim().toUpperCase());
        if (!invite || invite.type !== 'ORG') {
            throw new HttpError(404, 'Приглашение не найдено');
        }
        return invite;
    }

    router.add('POST', '/super-admin/invites/:code/send', { platformOwner: true }, async (ctx) => {
        requirePlatformOwner(ctx);
        const invite = orgInvite(ctx.params.code);
        if (inviteStatus(invite) !== 'pending') {
            throw new HttpError(409, 'Приглашение уже не действует');
        }
        const tenant = store.tenants.get(invite.tenantId);
        log(`[mail] to ${invite.email}: owner invitation to ${tenant.name}: ${invite.code}`);
        return { status: 200, json: { sent: true } };
    });

    router.add('DELETE', '/super-admin/invites/:code', { platformOwner: true }, async (ctx) => {
        requirePlatformOwner(ctx);
        const invite = orgInvite(ctx.params.code);
        if (invite.usedAt) {
            throw new HttpError(409, 'Приглашение уже использовано');
        }
        if (!invite.revokedAt) {
            invite.revokedAt = new Date().toISOString();
        }
        return { status: 204 };
    });
}

module.exports = { register };
