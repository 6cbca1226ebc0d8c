'use strict';

const { stableUuid, seededRandom } = require('./ids');
const { PHOTOS } = require('../scripts/make_photos');

const PHOTO_PATH = '/api/catalog/photos/';

// The demo catalogue: a few hundred items of a stone-monument workshop, generated the same way
// on every start. Products come in families of execution variants (code "ST-101" with variants
// "ST-101-1", "ST-101-2", ...) that differ by stone and size.

const SEED_EPOCH = Date.UTC(2025, 8, 1);
const DAY = 24 * 60 * 60 * 1000;

const STONES = [
    { name: 'Габбро-диабаз', tone: 'black', color: 'Чёрный', deposit: 'Карелия', material: 'Гранит', factor: 1.0 },
    { name: 'Покостовский', tone: 'grey', color: 'Серый', deposit: 'Житомирская обл.', material: 'Гранит', factor: 0.85 },
    { name: 'Дымовский', tone: 'brown', color: 'Красно-коричневый', deposit: 'Кировоградская обл.', material: 'Гранит', factor: 1.25 },
    { name: 'Капустинский', tone: 'red', color: 'Красный', deposit: 'Кировоградская обл.', material: 'Гранит', factor: 1.2 },
    { name: 'Амфиболит', tone: 'green', color: 'Тёмно-зелёный', deposit: 'Карелия', material: 'Гранит', factor: 1.35 },
    { name: 'Мансуровский', tone: 'grey', color: 'Серый с узором', deposit: 'Урал', material: 'Гранит', factor: 1.1 },
    { name: 'Коелга', tone: 'white', color: 'Белый', deposit: 'Урал', material: 'Мрамор', factor: 1.5 },
    { name: 'Лезники', tone: 'grey', color: 'Розово-серый', deposit: 'Житомирская обл.', material: 'Гранит', factor: 1.05 },
];

// The fourteen groups of the program's fixed taxonomy, then three it does not map (the program
// gathers those under "Прочее").
const GROUPS = [
    { id: 'monuments-single', name: 'Одиночные памятники', icon: 'monument', description: 'Вертикальные и фигурные стелы на одно место' },
    { id: 'monuments-double', name: 'Двойные памятники', icon: 'monument', description: 'Широкие стелы на два места' },
    { id: 'monuments-exclusive', name: 'Эксклюзивные памятники', icon: 'monument', description: 'Авторские памятники по индивидуальному эскизу' },
    { id: 'monuments-complex', name: 'Мемориальные комплексы', icon: 'monument', description: 'Стела, тумба, цветник и ограда одним комплектом' },
    { id: 'fences-granite', name: 'Гранитные ограды', icon: 'fence', description: 'Ограды из гранитных столбиков и бордюра' },
    { id: 'fences-forged', name: 'Кованые ограды', icon: 'fence', description: 'Художественная ковка' },
    { id: 'fences-metal', name: 'Металлические ограды', icon: 'fence', description: 'Сварные ограды из профильной трубы' },
    { id: 'fences-stainless', name: 'Ограды из нержавеющей стали', icon: 'fence', description: 'Не ржавеют и не требуют покраски' },
    { id: 'accessories-sculptures', name: 'Скульптуры', icon: 'sculpture', description: 'Ангелы, скорбящие, кресты' },
    { id: 'accessories-vases', name: 'Вазы', icon: 'vase', description: 'Вазы из бронзы, латуни и полимера' },
    { id: 'accessories-granite-vases', name: 'Гранитные вазы', icon: 'vase', description: 'Точёные вазы из гранита' },
    { id: 'accessories-medallions', name: 'Медальоны', icon: 'medallion', description: 'Фотокерамика и медальоны в рамке' },
    { id: 'accessories-lamps', name: 'Лампады', icon: 'lamp', description: 'Гранитные и металлические лампады' },
    { id: 'bronze-letters', name: 'Бронзовые буквы', icon: 'letters', description: 'Накладные литые буквы и цифры' },
    { id: 'pedestals', name: 'Тумбы и подставки', icon: 'pedestal', description: 'Тумбы под стелы, подставки под вазы и лампады' },
    { id: 'flowerbeds', name: 'Цветники и плиты', icon: 'flowerbed', description: 'Цветники, накладки и надгробные плиты' },
    { id: 'services', name: 'Услуги', icon: 'service', description: 'Установка, гравировка, фотокерамика, доставка и благоустройство' },
];

// [name, shape of the photo, purposes]
const SINGLE_MONUMENTS = [
    ['Стела «Классика»', 'straight', ['Мужской', 'Женский']],
    ['Стела «Арка»', 'arch', ['Мужской', 'Женский']],
    ['Стела «Сердце»', 'heart', ['Женский']],
    ['Стела «Свеча»', 'candle', ['Мужской', 'Женский']],
    ['Стела «Волна»', 'wave', ['Женский']],
    ['Стела с крестом', 'cross', ['Мужской', 'Женский']],
    ['Стела «Берёза»', 'slant', ['Женский']],
    ['Стела «Книга»', 'book', ['Мужской']],
    ['Стела «Роза»', 'heart', ['Женский']],
    ['Стела «Капля»', 'candle', ['Женский']],
    ['Стела «Ангел»', 'arch', ['Детский', 'Женский']],
    ['Стела «Парус»', 'slant', ['Мужской']],
    ['Стела «Православная»', 'arch', ['Мужской', 'Женский']],
    ['Стела детская «Облако»', 'wave', ['Детский']],
];

const DOUBLE_MONUMENTS = [
    ['Памятник двойной «Семейный»', 'straight'],
    ['Памятник двойной «Арка»', 'arch'],
    ['Памятник двойной «Горизонт»', 'wave'],
    ['Памятник двойной с крестом', 'straight'],
    ['Памятник двойной «Две свечи»', 'arch'],
];

const EXCLUSIVE_MONUMENTS = [
    ['Памятник «Скорбящий ангел»', 'candle'],
    ['Памятник «Храм»', 'cross'],
    ['Памятник «Древо жизни»', 'candle'],
    ['Памятник «Раскрытая книга»', 'book'],
    ['Памятник «Лебедь»', 'wave'],
];

const COMPLEXES = [
    ['Комплекс «Стандарт»', 'straight'],
    ['Комплекс «Арочный»', 'arch'],
    ['Комплекс «Семейный»', 'straight'],
    ['Комплекс «Премиум»', 'arch'],
];

// [group, name, material, price per metre, photo]
const FENCES = [
    ['fences-granite', 'Ограда гранитная на столбиках', 'Гранит', 120, 'fence-granite-black'],
    ['fences-granite', 'Ограда из гранитного бордюра', 'Гранит', 140, 'fence-granite-grey'],
    ['fences-granite', 'Ограда из столбиков с цепью', 'Гранит', 160, 'fence-granite-black'],
    ['fences-forged', 'Ограда кованая «Виноград»', 'Металл', 75, 'fence-forged-iron'],
    ['fences-forged', 'Ограда кованая «Лоза»', 'Металл', 82, 'fence-forged-iron'],
    ['fences-forged', 'Ограда кованая «Пики»', 'Металл', 68, 'fence-forged-iron'],
    ['fences-metal', 'Ограда металлическая «Классика»', 'Металл', 38, 'fence-metal-iron'],
    ['fences-metal', 'Ограда сварная «Эконом»', 'Металл', 30, 'fence-metal-iron'],
    ['fences-metal', 'Ограда металлическая «Решётка»', 'Металл', 42, 'fence-metal-iron'],
    ['fences-stainless', 'Ограда из нержавеющей стали «Модерн»', 'Нержавеющая сталь', 95, 'fence-stainless-steel'],
    ['fences-stainless', 'Ограда из нержавеющей стали «Шар»', 'Нержавеющая сталь', 105, 'fence-stainless-steel'],
];

// [group, name, uom, price, photo, materials of the variants, stone variants]
const ACCESSORIES = [
    ['accessories-sculptures', 'Скульптура «Ангел с книгой»', 'pcs', 690, 'sculpture-angel', null, true],
    ['accessories-sculptures', 'Скульптура «Скорбящая»', 'pcs', 820, 'sculpture-angel', null, true],
    ['accessories-sculptures', 'Скульптура «Ангел-хранитель»', 'pcs', 540, 'sculpture-angel', null, true],
    ['accessories-sculptures', 'Крест гранитный резной', 'pcs', 310, 'monument-cross', null, true],
    ['accessories-vases', 'Ваза бронзовая «Тюльпан»', 'pcs', 120, 'vase-metal-bronze', ['Бронза', 'Латунь'], false],
    ['accessories-vases', 'Ваза бронзовая «Кубок»', 'pcs', 135, 'vase-metal-bronze', ['Бронза', 'Латунь'], false],
    ['accessories-vases', 'Ваза полимерная «Классика»', 'pcs', 35, 'vase-metal-bronze', ['Полимер'], false],
    ['accessories-vases', 'Ваза латунная «Амфора»', 'pcs', 95, 'vase-metal-bronze', ['Латунь'], false],
    ['accessories-granite-vases', 'Ваза гранитная «Тюльпан»', 'pcs', 45, 'vase-granite', null, true],
    ['accessories-granite-vases', 'Ваза гранитная «Кубок»', 'pcs', 55, 'vase-granite', null, true],
    ['accessories-granite-vases', 'Ваза гранитная «Бочонок»', 'pcs', 50, 'vase-granite', null, true],
    ['accessories-granite-vases', 'Ваза гранитная точёная', 'pcs', 70, 'vase-granite', null, true],
    ['accessories-medallions', 'Медальон фотокерамический овал 13×18', 'pcs', 95, 'medallion-oval', ['Керамика'], false],
    ['accessories-medallions', 'Медальон фотокерамический овал 18×24', 'pcs', 130, 'medallion-oval', ['Керамика'], false],
    ['accessories-medallions', 'Медальон в бронзовой рамке', 'pcs', 160, 'medallion-oval', ['Бронза', 'Латунь'], false],
    ['accessories-medallions', 'Медальон на стекле', 'pcs', 70, 'medallion-oval', ['Стекло'], false],
    ['accessories-lamps', 'Лампада гранитная «Домик»', 'pcs', 70, 'lamp-granite', null, true],
    ['accessories-lamps', 'Лампада гранитная «Часовня»', 'pcs', 95, 'lamp-granite', null, true],
    ['accessories-lamps', 'Лампада со стеклом', 'pcs', 85, 'lamp-granite', null, true],
    ['accessories-lamps', 'Лампада бронзовая подвесная', 'pcs', 110, 'vase-metal-bronze', ['Бронза'], false],
];

const LETTERS = [
    ['Буквы бронзовые «Классика»', 'letters-bronze-black'],
    ['Буквы бронзовые «Курсив»', 'letters-bronze-grey'],
    ['Буквы бронзовые «Старославянские»', 'letters-bronze-black'],
    ['Цифры бронзовые «Классика»', 'letters-bronze-grey'],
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

// Service data a catalogue item carries in its attributes, in the order the program writes
// them. `duration` is in hours; the linked groups are names of product groups.
function service(category, priceType, duration, linkedProductGroups = []) {
    const attributes = { isService: true, serviceCategory: category, priceType };
    if (duration !== null) {
        attributes.duration = duration;
    }
    attributes.linkedProductGroups = linkedProductGroups;
    return attributes;
}

const MONUMENTS = ['Одиночные памятники', 'Двойные памятники', 'Мемориальные комплексы'];
const ENGRAVED = ['Одиночные памятники', 'Двойные памятники', 'Эксклюзивные памятники'];
const FENCES_ALL = ['Гранитные ограды', 'Кованые ограды', 'Металлические ограды', 'Ограды из нержавеющей стали'];

// [name, uom, price, tags, service attributes or null, active]. Items without attributes are
// services as written by another program: the client takes their category from a tag that
// names one ("delivery", "restoration", ...) or falls back by the code. Some values on purpose
// lie outside what the program writes: a category of its own ("design"), a duration kept as
// text, a unit per sign.
const SERVICES = [
    ['Установка памятника', 'pcs', 180, ['Монтаж'], service('installation', 'fixed', 4, MONUMENTS)],
    ['Установка ограды', 'mtr', 25, ['Монтаж'], service('installation', 'perUnit', 6, FENCES_ALL)],
    ['Установка цветника', 'pcs', 70, ['Монтаж'], service('installation', 'fixed', 2, ['Цветники и плиты'])],
    ['Установка стола и скамьи', 'pcs', 60, ['Монтаж'], service('installation', 'fixed', 1.5)],
    ['Демонтаж старого памятника', 'pcs', 120, ['Монтаж'], service('installation', 'fixed', 3, MONUMENTS)],
    ['Заливка фундамента под памятник', 'pcs', 140, ['Монтаж'], service('installation', 'fixed', 5, [...MONUMENTS, 'Тумбы и подставки'])],
    ['Гравировка портрета ручная', 'pcs', 250, ['Гравировка'], service('engraving', 'fixed', '6', ENGRAVED)],
    ['Гравировка портрета лазерная', 'pcs', 160, ['Гравировка'], service('engraving', 'fixed', 2, ENGRAVED)],
    ['Гравировка текста (за знак)', 'знак', 2, ['Гравировка'], service('engraving', 'perUnit', null, ENGRAVED)],
    ['Гравировка эпитафии', 'pcs', 60, ['Гравировка'], service('engraving', 'fixed', 1.5, ENGRAVED)],
    ['Гравировка креста или иконы', 'pcs', 45, ['Гравировка'], service('engraving', 'fixed', 1, ENGRAVED)],
    ['Гравировка на обратной стороне', 'pcs', 55, ['Гравировка', 'engraving'], null],
    ['Нанесение орнамента', 'pcs', 40, ['Гравировка'], service('engraving', 'fixed', 1, ENGRAVED)],
    ['Золочение букв сусальным золотом (за знак)', 'pcs', 3.5, ['Гравировка'], service('engraving', 'perUnit', null, ENGRAVED), false],
    ['Фотокерамика овал 13×18', 'pcs', 95, ['Фотокерамика'], service('photoCeramics', 'fixed', null, ['Медальоны', ...MONUMENTS])],
    ['Фотокерамика овал 18×24', 'pcs', 130, ['Фотокерамика'], service('photoCeramics', 'fixed', null, ['Медальоны', ...MONUMENTS])],
    ['Фотокерамика прямоугольная 24×30', 'pcs', 160, ['Фотокерамика'], service('photoCeramics', 'fixed', null, ['Медальоны', ...MONUMENTS])],
    ['Укладка тротуарной плитки', 'sqm', 40, ['Благоустройство'], service('landscaping', 'perUnit', null)],
    ['Укладка гранитной плитки', 'sqm', 65, ['Благоустройство'], service('landscaping', 'perUnit', null, ['Цветники и плиты'])],
    ['Отсыпка мраморной крошкой', 'sqm', 22, ['Благоустройство'], service('landscaping', 'perUnit', null, ['Цветники и плиты'])],
    ['Благоустройство места захоронения', 'pcs', 350, ['Благоустройство'], service('landscaping', 'fixed', 16, ['Цветники и плиты', ...FENCES_ALL])],
    ['Обработка гидрофобизатором', 'sqm', 12, ['Благоустройство'], service('care', 'perUnit', null, MONUMENTS)],
    ['Покраска металлической ограды', 'mtr', 6, ['Благоустройство'], service('care', 'perUnit', null, ['Кованые ограды', 'Металлические ограды'])],
    ['Реставрация памятника', 'hour', 35, ['Реставрация', 'restoration'], null],
    ['Шлифовка и полировка', 'hour', 30, ['Реставрация'], service('restoration', 'hourly', null, MONUMENTS)],
    ['Доставка по городу', 'pcs', 40, ['Доставка'], service('delivery', 'fixed', 2)],
    ['Доставка по области', 'pcs', 90, ['Доставка', 'delivery'], null],
    // Free of charge when an order follows.
    ['Выезд замерщика', 'pcs', 0, ['Доставка'], service('delivery', 'fixed', 1)],
    ['Эскиз и 3D-макет памятника', 'pcs', 30, ['Дизайн'], service('design', 'fixed', 2, ENGRAVED)],
    ['Срочное изготовление', 'pcs', null, ['Дизайн'], null],
];

// Grave care, added after the rest of the catalogue so that the items before keep their
// generated values. [name, uom, price, tags, service attributes or null]
const CARE_SERVICES = [
    ['Уход за местом захоронения (сезон)', 'pcs', 180, ['Уход'], service('care', 'fixed', 3, ['Цветники и плиты'])],
    ['Уборка и мытьё памятника', 'pcs', 45, ['Уход', 'care'], null],
];

// Works a surveyor's visit can call for, added last for the same reason; the visit estimate
// finds them by the stems of their names (демонтаж полн/частич, вывоз, фундамент столбч/ленточ/
// плит/сва, подъём, пронос). [name, uom, price, tags, service attributes]
const VISIT_SERVICES = [
    ['Демонтаж полный: памятник, цветник и основание', 'pcs', 220, ['Монтаж'], service('installation', 'fixed', 5, MONUMENTS)],
    ['Демонтаж частичный: стела или цветник', 'pcs', 95, ['Монтаж'], service('installation', 'fixed', 2, MONUMENTS)],
    ['Вывоз мусора после демонтажа', 'pcs', 60, ['Монтаж'], service('delivery', 'fixed', 1)],
    ['Фундамент столбчатый под стелу', 'pcs', 110, ['Монтаж'], service('installation', 'fixed', 3, MONUMENTS)],
    ['Фундамент ленточный по периметру', 'mtr', 42, ['Монтаж'], service('installation', 'perUnit', null)],
    ['Фундамент плитный монолитный', 'sqm', 98, ['Монтаж'], service('installation', 'perUnit', null)],
    ['Фундамент на винтовых сваях', 'pcs', 35, ['Монтаж'], service('installation', 'perUnit', null)],
    ['Подъём и установка краном-манипулятором', 'pcs', 150, ['Монтаж'], service('installation', 'fixed', 1)],
    ['Ручной пронос материалов до участка', 'mtr', 1.5, ['Монтаж'], service('installation', 'perUnit', null)],
];

// The works price list the configurator prices installation and landscaping from:
// [code number, name, uom, price, service attributes or null]. Codes BLG-01 to BLG-40; works
// without attributes fall back to landscaping by their code.
const WORKS = [
    [1, 'Демонтаж старого памятника', 'pcs', 120, service('installation', 'fixed', 3, MONUMENTS)],
    [2, 'Ленточный фундамент по периметру участка', 'mtr', 38, service('installation', 'perUnit', null)],
    [3, 'Укладка железобетонных балок', 'pcs', 45, service('installation', 'fixed', 1)],
    [4, 'Железобетонная плита 0,20 м', 'sqm', 95, service('installation', 'perUnit', null)],
    [5, 'Железобетонная плита 0,40 м', 'sqm', 150, service('installation', 'perUnit', null)],
    [6, 'Бордюр из бессер-блока обычного', 'mtr', 32, service('landscaping', 'perUnit', null)],
    [7, 'Бордюр из бессер-блока шлифованного', 'mtr', 40, service('landscaping', 'perUnit', null)],
    [8, 'Бордюр из бессер-блока полированного', 'mtr', 48, service('landscaping', 'perUnit', null)],
    [9, 'Тротуарный борт', 'mtr', 24, service('landscaping', 'perUnit', null)],
    [10, 'Стяжка до 5 см', 'sqm', 18, null],
    [11, 'Стяжка до 8 см', 'sqm', 24, null],
    [12, 'Стяжка свыше 8 см', 'sqm', 30, null],
    [13, 'Тротуарная плитка со стяжкой', 'sqm', 52, service('landscaping', 'perUnit', null)],
    [14, 'Укладка греса 30×30', 'sqm', 45, service('landscaping', 'perUnit', null)],
    [15, 'Укладка керамогранита 60×60', 'sqm', 55, service('landscaping', 'perUnit', null)],
    [16, 'Укладка гранитных плит', 'sqm', 70, service('landscaping', 'perUnit', null, ['Цветники и плиты'])],
    [17, 'Укладка плитки (материал заказчика)', 'sqm', 35, service('landscaping', 'perUnit', null)],
    [18, 'Установка стелы до 100 см, толщина до 5 см', 'pcs', 90, service('installation', 'fixed', 3, ['Одиночные памятники'])],
    [19, 'Установка стелы средней', 'pcs', 120, service('installation', 'fixed', 4, ['Одиночные памятники'])],
    [20, 'Установка стелы массивной', 'pcs', 160, service('installation', 'fixed', 5, ['Одиночные памятники', 'Эксклюзивные памятники'])],
    [21, 'Установка двойного памятника, толщина до 5 см', 'pcs', 170, service('installation', 'fixed', 5, ['Двойные памятники'])],
    [22, 'Установка двойного памятника, толщина свыше 5 см', 'pcs', 220, service('installation', 'fixed', 6, ['Двойные памятники'])],
    [23, 'Установка гранитной ограды', 'mtr', 28, service('installation', 'perUnit', null, ['Гранитные ограды'])],
    [24, 'Установка ограды из нержавеющей стали', 'mtr', 22, service('installation', 'perUnit', null, ['Ограды из нержавеющей стали'])],
    [25, 'Установка полунадгробной плиты', 'pcs', 65, service('installation', 'fixed', 2, ['Цветники и плиты'])],
    [26, 'Установка надгробной плиты до 5 см', 'pcs', 75, service('installation', 'fixed', 2, ['Цветники и плиты'])],
    [27, 'Установка надгробной плиты свыше 5 см', 'pcs', 95, service('installation', 'fixed', 3, ['Цветники и плиты'])],
    [28, 'Декоративный щебень, мешок 20 кг', 'pcs', 9.5, service('landscaping', 'perUnit', null)],
    [29, 'Установка металлической ограды', 'mtr', 18, service('installation', 'perUnit', null, ['Металлические ограды', 'Кованые ограды'])],
    [30, 'Установка скамейки', 'pcs', 35, service('installation', 'fixed', 1)],
    [31, 'Установка стола', 'pcs', 35, service('installation', 'fixed', 1)],
    [32, 'Монтаж памятника на железобетонные балки', 'pcs', 80, service('installation', 'fixed', 3, MONUMENTS)],
    [33, 'Переустановка памятника на железобетонные балки', 'pcs', 140, service('installation', 'fixed', 5, MONUMENTS)],
    [34, 'Подсыпка грунта 15 см', 'pcs', 60, service('landscaping', 'fixed', 2)],
    [35, 'Укладка искусственного газона', 'mtr', 16, service('landscaping', 'perUnit', null)],
    [36, 'Геотекстиль с песчаной подушкой', 'sqm', 14, null],
    [37, 'Геотекстиль под щебень', 'sqm', 11, null],
    [38, 'Покраска ограды', 'mtr', 7, service('care', 'perUnit', null, FENCES_ALL)],
    [39, 'Установка ваз или шаров на цветник', 'pcs', 25, service('installation', 'fixed', 0.5, ['Вазы', 'Гранитные вазы'])],
    [40, 'Отсыпка декоративным щебнем', 'sqm', 20, service('landscaping', 'perUnit', null)],
];

// Medallions under the codes the configurator prices them by ("М-" in Cyrillic and a number).
// М-10 and М-14 are left out on purpose: the configurator then falls back to its own prices.
// [code, name, price, photo]
const CODED_MEDALLIONS = [
    ['М-01', 'Медальон керамический овальный', 125, 'medallion-oval-white'],
    ['М-03', 'Медальон керамический прямоугольный', 125, 'medallion-oval-black'],
    ['М-05', 'Медальон прямоугольный в золочёной рамке', 230, 'medallion-oval-black'],
    ['М-07', 'Медальон овальный в золочёной рамке', 335, 'medallion-oval-black'],
];

// Makers named in the "manufacturer" attribute. The first two are well formed; the last two
// carry values the program must drop (a plain http address, a phone without "+", an e-mail
// without a domain, a date that does not exist, a blank note) or lack the id altogether, so
// that the item page's maker card can be seen with and without each part. Addresses use the
// reserved .example domain.
const MANUFACTURERS = {
    karelia: {
        id: 'mf-karelia-granit',
        name: 'Карельский гранит',
        website: 'https://karelia-granit.example',
        contactsUrl: 'https://karelia-granit.example',
        partnersUrl: 'https://karelia-granit.example/partners',
        phone: '+375291234567',
        email: 'sales@karelia-granit.example',
        verifiedAt: '2025-03-05',
        orderingNote: 'Заказ через менеджера мастерской; срок поставки камня 3–4 недели.',
    },
    bronze: {
        id: 'mf-bronzolit',
        name: 'Бронзолит',
        website: 'https://bronzolit.example',
        contactsUrl: 'https://bronzolit.example/contacts',
        phone: '+375172345678',
        email: 'info@bronzolit.example',
        verifiedAt: '2025-03-05',
        orderingNote: 'Литьё под заказ от 10 знаков.',
    },
    ural: {
        id: 'mf-ural-kamen',
        name: 'Уральский камень',
        website: 'http://ural-kamen.example',
        contactsUrl: 'https://ural-kamen.example/contacts',
        phone: '375291112233',
        email: 'sales@ural-kamen',
        verifiedAt: '2025-02-30',
        orderingNote: '   ',
    },
    nameless: {
        name: 'Поставщик без идентификатора',
        website: 'https://unknown-supplier.example',
    },
};

// The maker of an item, by group; items of other groups have none. Exclusive monuments take
// turns between a well-formed maker and a malformed one.
function manufacturerFor(group, index) {
    switch (group) {
        case 'monuments-exclusive':
            return index % 2 === 0 ? MANUFACTURERS.karelia : MANUFACTURERS.ural;
        case 'monuments-complex':
            return MANUFACTURERS.ural;
        case 'accessories-sculptures':
            return index === 0 ? MANUFACTURERS.nameless : MANUFACTURERS.karelia;
        case 'bronze-letters':
        case 'accessories-vases':
            return MANUFACTURERS.bronze;
        default:
            return null;
    }
}

function roundTo(value, step) {
    return Math.round(value / step) * step;
}

function iso(ms) {
    return new Date(ms).toISOString();
}

// Photos are served by this server under /api/catalog/photos/; an item keeps the path, and the
// routes answer it as a full address of the server the client talks to.
const PHOTO_NAMES = new Set(PHOTOS.map(([name]) => name));

function photoUrl(name) {
    if (!PHOTO_NAMES.has(name)) {
        throw new Error(`no demo photo ${name}`);
    }
    return `${PHOTO_PATH}${name}.png`;
}

// The photos of a kind: the one in the stone's tone first, then the others of that kind.
function photoUrls(kind, tone) {
    const names = [...PHOTO_NAMES].filter((name) => name.startsWith(`${kind}-`));
    names.sort((a, b) => Number(b.endsWith(`-${tone}`)) - Number(a.endsWith(`-${tone}`)));
    return names.slice(0, 2).map(photoUrl);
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
        if (fields.manufacturer) {
            attributes.manufacturer = { ...fields.manufacturer };
        }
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
            images: fields.images || [],
            tags: fields.tags || [],
            active: fields.active ?? !random.chance(0.03),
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
    // extraDimensions (size → more keys) adds the pedestal and flower bed of a complex.
    stoneFamily({ prefix, number, group, baseName, form, stones, sizes, axes, basePrice, tags, describe, productionDays, photo, manufacturer, components, extraDimensions }) {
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
                    dimensions: {
                        [axes[0]]: a * 10,
                        [axes[1]]: b * 10,
                        [axes[2]]: c * 10,
                        ...(extraDimensions ? extraDimensions(size) : {}),
                    },
                    weight: Math.round((volumeCm3 * (stone.material === 'Мрамор' ? 2.7 : 2.9)) / 100) / 10,
                    productionDays,
                    warrantyYears: stone.material === 'Мрамор' ? 10 : 25,
                    productFamily: family,
                    images: photo ? photo(stone, variant) : [],
                    manufacturer,
                    components,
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
        const monumentPhoto = (shape) => (stone) => photoUrls(`monument-${shape}`, stone.tone);

        SINGLE_MONUMENTS.forEach(([name, shape, purposes], index) => {
            const child = purposes.includes('Детский') && purposes.length === 1;
            const tags = [...purposes];
            if (index % 5 === 0) {
                tags.push('Хит продаж');
            }
            if (index % 7 === 3) {
                tags.push('Новинка');
            }
            this.stoneFamily({
                prefix: 'PM',
                number: 11 + index,
                group: 'monuments-single',
                baseName: name,
                form: shape === 'straight' ? 'Прямоугольная' : shape === 'arch' ? 'Арочная' : 'Фигурная',
                stones: stoneSets[index % stoneSets.length],
                sizes: child ? [[70, 40, 5], [80, 40, 6]] : [[100, 50, 8], [120, 60, 8]],
                axes: ['stelaH', 'stelaW', 'stelaD'],
                basePrice: roundTo(380 + random.int(0, 50) * 10, 5),
                tags,
                productionDays: random.int(14, 35),
                photo: monumentPhoto(shape),
                describe: (stone, sizeText) =>
                    `Стела из камня «${stone.name}» (${stone.material.toLowerCase()}, ${stone.color.toLowerCase()}), ` +
                    `полировка лицевой стороны и торцов. Размер ${sizeText}.`,
            });
        });

        DOUBLE_MONUMENTS.forEach(([name, shape], index) => {
            this.stoneFamily({
                prefix: 'PM',
                number: 41 + index,
                group: 'monuments-double',
                baseName: name,
                form: 'Горизонтальная',
                stones: stoneSets[(index + 1) % stoneSets.length],
                sizes: [[100, 120, 8], [100, 140, 8]],
                axes: ['stelaH', 'stelaW', 'stelaD'],
                basePrice: roundTo(820 + random.int(0, 40) * 10, 5),
                tags: ['Семейный', ...(index === 0 ? ['Хит продаж'] : [])],
                productionDays: random.int(21, 40),
                components: ['Стела', 'Тумба'],
                extraDimensions: ([, width]) => ({ tumbaW: (width + 10) * 10, tumbaH: 150, tumbaD: 200 }),
                photo: (stone) => photoUrls('monument-double', stone.tone),
                describe: (stone, sizeText) => `Двойной памятник из камня «${stone.name}» с местом для двух портретов. Размер ${sizeText}.`,
            });
        });

        EXCLUSIVE_MONUMENTS.forEach(([name, shape], index) => {
            const stones = index % 2 === 0 ? [gabbro, amfibolit] : [koelga, kapust];
            this.stoneFamily({
                prefix: 'PM',
                number: 61 + index,
                group: 'monuments-exclusive',
                baseName: name,
                form: 'Фигурная',
                stones,
                sizes: [[140, 70, 12]],
                axes: ['stelaH', 'stelaW', 'stelaD'],
                basePrice: roundTo(2400 + random.int(0, 120) * 10, 5),
                tags: ['Мужской', 'Женский', 'Эксклюзив'],
                productionDays: random.int(45, 90),
                manufacturer: manufacturerFor('monuments-exclusive', index),
                photo: (stone) => [...photoUrls('monument-exclusive', stone.tone), ...photoUrls(`monument-${shape}`, stone.tone)],
                describe: (stone, sizeText) => `Авторская работа из камня «${stone.name}», ручная резьба. Размер ${sizeText}.`,
            });
        });

        COMPLEXES.forEach(([name, shape], index) => {
            this.stoneFamily({
                prefix: 'MK',
                number: 81 + index,
                group: 'monuments-complex',
                baseName: name,
                form: shape === 'arch' ? 'Арочная' : 'Прямоугольная',
                stones: [gabbro, dymov],
                sizes: [[100, 50, 8], [120, 60, 8]],
                axes: ['stelaH', 'stelaW', 'stelaD'],
                basePrice: roundTo(1500 + random.int(0, 60) * 10, 5),
                tags: index === 2 ? ['Семейный'] : ['Мужской', 'Женский'],
                productionDays: random.int(30, 50),
                photo: (stone) => photoUrls('monument-complex', stone.tone),
                describe: (stone, sizeText) =>
                    `Комплект из камня «${stone.name}»: стела ${sizeText}, тумба, цветник и гранитная ограда.`,
                manufacturer: manufacturerFor('monuments-complex', index),
                components: ['Стела', 'Тумба', 'Цветник', 'Ограда'],
                extraDimensions: ([height, width]) => ({
                    tumbaW: (width + 10) * 10,
                    tumbaH: 150,
                    tumbaD: 200,
                    tsvetnikW: width * 10,
                    tsvetnikH: 100,
                    tsvetnikD: height * 10,
                }),
            });
        });

        FENCES.forEach(([group, name, material, perMetre, photo], index) => {
            const family = `OG-${21 + index}`;
            [[200, 180], [220, 200], [250, 220]].forEach(([length, width], sizeIndex) => {
                const perimeterM = (2 * (length + width)) / 100;
                const stone = material === 'Гранит' ? gabbro : null;
                const sizeText = `${length}×${width} см`;
                const attributes = { Материал: material, Размер: sizeText };
                if (stone) {
                    attributes.Цвет = stone.color;
                }
                // Priced by the running metre, as the configurator's fence estimate reads it.
                this.add({
                    code: `${family}-${sizeIndex + 1}`,
                    group,
                    name: `${name} ${length}×${width}`,
                    description: `${name}, периметр ${perimeterM.toFixed(1)} м. Размер ${sizeText}. Цена за погонный метр.`,
                    uom: 'mtr',
                    basePrice: roundTo(perMetre * (1 + sizeIndex * 0.08), 0.5),
                    tags: [],
                    attributes,
                    material,
                    stone,
                    weight: null,
                    productionDays: random.int(5, 20),
                    warrantyYears: material === 'Металл' ? 5 : 25,
                    productFamily: family,
                    images: [photoUrl(photo)],
                });
            });
        });

        // What some accessories are assembled from.
        const accessoryComponents = {
            'Медальон в бронзовой рамке': ['Медальон', 'Рамка', 'Крепёж'],
            'Лампада со стеклом': ['Корпус', 'Стекло', 'Крышка'],
        };
        ACCESSORIES.forEach(([group, name, uom, price, photo, materials, ofStone], index) => {
            const family = `AK-${31 + index}`;
            const variants = ofStone ? [gabbro, pokost] : materials;
            variants.forEach((variant, variantIndex) => {
                const stone = ofStone ? variant : null;
                const material = ofStone ? variant.material : variant;
                const label = ofStone ? variant.name.toLowerCase() : variant.toLowerCase();
                this.add({
                    code: `${family}-${variantIndex + 1}`,
                    group,
                    name: `${name}, ${label}`,
                    description: ofStone ? `${name} из камня «${variant.name}».` : `${name}, материал: ${label}.`,
                    uom,
                    basePrice: roundTo(price * (ofStone ? variant.factor : 1 + variantIndex * 0.2), 0.5),
                    tags: [],
                    attributes: stone ? { Материал: stone.material, Цвет: stone.color } : { Материал: material },
                    material,
                    stone,
                    productionDays: random.int(3, 14),
                    warrantyYears: 10,
                    productFamily: family,
                    manufacturer: manufacturerFor(group, index),
                    components: accessoryComponents[name],
                    images: PHOTO_NAMES.has(photo) ? [photoUrl(photo)] : photoUrls(photo, stone ? stone.tone : 'white'),
                });
            });
        });

        LETTERS.forEach(([name, photo], index) => {
            const family = `BB-${51 + index}`;
            [3, 4, 5].forEach((height, sizeIndex) => {
                this.add({
                    code: `${family}-${sizeIndex + 1}`,
                    group: 'bronze-letters',
                    name: `${name}, высота ${height} см`,
                    description: `Литые накладные знаки из бронзы высотой ${height} см, крепление на шпильках.`,
                    uom: 'pcs',
                    basePrice: roundTo(4 + height * 1.6 + index, 0.5),
                    tags: [],
                    attributes: { Материал: 'Бронза', Высота: `${height} см` },
                    material: 'Бронза',
                    productionDays: random.int(3, 10),
                    warrantyYears: 15,
                    inStock: sizeIndex < 2,
                    productFamily: family,
                    manufacturer: manufacturerFor('bronze-letters', index),
                    images: [photoUrl(photo)],
                });
            });
        });

        PEDESTALS.forEach((name, index) => {
            this.stoneFamily({
                prefix: 'TU',
                number: 61 + index,
                group: 'pedestals',
                baseName: name,
                form: null,
                stones: [gabbro, pokost],
                sizes: [[60, 20, 15], [70, 25, 15]],
                axes: ['tumbaW', 'tumbaD', 'tumbaH'],
                basePrice: roundTo(110 + random.int(0, 15) * 10, 5),
                tags: [],
                productionDays: random.int(7, 21),
                photo: (stone) => photoUrls('pedestal', stone.tone),
                describe: (stone, sizeText) => `Тумба под стелу из камня «${stone.name}». Размер ${sizeText}.`,
            });
        });

        FLOWERBEDS.forEach((name, index) => {
            this.stoneFamily({
                prefix: 'CV',
                number: 71 + index,
                group: 'flowerbeds',
                baseName: name,
                form: null,
                stones: [gabbro, index % 2 === 0 ? pokost : kapust],
                sizes: name.includes('детский') ? [[80, 40, 5], [100, 50, 5]] : [[100, 50, 5], [120, 60, 5]],
                axes: ['tsvetnikD', 'tsvetnikW', 'tsvetnikH'],
                basePrice: roundTo(150 + random.int(0, 25) * 10, 5),
                tags: name.includes('детский') ? ['Детский'] : [],
                productionDays: random.int(7, 21),
                photo: (stone) => photoUrls(name.includes('плита') ? 'slab' : 'flowerbed', stone.tone),
                describe: (stone, sizeText) => `${name} из камня «${stone.name}», полированный. Размер ${sizeText}.`,
            });
        });

        SERVICES.forEach(([name, uom, price, tags, attributes, active], index) => {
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
                attributes: structuredClone(attributes ?? {}),
                active: active ?? true,
                inStock: false,
                productionDays: random.int(1, 7),
                images: tags.includes('Монтаж') ? [photoUrl('service-install')] : [],
            });
        });

        WORKS.forEach(([number, name, uom, price, attributes]) => {
            this.add({
                code: `BLG-${String(number).padStart(2, '0')}`,
                group: 'services',
                name,
                description: null,
                uom,
                basePrice: price,
                tags: ['Услуга', 'Монтаж'],
                attributes: structuredClone(attributes ?? {}),
                active: true,
                inStock: false,
                productionDays: 1,
            });
        });

        CODED_MEDALLIONS.forEach(([code, name, price, photo]) => {
            this.add({
                code,
                group: 'accessories-medallions',
                name,
                description: `${name}, фотокерамика с портретом по фотографии заказчика.`,
                uom: 'pcs',
                basePrice: price,
                tags: [],
                attributes: { Материал: 'Керамика' },
                material: 'Керамика',
                active: true,
                productionDays: 7,
                warrantyYears: 10,
                images: [photoUrl(photo)],
            });
        });

        [...CARE_SERVICES, ...VISIT_SERVICES].forEach(([name, uom, price, tags, attributes], index) => {
            this.add({
                code: `SV-${501 + SERVICES.length + index}`,
                group: 'services',
                name,
                description: null,
                uom,
                basePrice: price,
                tags: ['Услуга', ...tags],
                attributes: structuredClone(attributes ?? {}),
                active: true,
                inStock: false,
                productionDays: random.int(1, 7),
            });
        });

        // Exclusive work is priced on request; its stock is never known in advance.
        for (const { item } of this.items) {
            if (item.group === 'monuments-exclusive' && item.code.endsWith('-2')) {
                item.attributes.priceStatus = 'unknown';
                item.attributes.availability = 'unknown';
            }
        }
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

module.exports = { seedCatalog, PHOTO_PATH };
