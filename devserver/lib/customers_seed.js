'use strict';

const { stableUuid, seededRandom } = require('./ids');
const { customerRecord, deceasedRecord } = require('./routes/customers_routes');

// Demo customers of one organisation: invented names, phones written the many ways people write
// them, e-mails, a few passports, deceased persons with their graves, and custom fields with
// values and a change log. The same on every start, ids included.

const MALE = {
    surnames: ['Ковальчук', 'Новик', 'Шевчук', 'Мельник', 'Жук', 'Кравченко', 'Бондарь', 'Лукашевич', 'Козловский', 'Сидоренко', 'Ткачук', 'Гурин', 'Зайцев', 'Романович', 'Климович', 'Савицкий', 'Петрашевич', 'Марченко', 'Войтович', 'Ярошевич', 'Дашкевич', 'Латушко', 'Гончаренко', 'Рябцев', 'Прокопович'],
    names: ['Александр', 'Сергей', 'Андрей', 'Дмитрий', 'Виктор', 'Николай', 'Владимир', 'Игорь', 'Павел', 'Олег', 'Юрий', 'Михаил', 'Геннадий', 'Василий', 'Артём'],
};
const FEMALE = {
    names: ['Ольга', 'Татьяна', 'Наталья', 'Елена', 'Светлана', 'Ирина', 'Людмила', 'Галина', 'Анна', 'Марина', 'Валентина', 'Нина', 'Жанна', 'Алеся', 'Екатерина'],
};
const PATRONYMIC_ROOTS = ['Александров', 'Сергеев', 'Иванов', 'Петров', 'Николаев', 'Владимиров', 'Михайлов', 'Васильев', 'Викторов', 'Степанов', 'Григорьев', 'Фёдоров'];

// Surnames that take "-а" (or "-ая") in the feminine; the others stay the same.
function feminineSurname(surname) {
    if (/(ов|ев|ин|ёв)$/.test(surname)) return `${surname}а`;
    if (/[сц]кий$/.test(surname)) return surname.replace(/кий$/, 'кая');
    return surname;
}

const TRANSLIT = {
    а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', е: 'e', ё: 'e', ж: 'zh', з: 'z', и: 'i', й: 'y', к: 'k', л: 'l', м: 'm', н: 'n', о: 'o', п: 'p',
    р: 'r', с: 's', т: 't', у: 'u', ф: 'f', х: 'kh', ц: 'ts', ч: 'ch', ш: 'sh', щ: 'sch', ъ: '', ы: 'y', ь: '', э: 'e', ю: 'yu', я: 'ya',
};
const translit = (text) => [...text.toLowerCase()].map((c) => TRANSLIT[c] ?? c).join('');

const STREETS = ['ул. Притыцкого', 'пр-т Независимости', 'ул. Якуба Коласа', 'ул. Сурганова', 'ул. Кальварийская', 'ул. Ленина', 'ул. Советская', 'ул. Гагарина', 'пер. Садовый', 'ул. Молодёжная'];
const TOWNS = ['г. Минск', 'г. Минск', 'г. Минск', 'г. Борисов', 'г. Молодечно', 'г. Гродно', 'г. Брест', 'г. Могилёв', 'г. Гомель', 'г. Витебск', 'аг. Колодищи', 'г. Заславль'];
const MAIL_DOMAINS = ['mail.ru', 'gmail.com', 'yandex.by', 'tut.by', 'inbox.ru'];
const ISSUERS = ['Фрунзенским РУВД г. Минска', 'Московским РУВД г. Минска', 'Борисовским РОВД', 'Ленинским РОВД г. Гродно', 'Октябрьским РОВД г. Могилёва'];

// Burial places; about half of the graves carry the coordinates of the cemetery.
const CEMETERIES = [
    ['Северное кладбище, г. Минск', 54.0217, 27.5466],
    ['Восточное кладбище, г. Минск', 53.9381, 27.6602],
    ['Чижовское кладбище, г. Минск', 53.8477, 27.6133],
    ['Западное кладбище, Минский р-н', 53.9075, 27.3841],
    ['Кладбище «Колодищи», Минский р-н', 53.9460, 27.7840],
    ['Городское кладбище, г. Борисов', 54.2436, 28.5300],
    ['Кладбище «Лесное», г. Гродно', 53.6470, 23.8860],
    ['Гарнизонное кладбище, г. Брест', 52.0800, 23.7000],
];

// A number's national nine digits: a mobile operator code, or a landline area code of 2 to 4
// digits, then the subscriber number.
const MOBILE_CODES = ['29', '29', '33', '44', '25'];
const AREA_CODES = ['17', '17', '17', '152', '162', '212', '222', '232', '1771', '1512'];

function groupedSubscriber(rest) {
    if (rest.length === 7) return `${rest.slice(0, 3)}-${rest.slice(3, 5)}-${rest.slice(5)}`;
    if (rest.length === 6) return `${rest.slice(0, 2)}-${rest.slice(2, 4)}-${rest.slice(4)}`;
    return `${rest.slice(0, 1)}-${rest.slice(1, 3)}-${rest.slice(3)}`;
}

// The ways a number is written in a card: with and without the country code, with the trunk
// prefix 8 0 or 0, with brackets, hyphens, blanks, or none of them.
function writtenForms(code, rest) {
    const grouped = groupedSubscriber(rest);
    return [
        `+375 (${code}) ${grouped}`,
        `+375${code}${rest}`,
        `8 0${code} ${grouped}`,
        `80${code}${rest}`,
        `8 (0${code}) ${rest}`,
        `375 ${code} ${rest}`,
        `0${code} ${grouped}`,
        `(0${code}) ${grouped}`,
        `${code} ${grouped}`,
        `${code}${rest}`,
        `+375-${code}-${grouped}`,
    ];
}

function phoneFor(random, index) {
    const kind = index % 20;
    if (kind === 7) return null;
    if (kind === 13) return `+7 9${random.int(10, 99)} ${random.int(100, 999)}-${random.int(10, 99)}-${random.int(10, 99)}`;
    const mobile = kind % 3 !== 2;
    const code = mobile ? MOBILE_CODES[random.int(0, MOBILE_CODES.length - 1)] : AREA_CODES[random.int(0, AREA_CODES.length - 1)];
    let rest = String(random.int(1, 9));
    while (code.length + rest.length < 9) rest += String(random.int(0, 9));
    if (!mobile && code === '17' && kind === 5) {
        return groupedSubscriber(rest); // a Minsk number written without its code
    }
    const forms = writtenForms(code, rest);
    return forms[random.int(0, forms.length - 1)];
}

function isoDay(ms) {
    return new Date(ms).toISOString().slice(0, 10);
}

const DAY = 24 * 60 * 60 * 1000;
const SEED_START = Date.parse('2024-02-01T08:00:00.000Z');

function personName(random, female) {
    const surname = MALE.surnames[random.int(0, MALE.surnames.length - 1)];
    const root = PATRONYMIC_ROOTS[random.int(0, PATRONYMIC_ROOTS.length - 1)];
    if (female) {
        return { surname: feminineSurname(surname), name: FEMALE.names[random.int(0, FEMALE.names.length - 1)], patronymic: `${root}на` };
    }
    return { surname, name: MALE.names[random.int(0, MALE.names.length - 1)], patronymic: `${root}ич` };
}

function passportFor(random, index) {
    if (index % 25 !== 3) {
        return { passportNumber: null, passportIssuedBy: null, passportIssueDate: null, passportIdNumber: null };
    }
    const day = String(random.int(1, 28)).padStart(2, '0');
    const month = String(random.int(1, 12)).padStart(2, '0');
    const digits = (count) => Array.from({ length: count }, () => random.int(0, 9)).join('');
    return {
        passportNumber: `MP${digits(7)}`,
        passportIssuedBy: ISSUERS[random.int(0, ISSUERS.length - 1)],
        passportIssueDate: `${day}.${month}.${random.int(2008, 2022)}`,
        passportIdNumber: `${digits(7)}A${digits(3)}PB${digits(1)}`,
    };
}

function seedDeceased(book, random, customer, tenantSlug, index, count) {
    const created = Date.parse(customer.createdAt);
    for (let n = 0; n < count; n += 1) {
        const female = random.chance(0.5);
        const person = personName(random, female);
        const born = Date.parse(`${random.int(1924, 1975)}-01-01T00:00:00Z`) + random.int(0, 364) * DAY;
        const died = Math.min(Date.parse(`${random.int(1995, 2025)}-01-01T00:00:00Z`) + random.int(0, 364) * DAY, created - DAY);
        const [cemetery, latitude, longitude] = CEMETERIES[random.int(0, CEMETERIES.length - 1)];
        const located = random.chance(0.5);
        const fields = {
            customerId: customer.id,
            fullName: `${person.surname} ${person.name} ${person.patronymic}`,
            birthDate: random.chance(0.9) ? isoDay(born) : null,
            deathDate: isoDay(Math.max(died, born + 20 * 365 * DAY)),
            cemetery: random.chance(0.92) ? cemetery : null,
            section: random.chance(0.8) ? `${random.int(1, 140)}` : null,
            row: random.chance(0.8) ? `${random.int(1, 30)}` : null,
            place: random.chance(0.7) ? `${random.int(1, 60)}` : null,
            plotAccountNumber: random.chance(0.4) ? `${random.int(100, 999)}/${random.int(2000, 2025)}` : null,
            latitude: located ? Number((latitude + (random.next() - 0.5) / 500).toFixed(6)) : null,
            longitude: located ? Number((longitude + (random.next() - 0.5) / 500).toFixed(6)) : null,
            crmExternalId: null,
        };
        const at = new Date(created + n * 60 * 1000).toISOString();
        const record = deceasedRecord(stableUuid(`deceased:${tenantSlug}:${index}:${n}`), fields, at, at);
        book.deceased.set(record.id, record);
    }
}

const FIELDS = [
    ['source', 'customer', 'Источник обращения', 'select', ['Сайт', 'Рекомендация', 'Instagram', 'Повторное обращение', 'Реклама на радио'], 'source', false, false],
    ['first-contact', 'customer', 'Дата первого обращения', 'date', [], 'first_contact', false, true],
    ['portfolio', 'customer', 'Согласие на фото в портфолио', 'checkbox', [], '', false, false],
    ['relative-phone', 'customer', 'Телефон родственника', 'phone', [], '', true, false],
    ['personal-id', 'customer', 'Личный номер', 'text', [], 'personal_id', true, false],
    ['manager-note', 'customer', 'Комментарий менеджера', 'textarea', [], '', false, false],
    ['install-date', 'order', 'Срок установки', 'date', [], 'install_date', false, true],
    ['engraving', 'order', 'Вид гравировки', 'select', ['Ручная', 'Лазерная', 'Пескоструйная'], 'engraving', false, false],
    ['loyal-discount', 'order', 'Скидка постоянного клиента', 'checkbox', [], 'loyal_discount', false, false],
    ['cemetery-contact', 'order', 'Контакт на кладбище', 'phone', [], '', true, false],
    ['prepayment', 'order', 'Сумма предоплаты', 'number', [], 'prepayment', false, false],
    ['sketch-link', 'order', 'Ссылка на эскиз', 'url', [], '', false, false],
];

function seedCustomFields(book, random, tenantSlug, customers, staffNames) {
    const sorts = { customer: 0, order: 0 };
    const ids = {};
    for (const [name, entity, label, type, options, code, sensitive, required] of FIELDS) {
        sorts[entity] += 1;
        const id = stableUuid(`custom-field:${tenantSlug}:${name}`);
        ids[name] = id;
        // The manager's comment was switched off: its values stay, cards no longer show it.
        const active = name !== 'manager-note';
        book.fields.set(id, { id, entity, label, type, options, sort: sorts[entity], active, code, sensitive, required });
    }
    const sources = FIELDS[0][4];
    customers.forEach((customer, index) => {
        if (index % 3 !== 0) return;
        const values = { [ids.source]: sources[random.int(0, sources.length - 1)] };
        values[ids['first-contact']] = isoDay(Date.parse(customer.createdAt) - random.int(0, 20) * DAY);
        if (random.chance(0.4)) values[ids.portfolio] = '1';
        if (random.chance(0.3)) values[ids['relative-phone']] = `+375 (29) ${random.int(100, 999)}-${random.int(10, 99)}-${random.int(10, 99)}`;
        if (customer.passportIdNumber) values[ids['personal-id']] = customer.passportIdNumber;
        if (random.chance(0.2)) values[ids['manager-note']] = 'Просит согласовывать эскиз по телефону, не по почте.';
        const key = `customer|${customer.id}`;
        book.values.set(key, values);
        if (index % 9 === 0) {
            const by = staffNames[random.int(0, staffNames.length - 1)];
            const at = (days) => new Date(Date.parse(customer.updatedAt) - days * DAY).toISOString();
            const log = [{ fieldId: ids.source, label: 'Источник обращения', before: '', after: values[ids.source], by, at: at(1) }];
            if (values[ids['relative-phone']]) {
                log.unshift({ fieldId: ids['relative-phone'], label: 'Телефон родственника', before: '', after: '•••', by, at: at(0) });
            }
            log.push({ fieldId: ids['first-contact'], label: 'Дата первого обращения', before: '', after: values[ids['first-contact']], by: '', at: at(2) });
            book.log.set(key, log);
        }
    });
}

// count customers of one organisation; the one at index 0 is a funeral agency with many graves.
function seedCustomers(book, { tenantSlug, count, staffNames }) {
    const random = seededRandom(`customers:${tenantSlug}`);
    const customers = [];
    for (let index = 0; index < count; index += 1) {
        const female = random.chance(0.55);
        const person = personName(random, female);
        const agency = index === 0;
        const fullName = agency ? 'Ритуальное агентство «Светлая память»' : `${person.surname} ${person.name} ${person.patronymic}`;
        const email = agency
            ? 'info@svetlaya-pamyat.by'
            : random.chance(0.6) ? `${translit(person.surname)}.${translit(person.name)[0]}${random.chance(0.5) ? random.int(60, 99) : ''}@${MAIL_DOMAINS[random.int(0, MAIL_DOMAINS.length - 1)]}` : null;
        const createdMs = SEED_START + index * 4 * DAY + random.int(0, 600) * 60 * 1000;
        const updatedMs = createdMs + random.int(0, 30) * DAY;
        const fields = {
            fullName,
            phone: agency ? '+375 (17) 290-14-50' : phoneFor(random, index),
            email,
            address: random.chance(0.7) ? `${TOWNS[random.int(0, TOWNS.length - 1)]}, ${STREETS[random.int(0, STREETS.length - 1)]}, д. ${random.int(1, 120)}${random.chance(0.6) ? `, кв. ${random.int(1, 200)}` : ''}` : null,
            gdprOptin: random.chance(0.6),
            optOutWa: random.chance(0.1),
            optOutTg: random.chance(0.15),
            optOutSms: random.chance(0.1),
            optOutEmail: random.chance(0.2),
            crmExternalId: random.chance(0.1) ? `amo-${random.int(10000, 99999)}` : null,
            notes: random.chance(0.2) ? 'Предпочитает звонки после 18:00.' : null,
            ...passportFor(random, index),
        };
        const customer = customerRecord(stableUuid(`customer:${tenantSlug}:${index}`), fields, new Date(createdMs).toISOString(), new Date(updatedMs).toISOString());
        book.customers.set(customer.id, customer);
        customers.push(customer);
        const graves = agency ? 120 : [0, 1, 1, 1, 2, 2, 3][random.int(0, 6)];
        seedDeceased(book, random, customer, tenantSlug, index, graves);
    }
    seedCustomFields(book, random, tenantSlug, customers, staffNames);
    seedContactEdgeCases(book, tenantSlug, count);
}

// Two customers the phone buttons cannot call: one left no phone, the other a note instead of
// a number. Added after the others, so the generated customers stay as they were.
function seedContactEdgeCases(book, tenantSlug, count) {
    const cases = [
        ['no-phone', 'Мицкевич Дарья Олеговна', null, 'd.mitskevich@gmail.com', 'Телефон не оставила, связь только по e-mail.'],
        ['phone-without-digits', 'Терешко Леонид Павлович', 'через дочь, номер уточнить', null, 'Связь через дочь, её номер в карточке не записан.'],
    ];
    cases.forEach(([key, fullName, phone, email, notes], index) => {
        const created = new Date(SEED_START + (count + index) * 4 * DAY).toISOString();
        const fields = {
            fullName,
            phone,
            email,
            address: null,
            gdprOptin: true,
            optOutWa: false,
            optOutTg: false,
            optOutSms: false,
            optOutEmail: false,
            crmExternalId: null,
            notes,
            passportNumber: null,
            passportIssuedBy: null,
            passportIssueDate: null,
            passportIdNumber: null,
        };
        const customer = customerRecord(stableUuid(`customer:${tenantSlug}:${key}`), fields, created, created);
        book.customers.set(customer.id, customer);
    });
}

module.exports = { seedCustomers };
