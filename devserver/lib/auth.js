'use strict';

const crypto = require('crypto');
const jwt = require('./jwt');

// Access tokens are short-lived JWTs signed with a secret that lives only as long as the
// process; refresh tokens are random and single-use.
class Auth {
    constructor(store, { accessTtlSeconds = 15 * 60 } = {}) {
        this.store = store;
        this.accessTtlSeconds = accessTtlSeconds;
        this.secret = crypto.randomBytes(32);
    }

    issueTokens(user) {
        const tenant = this.store.tenants.get(user.tenantId);
        const now = Math.floor(Date.now() / 1000);
        const accessToken = jwt.sign(
            {
                sub: user.id,
                tenantId: user.tenantId,
                email: user.email,
                role: user.role,
                iat: now,
                exp: now + this.accessTtlSeconds,
            },
            this.secret,
        );
        return {
            accessToken,
            refreshToken: this.store.issueRefreshToken(user.id),
            tenantSlug: tenant.slug,
            // The signed-in user's profile, as GET /users/me gives it: the token carries no
            // names, and the program shows the user's and the organisation's.
            user: this.profile(user),
        };
    }

    // The profile of GET /users/me.
    profile(user) {
        const tenant = this.store.tenants.get(user.tenantId);
        return {
            id: user.id,
            email: user.email,
            fullName: user.fullName,
            role: user.role,
            tenantId: tenant.id,
            tenantSlug: tenant.slug,
            tenantName: tenant.name,
            active: user.active,
            accessUntil: user.accessUntil,
            createdAt: user.createdAt,
        };
    }

    // The account an access token belongs to, or null for a bad, expired or orphaned token.
    userFromToken(token) {
        const claims = jwt.verify(token, this.secret, Math.floor(Date.now() / 1000));
        if (!claims || typeof claims.sub !== 'string') {
            return null;
        }
        const user = this.store.users.get(claims.sub);
        if (!user || user.tenantId !== claims.tenantId) {
            return null;
        }
        return user;
    }

    userFromRequest(req) {
        const header = req.headers.authorization;
        if (typeof header !== 'string') {
            return null;
        }
        const match = /^Bearer\s+(\S+)$/i.exec(header.trim());
        return match ? this.userFromToken(match[1]) : null;
    }
}

module.exports = { Auth };
