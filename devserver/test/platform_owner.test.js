'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { createDevServer } = require('../server');

let server;
let base;
const logLines = [];

before(async () => {
    server = createDevServer({ log: (line) => logLines.push(line) });
    base = `http://127.0.0.1:${await server.listen(0)}/api`;
});

after(async () => {
    await server.close();
});

async function call(method, path, { token, body } = {}) {
    const headers = {};
    if (token) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers['content-type'] = 'application/json';
    const response = await fetch(base + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await response.text();
    return { status: response.status, json: text ? JSON.parse(text) : null };
}

async function token(email, password) {
    const response = await call('POST', '/auth/login', { body: { email, password } });
    return response.json.accessToken;
}

test('only the platform owner manages organisations', async () => {
    const manager = await token('manager@demo.lapidor', 'manager-demo-1');
    assert.deepEqual((await call('GET', '/platform-access', { token: manager })).json, { manageOrganizations: false });
    assert.equal((await call('GET', '/super-admin/tenants', { token: manager })).status, 403);
    const owner = await token('owner@demo.lapidor', 'owner-demo-1');
    assert.deepEqual((await call('GET', '/platform-access', { token: owner })).json, { manageOrganizations: true });
});

test('an organisation is created, prepared, and its owner invited, e-mailed, revoked', async () => {
    const owner = await token('owner@demo.lapidor', 'owner-demo-1');
    const created = await call('POST', '/super-admin/tenants', {
        token: owner,
        body: { name: 'Камень-Юг', slug: '123456789', unp: '123456789' },
    });
    assert.equal(created.status, 201);
    assert.equal(created.json.active, false);
    const early = await call('POST', '/super-admin/invites', {
        token: owner,
        body: { tenantSlug: '123456789', email: 'boss@south.by', expiresInDays: 14 },
    });
    assert.equal(early.status, 409);
    const provisioned = await call('POST', `/super-admin/tenants/${encodeURIComponent(created.json.id)}/provision`, { token: owner });
    assert.equal(provisioned.json.active, true);

    const issued = await call('POST', '/super-admin/invites', {
        token: owner,
        body: { tenantSlug: '123456789', email: ' Boss@South.by ', expiresInDays: 14 },
    });
    assert.equal(issued.status, 201);
    assert.equal(issued.json.type, 'ORG');
    assert.equal(issued.json.status, 'pending');
    assert.equal(issued.json.email, 'boss@south.by');
    const code = issued.json.code;
    assert.equal((await call('POST', `/super-admin/invites/${code}/send`, { token: owner })).status, 200);
    assert.ok(logLines.some((line) => line.startsWith('[mail] to boss@south.by') && line.endsWith(code)));

    const listed = await call('GET', '/super-admin/invites', { token: owner });
    assert.ok(listed.json.items.some((item) => item.code === code && item.tenantName === 'Камень-Юг'));
    assert.ok(listed.json.items.some((item) => item.type === 'STAFF'));

    assert.equal((await call('DELETE', `/super-admin/invites/${code}`, { token: owner })).status, 204);
    const after = await call('GET', '/super-admin/invites', { token: owner });
    assert.equal(after.json.items.find((item) => item.code === code).status, 'revoked');
    assert.equal((await call('POST', `/super-admin/invites/${code}/send`, { token: owner })).status, 409);
});
