'use strict';

// What a client that lost an answer meets when it asks again: repeated creations with an
// Idempotency-Key, a client-chosen id that exists already, a refresh token that was just
// rotated, and a server that restarted and forgot its tokens.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer, newVisit } = require('./support');
const { leadBook } = require('../lib/lead_book');
const { siteVisitBook } = require('../lib/site_visit_book');
const { trainingBook } = require('../lib/routes/training_routes');

async function withServer(body) {
    const api = await startServer();
    try {
        await body(api);
    } finally {
        await api.close();
    }
}

const newItem = (code) => ({ code, group: 'services', name: `Услуга ${code}`, uom: 'pcs', basePrice: 5 });

test('a repeated Idempotency-Key gets the first answer and creates nothing more', () =>
    withServer(async (api) => {
        const { accessToken: token } = await api.login(MANAGER);
        const headers = { 'idempotency-key': 'row-6f1c' };
        const count = async () => (await api.call('GET', '/catalog/items?search=IK-1&pageSize=200', { token })).json.total;

        const first = await api.call('POST', '/catalog/items', { token, headers, body: newItem('IK-1') });
        assert.equal(first.status, 201);
        const again = await api.call('POST', '/catalog/items', { token, headers, body: newItem('IK-1') });
        assert.equal(again.status, 201);
        assert.deepEqual(again.raw, first.raw);
        assert.equal(await count(), 1);

        // Repeats that arrive together still create one record.
        const racing = { 'idempotency-key': 'row-race' };
        const replies = await Promise.all(
            [1, 2, 3].map(() => api.call('POST', '/catalog/items', { token, headers: racing, body: newItem('IK-2') })),
        );
        assert.deepEqual(replies.map((reply) => reply.status), [201, 201, 201]);
        assert.equal(new Set(replies.map((reply) => reply.json.id)).size, 1);

        // A refusal is an answer too; without the key the same body is a new request.
        const badGroup = { ...newItem('IK-3'), group: 'no-such-group' };
        const refusal = { 'idempotency-key': 'row-bad' };
        assert.equal((await api.call('POST', '/catalog/items', { token, headers: refusal, body: badGroup })).status, 400);
        assert.equal((await api.call('POST', '/catalog/items', { token, headers: refusal, body: badGroup })).status, 400);
        assert.equal((await api.call('POST', '/catalog/items', { token, body: newItem('IK-4') })).status, 201);
        assert.equal((await api.call('POST', '/catalog/items', { token, body: newItem('IK-4') })).status, 409);
    }));

test('the same key with another body or path is refused, and keys are kept per organisation and user', () =>
    withServer(async (api) => {
        const { accessToken: manager } = await api.login(MANAGER);
        const { accessToken: owner } = await api.login(OWNER);
        const headers = { 'idempotency-key': 'row-1' };
        assert.equal((await api.call('POST', '/catalog/items', { token: manager, headers, body: newItem('KP-1') })).status, 201);

        const cases = [
            ['another body', '/catalog/items', newItem('KP-2')],
            ['another path', '/catalog/groups', { name: 'Группа' }],
        ];
        for (const [name, path, body] of cases) {
            const reply = await api.call('POST', path, { token: manager, headers, body });
            assert.equal(reply.status, 422, name);
            assert.equal(typeof reply.json.message, 'string', name);
        }
        // Another user's key of the same text is another key.
        const other = await api.call('POST', '/catalog/items', { token: owner, headers, body: newItem('KP-3') });
        assert.equal(other.status, 201);

        assert.equal((await api.call('POST', '/catalog/items', { token: manager, headers: { 'idempotency-key': '' }, body: newItem('KP-4') })).status, 400);
        // The key's text never reaches the log.
        assert.ok(!api.logLines.join('\n').includes('row-1'));
    }));

// The creations the program sends online: a lost answer and the same request again under the
// same key make one record, and the repeat gets the first answer.
test('each online creation sent twice under one key makes one record', () =>
    withServer(async (api) => {
        const { accessToken: token } = await api.login(MANAGER);
        const store = api.server.store;
        const tenant = store.tenantBySlug('demo').id;
        const conversation = (await api.call('GET', '/messaging/conversations', { token })).json.items[0].id;
        const visit = (await api.call('POST', '/site-visits', { token, body: { data: newVisit() } })).json.id;
        const order = [...store.orders(tenant).orders.values()].find((record) => record.currency === 'BYN' || !record.currency);
        // A repeat sends the same bytes, boundary included (FormData would draw a new one).
        const boundary = 'lapidor-0123456789abcdef';
        const field = (name, value) => `--${boundary}\r\ncontent-disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`;
        const photo = Buffer.concat([
            Buffer.from(field('object', 'site_visit') + field('objectId', visit) + field('type', 'PHOTO')
                + `--${boundary}\r\ncontent-disposition: form-data; name="file"; filename="visit_x.jpg"\r\ncontent-type: image/jpeg\r\n\r\n`),
            Buffer.from([0xff, 0xd8, 0xff, 0xe0, 7]),
            Buffer.from(`\r\n--${boundary}--\r\n`),
        ]);
        // [creation, path, the body, how many records there are]
        const cases = [
            ['a reply to a customer', `/messaging/conversations/${conversation}/messages`, { text: 'Здравствуйте! Замер в пятницу.', channel: 'telegram' },
                () => leadBook(store, tenant).messages.get(conversation)?.length ?? 0],
            ['a lead', '/leads', { data: { contactName: 'Клиент Ключевой', stage: 'INQUIRY', source: 'PHONE', receivedAt: '2026-03-05T09:07:00.000', history: [] } },
                () => leadBook(store, tenant).leads.size],
            ['a site visit', '/site-visits', { data: newVisit() },
                () => siteVisitBook(store, tenant).visits.size],
            ['a visit photo', '/media/upload', photo, () => store.media.size],
            ['a payment', '/finance/payments', { orderId: order.id, amount: 10, method: 'CASH', paidAt: '2026-03-05T09:07:00.000Z' },
                () => store.orders(tenant).payments.size],
            ['a training test attempt', '/training/test/start', {}, () => trainingBook(store, tenant).attempts.size],
        ];
        for (const [name, path, body, count] of cases) {
            const headers = { 'idempotency-key': `lost-${name}` };
            if (path === '/media/upload') {
                headers['content-type'] = `multipart/form-data; boundary=${boundary}`;
            }
            const before = count();
            const first = await api.call('POST', path, { token, headers, body });
            assert.ok(first.status === 200 || first.status === 201, `${name}: ${first.status} ${JSON.stringify(first.json)}`);
            const again = await api.call('POST', path, { token, headers, body });
            assert.equal(again.status, first.status, name);
            assert.deepEqual(again.raw, first.raw, name);
            assert.equal(count(), before + 1, name);
        }
    }));

test('a creation with a client-chosen id that exists already answers 409', () =>
    withServer(async (api) => {
        const { accessToken: token } = await api.login(MANAGER);
        const cases = [
            ['/catalog/items', (id) => ({ id, ...newItem(`CH-${id}`) })],
            ['/catalog/groups', (id) => ({ id, name: `Группа ${id}` })],
        ];
        for (const [path, body] of cases) {
            const id = `client-${path.split('/').pop()}`;
            assert.equal((await api.call('POST', path, { token, body: body(id) })).status, 201, path);
            const again = await api.call('POST', path, { token, body: body(id) });
            assert.equal(again.status, 409, path);
            assert.equal(typeof again.json.message, 'string');
            assert.equal((await api.call('GET', '/catalog/items?pageSize=1', { token })).status, 200);
        }
        const existing = (await api.call('GET', '/catalog/items?pageSize=1', { token })).json.items[0];
        assert.equal((await api.call('POST', '/catalog/items', { token, body: { ...newItem('CH-seed'), id: existing.id } })).status, 409);
    }));

test('a just-rotated refresh token gets the same pair within 30 s, until the new one is used', () =>
    withServer(async (api) => {
        let now = Date.now();
        api.server.store.now = () => now;
        const refresh = (refreshToken) => api.call('POST', '/auth/refresh', { body: { refreshToken } });

        // The answer was lost: the retry 29 s later gets the same pair, which works.
        const signedIn = await api.login(MANAGER);
        const renewed = await refresh(signedIn.refreshToken);
        assert.equal(renewed.status, 200);
        now += 29_000;
        const retried = await refresh(signedIn.refreshToken);
        assert.equal(retried.status, 200);
        assert.deepEqual(retried.json, renewed.json);
        assert.equal((await api.call('GET', '/users/me', { token: retried.json.accessToken })).status, 200);

        // Once the new refresh token was used, the old one is spent for good.
        assert.equal((await refresh(renewed.json.refreshToken)).status, 200);
        assert.equal((await refresh(signedIn.refreshToken)).status, 401);

        // After the grace period the old one is refused, and the new one still works.
        const second = await api.login(MANAGER);
        const next = await refresh(second.refreshToken);
        now += 30_001;
        const late = await refresh(second.refreshToken);
        assert.equal(late.status, 401);
        assert.equal(typeof late.json.message, 'string');
        assert.equal((await refresh(next.json.refreshToken)).status, 200);
    }));

test('after a restart the old tokens are refused with 401', async () => {
    const before = await startServer();
    const tokens = await before.login(OWNER);
    await before.close();

    await withServer(async (api) => {
        const refreshed = await api.call('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
        assert.equal(refreshed.status, 401);
        assert.equal(typeof refreshed.json.message, 'string');
        assert.equal((await api.call('GET', '/users/me', { token: tokens.accessToken })).status, 401);
        assert.equal((await api.call('POST', '/auth/refresh', { body: { refreshToken: '' } })).status, 400);
        assert.equal((await api.call('POST', '/auth/refresh', { body: {} })).status, 400);
    });
});
