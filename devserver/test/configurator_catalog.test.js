'use strict';

// What the monument configurator reads of the demo catalogue: its model and fence groups, the
// works price list, the coded medallions, the "медальон" search, and pages of 300.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { MANAGER, startServer } = require('./support');

describe('the configurator’s catalogue reads', () => {
    let api;
    let token;

    before(async () => {
        api = await startServer();
        token = (await api.login(MANAGER)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    // Every page of a query as the configurator asks it: active items, pages of `pageSize`.
    async function readAll(query, pageSize = 300) {
        const items = [];
        for (let page = 1; ; page += 1) {
            const reply = await api.call('GET', `/catalog/items?active=true&${query}&page=${page}&pageSize=${pageSize}`, { token });
            assert.equal(reply.status, 200, JSON.stringify(reply.json));
            assert.equal(reply.json.pageSize, pageSize);
            items.push(...reply.json.items);
            if (page >= reply.json.pages) {
                assert.equal(items.length, reply.json.total);
                return items;
            }
        }
    }

    test('models of the three monument groups, with variant codes and pictures', async () => {
        const models = await readAll('groups=monuments-single,monuments-double,monuments-exclusive');
        for (const group of ['monuments-single', 'monuments-double', 'monuments-exclusive']) {
            const ofGroup = models.filter((item) => item.group === group);
            assert.ok(ofGroup.length > 0, group);
            assert.ok(ofGroup.every((item) => /^PM-\d+-\d+$/.test(item.code)), group);
            assert.ok(ofGroup.every((item) => item.images.length > 0), group);
        }
    });

    test('fence models of the four fence groups, priced by the running metre', async () => {
        const fences = await readAll('groups=fences-granite,fences-forged,fences-metal,fences-stainless');
        assert.deepEqual(new Set(fences.map((item) => item.group)),
            new Set(['fences-granite', 'fences-forged', 'fences-metal', 'fences-stainless']));
        assert.ok(fences.every((item) => item.uom === 'mtr' && item.basePrice > 0));
    });

    test('the works BLG-01 to BLG-40 among the services, each with a unit and a price', async () => {
        const services = await readAll('groups=services');
        const works = services.filter((item) => item.code.startsWith('BLG-'));
        const expected = Array.from({ length: 40 }, (_, i) => `BLG-${String(i + 1).padStart(2, '0')}`);
        assert.deepEqual(works.map((item) => item.code).sort(), expected);
        assert.ok(works.every((item) => ['pcs', 'sqm', 'mtr'].includes(item.uom) && item.basePrice > 0));
        assert.ok(services.some((item) => !item.code.startsWith('BLG-')), 'the other services stay');
    });

    test('coded medallions М-01, М-03, М-05 and М-07; the search finds medallions too', async () => {
        const medallions = await readAll('groups=accessories-medallions', 50);
        const coded = medallions.map((item) => item.code).filter((code) => code.startsWith('М-')).sort();
        assert.deepEqual(coded, ['М-01', 'М-03', 'М-05', 'М-07']);
        const found = await readAll(`search=${encodeURIComponent('медальон')}`, 50);
        assert.ok(found.length > 0);
        assert.ok(found.every((item) => item.name.toLowerCase().includes('медальон')));
    });

    test('pages of 300 hold 300 items; the page size stops at 300', async () => {
        const first = await api.call('GET', '/catalog/items?page=1&pageSize=300', { token });
        assert.equal(first.json.items.length, 300);
        assert.ok(first.json.pages >= 2);
        const capped = await api.call('GET', '/catalog/items?page=1&pageSize=1000', { token });
        assert.equal(capped.json.pageSize, 300);
        const second = await api.call('GET', '/catalog/items?page=2&pageSize=300', { token });
        const ids = new Set(first.json.items.map((item) => item.id));
        assert.ok(second.json.items.every((item) => !ids.has(item.id)));
        assert.equal(first.json.items.length + second.json.items.length, Math.min(600, first.json.total));
    });
});
