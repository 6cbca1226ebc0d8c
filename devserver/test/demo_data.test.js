'use strict';

// The demo data that lets every state of the customer and favourites screens be seen.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { seedStore } = require('../lib/seed');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

describe('demo data', () => {
    test('customers without a phone, with a phone of no digit and with more than 100 deceased persons', () => {
        const store = seedStore();
        for (const tenant of store.tenants.values()) {
            const book = store.customers(tenant.id);
            const customers = [...book.customers.values()];
            const phones = customers.map((c) => c.phone);
            assert.ok(phones.some((phone) => phone === null), tenant.slug);
            const noDigit = customers.filter((c) => typeof c.phone === 'string' && c.phone.trim() !== '' && !/\d/.test(c.phone));
            assert.deepEqual(noDigit.map((c) => c.fullName), ['Терешко Леонид Павлович'], tenant.slug);
            assert.ok(customers.some((c) => book.deceasedOf(c.id).length > 100), tenant.slug);
        }
    });

    describe('favourites of the demo accounts', () => {
        let api;

        before(async () => {
            api = await startServer();
        });

        after(async () => {
            await api.close();
        });

        const favorites = async (account, slug) => (await api.call('GET', '/favorites', { token: (await api.login(account, slug)).accessToken })).json;

        test('products with their catalogue photos, services and bundles, newest first', async () => {
            const { accessToken } = await api.login(OWNER);
            const list = await favorites(OWNER);
            assert.deepEqual(new Set(list.map((f) => f.itemType)), new Set(['product', 'service', 'bundle']));
            const times = list.map((f) => Date.parse(f.addedAt));
            assert.deepEqual(times, [...times].sort((a, b) => b - a));
            // A favourite bundle opens the seeded bundle of that name and picture.
            for (const favorite of list.filter((f) => f.itemType === 'bundle')) {
                const bundle = await api.call('GET', `/catalog/bundles/${favorite.itemId}`, { token: accessToken });
                assert.equal(bundle.status, 200, favorite.itemName);
                assert.equal(bundle.json.name, favorite.itemName);
                assert.equal(bundle.json.images[0] ?? null, favorite.itemImage, favorite.itemName);
            }
            for (const favorite of list.filter((f) => f.itemType !== 'bundle')) {
                const item = (await api.call('GET', `/catalog/items/${favorite.itemId}`, { token: accessToken })).json;
                assert.equal(favorite.itemName, item.name);
                assert.ok(favorite.itemImage === null || favorite.itemImage === item.images[0], favorite.itemName);
                assert.equal(item.group === 'services', favorite.itemType === 'service', favorite.itemName);
            }
            // Every state of a picture: loaded, none, and one the server does not have.
            const images = list.map((f) => f.itemImage);
            assert.ok(images.includes(null));
            const statuses = await Promise.all(images.filter(Boolean).map(async (url) => (await fetch(url)).status));
            assert.ok(statuses.includes(200) && statuses.includes(404), statuses.join());
            assert.ok(images.filter(Boolean).every((url) => url.startsWith(`${api.origin}/api/catalog/photos/`)));
        });

        test('each account its own list; one with none', async () => {
            assert.ok((await favorites(MANAGER)).length > 0);
            assert.deepEqual(await favorites(MULTI, 'demo'), []);
            const north = await favorites(MULTI, 'demo-north');
            assert.ok(north.length > 0);
            const { accessToken } = await api.login(MULTI, 'demo-north');
            for (const favorite of north.filter((f) => f.itemType === 'bundle')) {
                assert.equal((await api.call('GET', `/catalog/bundles/${favorite.itemId}`, { token: accessToken })).json.name, favorite.itemName);
            }
        });
    });
});
