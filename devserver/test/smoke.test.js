'use strict';

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');
const jwt = require('../lib/jwt');

describe('development backend', () => {
    let server;
    let base;
    let logLines;
    let call;
    let login;
    let openSocket;

    before(async () => {
        ({ server, base, logLines, call, login, openSocket } = await startServer());
    });

    after(async () => {
        await server.close();
    });

    function claimsOf(accessToken) {
        return JSON.parse(Buffer.from(accessToken.split('.')[1], 'base64url').toString('utf8'));
    }

    test('login, profile, catalogue page, refresh, and 401 without a valid token', async () => {
        const tokens = await login(OWNER);
        assert.equal(tokens.tenantSlug, 'demo');
        const claims = claimsOf(tokens.accessToken);
        assert.equal(claims.email, OWNER.email);
        assert.equal(claims.role, 'ADMIN');
        assert.ok(claims.exp - claims.iat <= 15 * 60);

        const me = await call('GET', '/users/me', { token: tokens.accessToken });
        assert.equal(me.status, 200);
        assert.equal(me.json.id, claims.sub);
        assert.equal(me.json.tenantId, claims.tenantId);
        assert.equal(me.json.active, true);
        assert.equal(me.json.accessUntil, null);

        const page = await call('GET', '/catalog/items?groups=monuments-single&active=true&sortBy=priceAsc&page=2&pageSize=20', {
            token: tokens.accessToken,
        });
        assert.equal(page.status, 200);
        assert.equal(page.json.items.length, 20);
        assert.equal(page.json.pages, Math.ceil(page.json.total / 20));
        assert.ok(page.json.total > 40);
        const prices = page.json.items.map((item) => item.basePrice);
        assert.deepEqual(prices, [...prices].sort((a, b) => a - b));
        for (const item of page.json.items) {
            assert.equal(item.group, 'monuments-single');
            assert.equal(item.active, true);
            assert.equal(Object.keys(item).length, 27);
        }

        const renewed = await call('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
        assert.equal(renewed.status, 200);
        assert.notEqual(renewed.json.refreshToken, tokens.refreshToken);
        assert.equal((await call('GET', '/users/me', { token: renewed.json.accessToken })).status, 200);
        // Refresh tokens are single-use: once the new one was used, the old one is refused.
        assert.equal((await call('POST', '/auth/refresh', { body: { refreshToken: renewed.json.refreshToken } })).status, 200);
        const replay = await call('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
        assert.equal(replay.status, 401);
        assert.equal(typeof replay.json.message, 'string');

        const expired = jwt.sign({ ...claims, iat: claims.iat - 3600, exp: claims.iat - 1 }, server.auth.secret);
        const forged = jwt.sign(claims, Buffer.from('not the server secret'));
        for (const token of [undefined, expired, forged, 'garbage']) {
            const refused = await call('GET', '/catalog/items', { token });
            assert.equal(refused.status, 401);
            assert.equal(typeof refused.json.message, 'string');
        }
        assert.equal((await call('GET', '/settings/orgRequisites')).status, 401);
    });

    test('an address of several organisations asks for a choice, then signs in to the chosen one', async () => {
        const choice = await call('POST', '/auth/login', { body: { email: MULTI.email, password: MULTI.password } });
        assert.equal(choice.status, 200);
        assert.equal(choice.json.requiresTenantChoice, true);
        assert.deepEqual(
            choice.json.tenants.map((tenant) => tenant.slug),
            ['demo', 'demo-north'],
        );
        const north = await login(MULTI, 'demo-north');
        assert.equal(north.tenantSlug, 'demo-north');
        assert.equal(claimsOf(north.accessToken).role, 'ADMIN');
        const demo = await login(MULTI, 'demo');
        assert.equal(claimsOf(demo.accessToken).role, 'MANAGER');
        assert.notEqual(claimsOf(demo.accessToken).tenantId, claimsOf(north.accessToken).tenantId);

        const wrong = await call('POST', '/auth/login', { body: { email: MULTI.email, password: 'wrong-password' } });
        assert.equal(wrong.status, 401);
    });

    test('sign-in answers carry the profile: the full name of the user and the name of the organisation', async () => {
        const tokens = await login(OWNER);
        assert.equal(tokens.user.fullName, 'Ирина Ковалёва');
        assert.equal(tokens.user.tenantName, 'Гранит-Демо');
        assert.equal(tokens.user.tenantSlug, 'demo');
        assert.equal(tokens.user.id, claimsOf(tokens.accessToken).sub);
        const me = await call('GET', '/users/me', { token: tokens.accessToken });
        assert.deepEqual(me.json, tokens.user);

        const renewed = await call('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
        assert.deepEqual(renewed.json.user, tokens.user);
        // One address in two organisations: the answer names the organisation chosen.
        const north = await login(MULTI, 'demo-north');
        assert.equal(north.user.tenantName, 'Гранит-Север (демо)');
        assert.equal(north.user.role, 'ADMIN');
        // No secret of the account travels with its profile.
        assert.ok(!('password' in tokens.user) && !('passwordHash' in tokens.user));
    });

    test('the change feed pages through every item once and reports later changes and deletions', async () => {
        const { accessToken: token } = await login(MANAGER);
        const seen = [];
        let query = 'limit=100';
        let cursor = null;
        for (let pages = 0; pages < 10; pages += 1) {
            const page = await call('GET', `/catalog/sync/items?${query}`, { token });
            assert.equal(page.status, 200);
            seen.push(...page.json.items.map((item) => item.id));
            cursor = page.json.cursor;
            if (!page.json.hasMore) {
                break;
            }
            query = `updatedSince=${encodeURIComponent(cursor.updatedAt)}&afterId=${cursor.id}&limit=100`;
        }
        const ids = [];
        let afterId = '';
        for (;;) {
            const page = await call('GET', `/catalog/sync/items/ids?limit=100&afterId=${afterId}`, { token });
            ids.push(...page.json.ids);
            if (!page.json.hasMore) {
                break;
            }
            afterId = page.json.cursor;
        }
        assert.ok(seen.length >= 200);
        assert.equal(new Set(seen).size, seen.length);
        assert.deepEqual([...seen].sort(), [...ids].sort());

        const [changedId, deletedId] = seen;
        const changed = await call('PUT', `/catalog/items/${changedId}`, { token, body: { basePrice: 999.5 } });
        assert.equal(changed.status, 200);
        assert.equal(changed.json.basePrice, 999.5);
        assert.equal((await call('DELETE', `/catalog/items/${deletedId}`, { token })).status, 204);
        assert.equal((await call('GET', `/catalog/items/${deletedId}`, { token })).status, 404);

        const since = `updatedSince=${encodeURIComponent(cursor.updatedAt)}&afterId=${cursor.id}&limit=500`;
        const later = await call('GET', `/catalog/sync/items?${since}`, { token });
        assert.deepEqual(later.json.items, [changed.json, { id: deletedId, deleted: true }]);
        assert.equal(later.json.hasMore, false);

    });

    test('the demo catalogue fills every group of the taxonomy, with families, photos and unknown states', async () => {
        const { accessToken: token } = await login(MANAGER);
        const taxonomy = [
            'monuments-single', 'monuments-double', 'monuments-exclusive', 'monuments-complex',
            'fences-granite', 'fences-forged', 'fences-metal', 'fences-stainless',
            'accessories-sculptures', 'accessories-vases', 'accessories-granite-vases', 'accessories-medallions', 'accessories-lamps',
            'bronze-letters',
        ];
        const groups = (await call('GET', '/catalog/groups', { token })).json;
        const counts = Object.fromEntries(groups.map((group) => [group.id, group.count]));
        for (const slug of taxonomy) {
            assert.ok(counts[slug] > 0, `no items in ${slug}`);
        }
        const others = groups.map((group) => group.id).filter((id) => !taxonomy.includes(id));
        assert.ok(others.length >= 2 && others.length <= 3, others.join());

        const items = (await call('GET', '/catalog/items?pageSize=200&page=1', { token })).json;
        const all = [...items.items, ...(await call('GET', '/catalog/items?pageSize=200&page=2', { token })).json.items];
        assert.equal(all.length, items.total);
        assert.ok(all.length >= 200 && all.length < 1000);
        assert.ok(all.some((item) => item.attributes && item.attributes.priceStatus === 'unknown'));
        assert.ok(all.some((item) => item.attributes && item.attributes.availability === 'unknown'));
        const family = all.filter((item) => item.productFamily === 'PM-12').map((item) => item.code).sort();
        assert.deepEqual(family, ['PM-12-1', 'PM-12-2', 'PM-12-3', 'PM-12-4', 'PM-12-5', 'PM-12-6']);
        const photos = new Set(all.flatMap((item) => item.images));
        assert.ok(photos.size >= 24, `${photos.size} photos`);
        for (const purpose of ['Мужской', 'Женский', 'Детский', 'Семейный']) {
            const page = await call('GET', `/catalog/items?purposes=${encodeURIComponent(purpose)}&pageSize=1`, { token });
            assert.ok(page.json.total > 0, purpose);
        }
        const stones = new Set(all.map((item) => item.stoneName).filter(Boolean));
        for (const stone of ['Габбро-диабаз', 'Покостовский', 'Капустинский', 'Дымовский', 'Мансуровский']) {
            assert.ok(stones.has(stone), stone);
        }
    });

    test('supplier documents page by 50 with a cursor that ends on the last page', async () => {
        const { accessToken: token } = await login(MANAGER);
        const first = await call('GET', '/catalog/supplier-documents?limit=50', { token });
        assert.equal(first.json.items.length, 50);
        assert.equal(first.json.nextCursor, first.json.items[49].sourceId);
        const second = await call('GET', `/catalog/supplier-documents?limit=50&afterId=${first.json.nextCursor}`, { token });
        assert.equal(second.json.nextCursor, null);
        const all = [...first.json.items, ...second.json.items].map((document) => document.sourceId);
        assert.deepEqual(all, [...all].sort());
        assert.ok(all.every((id) => /^vessanstone:document:[a-f0-9]{64}$/.test(id)));
        assert.equal((await call('GET', '/catalog/supplier-documents?afterId=../x', { token })).status, 400);
    });

    test('an uploaded photo is served back byte for byte', async () => {
        const { accessToken: token } = await login(MANAGER);
        const bytes = Buffer.from([0xff, 0xd8, 0xff, 0x00, 0x0d, 0x0a, 0x2d, 0x2d, 0x41, 0xff, 0xd9]);
        const form = new FormData();
        form.append('object', 'catalog_item');
        form.append('objectId', 'item-1');
        form.append('type', 'PHOTO');
        form.append('file', new Blob([bytes], { type: 'image/jpeg' }), 'stela.jpg');
        const upload = await call('POST', '/media/upload', { token, body: form });
        assert.equal(upload.status, 201, JSON.stringify(upload.json));
        assert.equal(upload.json.url, `${base}/media/${upload.json.id}`);

        const download = await call('GET', `/media/${upload.json.id}`, { token });
        assert.equal(download.status, 200);
        assert.deepEqual(download.raw, bytes);
        assert.equal((await call('GET', `/media/${upload.json.id}`)).status, 401);
    });

    test('the realtime connection refuses a bad token and delivers notifications to a signed-in user', async () => {
        const refused = await openSocket('not-a-token');
        assert.deepEqual(refused.first, ['44{"message":"unauthorized"}']);

        const owner = await login(OWNER);
        const socket = await openSocket(owner.accessToken);
        assert.match(socket.first[0], /^40\{"sid":/);

        // A new member joining by invite notifies the organisation's administrators.
        const issued = await call('POST', '/invites/staff', {
            token: owner.accessToken,
            body: { role: 'WORKER', email: 'New.Worker@demo.lapidor', expiresInDays: 7 },
        });
        assert.equal(issued.status, 201);
        assert.match(issued.json.code, /^LP-[A-Z0-9]{4}-[A-Z0-9]{4}$/);
        assert.equal(issued.json.tenantSlug, 'demo');
        assert.equal(issued.json.email, 'new.worker@demo.lapidor');
        const info = await call('GET', `/invites/${issued.json.code}`);
        assert.equal(info.json.valid, true);
        assert.equal(info.json.role, 'WORKER');

        const code = issued.json.code;
        const email = 'new.worker@demo.lapidor';
        const mismatch = await call('POST', '/auth/invite-email-verification', { body: { code, email: 'other@demo.lapidor' } });
        assert.equal(mismatch.status, 400);
        assert.equal((await call('POST', '/auth/invite-email-verification', { body: { code, email } })).status, 200);
        const mail = logLines.find((line) => line.startsWith(`[mail] to ${email}`));
        const verificationToken = mail.slice(mail.lastIndexOf(' ') + 1);
        assert.equal(verificationToken.length, 43);

        const registration = { code, email, password: 'worker-pass-1', fullName: 'Павел Новиков', verificationToken };
        const registered = await call('POST', '/auth/register-with-invite', { body: registration });
        assert.equal(registered.status, 201, JSON.stringify(registered.json));
        assert.equal(claimsOf(registered.json.accessToken).role, 'WORKER');
        assert.equal((await call('POST', '/auth/register-with-invite', { body: registration })).status, 400);
        assert.equal((await call('GET', `/invites/${code}`)).json.valid, false);

        const packets = await socket.poll();
        const event = packets.find((packet) => packet.startsWith('42'));
        const [name, notice] = JSON.parse(event.slice(2));
        assert.equal(name, 'notification');
        assert.match(notice.body, /Павел Новиков/);
        const mine = await call('GET', '/staff-notifications/mine', { token: owner.accessToken });
        assert.equal(mine.json.items[0].id, notice.id);

        // The new worker may read the catalogue but not change it or issue invites.
        const worker = registered.json.accessToken;
        assert.equal((await call('GET', '/catalog/groups', { token: worker })).status, 200);
        const create = await call('POST', '/catalog/items', {
            token: worker,
            body: { code: 'X-1', group: 'services', name: 'Проба', uom: 'pcs', basePrice: 1 },
        });
        assert.equal(create.status, 403);
        assert.equal((await call('POST', '/invites/staff', { token: worker, body: { role: 'WORKER', email } })).status, 403);
    });

    test('notifications are marked read one by one and all at once', async () => {
        const { accessToken: token } = await login(MANAGER);
        const before = (await call('GET', '/staff-notifications/mine', { token })).json;
        assert.ok(before.unread >= 2);
        const unread = before.items.find((notice) => notice.readAt === null);
        assert.equal((await call('POST', `/staff-notifications/${unread.id}/read`, { token, body: {} })).status, 200);
        assert.equal((await call('GET', '/staff-notifications/mine', { token })).json.unread, before.unread - 1);
        assert.equal((await call('POST', '/staff-notifications/read-all', { token, body: {} })).status, 200);
        assert.equal((await call('GET', '/staff-notifications/mine', { token })).json.unread, 0);
        assert.equal((await call('POST', '/staff-notifications/no-such-id/read', { token, body: {} })).status, 404);
    });

    test('the request log names method, path and status but no password, token or invite code', () => {
        assert.ok(logLines.some((line) => /^POST \/api\/auth\/login 200 \d+(\.\d+)?ms$/.test(line)));
        const requestLines = logLines.filter((line) => !line.startsWith('[mail]'));
        const text = requestLines.join('\n');
        for (const secret of [OWNER.password, MANAGER.password, 'worker-pass-1', 'Bearer', 'eyJ', 'LP-']) {
            assert.ok(!text.includes(secret), `log contains ${secret}`);
        }
        assert.ok(requestLines.some((line) => line.startsWith('GET /api/invites/:code 200')));
    });
});

test('the server script prints its address and serves on the port it was given', async () => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js')], {
        env: { ...process.env, PORT: '0' },
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
        const address = await new Promise((resolve, reject) => {
            let output = '';
            child.stdout.on('data', (chunk) => {
                output += chunk;
                const match = /listening on (http:\/\/127\.0\.0\.1:\d+\/api)\n/.exec(output);
                if (match) {
                    resolve(match[1]);
                }
            });
            child.on('exit', (code) => reject(new Error(`server exited with ${code}`)));
        });
        const response = await fetch(`${address}/settings/featureFlags`);
        assert.equal(response.status, 401);
        assert.equal(typeof (await response.json()).message, 'string');
    } finally {
        child.kill('SIGTERM');
    }
});
