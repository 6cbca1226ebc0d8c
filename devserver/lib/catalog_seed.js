'use strict';

const { stableUuid, seededRandom } = require('./ids');

// The demo catalogue: a few hundred items of a stone-monument workshop, generated the same way
// on every start. Products come in families of execution variants (code "ST-101" with variants
// "ST-101-1", "ST-101-2", ...) that differ by stone and size.

const SEED_EPOCH = Date.UTC(2025, 8, 1);
const DAY = 24 * 60 * 60 * 1000;

const STONES = [
    { name: 'Габбро-диабаз', color: 'Чёрный', deposit: 'Карелия', material: 'Гранит', factor: 1.0 },
    { name: 'Покостовский', color: 'Серый', deposit: 'Житомирская обл.', material: 'Гранит', factor: 0.85 },
    { name: 'Дымовский', color: 'Красно-коричневый', deposit: 'Кировоградская обл.', material: 'Гранит', factor: 1.25 },
    { name: 'Капустинский', color: 'Красный', deposit: 'Кировоградская обл.', material: 'Гранит', factor: 1.2 },
    { name: 'Амфиболит', color: 'Тёмно-зелёный', deposit: 'Карелия', material: 'Гранит', factor: 1.35 },
    { name: 'Мансуровский', color: 'Серый с узором', deposit: 'Урал', material: 'Гранит', factor: 1.1 },
    { name: 'Коелга', color: 'Белый', deposit: 'Урал', material: 'Мрамор', factor: 1.5 },
    { name: 'Лезники', color: 'Розово-серый', deposit: 'Житомирская обл.', material: 'Гранит', factor: 1.05 },
];

const GROUPS = [
    { id: 'monuments', name: 'Памятники', icon: 'monument', description: 'Вертикальные и фигурные стелы из гранита и мрамора' },
    { id: 'pedestals', name: 'Тумбы и подставки', icon: 'pedestal', description: 'Тумбы под стелы, подставки под вазы и лампады' },
    { id: 'flowerbeds', name: 'Цветники', icon: 'flowerbed', description: 'Цветники, накладки и надгробные плиты' },
    { id: 'fences', name: 'Ограды', icon: 'fence', description: 'Гранитные и металлические ограды' },
    { id: 'accessories', name: 'Вазы, лампады и благоустройство', icon: 'vase', description: 'Вазы, лампады, плитка, столы и скамьи' },
    { id: 'services', name: 'Услуги', icon: 'service', description: 'Установка, гравировка, фотокерамика, доставка и благоустройство' },
];

const MONUMENTS = [
    ['Стела «Классика»', 'Прямоугольная', ['Мужской', 'Женский']],
    ['Стела «Арка»', 'Арочная', ['Мужской', 'Женский']],
    ['Стела «Сердце»', 'Фигурная', ['Женский']],
    ['Стела «Свеча»', 'Фигурная', ['Мужской', 'Женский']],
    ['Стела «Волна»', 'Фигурная', ['Женский']],
    ['Стела с крестом', 'Прямоугольная', ['Мужской', 'Женский']],
    ['Стела «Берёза»', 'Фигурная', ['Женский']],
    ['Стела «Книга»', 'Фигурная', ['Мужской']],
    ['Стела «Роза»', 'Фигурная', ['Женский']],
    ['Стела «Голубка»', 'Фигурная', ['Женский']],
    ['Стела «Капля»', 'Фигурная', ['Женский']],
    ['Стела «Ангел»', 'Фигурная', ['Детский', 'Женский']],
    ['Стела «Лампада»', 'Фигурная', ['Мужской', 'Женский']],
    ['Стела «Парус»', 'Фигурная', ['Мужской']],
    ['Стела «Купол»', 'Арочная', ['Мужской', 'Женский']],
    ['Стела «Горизонт»', 'Горизонтальная', ['Мужской']],
    ['Стела фигурная «Лилия»', 'Фигурная', ['Женский']],
    ['Стела двойная «Семейная»', 'Горизонтальная', ['Семейный']],
    ['Стела детская «Облако»', 'Фигурная', ['Детский']],
    ['Стела «Православная»', 'Арочная', ['Мужской', 'Женский']],
];

const PEDESTALS = [
    'Тумба прямоугольная',
    'Тумба с фаской',
    'Тумба фигурная «Волна»',
    'Подставка под вазу',
    'Тумба двойная',
    'Тумба с нишей для лампады',
    'Подставка ступенчатая',
    'Тумба скруглённая',
];

const FLOWERBEDS = [
    'Цветник прямоугольный',
    'Цветник на ножках',
    'Цветник «Полукруг»',
    'Цветник двойной',
    'Цветник-накладка',
    'Цветник фигурный «Волна»',
    'Цветник с тумбой',
    'Надгробная плита',
    'Цветник детский',
    'Цветник угловой',
];

const FENCES = [
    ['Ограда гранитная на столбиках', 'Гранит'],
    ['Ограда из гранитного бордюра', 'Гранит'],
    ['Ограда из столбиков с цепью', 'Гранит'],
    ['Ограда металлическая «Классика»', 'Металл'],
    ['Ограда кованая «Виноград»', 'Металл'],
    ['Ограда металлическая «Пики»', 'Металл'],
    ['Ограда кованая «Лоза»', 'Металл'],
    ['Ограда сварная «Эконом»', 'Металл'],
];

const ACCESSORIES = [
    ['Ваза гранитная «Тюльпан»', 'pcs', 45],
    ['Ваза гранитная «Кубок»', 'pcs', 55],
    ['Лампада гранитная «Домик»', 'pcs', 70],
    ['Лампада со стеклом', 'pcs', 85],
    ['Крест гранитный накладной', 'pcs', 60],
    ['Плитка гранитная 30×30', 'sqm', 55],
    ['Плитка гранитная 40×40', 'sqm', 62],
    ['Скамья гранитная', 'pcs', 260],
    ['Стол гранитный', 'pcs', 230],
    ['Бордюр гранитный', 'mtr', 38],
];

const SERVICES = [
    ['Установка памятника', 'pcs', 180, ['Монтаж']],
    ['Установка ограды', 'mtr', 25, ['Монтаж']],
    ['Установка цветника', 'pcs', 70, ['Монтаж']],
    ['Установка стола и скамьи', 'pcs', 60, ['Монтаж']],
    ['Демонтаж старого памятника', 'pcs', 120, ['Монтаж']],
    ['Заливка фундамента под памятник', 'pcs', 140, ['Монтаж']],
    ['Гравировка портрета ручная', 'pcs', 250, ['Гравировка']],
    ['Гравировка портрета лазерная', 'pcs', 160, ['Гравировка']],
    ['Гравировка текста (за знак)', 'pcs', 2, ['Гравировка']],
    ['Гравировка эпитафии', 'pcs', 60, ['Гравировка']],
    ['Гравировка креста или иконы', 'pcs', 45, ['Гравировка']],
    ['Гравировка на обратной стороне', 'pcs', 55, ['Гравировка']],
    ['Нанесение орнамента', 'pcs', 40, ['Гравировка']],
    ['Золочение букв сусальным золотом (за знак)', 'pcs', 3.5, ['Гравировка']],
    ['Фотокерамика овал 13×18', 'pcs', 95, ['Фотокерамика']],
    ['Фотокерамика овал 18×24', 'pcs', 130, ['Фотокерамика']],
    ['Фотокерамика прямоугольная 24×30', 'pcs', 160, ['Фотокерамика']],
    ['Укладка тротуарной плитки', 'sqm', 40, ['Благоустройство']],
    ['Укладка гранитной плитки', 'sqm', 65, ['Благоустройство']],
    ['Отсыпка мраморной крошкой', 'sqm', 22, ['Благоустройство']],
    ['Благоустройство места захоронения', 'pcs', 350, ['Благоустройство']],
    ['Обработка гидрофобизатором', 'sqm', 12, ['Благоустройство']],
    ['Покраска металлической ограды', 'mtr', 6, ['Благоустройство']],
    ['Реставрация памятника', 'hour', 35, ['Реставрация']],
    ['Шлифовка и полировка', 'hour', 30, ['Реставрация']],
    ['Доставка по городу', 'pcs', 40, ['Доставка']],
    ['Доставка по области', 'pcs', 90, ['Доставка']],
    ['Выезд замерщика', 'pcs', 25, ['Доставка']],
    ['Эскиз и 3D-макет памятника', 'pcs', 30, ['Дизайн']],
    ['Срочное изготовление', 'pcs', null, ['Дизайн']],
];

function roundTo(value, step) {
    return Math.round(value / step) * step;
}

function iso(ms) {
    return new Date(ms).toISOString();
}

class CatalogBuilder {
    constructor(tenantId) {
        this.tenantId = tenantId;
        this.random = seededRandom(`catalog:${tenantId}`);
        this.items = [];
    }

    dates() {
        const created = SEED_EPOCH - this.random.int(20, 420) * DAY - this.random.int(0, DAY - 1);
        const updated = Math.min(SEED_EPOCH - 1, created + this.random.int(0, 30) * DAY + this.random.int(0, DAY - 1));
        return { createdAt: iso(created), updatedAt: iso(updated) };
    }

    add(fields) {
        const random = this.random;
        const price = fields.basePrice;
        const attributes = { ...(fields.attributes || {}) };
        if (price !== null && price > 0) {
            attributes.costPrice = roundTo(price * (0.55 + random.next() * 0.15), 0.5);
        }
        if (fields.group !== 'services' && random.chance(0.06)) {
            attributes.availability = 'unknown';
        }
        if (fields.group !== 'services' && random.chance(0.03)) {
            attributes.priceStatus = 'unknown';
        }
        const item = {
            id: stableUuid(`${this.tenantId}:item:${fields.code}`),
            code: fields.code,
            group: fields.group,
            name: fields.name,
            description: fields.description ?? null,
            uom: fields.uom || 'pcs',
            basePrice: price ?? 0,
            minStep: 1,
            vatRate: 20,
            images: [],
            tags: fields.tags || [],
            active: !random.chance(0.03),
            attributes,
            material: fields.material ?? null,
            stoneName: fields.stone ? fields.stone.name : null,
            stoneColor: fields.stone ? fields.stone.color : null,
            dimensions: fields.dimensions ?? null,
            weight: fields.weight ?? null,
            productionDays: fields.productionDays ?? null,
            warrantyYears: fields.warrantyYears ?? null,
            inStock: fields.inStock ?? random.chance(0.45),
            components: fields.components || [],
            priceFrom: fields.priceFrom ?? null,
            priceTo: fields.priceTo ?? null,
            productFamily: fields.productFamily ?? null,
            ...this.dates(),
        };
        this.items.push({ item, popularity: random.int(0, 1000) });
    }

    stoneAttributes(stone, form, sizeText) {
        const attributes = {
            Материал: stone.material,
            Цвет: stone.color,
            Месторождение: stone.deposit,
            Размер: sizeText,
        };
        if (form) {
            attributes.Форма = form;
        }
        return attributes;
    }

    // Family of stone products: every stone of `stones` in every size of `sizes`.
    stoneFamily({ prefix, number, group, baseName, form, stones, sizes, axes, basePrice, tags, describe, productionDays }) {
        const family = `${prefix}-${number}`;
        let variant = 0;
        for (const stone of stones) {
            for (const size of sizes) {
                variant += 1;
                const [a, b, c] = size;
                const sizeText = `${a}×${b}×${c} см`;
                const volumeCm3 = a * b * c;
                const areaFactor = (a * b) / (sizes[0][0] * sizes[0][1]);
                this.add({
                    code: `${family}-${variant}`,
                    group,
                    name: `${baseName} ${a}×${b}×${c}, ${stone.name.toLowerCase()}`,
                    description: describe(stone, sizeText),
                    uom: 'pcs',
                    basePrice: roundTo(basePrice * stone.factor * areaFactor, 5),
                    tags,
                    attributes: this.stoneAttributes(stone, form, sizeText),
                    material: stone.material,
                    stone,
                    dimensions: { [axes[0]]: a * 10, [axes[1]]: b * 10, [axes[2]]: c * 10, unit: 'mm' },
                    weight: Math.round((volumeCm3 * (stone.material === 'Мрамор' ? 2.7 : 2.9)) / 100) / 10,
                    productionDays,
                    warrantyYears: stone.material === 'Мрамор' ? 10 : 25,
                    productFamily: family,
                });
            }
        }
    }

    build() {
        const random = this.random;
        const [gabbro, pokost, dymov, kapust, amfibolit, mansur, koelga, lezniki] = STONES;
        const stoneSets = [
            [gabbro, pokost, dymov],
            [gabbro, kapust, mansur],
            [gabbro, amfibolit, lezniki],
            [gabbro, pokost, koelga],
        ];

        MONUMENTS.forEach(([name, form, purposes], index) => {
            const child = purposes.includes('Детский');
            const wide = form === 'Горизонтальная';
            const sizes = child ? [[70, 40, 5], [80, 40, 6]] : wide ? [[80, 120, 8], [90, 140, 8]] : [[100, 50, 8], [120, 60, 8]];
            const tags = [...purposes];
            if (index % 5 === 0) {
                tags.push('Хит продаж');
            }
            if (index % 7 === 3) {
                tags.push('Новинка');
            }
            this.stoneFamily({
                prefix: 'ST',
                number: 101 + index,
                group: 'monuments',
                baseName: name,
                form,
                stones: stoneSets[index % stoneSets.length],
                sizes,
                axes: ['height', 'width', 'thickness'],
                basePrice: roundTo(380 + random.int(0, 50) * 10, 5),
                tags,
                productionDays: random.int(14, 35),
                describe: (stone, sizeText) =>
                    `${form} стела из камня «${stone.name}» (${stone.material.toLowerCase()}, ${stone.color.toLowerCase()}), ` +
                    `полировка лицевой стороны и торцов. Размер ${sizeText}.`,
            });
        });

        PEDESTALS.forEach((name, index) => {
            this.stoneFamily({
                prefix: 'PD',
                number: 201 + index,
                group: 'pedestals',
                baseName: name,
                form: null,
                stones: [gabbro, pokost],
                sizes: [[60, 20, 15], [70, 25, 15]],
                axes: ['width', 'depth', 'height'],
                basePrice: roundTo(110 + random.int(0, 15) * 10, 5),
                tags: [],
                productionDays: random.int(7, 21),
                describe: (stone, sizeText) => `Тумба под стелу из камня «${stone.name}». Размер ${sizeText}.`,
            });
        });

        FLOWERBEDS.forEach((name, index) => {
            this.stoneFamily({
                prefix: 'CV',
                number: 301 + index,
                group: 'flowerbeds',
                baseName: name,
                form: null,
                stones: [gabbro, index % 2 === 0 ? pokost : dymov],
                sizes: name.includes('детский') ? [[80, 40, 5], [100, 50, 5]] : [[100, 50, 5], [120, 60, 5]],
                axes: ['length', 'width', 'thickness'],
                basePrice: roundTo(150 + random.int(0, 25) * 10, 5),
                tags: name.includes('детский') ? ['Детский'] : [],
                productionDays: random.int(7, 21),
                describe: (stone, sizeText) => `${name} из камня «${stone.name}», полированный. Размер ${sizeText}.`,
            });
        });

        FENCES.forEach(([name, material], index) => {
            const family = `OG-${401 + index}`;
            [[200, 180], [220, 200], [250, 220]].forEach(([length, width], sizeIndex) => {
                const perimeterM = (2 * (length + width)) / 100;
                const perMetre = material === 'Гранит' ? 120 + index * 20 : 35 + index * 8;
                const stone = material === 'Гранит' ? gabbro : null;
                const sizeText = `${length}×${width} см`;
                const attributes = { Материал: material, Размер: sizeText };
                if (stone) {
                    attributes.Цвет = stone.color;
                }
                this.add({
                    code: `${family}-${sizeIndex + 1}`,
                    group: 'fences',
                    name: `${name} ${length}×${width}`,
                    description: `${name}, периметр ${perimeterM.toFixed(1)} м. Размер ${sizeText}.`,
                    uom: 'pcs',
                    basePrice: roundTo(perimeterM * perMetre, 5),
                    tags: [],
                    attributes,
                    material,
                    stone,
                    dimensions: { length: length * 10, width: width * 10, unit: 'mm' },
                    weight: null,
                    productionDays: random.int(5, 20),
                    warrantyYears: material === 'Гранит' ? 25 : 5,
                    productFamily: family,
                });
            });
        });

        ACCESSORIES.forEach(([name, uom, price], index) => {
            const family = `AK-${601 + index}`;
            [gabbro, pokost].forEach((stone, stoneIndex) => {
                this.add({
                    code: `${family}-${stoneIndex + 1}`,
                    group: 'accessories',
                    name: `${name}, ${stone.name.toLowerCase()}`,
                    description: `${name} из камня «${stone.name}».`,
                    uom,
                    basePrice: roundTo(price * stone.factor, 0.5),
                    tags: [],
                    attributes: { Материал: stone.material, Цвет: stone.color },
                    material: stone.material,
                    stone,
                    productionDays: random.int(3, 14),
                    warrantyYears: 10,
                    productFamily: family,
                });
            });
        });

        SERVICES.forEach(([name, uom, price, tags], index) => {
            this.add({
                code: `SV-${501 + index}`,
                group: 'services',
                name,
                description: null,
                uom,
                basePrice: price ?? 0,
                priceFrom: price === null ? 100 : null,
                priceTo: price === null ? 500 : null,
                tags: ['Услуга', ...tags],
                attributes: {},
                inStock: false,
                productionDays: random.int(1, 7),
            });
        });

        return this.items;
    }
}

// Returns { groups: [{group, updatedAt}], items: [{item, popularity}] } for one organisation.
function seedCatalog(tenantId) {
    const items = new CatalogBuilder(tenantId).build();
    const groups = GROUPS.map((group, index) => ({
        group: {
            id: group.id,
            name: group.name,
            icon: group.icon,
            description: group.description,
            parentGroupId: null,
            coverUri: null,
            sortOrder: index + 1,
            deleted: false,
        },
        updatedAt: SEED_EPOCH - 400 * DAY + index * 1000,
    }));
    return { groups, items };
}

module.exports = { seedCatalog };
