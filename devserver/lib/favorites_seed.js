'use strict';

const { stableUuid } = require('./ids');
const { PHOTO_PATH } = require('./catalog_seed');

// Favourites of the demo accounts, newest first: catalogue products with their first photo
// (one kept without a picture), services of the catalogue (one with a photo, one without) and
// bundles (seeded with these names and pictures); one bundle's picture is missing on the
// server, so its card shows the type's placeholder. Photos are kept as paths of this server,
// as the catalogue keeps them.

const DAY = 24 * 60 * 60 * 1000;

const BUNDLES = [
    { key: 'family', name: 'Комплект «Семейный»: стела, тумба, цветник и гранитная ограда', image: 'complex' },
    { key: 'standard', name: 'Комплект «Стандарт»: стела, тумба и цветник', image: null },
    { key: 'landscaping', name: 'Комплект благоустройства: плитка, бордюр и установка', image: `${PHOTO_PATH}landscaping-missing.png` },
];

// What each account keeps, by its organisation; an account left out (multi in demo) has none.
const LISTS = {
    demo: {
        'owner@demo.lapidor': ['monuments-single', 'service-photo', 'bundle-family', 'monuments-exclusive', 'fences-granite', 'service-plain',
            'bundle-standard', 'accessories-vases', 'bronze-letters-no-image', 'bundle-landscaping'],
        'manager@demo.lapidor': ['monuments-double', 'service-photo', 'bundle-standard', 'accessories-granite-vases'],
    },
    'demo-north': {
        'multi@demo.lapidor': ['monuments-complex', 'service-plain', 'bundle-family'],
    },
};

function firstOfGroup(items, group, test = () => true) {
    const found = items.find((item) => item.group === group && test(item));
    if (!found) {
        throw new Error(`no seeded item of ${group}`);
    }
    return found;
}

// The favourite a list entry names, without its owner and time.
function entryFor(name, items) {
    if (name.startsWith('bundle-')) {
        const bundle = BUNDLES.find((candidate) => `bundle-${candidate.key}` === name);
        const image = bundle.image === 'complex' ? firstOfGroup(items, 'monuments-complex').images[0] : bundle.image;
        return { itemId: stableUuid(`bundle:${bundle.key}`), itemType: 'bundle', itemName: bundle.name, itemImage: image };
    }
    if (name.startsWith('service-')) {
        const withPhoto = name === 'service-photo';
        const service = firstOfGroup(items, 'services', (item) => (item.images.length > 0) === withPhoto);
        return { itemId: service.id, itemType: 'service', itemName: service.name, itemImage: service.images[0] || null };
    }
    const noImage = name.endsWith('-no-image');
    const product = firstOfGroup(items, noImage ? name.replace(/-no-image$/, '') : name);
    return { itemId: product.id, itemType: 'product', itemName: product.name, itemImage: noImage ? null : product.images[0] || null };
}

function seedFavorites(store, now = Date.now()) {
    for (const [slug, accounts] of Object.entries(LISTS)) {
        const tenant = store.tenantBySlug(slug);
        const items = [...store.catalog(tenant.id).items.values()].map((record) => record.item);
        for (const [email, names] of Object.entries(accounts)) {
            const user = store.usersByEmail(email).find((candidate) => candidate.tenantId === tenant.id);
            const list = names.map((name, index) => ({
                id: stableUuid(`favorite:${slug}:${email}:${name}`),
                userId: user.id,
                ...entryFor(name, items),
                addedAt: new Date(now - (index + 1) * 2 * DAY - index * 3600 * 1000).toISOString(),
            }));
            store.favorites.set(`${tenant.id}|${user.id}`, list);
        }
    }
}

module.exports = { seedFavorites, FAVORITE_BUNDLES: BUNDLES };
