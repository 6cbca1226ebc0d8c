'use strict';

// Helpers shared by the development backend's tests: a server on a free port, JSON calls,
// sign-in with the demo accounts, a minimal Socket.IO client and a shape check of replies.

const assert = require('node:assert/strict');
const { createDevServer } = require('../server');

const OWNER = { email: 'owner@demo.lapidor', password: 'owner-demo-1' };
const MANAGER = { email: 'manager@demo.lapidor', password: 'manager-demo-1' };
const MULTI = { email: 'multi@demo.lapidor', password: 'multi-demo-1' };
const WORKER = { email: 'worker@demo.lapidor', password: 'worker-demo-1' };

async function startServer(options = {}) {
    const logLines = [];
    const server = createDevServer({ log: (line) => logLines.push(line), ...options });
    const port = await server.listen(0);
    const origin = `http://127.0.0.1:${port}`;
    const base = `${origin}/api`;

    async function call(method, apiPath, { token, body, headers = {} } = {}) {
        const init = { method, headers: { accept: 'application/json', ...headers } };
        if (token) {
            init.headers.authorization = `Bearer ${token}`;
        }
        if (body instanceof FormData || Buffer.isBuffer(body)) {
            init.body = body;
        } else if (body !== undefined) {
            init.headers['content-type'] = 'application/json';
            init.body = JSON.stringify(body);
        }
        const response = await fetch(base + apiPath, init);
        const raw = Buffer.from(await response.arrayBuffer());
        let json = null;
        if ((response.headers.get('content-type') || '').startsWith('application/json')) {
            json = JSON.parse(raw.toString('utf8'));
        }
        return { status: response.status, json, raw };
    }

    // Calls a route and checks the status and, when given, the reply's shape; returns the reply.
    async function expect(status, shape, method, apiPath, options) {
        const reply = await call(method, apiPath, options);
        assert.equal(reply.status, status, `${method} ${apiPath}: ${JSON.stringify(reply.json)}`);
        if (shape !== undefined) {
            assertShape(reply.json, shape, `${method} ${apiPath}`);
        }
        return reply.json;
    }

    async function login(account, tenantSlug) {
        const body = { email: account.email, password: account.password };
        if (tenantSlug) {
            body.tenantSlug = tenantSlug;
        }
        const response = await call('POST', '/auth/login', { body });
        assert.equal(response.status, 200, JSON.stringify(response.json));
        return response.json;
    }

    // Engine.IO over HTTP long-polling: enough of the protocol to open a Socket.IO session.
    async function openSocket(token) {
        const handshake = await fetch(`${origin}/socket.io/?EIO=4&transport=polling`);
        const open = await handshake.text();
        assert.equal(open[0], '0');
        const { sid } = JSON.parse(open.slice(1));
        const url = `${origin}/socket.io/?EIO=4&transport=polling&sid=${sid}`;
        const sent = await fetch(url, { method: 'POST', body: `40${JSON.stringify({ token })}` });
        assert.equal(sent.status, 200);
        const poll = async () => (await (await fetch(url)).text()).split('\x1e');
        const emit = async (event, data) => assert.equal((await fetch(url, { method: 'POST', body: `42${JSON.stringify([event, data])}` })).status, 200);
        return { poll, emit, first: await poll() };
    }

    // A new staff account of the inviter's organisation, by invite; returns its tokens.
    async function registerStaff(inviterToken, role, email) {
        const post = async (apiPath, body, token) => {
            const response = await call('POST', apiPath, { token, body });
            assert.ok(response.status === 200 || response.status === 201, `${apiPath}: ${JSON.stringify(response.json)}`);
            return response.json;
        };
        const invite = await post('/invites/staff', { role, email, expiresInDays: 1 }, inviterToken);
        await post('/auth/invite-email-verification', { code: invite.code, email });
        const mail = logLines.find((line) => line.startsWith(`[mail] to ${email}`));
        const verificationToken = mail.slice(mail.lastIndexOf(' ') + 1);
        return post('/auth/register-with-invite', { code: invite.code, email, password: `${role.toLowerCase()}-pass-1`, fullName: 'Сотрудник Тестовый', verificationToken });
    }

    return { server, origin, base, logLines, call, expect, login, openSocket, registerStaff, close: () => server.close() };
}

// Checks that a value has the given shape. A shape is a type name ('string', 'number',
// 'integer', 'boolean', 'null', 'object', 'array', 'any'), several joined by '|', an object of
// member shapes (other members are allowed), or [shape] for a non-empty array whose elements
// all have that shape.
function assertShape(value, shape, where = 'reply') {
    if (Array.isArray(shape)) {
        assert.ok(Array.isArray(value), `${where}: expected an array, got ${JSON.stringify(value)}`);
        assert.ok(value.length > 0, `${where}: expected a non-empty array`);
        value.forEach((element, index) => assertShape(element, shape[0], `${where}[${index}]`));
        return;
    }
    if (typeof shape === 'object') {
        assert.ok(value !== null && typeof value === 'object' && !Array.isArray(value), `${where}: expected an object, got ${JSON.stringify(value)}`);
        for (const [key, member] of Object.entries(shape)) {
            assert.ok(Object.hasOwn(value, key), `${where}: no member "${key}" in ${JSON.stringify(value)}`);
            assertShape(value[key], member, `${where}.${key}`);
        }
        return;
    }
    const kinds = shape.split('|');
    const matches = kinds.some((kind) => {
        switch (kind) {
            case 'any': return true;
            case 'null': return value === null;
            case 'array': return Array.isArray(value);
            case 'object': return value !== null && typeof value === 'object' && !Array.isArray(value);
            case 'integer': return Number.isInteger(value);
            default: return typeof value === kind;
        }
    });
    assert.ok(matches, `${where}: expected ${shape}, got ${JSON.stringify(value)}`);
}

const pad = (n) => String(n).padStart(2, '0');
// A local date and time as the program writes it: ISO-8601 without a zone.
const localText = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}:00.000`;
// Today's local date moved by `offset` days, at the given time.
const localDay = (offset, hour = 0, minute = 0) => {
    const now = new Date();
    return new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, hour, minute);
};

// A site visit's document as the program plans it, with the given keys changed.
const newVisit = (fields = {}) => ({
    contactName: 'Клиент Тестовый',
    phone: '+375 29 111-22-33',
    address: null,
    surveyor: 'Виктор Шульга',
    plannedAt: localText(localDay(3, 10)),
    durationMin: 120,
    zone: 'CITY',
    status: 'PLANNED',
    clientPresent: false,
    leadId: null,
    deleted: false,
    statusLog: [{ from: null, to: 'PLANNED', by: 'someone', at: localText(localDay(0, 9)) }],
    ...fields,
});

module.exports = { OWNER, MANAGER, MULTI, WORKER, startServer, assertShape, localText, localDay, newVisit };
