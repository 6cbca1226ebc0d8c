'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { normalizeEmail, ROLE_RANKS } = require('../store');

// Sign-in, token renewal, invite registration and the public invite look-up; also the staff's
// own account and the invites they issue and revoke.

const EMAIL_PATTERN = /^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$/;
const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
const VERIFICATION_TTL_MS = 30 * 60 * 1000;
const DAY_MS = 24 * 60 * 60 * 1000;

function text(body, key) {
    const value = body[key];
    return typeof value === 'string' ? value : null;
}

function inviteProblem(invite, nowMs = Date.now()) {
    if (invite.revokedAt) {
        return 'Код отозван';
    }
    if (invite.usedAt) {
        return 'Код уже использован';
    }
    if (Date.parse(invite.expiresAt) <= nowMs) {
        return 'Срок действия кода истёк';
    }
    return null;
}

function inviteJson(store, invite) {
    return {
        code: invite.code,
        tenantSlug: store.tenants.get(invite.tenantId).slug,
        role: invite.role,
        email: invite.email,
        note: invite.note,
        createdAt: invite.createdAt,
        expiresAt: invite.expiresAt,
        usedAt: invite.usedAt,
        revokedAt: invite.revokedAt,
    };
}

function newInviteCode(store) {
    for (;;) {
        const symbols = Array.from(crypto.randomBytes(8), () => CODE_ALPHABET[crypto.randomInt(CODE_ALPHABET.length)]);
        const code = `LP-${symbols.slice(0, 4).join('')}-${symbols.slice(4).join('')}`;
        if (!store.invites.has(code)) {
            return code;
        }
    }
}

function usableInvite(store, rawCode) {
    const invite = store.invites.get(String(rawCode || '').trim().toUpperCase());
    if (!invite) {
        throw new HttpError(400, 'Код приглашения не найден');
    }
    const problem = inviteProblem(invite);
    if (problem) {
        throw new HttpError(400, problem);
    }
    return invite;
}

function requireInviteEmail(invite, rawEmail) {
    const email = normalizeEmail(rawEmail);
    if (!EMAIL_PATTERN.test(email)) {
        throw new HttpError(400, 'Некорректный email');
    }
    if (invite.email && invite.email !== email) {
        throw new HttpError(400, 'Приглашение выдано на другой email');
    }
    return email;
}

function register(router, { store, auth, notifyUser, disconnectUser, log }) {
    router.add('POST', '/auth/login', { public: true }, async (ctx) => {
        const body = await ctx.readJson();
        const email = text(body, 'email');
        const password = text(body, 'password');
        if (!email || !password) {
            throw new HttpError(400, 'Укажите email и пароль');
        }
        const slug = text(body, 'tenantSlug');
        let candidates = store.usersByEmail(email).filter((user) => store.passwordMatches(user, password));
        if (slug) {
            candidates = candidates.filter((user) => store.tenants.get(user.tenantId).slug === slug);
        }
        if (candidates.length === 0) {
            throw new HttpError(401, 'Неверный email или пароль');
        }
        if (candidates.length > 1) {
            return {
                status: 200,
                json: {
                    requiresTenantChoice: true,
                    tenants: candidates.map((user) => {
                        const tenant = store.tenants.get(user.tenantId);
                        return { slug: tenant.slug, name: tenant.name };
                    }),
                },
            };
        }
        const user = candidates[0];
        const denial = store.accessDenial(user);
        if (denial) {
            throw new HttpError(403, denial);
        }
        return { status: 200, json: auth.issueTokens(user) };
    });

    router.add('POST', '/auth/refresh', { public: true }, async (ctx) => {
        const body = await ctx.readJson();
        const token = text(body, 'refreshToken');
        if (!token) {
            throw new HttpError(400, 'Нет refreshToken');
        }
        const refused = () => new HttpError(401, 'Сессия истекла, войдите заново');
        const pair = store.rotateRefreshToken(token, (record) => {
            const user = store.users.get(record.userId);
            if (!user) {
                throw refused();
            }
            const denial = store.accessDenial(user);
            if (denial) {
                throw new HttpError(403, denial);
            }
            return auth.issueTokens(user);
        });
        if (!pair) {
            throw refused();
        }
        return { status: 200, json: pair };
    });

    router.add('POST', '/auth/invite-email-verification', { public: true }, async (ctx) => {
        const body = await ctx.readJson();
        const invite = usableInvite(store, text(body, 'code'));
        const email = requireInviteEmail(invite, text(body, 'email'));
        const token = crypto.randomBytes(32).toString('base64url');
        store.verifications.set(`${invite.code}|${email}`, { token, expiresAt: Date.now() + VERIFICATION_TTL_MS });
        // There is no mail service here: the letter goes to the server's console.
        log(`[mail] to ${email}: verification code for ${invite.code}: ${token}`);
        return { status: 200, json: { sent: true } };
    });

    router.add('POST', '/auth/register-with-invite', { public: true }, async (ctx) => {
        const body = await ctx.readJson();
        const invite = usableInvite(store, text(body, 'code'));
        const email = requireInviteEmail(invite, text(body, 'email'));
        const key = `${invite.code}|${email}`;
        const verification = store.verifications.get(key);
        const given = Buffer.from(text(body, 'verificationToken') || '');
        if (
            !verification ||
            verification.expiresAt <= Date.now() ||
            given.length !== Buffer.byteLength(verification.token) ||
            !crypto.timingSafeEqual(given, Buffer.from(verification.token))
        ) {
            throw new HttpError(400, 'Неверный или просроченный код подтверждения');
        }
        const password = text(body, 'password') || '';
        if (password.length < 8) {
            throw new HttpError(400, 'Пароль должен быть не короче 8 символов');
        }
        const fullName = (text(body, 'fullName') || '').trim();
        if (fullName.length < 2) {
            throw new HttpError(400, 'Укажите имя и фамилию');
        }
        if (store.usersByEmail(email).some((user) => user.tenantId === invite.tenantId)) {
            throw new HttpError(409, 'Пользователь с таким email уже есть в организации');
        }
        const user = store.addUser({
            id: crypto.randomUUID(),
            tenantId: invite.tenantId,
            email,
            password,
            fullName,
            role: invite.role,
        });
        invite.usedAt = new Date().toISOString();
        store.verifications.delete(key);
        for (const colleague of store.users.values()) {
            if (colleague.tenantId === invite.tenantId && colleague.id !== user.id && ['ADMIN', 'MANAGER'].includes(colleague.role)) {
                notifyUser(colleague.id, {
                    kind: 'staff',
                    title: 'Новый сотрудник',
                    body: `${fullName} (${email}) присоединился по приглашению ${invite.code}.`,
                });
            }
        }
        return { status: 201, json: auth.issueTokens(user) };
    });

    router.add('GET', '/invites/:code', { public: true }, async (ctx) => {
        const invite = store.invites.get(ctx.params.code.trim().toUpperCase());
        if (!invite) {
            return { status: 200, json: { valid: false, reason: 'Код приглашения не найден' } };
        }
        const tenant = store.tenants.get(invite.tenantId);
        const problem = inviteProblem(invite);
        return {
            status: 200,
            json: {
                valid: problem === null,
                reason: problem,
                type: 'STAFF',
                role: invite.role,
                organization: { name: tenant.name, slug: tenant.slug, unp: tenant.requisites.unp },
            },
        };
    });

    router.add('GET', '/users/me', { allowDenied: true }, async (ctx) => ({ status: 200, json: auth.profile(ctx.user) }));

    router.add('DELETE', '/users/me', { allowDenied: true, anyRole: true }, async (ctx) => {
        const { user } = ctx;
        if (user.role === 'ADMIN') {
            const otherAdmins = [...store.users.values()].filter(
                (other) => other.tenantId === user.tenantId && other.id !== user.id && other.role === 'ADMIN' && other.active,
            );
            if (otherAdmins.length === 0) {
                throw new HttpError(409, 'Нельзя удалить единственного администратора организации');
            }
        }
        store.removeUser(user.id);
        disconnectUser(user.id);
        return { status: 204 };
    });

    router.add('POST', '/invites/staff', { roles: ['ADMIN', 'MANAGER'] }, async (ctx) => {
        const body = await ctx.readJson();
        const role = (text(body, 'role') || '').trim().toUpperCase();
        if (!(role in ROLE_RANKS)) {
            throw new HttpError(400, 'Неизвестная роль');
        }
        if (ROLE_RANKS[role] > ROLE_RANKS[ctx.user.role]) {
            throw new HttpError(403, 'Нельзя выдать роль выше своей');
        }
        let email = null;
        if (body.email !== undefined && body.email !== null) {
            email = normalizeEmail(text(body, 'email'));
            if (!EMAIL_PATTERN.test(email)) {
                throw new HttpError(400, 'Некорректный email');
            }
        }
        let days = 7;
        if (body.expiresInDays !== undefined && body.expiresInDays !== null) {
            days = body.expiresInDays;
            if (!Number.isInteger(days) || days < 1 || days > 30) {
                throw new HttpError(400, 'Срок действия — от 1 до 30 дней');
            }
        }
        const note = text(body, 'note');
        const now = Date.now();
        const invite = {
            code: newInviteCode(store),
            tenantId: ctx.tenant.id,
            role,
            email,
            note: note && note.trim() ? note.trim() : null,
            createdBy: ctx.user.id,
            createdAt: new Date(now).toISOString(),
            expiresAt: new Date(now + days * DAY_MS).toISOString(),
            usedAt: null,
            revokedAt: null,
        };
        store.invites.set(invite.code, invite);
        return { status: 201, json: inviteJson(store, invite) };
    });

    router.add('DELETE', '/invites/:code', { roles: ['ADMIN', 'MANAGER'] }, async (ctx) => {
        const invite = store.invites.get(ctx.params.code.trim().toUpperCase());
        if (!invite || invite.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Код не найден в вашей организации');
        }
        if (invite.usedAt) {
            throw new HttpError(409, 'Код уже использован');
        }
        if (!invite.revokedAt) {
            invite.revokedAt = new Date().toISOString();
        }
        return { status: 204 };
    });
}

module.exports = { register };
