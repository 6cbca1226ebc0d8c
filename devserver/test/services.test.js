'use strict';

// The services of the demo catalogue as the program reads them: catalogue items of the group
// "services" whose service data sits in the attributes, listed in pages of 200, written only by
// administrators and managers.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer } = require('./support');

const CATEGORIES = ['installation', 'engraving', 'photoCeramics', 'landscaping', 'restoration', 'delivery', 'care'];
const PRICE_TYPES = ['fixed', 'hourly', 'perUnit'];
const UNITS = ['pcs', 'sqm', 'mtr', 'hour'];
const PAGE_SIZE = 200;

// The category a client shows: the stored one, else the first tag that names a category, else
// by the code.
function shownCategory(item) {
    const stored = item.attributes?.serviceCategory;
    if (typeof stored === 'string') {
        return stored;
    }
    return item.tags.find((tag) => CATEGORIES.includes(tag)) ?? (item.code.toUpperCase().startsWith('BLG') ? 'landscaping' : 'installation');
}

describe('services of the demo catalogue', () => {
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

    // The group read page by page as the service list does; `active` is '' for every service.
    async function listServices(active) {
        const items = [];
        for (let page = 1; ; page += 1) {
            const reply = await api.call('GET', `/catalog/items?groups=services${active}&sortBy=popular&page=${page}&pageSize=${PAGE_SIZE}`, { token: manager });
            assert.equal(reply.status, 200, JSON.stringify(reply.json));
            assert.equal(reply.json.pageSize, PAGE_SIZE);
            assert.ok(reply.json.items.length === PAGE_SIZE || page === reply.json.pages, `page ${page} of ${reply.json.pages}`);
            items.push(...reply.json.items);
            if (page >= reply.json.pages) {
                assert.equal(items.length, reply.json.total);
                assert.equal(new Set(items.map((item) => item.id)).size, items.length, 'no item on two pages');
                assert.ok(items.every((item) => item.group === 'services'));
                return items;
            }
        }
    }

    test('the seeded services carry their attributes, with the odd ones the program must bear', async () => {
        const services = await listServices('');
        const byCode = new Map(services.map((item) => [item.code, item]));
        const groupNames = new Set((await api.call('GET', '/catalog/groups', { token: manager })).json.map((group) => group.name));
        const described = services.filter((item) => item.attributes?.isService === true);
        assert.ok(described.length > services.length / 2);
        for (const item of described) {
            const { serviceCategory, priceType, linkedProductGroups } = item.attributes;
            assert.equal(typeof serviceCategory, 'string', item.code);
            assert.ok(PRICE_TYPES.includes(priceType), item.code);
            assert.ok(linkedProductGroups.every((name) => groupNames.has(name)), `${item.code}: ${linkedProductGroups}`);
        }
        assert.ok(described.some((item) => item.attributes.linkedProductGroups.length > 0 && typeof item.attributes.duration === 'number'));

        // Each odd case, and which items have it.
        const price = (item) => item.priceFrom ?? item.basePrice;
        const cases = [
            ['fallback by a tag', (item) => !item.attributes?.serviceCategory && item.tags.some((tag) => CATEGORIES.includes(tag)), ['SV-512', 'SV-524', 'SV-527', 'SV-532']],
            ['fallback by the BLG code', (item) => !item.attributes?.serviceCategory && item.code.startsWith('BLG-'), ['BLG-10', 'BLG-11', 'BLG-12', 'BLG-36', 'BLG-37']],
            ['a category of its own', (item) => typeof item.attributes?.serviceCategory === 'string' && !CATEGORIES.includes(item.attributes.serviceCategory), ['SV-529']],
            ['a duration stored as text', (item) => typeof item.attributes?.duration === 'string', ['SV-507']],
            ['a unit outside the four', (item) => !UNITS.includes(item.uom), ['SV-509']],
            ['inactive', (item) => !item.active, ['SV-514']],
            ['priced 0', (item) => price(item) === 0, ['SV-528']],
        ];
        for (const [name, matches, codes] of cases) {
            assert.deepEqual(services.filter(matches).map((item) => item.code).sort(), codes, name);
        }
        assert.equal(byCode.get('SV-524').uom, 'hour');
        assert.equal(byCode.get('SV-507').attributes.duration, '6');
        assert.equal(byCode.get('SV-529').attributes.serviceCategory, 'design');
        assert.equal(price(byCode.get('SV-530')), 100, 'priced from');

        // Every category has services to show; the works price list stays whole and active.
        assert.deepEqual(new Set(services.map(shownCategory).filter((category) => CATEGORIES.includes(category))), new Set(CATEGORIES));
        assert.ok(services.filter((item) => item.code.startsWith('BLG-')).every((item) => item.active && item.basePrice > 0));
        assert.ok(services.every((item) => price(item) >= 0 && Number.isFinite(price(item))));

        const active = await listServices('&active=true');
        assert.deepEqual(active.map((item) => item.code).sort(), services.filter((item) => item.active).map((item) => item.code).sort());
    });

    test('every work a site visit can propose finds its own service by the stems of its name', async () => {
        const names = (await listServices('&active=true')).map((item) => item.name.toLowerCase());
        // [keywords, preferred stems]: a service must hold one of each, as the estimate matches.
        const works = [
            [['демонтаж'], ['полн']],
            [['демонтаж'], ['частич']],
            [['вывоз'], []],
            [['фундамент'], ['столбч', 'под стел']],
            [['фундамент'], ['ленточ']],
            [['фундамент'], ['плит', 'монолит']],
            [['фундамент'], ['сва']],
            [['подъём', 'манипулятор', 'кран'], []],
            [['пронос', 'поднос'], []],
        ];
        for (const [keywords, preferred] of works) {
            const found = names.filter((name) => keywords.some((stem) => name.includes(stem))
                && (preferred.length === 0 || preferred.some((stem) => name.includes(stem))));
            assert.ok(found.length > 0, `${keywords} ${preferred}`);
        }
    });

    test('more services than a page: pages of 200 cover the group once', async () => {
        const before = await listServices('');
        assert.ok(before.length < PAGE_SIZE);
        const created = [];
        for (let index = 0; before.length + created.length <= PAGE_SIZE + 30; index += 1) {
            const reply = await api.call('POST', '/catalog/items', {
                token: manager,
                body: {
                    code: `SV-T-${index}`, group: 'services', name: `Гравировка знака №${index}`, uom: 'pcs', basePrice: 2 + index, vatRate: 21, tags: [],
                    attributes: { isService: true, serviceCategory: 'engraving', priceType: 'perUnit', linkedProductGroups: [] }, inStock: false,
                },
            });
            assert.equal(reply.status, 201, JSON.stringify(reply.json));
            created.push(reply.json.code);
        }
        const after = await listServices('');
        assert.deepEqual(after.map((item) => item.code).sort(), [...before.map((item) => item.code), ...created].sort());
        const first = await api.call('GET', `/catalog/items?groups=services&sortBy=popular&page=1&pageSize=${PAGE_SIZE}`, { token: manager });
        assert.equal(first.json.items.length, PAGE_SIZE);
        assert.equal(first.json.pages, 2);
    });

    test('only administrators and managers create, change and remove services', async () => {
        const tokens = { ADMIN: owner, MANAGER: manager };
        for (const role of ['ACCOUNTANT', 'FOREMAN', 'WORKER', 'PARTNER', 'VIEWER']) {
            tokens[role] = (await api.registerStaff(owner, role, `services.${role.toLowerCase()}@demo.lapidor`)).accessToken;
        }
        const writers = new Set(['ADMIN', 'MANAGER']);
        const target = (await listServices('')).find((item) => item.code === 'SV-530');
        assert.ok(target.priceFrom !== null);
        for (const [index, [role, token]] of Object.entries(tokens).entries()) {
            const allowed = writers.has(role);
            const code = `SV-R-${role}`;
            const body = { code, group: 'services', name: 'Доставка ночью', uom: 'pcs', basePrice: 60, attributes: { isService: true, serviceCategory: 'delivery', priceType: 'fixed', linkedProductGroups: [] } };
            const created = await api.call('POST', '/catalog/items', { token, body });
            assert.equal(created.status, allowed ? 201 : 403, `${role} POST`);
            // A price change as the service form sends it: the new base price clears "from".
            const changed = await api.call('PUT', `/catalog/items/${target.id}`, { token, body: { basePrice: 100 + index, priceFrom: null } });
            assert.equal(changed.status, allowed ? 200 : 403, `${role} PUT`);
            const victim = allowed ? created.json.id : target.id;
            const removed = await api.call('DELETE', `/catalog/items/${victim}`, { token });
            assert.equal(removed.status, allowed ? 204 : 403, `${role} DELETE`);
            const left = await api.call('GET', `/catalog/items/${victim}`, { token });
            assert.equal(left.status, allowed ? 404 : 200, `${role}: the item after DELETE`);
            if (!allowed) {
                assert.ok(!(await listServices('')).some((item) => item.code === code), `${role}: nothing created`);
            }
        }
        const after = (await api.call('GET', `/catalog/items/${target.id}`, { token: manager })).json;
        // The last writer's price: no refused change came through.
        assert.equal(after.basePrice, 101);
        assert.equal(after.priceFrom, null);
        assert.deepEqual(after.attributes, target.attributes);
    });
});
