'use strict';

const { stableUuid } = require('./ids');
const { PHOTO_PATH } = require('./catalog_seed');
const { FAVORITE_BUNDLES } = require('./favorites_seed');
const { libraryBook } = require('./library_book');
const { EPITAPHS } = require('./epitaphs_seed');

// Demo bundles and engraving templates of an organisation, and its epitaph library.

const DAY = 24 * 60 * 60 * 1000;

// Bundles: lines as [item code, quantity]; discount in percent or none; the three the demo
// favourites name keep their names and pictures.
const BUNDLES = [
    { key: 'family', code: 'BND-001', discount: 7, tags: ['семейный', 'хит'],
        description: 'Двойная стела с тумбой, цветником и гранитной оградой, установка включена.',
        lines: [['PM-41-1', 1], ['TU-61-2', 2], ['CV-71-1', 1], ['OG-21-1', 1], ['SV-501', 1]] },
    { key: 'standard', code: 'BND-002', discount: null, tags: ['хит', 'эконом'],
        description: 'Самый частый заказ: стела «Классика», тумба и цветник.',
        lines: [['PM-11-1', 1], ['TU-61-1', 1], ['CV-71-1', 1]] },
    { key: 'landscaping', code: 'BND-003', discount: 5, tags: ['благоустройство'],
        description: 'Плитка со стяжкой, бордюр по периметру и установка памятника.',
        lines: [['BLG-13', 6], ['BLG-07', 8], ['BLG-18', 1]] },
    { key: 'economy', code: 'BND-004', name: 'Комплект «Эконом»: стела, тумба и установка', discount: null, tags: ['эконом'],
        lines: [['PM-11-3', 1], ['TU-61-3', 1], ['SV-501', 1]] },
    { key: 'classic-120', code: 'BND-005', name: 'Комплект «Классика 120»: стела, тумба, цветник и ваза', discount: 10, tags: ['хит'],
        image: 'monument-straight-black', lines: [['PM-11-2', 1], ['TU-61-2', 1], ['CV-72-1', 1], ['AK-39-1', 1]] },
    { key: 'double-premium', code: 'BND-006', name: 'Двойной памятник «Премиум» с оградой и лампадой', discount: 12, tags: ['премиум', 'семейный'],
        image: 'monument-double-red', lines: [['PM-41-4', 1], ['TU-62-2', 1], ['CV-72-4', 1], ['OG-22-3', 1], ['AK-50-1', 1], ['SV-501', 1]] },
    { key: 'portrait-engraving', code: 'BND-007', name: 'Оформление: портрет, эпитафия и крест', discount: 15, tags: ['хит'],
        lines: [['SV-508', 1], ['SV-510', 1], ['SV-511', 1], ['SV-509', 40]] },
    { key: 'photo-ceramics', code: 'BND-008', name: 'Медальон фотокерамический и бронзовые буквы', discount: null, tags: [],
        image: 'medallion-oval-black', lines: [['AK-44-1', 1], ['BB-51-2', 30]] },
    { key: 'forged-fence', code: 'BND-009', name: 'Кованая ограда «Виноград» с установкой и покраской', discount: 5, tags: ['благоустройство'],
        image: 'fence-forged-iron', lines: [['OG-24-2', 1], ['BLG-29', 1], ['BLG-38', 1]] },
    { key: 'granite-fence', code: 'BND-010', name: 'Гранитная ограда на столбиках с установкой', discount: null, tags: ['благоустройство'],
        image: 'fence-granite-grey', lines: [['OG-21-3', 1], ['BLG-23', 10]] },
    { key: 'beds-vases', code: 'BND-011', name: 'Цветник с двумя гранитными вазами', discount: 3, tags: ['эконом'],
        image: 'flowerbed-black', lines: [['CV-71-3', 1], ['AK-40-1', 2], ['BLG-39', 1]] },
    { key: 'renovation', code: 'BND-012', name: 'Обновление памятника: шлифовка, гидрофобизатор, мытьё', discount: 10, tags: [],
        lines: [['SV-525', 4], ['SV-522', 4], ['SV-532', 1]] },
    { key: 'reinstall', code: 'BND-013', name: 'Переустановка памятника на железобетонные балки', discount: null, tags: ['благоустройство'],
        lines: [['SV-505', 1], ['BLG-03', 2], ['BLG-33', 1]] },
    { key: 'care-season', code: 'BND-014', name: 'Сезонный уход: уборка, мытьё и отсыпка щебнем', discount: 8, tags: ['эконом'],
        lines: [['SV-531', 1], ['SV-532', 2], ['BLG-40', 1]] },
    { key: 'slab-tiles', code: 'BND-015', name: 'Гранитная плитка на участок 2×2 м с бордюром', discount: null, tags: ['благоустройство', 'премиум'],
        image: 'slab-grey', lines: [['BLG-16', 4], ['BLG-08', 8], ['BLG-12', 4]] },
    { key: 'lamp-vase', code: 'BND-016', name: 'Лампада «Часовня» и ваза «Кубок»', discount: null, tags: [],
        image: 'lamp-granite-black', lines: [['AK-48-1', 1], ['AK-40-1', 1]] },
    { key: 'double-economy', code: 'BND-017', name: 'Двойной памятник «Эконом» с установкой', discount: 4, tags: ['семейный', 'эконом'],
        image: 'monument-double-grey', lines: [['PM-42-1', 1], ['TU-62-1', 2], ['BLG-21', 1]] },
    { key: 'delivery-install', code: 'BND-018', name: 'Доставка по области, фундамент и установка', discount: null, tags: [],
        lines: [['SV-527', 1], ['SV-506', 1], ['SV-501', 1]] },
    // Withdrawn from sale: kept for old orders, not listed.
    { key: 'old-winter', code: 'BND-019', name: 'Зимний комплект 2024 (снят с продажи)', discount: 20, tags: ['эконом'], active: false,
        lines: [['PM-11-5', 1], ['TU-61-4', 1]] },
    { key: 'letters-gilding', code: 'BND-020', name: 'Бронзовые буквы «Классика» 4 см, 40 знаков', discount: 6, tags: ['премиум'],
        image: 'letters-bronze-black', lines: [['BB-51-2', 40]] },
];

function photo(name) {
    return `${PHOTO_PATH}${name}.png`;
}

function seedBundles(book, items, now) {
    const byCode = new Map(items.map((item) => [item.code, item]));
    const favorites = new Map(FAVORITE_BUNDLES.map((bundle) => [bundle.key, bundle]));
    BUNDLES.forEach((spec, index) => {
        const favorite = favorites.get(spec.key);
        let images = [];
        if (favorite) {
            const image = favorite.image === 'complex' ? items.find((item) => item.group === 'monuments-complex').images[0] : favorite.image;
            images = image ? [image] : [];
        } else if (spec.image) {
            images = [photo(spec.image)];
        }
        const id = stableUuid(`bundle:${spec.key}`);
        const lines = spec.lines.map(([code, qty], position) => {
            const item = byCode.get(code);
            if (!item) {
                throw new Error(`bundle ${spec.key}: no catalogue item ${code}`);
            }
            return { id: stableUuid(`bundle:${spec.key}:line:${position}`), catalogItemId: item.id, qty };
        });
        const createdAt = new Date(now - (60 - index * 2) * DAY).toISOString();
        book.bundles.set(id, {
            id,
            code: spec.code,
            name: favorite ? favorite.name : spec.name,
            description: spec.description || null,
            tier: null,
            type: null,
            discountPercent: spec.discount,
            images,
            tags: spec.tags,
            active: spec.active !== false,
            lines,
            createdAt,
            updatedAt: new Date(Date.parse(createdAt) + (index % 4) * DAY).toISOString(),
        });
    });
}

// Templates by category: [name, text or picture, tags, popular]; the sort order follows the
// position within the category in steps of ten.
const EPITAPH_TEMPLATES = [
    ['Помним, любим, скорбим', 'Помним, любим, скорбим', ['кратко'], true],
    ['Вечная память', 'Вечная память', ['кратко'], true],
    ['Ты всегда с нами', 'Ты всегда с нами в наших сердцах', ['семья'], true],
    ['Спи спокойно, родная', 'Спи спокойно, родная наша.\nМы тебя никогда не забудем.', ['маме'], false],
    ['Любимому отцу', 'Любимому мужу, отцу и дедушке\nот жены, детей и внуков', ['отцу'], false],
    ['Любимой маме и бабушке', 'Любимой маме и бабушке\nот детей и внуков', ['маме'], true],
    ['Светлая память', 'Светлая память о тебе\nнавсегда останется в наших сердцах', [], false],
    ['Ушёл из жизни, но не из сердца', 'Ты ушёл из жизни, но не из наших сердец', ['отцу'], false],
    ['Скорбим и помним', 'Скорбим и помним.\nЖена, дети, внуки', ['семья'], false],
    ['Господи, упокой', 'Упокой, Господи, душу раба Твоего', ['религия'], false],
    ['Нет слов', 'Нет слов, чтобы выразить боль утраты', [], false],
    ['Сыну', 'Сыночек наш, ты навсегда в наших сердцах.\nМама и папа', ['детям'], false],
    ['Супругам', 'Вместе в жизни — вместе в вечности', ['семья'], true],
    ['Из стихов', 'Не говори с тоской: их нет,\nНо с благодарностию: были', ['стихи'], false],
    ['Forever in our hearts', 'Forever in our hearts', ['english'], false],
];

const MOTIF_TEMPLATES = {
    ornament: [
        ['Виноградная лоза', 'engraving-vine', ['лоза'], true],
        ['Лавровая ветвь', 'engraving-laurel', ['лавр'], false],
        ['Греческий меандр', 'engraving-meander', ['бордюр'], false],
        ['Угловой вензель', 'engraving-laurel', ['угол'], false],
        ['Плетёный узор', 'engraving-meander', ['бордюр'], false],
        ['Ветка рябины', 'engraving-vine', [], false],
        ['Свечи', 'engraving-candle', ['свеча'], true],
        ['Голуби', null, ['птицы'], false],
        ['Капля и слеза', null, [], false],
        ['Ивовая ветвь', 'engraving-vine', [], false],
    ],
    frame: [
        ['Овальная рамка', 'engraving-frame-oval', ['портрет'], true],
        ['Прямоугольная рамка', 'engraving-frame-rect', ['портрет'], false],
        ['Рамка с лавром', 'engraving-frame-oval', ['лавр'], false],
        ['Арочная рамка', 'engraving-frame-rect', [], false],
        ['Двойная рамка для пары', 'engraving-frame-rect', ['семья'], true],
        ['Рамка с розами', 'engraving-frame-oval', ['цветы'], false],
        ['Тонкий кант', null, [], false],
        ['Рамка-свиток', 'engraving-frame-rect', [], false],
        ['Рамка с виньетками', 'engraving-frame-oval', [], false],
    ],
    cross: [
        ['Православный крест', 'engraving-cross-orthodox', ['православный'], true],
        ['Католический крест', 'engraving-cross-latin', ['католический'], false],
        ['Крест в сиянии', 'engraving-cross-orthodox', ['православный'], true],
        ['Крест с лозой', 'engraving-cross-latin', ['лоза'], false],
        ['Голгофский крест', 'engraving-cross-orthodox', ['православный'], false],
        ['Кельтский крест', 'engraving-cross-latin', [], false],
        ['Крест с терновым венцом', 'engraving-cross-orthodox', [], false],
        ['Крест в круге', 'engraving-cross-latin', [], false],
        ['Крест-трилистник', null, [], false],
    ],
    flowers: [
        ['Розы', 'engraving-roses', ['розы'], true],
        ['Ветка розы', 'engraving-roses', ['розы'], false],
        ['Каллы', 'engraving-lily', ['каллы'], false],
        ['Лилия', 'engraving-lily', [], true],
        ['Тюльпаны', 'engraving-lily', [], false],
        ['Гвоздики', 'engraving-roses', [], false],
        ['Букет у креста', 'engraving-roses', ['крест'], false],
        ['Ромашки', null, [], false],
        ['Венок из роз', 'engraving-roses', ['розы', 'венок'], false],
    ],
    portrait: [
        ['Портрет в полный рост', 'engraving-portrait-full', ['портрет'], false],
        ['Погрудный портрет', 'engraving-portrait-bust', ['портрет'], true],
        ['Парный портрет', 'engraving-portrait-bust', ['семья'], false],
        ['Портрет в овале', 'engraving-portrait-bust', [], false],
        ['Портрет с пейзажем', 'engraving-portrait-full', ['пейзаж'], false],
        ['Портрет на фоне храма', 'engraving-portrait-full', ['храм'], false],
        ['Ростовой парный портрет', 'engraving-portrait-full', ['семья'], false],
        ['Портрет в военной форме', 'engraving-portrait-bust', [], false],
    ],
};

// Withdrawn templates: inactive, so the library does not list them.
const INACTIVE_TEMPLATES = new Set(['Нет слов', 'Капля и слеза', 'Тонкий кант']);

function seedTemplates(book, now) {
    const rows = [
        ...EPITAPH_TEMPLATES.map(([name, text, tags, popular]) => ({ category: 'epitaph', name, text, image: null, tags, popular })),
        ...Object.entries(MOTIF_TEMPLATES).flatMap(([category, list]) =>
            list.map(([name, image, tags, popular]) => ({ category, name, text: null, image, tags, popular }))),
    ];
    const positions = new Map();
    rows.forEach((row, index) => {
        const position = positions.get(row.category) || 0;
        positions.set(row.category, position + 1);
        const id = stableUuid(`template:${row.category}:${row.name}`);
        const createdAt = new Date(now - (90 - index) * DAY).toISOString();
        book.templates.set(id, {
            id,
            category: row.category,
            name: row.name,
            text: row.text,
            imageUrl: row.image ? photo(row.image) : null,
            tags: row.tags,
            popular: row.popular,
            // Pairs share an order, so the name decides between them.
            sortOrder: Math.floor(position / 2) * 10,
            active: !INACTIVE_TEMPLATES.has(row.name),
            deleted: false,
            createdAt,
            updatedAt: createdAt,
        });
    });
}

function seedLibrary(store, tenant, now = Date.now()) {
    const book = libraryBook(store, tenant.id);
    const items = [...store.catalog(tenant.id).items.values()].map((record) => record.item);
    seedBundles(book, items, now);
    seedTemplates(book, now);
    book.epitaphs = EPITAPHS.map(([lang, category, text, active = true], index) => ({
        id: stableUuid(`epitaph:${index}`),
        category,
        lang,
        text,
        active,
    }));
}

module.exports = { seedLibrary };
