'use strict';

const crypto = require('crypto');

// HS256 JSON Web Tokens, just what the access tokens need.

function base64url(input) {
    return Buffer.from(input).toString('base64url');
}

function sign(claims, secret) {
    const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const payload = base64url(JSON.stringify(claims));
    const signature = crypto.createHmac('sha256', secret).update(`${header}.${payload}`).digest('base64url');
    return `${header}.${payload}.${signature}`;
}

// The claims of a token signed with this secret and not expired at nowSeconds, or null.
function verify(token, secret, nowSeconds) {
    if (typeof token !== 'string') {
        return null;
    }
    const parts = token.split('.');
    if (parts.length !== 3) {
        return null;
    }
    const expected = crypto.createHmac('sha256', secret).update(`${parts[0]}.${parts[1]}`).digest();
    const given = Buffer.from(parts[2], 'base64url');
    if (given.length !== expected.length || !crypto.timingSafeEqual(given, expected)) {
        return null;
    }
    let header;
    let claims;
    try {
        header = JSON.parse(Buffer.from(parts[0], 'base64url').toString('utf8'));
        claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    } catch {
        return null;
    }
    if (!header || header.alg !== 'HS256' || !claims || typeof claims !== 'object') {
        return null;
    }
    if (typeof claims.exp !== 'number' || claims.exp <= nowSeconds) {
        return null;
    }
    return claims;
}

module.exports = { sign, verify };
