'use strict';

// Bundles, engraving templates and the epitaph library as the program reads and writes them:
// the seeded demo sets, paging and filters, creation once per Idempotency-Key, updates that
// keep to their keys, deleting as withdrawing, the change feeds, and who may write.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer } = require('./support');

const CATEGORIES = ['epitaph', 'ornament', 'frame', 'cross', 'flowers', 'portrait'];

describe('bundles, templates and epitaphs', () => {
    let api;
    let owner;
    let manager;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function ok(method, path, options = {}) {
        const reply = await api.call(method, path, { token: manager, ...options });
        assert.ok(reply.status >= 200 && reply.status < 300, `${method} ${path}: ${reply.status} ${JSON.stringify(reply.json)}`);
        return reply.json;
    }

    async function status(method, path, options = {}) {
        return (await api.call(method, path, { token: manager, ...options })).status;
    }

    // Every bundle, read page by page; `query` adds a filter.
    async function allBundles(query = '', pageSize = 7) {
        const bundles = [];
        for (let page = 1; ; page += 1) {
            const reply = await ok('GET', `/catalog/bundles?${query}&page=${page}&pageSize=${pageSize}`);
            bundles.push(...reply.items);
            if (page >= reply.pages) {
                assert.equal(bundles.length, reply.total);
                assert.equal(new Set(bundles.map((bundle) => bundle.id)).size, bundles.length, 'no bundle on two pages');
                return bundles;
            }
        }
    }

    // A whole change feed from the start, or from a cursor.
    async function feed(path, cursor = null) {
        const items = [];
        for (;;) {
            const since = cursor ? `&updatedSince=${encodeURIComponent(cursor.updatedAt)}&afterId=${cursor.id}` : '';
            const page = await ok('GET', `${path}?limit=10${since}`);
            items.push(...page.items);
            cursor = page.cursor || cursor;
            if (!page.hasMore) {
                return { items, cursor };
            }
        }
    }

    test('the seeded bundles: discounts, a withdrawn one, five tags, lines with their catalogue items', async () => {
        const bundles = await allBundles();
        assert.ok(bundles.length >= 18 && bundles.length <= 25, `${bundles.length} bundles`);
        assert.ok(bundles.some((bundle) => bundle.discountPercent > 0) && bundles.some((bundle) => bundle.discountPercent === null));
        assert.equal(bundles.filter((bundle) => !bundle.active).length, 1);
        assert.equal(new Set(bundles.flatMap((bundle) => bundle.tags)).size, 5);
        assert.ok(bundles.some((bundle) => bundle.images.length === 0));
        for (const bundle of bundles) {
            assert.ok(bundle.items.length > 0, bundle.name);
            for (const line of bundle.items) {
                assert.ok(Number.isInteger(line.qty) && line.qty > 0, bundle.name);
                assert.equal(line.catalogItem.id, line.catalogItemId);
                assert.equal(typeof line.catalogItem.group, 'string');
                assert.equal(typeof line.catalogItem.basePrice, 'number');
            }
        }
        assert.ok(bundles.some((bundle) => bundle.items.some((line) => line.catalogItem.group === 'services')), 'services as lines');
        const pictured = bundles.flatMap((bundle) => bundle.images).filter((url) => !url.includes('missing'));
        assert.ok(pictured.length > 5);
        assert.ok((await Promise.all(pictured.map(async (url) => (await fetch(url)).status))).every((code) => code === 200));

        const active = await allBundles('active=true', 100);
        assert.deepEqual(active.map((bundle) => bundle.id).sort(), bundles.filter((bundle) => bundle.active).map((bundle) => bundle.id).sort());
        assert.deepEqual((await allBundles('active=false')).map((bundle) => bundle.active), [false]);
        assert.equal((await ok('GET', '/catalog/bundles?active=true&pageSize=1000')).pageSize, 100);
        assert.equal(await status('GET', '/catalog/bundles?active=yes'), 400);
    });

    test('a bundle is created once per key, its lines once per derived key; updates keep to their keys; delete withdraws', async () => {
        const [stela, service] = (await ok('GET', '/catalog/items?groups=monuments-single,services&active=true&pageSize=300')).items
            .filter((item, index, list) => index === list.findIndex((other) => other.group === item.group));
        const key = 'queue-row-41';
        const body = { code: 'BND_T1', name: 'Комплект проверки', description: 'Стела и установка', active: true, discountPercent: 10, tags: ['хит'] };
        const first = await api.call('POST', '/catalog/bundles', { token: manager, body, headers: { 'idempotency-key': key } });
        const again = await api.call('POST', '/catalog/bundles', { token: manager, body, headers: { 'idempotency-key': key } });
        assert.equal(first.status, 201);
        assert.deepEqual(again.json, first.json);
        const id = first.json.id;
        assert.deepEqual(first.json.items, []);
        assert.equal((await allBundles()).filter((bundle) => bundle.code === 'BND_T1').length, 1);

        const lines = [[stela, 1], [service, 2]];
        for (const round of [1, 2]) {
            for (const [index, [item, qty]] of lines.entries()) {
                const reply = await api.call('POST', `/catalog/bundles/${id}/items`, {
                    token: manager,
                    body: { catalogItemId: item.id, qty },
                    headers: { 'idempotency-key': `${key}/items/${index}` },
                });
                assert.equal(reply.status, 201, `round ${round}: ${JSON.stringify(reply.json)}`);
            }
        }
        const created = await ok('GET', `/catalog/bundles/${id}`);
        assert.deepEqual(created.items.map((line) => [line.catalogItem.name, line.qty]), [[stela.name, 1], [service.name, 2]]);

        const refusals = [
            [{ catalogItemId: 'no-such-item', qty: 1 }, 400],
            [{ catalogItemId: stela.id, qty: 0 }, 400],
            [{ catalogItemId: stela.id, qty: 1.5 }, 400],
            [{ qty: 1 }, 400],
        ];
        for (const [line, code] of refusals) {
            assert.equal(await status('POST', `/catalog/bundles/${id}/items`, { body: line }), code, JSON.stringify(line));
        }
        assert.equal(await status('POST', '/catalog/bundles/no-such-bundle/items', { body: { catalogItemId: stela.id, qty: 1 } }), 404);
        for (const bad of [{ name: 'Без кода' }, { code: 'X', name: 'Скидка', discountPercent: 120 }, { code: 'X', name: 'Теги', tags: [1] }]) {
            assert.equal(await status('POST', '/catalog/bundles', { body: bad }), 400, JSON.stringify(bad));
        }

        // The form's full change map: lines, prices, id and dates do not reach the bundle.
        const changes = {
            id: 'other', code: 'BND_T2', name: 'Комплект проверки 2', description: null, items: [], totalPrice: 1, discountedPrice: 1,
            discountPercent: 5, tags: ['эконом'], active: true, createdAt: '2000-01-01T00:00:00.000Z',
        };
        const updated = await ok('PUT', `/catalog/bundles/${id}`, { body: changes });
        assert.equal(updated.id, id);
        assert.equal(updated.createdAt, created.createdAt);
        assert.ok(updated.updatedAt > created.updatedAt);
        assert.deepEqual(updated.items, created.items);
        assert.equal(updated.totalPrice, undefined);
        assert.deepEqual([updated.code, updated.name, updated.description, updated.discountPercent, updated.tags], ['BND_T2', 'Комплект проверки 2', null, 5, ['эконом']]);
        assert.equal((await ok('PUT', `/catalog/bundles/${id}`, { body: { tier: 'premium', type: 'memorial' } })).tier, 'premium');
        assert.equal(await status('PUT', `/catalog/bundles/${id}`, { body: { discountPercent: -1 } }), 400);
        assert.equal(await status('PUT', '/catalog/bundles/no-such-bundle', { body: { name: 'x' } }), 404);

        const { cursor } = await feed('/catalog/sync/bundles');
        assert.equal(await status('DELETE', `/catalog/bundles/${id}`), 204);
        const withdrawn = await ok('GET', `/catalog/bundles/${id}`);
        assert.equal(withdrawn.active, false);
        assert.deepEqual(withdrawn.items, created.items);
        assert.ok(!(await allBundles('active=true')).some((bundle) => bundle.id === id));
        assert.deepEqual((await feed('/catalog/sync/bundles', cursor)).items, [withdrawn]);
        assert.equal(await status('DELETE', '/catalog/bundles/no-such-bundle'), 404);
    });

    test('the seeded templates: every category, pictures served, popular ones, shared sort orders', async () => {
        const all = await ok('GET', '/engraving/templates');
        assert.ok(all.length >= 55 && all.length <= 65, `${all.length} templates`);
        assert.deepEqual([...new Set(all.map((template) => template.category))].sort(), [...CATEGORIES].sort());
        assert.ok(all.some((template) => !template.active));
        const active = await ok('GET', '/engraving/templates?active=true');
        assert.deepEqual(active, all.filter((template) => template.active));
        for (const category of CATEGORIES) {
            const list = await ok('GET', `/engraving/templates?category=${category}&active=true`);
            assert.ok(list.length >= 5 && list.every((template) => template.category === category), category);
            const orders = list.map((template) => template.sortOrder);
            assert.deepEqual(orders, [...orders].sort((a, b) => a - b), category);
            assert.ok(new Set(orders).size < orders.length, `${category}: some orders shared`);
            for (let index = 1; index < list.length; index += 1) {
                if (list[index].sortOrder === list[index - 1].sortOrder) {
                    assert.ok(list[index - 1].name <= list[index].name, `${category}: equal orders by name`);
                }
            }
        }
        const epitaphs = all.filter((template) => template.category === 'epitaph');
        assert.ok(epitaphs.every((template) => template.text && template.imageUrl === null));
        const pictures = [...new Set(all.map((template) => template.imageUrl).filter(Boolean))];
        assert.ok(pictures.length >= 10);
        for (const url of pictures) {
            const reply = await fetch(url);
            assert.equal(reply.status, 200, url);
            assert.equal(reply.headers.get('content-type'), 'image/png');
        }
        const popular = await ok('GET', '/engraving/templates/popular');
        assert.deepEqual(popular, active.filter((template) => template.popular).sort((a, b) => a.sortOrder - b.sortOrder || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)));
        assert.ok(new Set(popular.map((template) => template.category)).size >= 4);

        // The search finds a word anywhere in the name, whatever its case.
        const found = await ok('GET', `/engraving/templates?active=true&search=${encodeURIComponent('крест')}`);
        assert.ok(found.length >= 5);
        assert.ok(found.every((template) => template.name.toLowerCase().includes('крест')));
        assert.ok(found.some((template) => template.name.startsWith('Крест')) && found.some((template) => !template.name.startsWith('Крест')));
        assert.equal(await status('GET', '/engraving/templates?category=statue'), 400);
    });

    test('templates are created, changed by their keys only and withdrawn, and the feed follows', async () => {
        const { cursor } = await feed('/engraving/templates/sync');
        const created = await ok('POST', '/engraving/templates', {
            body: { category: 'flowers', name: 'Ландыши', text: null, imageUrl: 'https://example.org/lily.png', tags: ['весна'], popular: true, sortOrder: 7, active: true },
        });
        assert.equal(created.deleted, false);
        assert.deepEqual(await ok('GET', `/engraving/templates/${created.id}`), created);
        const defaults = await ok('POST', '/engraving/templates', { body: { category: 'frame', name: 'Рамка простая' } });
        assert.deepEqual([defaults.text, defaults.imageUrl, defaults.tags, defaults.popular, defaults.sortOrder, defaults.active], [null, null, [], false, 0, true]);

        const updated = await ok('PUT', `/engraving/templates/${created.id}`, {
            body: { id: 'other', createdAt: '2000-01-01T00:00:00.000Z', colour: 'gold', category: 'ornament', name: 'Ландыши в ряд', sortOrder: 3, popular: false },
        });
        assert.deepEqual(
            [updated.id, updated.createdAt, updated.category, updated.name, updated.sortOrder, updated.popular, updated.tags, updated.colour],
            [created.id, created.createdAt, 'ornament', 'Ландыши в ряд', 3, false, ['весна'], undefined],
        );
        assert.ok(!(await ok('GET', '/engraving/templates/popular')).some((template) => template.id === created.id));

        for (const [body, code] of [[{ category: 'statue', name: 'x' }, 400], [{ category: 'cross' }, 400], [{ category: 'cross', name: 'x', sortOrder: 'first' }, 400]]) {
            assert.equal(await status('POST', '/engraving/templates', { body }), code, JSON.stringify(body));
        }
        assert.equal(await status('PUT', `/engraving/templates/${created.id}`, { body: { category: 'statue' } }), 400);
        assert.equal(await status('GET', '/engraving/templates/no-such-template'), 404);

        assert.equal(await status('DELETE', `/engraving/templates/${created.id}`), 204);
        const withdrawn = await ok('GET', `/engraving/templates/${created.id}`);
        assert.equal(withdrawn.active, false);
        assert.ok(!(await ok('GET', '/engraving/templates?category=ornament&active=true')).some((template) => template.id === created.id));
        assert.deepEqual((await feed('/engraving/templates/sync', cursor)).items.map((template) => template.id).sort(), [created.id, defaults.id].sort());
        assert.deepEqual((await feed('/engraving/templates/sync', cursor)).items.find((template) => template.id === created.id), withdrawn);
    });

    test('both feeds and their id lists cover every record once', async () => {
        const cases = [
            ['/catalog/sync/bundles', (await allBundles()).map((bundle) => bundle.id)],
            ['/engraving/templates/sync', (await ok('GET', '/engraving/templates')).map((template) => template.id)],
        ];
        for (const [path, ids] of cases) {
            const { items } = await feed(path);
            assert.deepEqual(items.map((record) => record.id).sort(), [...ids].sort(), path);
            const listed = [];
            for (let afterId = null; ;) {
                const page = await ok('GET', `${path}/ids?limit=10${afterId ? `&afterId=${afterId}` : ''}`);
                listed.push(...page.ids);
                if (!page.hasMore) {
                    break;
                }
                afterId = page.cursor;
            }
            assert.deepEqual(listed, [...ids].sort(), path);
        }
        const bundle = (await feed('/catalog/sync/bundles')).items[0];
        assert.ok(bundle.items.length > 0 && bundle.items.every((line) => line.catalogItem !== undefined));
    });

    test('the epitaph library by language, category and state, with its categories', async () => {
        const all = await ok('GET', '/epitaph');
        assert.ok(all.length >= 75 && all.length <= 90, `${all.length} epitaphs`);
        const active = await ok('GET', '/epitaph?active=true');
        assert.deepEqual(active, all.filter((epitaph) => epitaph.active));
        assert.ok(active.length < all.length);
        for (const lang of ['ru', 'en']) {
            const list = await ok('GET', `/epitaph?lang=${lang}&active=true`);
            assert.ok(list.length >= 30, lang);
            assert.deepEqual(list, active.filter((epitaph) => epitaph.lang === lang));
        }
        assert.deepEqual(await ok('GET', '/epitaph?lang=nl&active=true'), []);
        assert.ok(all.every((epitaph) => typeof epitaph.text === 'string' && epitaph.text.trim() !== '' && typeof epitaph.category === 'string'));

        const categories = await ok('GET', '/epitaph/categories');
        const counted = new Map();
        for (const epitaph of active) {
            counted.set(epitaph.category, (counted.get(epitaph.category) || 0) + 1);
        }
        assert.deepEqual(categories, [...counted].map(([category, count]) => ({ category, count })));
        const [first] = categories;
        const chosen = await ok('GET', `/epitaph?category=${encodeURIComponent(first.category)}&lang=ru&active=true`);
        assert.equal(chosen.length, first.count);
        assert.ok(chosen.every((epitaph) => epitaph.category === first.category));
    });

    test('only administrators and managers write bundles and templates; everyone reads', async () => {
        const tokens = { ADMIN: owner, MANAGER: manager };
        for (const role of ['ACCOUNTANT', 'FOREMAN', 'WORKER', 'PARTNER', 'VIEWER']) {
            tokens[role] = (await api.registerStaff(owner, role, `library.${role.toLowerCase()}@demo.lapidor`)).accessToken;
        }
        const item = (await ok('GET', '/catalog/items?groups=services&pageSize=1')).items[0];
        const bundle = (await allBundles('active=true'))[0];
        const template = (await ok('GET', '/engraving/templates?active=true'))[0];
        for (const [role, token] of Object.entries(tokens)) {
            const allowed = role === 'ADMIN' || role === 'MANAGER';
            const as = (method, path, body) => status(method, path, { token, body });
            const writes = [
                ['POST', '/catalog/bundles', { code: `R-${role}`, name: 'Комплект роли' }, 201],
                ['PUT', `/catalog/bundles/${bundle.id}`, { description: role }, 200],
                ['POST', `/catalog/bundles/${bundle.id}/items`, { catalogItemId: item.id, qty: 1 }, 201],
                ['POST', '/engraving/templates', { category: 'cross', name: `Крест ${role}` }, 201],
                ['PUT', `/engraving/templates/${template.id}`, { tags: [role] }, 200],
            ];
            for (const [method, path, body, success] of writes) {
                assert.equal(await as(method, path, body), allowed ? success : 403, `${role} ${method} ${path}`);
            }
            for (const path of ['/catalog/bundles?active=true&pageSize=100', `/catalog/bundles/${bundle.id}`, '/engraving/templates/popular', '/epitaph?lang=ru', '/epitaph/categories']) {
                assert.equal(await as('GET', path), 200, `${role} GET ${path}`);
            }
        }
        const after = await ok('GET', `/catalog/bundles/${bundle.id}`);
        assert.equal(after.description, 'MANAGER');
        assert.equal(after.items.length, bundle.items.length + 2);
        assert.deepEqual((await ok('GET', `/engraving/templates/${template.id}`)).tags, ['MANAGER']);
        // Deleting last: a refused delete leaves the records as they were.
        for (const [role, token] of Object.entries(tokens)) {
            if (role !== 'ADMIN' && role !== 'MANAGER') {
                assert.equal(await status('DELETE', `/catalog/bundles/${bundle.id}`, { token }), 403, role);
                assert.equal(await status('DELETE', `/engraving/templates/${template.id}`, { token }), 403, role);
            }
        }
        assert.equal((await ok('GET', `/catalog/bundles/${bundle.id}`)).active, true);
        assert.equal((await ok('GET', `/engraving/templates/${template.id}`)).active, true);
        assert.equal(await status('DELETE', `/engraving/templates/${template.id}`, { token: owner }), 204);
        assert.equal(await status('GET', '/epitaph', { token: null }), 401);
    });
});
