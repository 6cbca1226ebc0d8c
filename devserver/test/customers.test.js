'use strict';

// Customers, deceased persons and custom fields: the routes, the search by phone however it was
// written, paging, the change feeds, who may do what, and that organisations never see each
// other's records.

const path = require('node:path');
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, startServer } = require('./support');

const { phoneForms } = require(path.join(__dirname, '..', '..', 'tests', 'features', 'customers', 'phone_forms.js'));

const CUSTOMER_KEYS = ['id', 'fullName', 'phone', 'email', 'address', 'gdprOptin', 'optOutWa', 'optOutTg', 'optOutSms', 'optOutEmail',
    'crmExternalId', 'notes', 'passportNumber', 'passportIssuedBy', 'passportIssueDate', 'passportIdNumber', 'deceased', 'createdAt', 'updatedAt', '_count'];
const DECEASED_KEYS = ['id', 'customerId', 'fullName', 'birthDate', 'deathDate', 'cemetery', 'section', 'row', 'place', 'plotAccountNumber',
    'latitude', 'longitude', 'crmExternalId', 'createdAt', 'updatedAt'];
const FIELD_KEYS = ['id', 'entity', 'label', 'type', 'options', 'sort', 'active', 'code', 'sensitive', 'required'];

describe('customers and custom fields', () => {
    let api;
    let owner;
    let manager;
    let north; // ADMIN of the other organisation
    let worker;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        worker = (await api.registerStaff(manager, 'WORKER', 'customers.worker@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    async function expect(status, method, apiPath, options) {
        const reply = await api.call(method, apiPath, options);
        assert.equal(reply.status, status, `${method} ${apiPath}: ${JSON.stringify(reply.json)}`);
        return reply.json;
    }

    const search = (token, text, pageSize = 200, page = 1) =>
        expect(200, 'GET', `/customers?search=${encodeURIComponent(text)}&page=${page}&pageSize=${pageSize}`, { token });

    // Walks a change feed or id list to its end, as the program's synchronisation does.
    async function walkFeed(token, feed, since) {
        const items = [];
        let cursor = since ? { updatedAt: since, id: null } : null;
        for (let pages = 0; pages < 50; pages += 1) {
            const query = new URLSearchParams({ limit: '40' });
            if (cursor) query.set('updatedSince', cursor.updatedAt);
            if (cursor && cursor.id) query.set('afterId', cursor.id);
            const page = await expect(200, 'GET', `${feed}?${query}`, { token });
            items.push(...page.items);
            if (!page.hasMore) return items;
            cursor = page.cursor;
        }
        throw new Error('feed did not end');
    }

    async function walkIds(token, feed) {
        const ids = [];
        let afterId = null;
        for (;;) {
            const page = await expect(200, 'GET', `${feed}/ids?limit=40${afterId ? `&afterId=${afterId}` : ''}`, { token });
            ids.push(...page.ids);
            if (!page.hasMore) return ids;
            afterId = page.cursor;
        }
    }

    test('customer and deceased writes through the program\'s paths, in its key order', async () => {
        const body = {
            fullName: 'Лапшина Вера Игнатьевна', phone: '+375 (29) 700-11-22', email: 'vera@example.by', address: null,
            gdprOptin: true, optOutWa: false, optOutTg: false, optOutSms: true, optOutEmail: false, crmExternalId: null, notes: null,
            passportNumber: 'MP7654321', passportIssuedBy: 'Фрунзенским РУВД г. Минска', passportIssueDate: '01.02.2010', passportIdNumber: null,
            // Local search keys of an offline record and a local id: the server keeps none of them.
            fullNameLower: 'лапшина вера игнатьевна', phoneKey: '297001122', id: 'local-id',
        };
        const created = await expect(201, 'POST', '/customers', { token: manager, body });
        assert.deepEqual(Object.keys(created), CUSTOMER_KEYS);
        assert.notEqual(created.id, 'local-id');
        assert.equal(created.passportIssueDate, '01.02.2010');
        assert.deepEqual([created.deceased, created._count], [[], { orders: 0 }]);

        const changed = await expect(200, 'PUT', `/customers/${created.id}`, { token: manager, body: { notes: 'Звонить вечером', phone: null } });
        assert.deepEqual([changed.notes, changed.phone, changed.fullName, changed.gdprOptin], ['Звонить вечером', null, body.fullName, true]);
        assert.ok(changed.updatedAt > created.updatedAt);

        const grave = {
            customerId: created.id, fullName: 'Лапшин Игнат Петрович', birthDate: '1941-05-03', deathDate: '2019-11-20T08:30:00.000Z',
            cemetery: 'Северное кладбище, г. Минск', section: '12', row: '4', place: '7', plotAccountNumber: '118/2019', latitude: 54, longitude: 27.55, crmExternalId: null,
        };
        const deceased = await expect(201, 'POST', '/customers/deceased', { token: manager, body: grave });
        assert.deepEqual(Object.keys(deceased), DECEASED_KEYS);
        assert.deepEqual(await expect(200, 'GET', `/customers/deceased/${deceased.id}`, { token: worker }), deceased);
        const moved = await expect(200, 'PUT', `/customers/deceased/${deceased.id}`, { token: manager, body: { place: '8', latitude: null } });
        assert.deepEqual([moved.place, moved.latitude, moved.row], ['8', null, '4']);
        assert.deepEqual((await expect(200, 'GET', `/customers/${created.id}/deceased`, { token: worker })).map((d) => d.id), [deceased.id]);
        assert.deepEqual((await expect(200, 'GET', `/customers/${created.id}`, { token: worker })).deceased, [moved]);

        const refusals = [
            ['POST', '/customers', { ...body, fullName: '   ' }, 400],
            ['POST', '/customers', { ...body, gdprOptin: 'да' }, 400],
            ['PUT', `/customers/${created.id}`, { fullName: null }, 400],
            ['POST', '/customers/deceased', { ...grave, birthDate: '03.05.1941' }, 400],
            ['POST', '/customers/deceased', { ...grave, latitude: 91 }, 400],
            ['POST', '/customers/deceased', { ...grave, customerId: 'no-such-customer' }, 404],
            ['PUT', '/customers/no-such-customer', { notes: 'x' }, 404],
            ['PUT', '/customers/deceased/no-such-deceased', { place: '1' }, 404],
        ];
        for (const [method, apiPath, requestBody, status] of refusals) {
            await expect(status, method, apiPath, { token: manager, body: requestBody });
        }

        await expect(204, 'DELETE', `/customers/deceased/${deceased.id}`, { token: manager });
        await expect(404, 'GET', `/customers/deceased/${deceased.id}`, { token: manager });
        assert.deepEqual(await expect(200, 'GET', `/customers/${created.id}/deceased`, { token: manager }), []);
    });

    test('search finds a number by any written form, names and e-mails by their parts', async () => {
        const { numbers } = phoneForms();
        const ids = new Map(); // number -> ids of customers with one of its forms
        for (const { number, forms } of numbers) {
            ids.set(number, []);
            for (const [index, form] of forms.entries()) {
                const created = await expect(201, 'POST', '/customers', { token: manager, body: { fullName: `Формов ${number} ${index}`, phone: form } });
                ids.get(number).push(created.id);
            }
        }
        for (const { number, forms } of numbers) {
            for (const form of forms.filter((f) => !f.startsWith('tel:'))) {
                const found = (await search(manager, form)).items.map((c) => c.id);
                assert.deepEqual(ids.get(number).filter((id) => !found.includes(id)), [], `${form} finds every form of ${number}`);
                for (const [other, otherIds] of ids) {
                    if (other !== number) assert.ok(otherIds.every((id) => !found.includes(id)), `${form} finds no form of ${other}`);
                }
            }
        }
        // A nine-digit landline outside Minsk is found by its code with the trunk prefix too.
        const grodno = await expect(201, 'POST', '/customers', { token: manager, body: { fullName: 'Гродненская Зоя', phone: '152 64-20-31' } });
        for (const query of ['0152 64', '8 0152 64-20-31', '+375 152 642031', '152642031']) {
            assert.ok((await search(manager, query)).items.some((c) => c.id === grodno.id), query);
        }

        const byName = await search(manager, 'ЛАПШИНА в');
        assert.deepEqual(byName.items.map((c) => c.fullName), ['Лапшина Вера Игнатьевна']);
        assert.ok((await search(manager, 'VERA@EXAMPLE')).items.some((c) => c.fullName === 'Лапшина Вера Игнатьевна'));
        // Two digits are no phone query: they are looked for in names, phones and e-mails.
        const twoDigits = await search(manager, '64');
        assert.ok(twoDigits.items.some((c) => c.id === grodno.id));
        assert.equal((await search(manager, 'Такого клиента нет')).total, 0);
    });

    test('a name is found by the start of any of its words, surnames first', async () => {
        const named = async (fullName) => (await expect(201, 'POST', '/customers', { token: manager, body: { fullName } })).id;
        const later = await named('Лис Ян Квяткович');
        const hyphen = await named('Адамова-Квятко Ольга');
        const surname = await named('Квятковский Ян');
        await named('Гуквяткова Анна'); // inside a word only
        const ids = async (text) => (await search(manager, text)).items.map((c) => c.id);
        assert.deepEqual(await ids('квятк'), [surname, hyphen, later]);
        assert.deepEqual(await ids('  КВЯТКОВСКИЙ я'), [surname]);
    });

    test('the list pages by name; the agency\'s list of graves stops at 100, its feed has them all', async () => {
        const all = await expect(200, 'GET', '/customers?pageSize=200', { token: owner });
        const names = all.items.map((c) => c.fullName);
        assert.deepEqual(names, [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
        assert.ok(all.items.every((c) => Array.isArray(c.deceased) && c.deceased.length === 0 && c._count.orders === 0));
        const { total } = all;
        const pages = [];
        for (let page = 1; page <= Math.ceil(total / 20) + 1; page += 1) {
            const reply = await expect(200, 'GET', `/customers?page=${page}&pageSize=20`, { token: owner });
            assert.deepEqual([reply.page, reply.pageSize, reply.total, reply.pages], [page, 20, total, Math.ceil(total / 20)]);
            pages.push(...reply.items.map((c) => c.id));
        }
        assert.deepEqual(pages, all.items.map((c) => c.id));
        const defaults = await expect(200, 'GET', '/customers?page=0&pageSize=0', { token: owner });
        assert.deepEqual([defaults.page, defaults.pageSize], [1, 1]);

        const agency = (await search(owner, 'Светлая память')).items[0];
        assert.equal((await expect(200, 'GET', `/customers/${agency.id}/deceased`, { token: owner })).length, 100);
        assert.equal((await expect(200, 'GET', `/customers/${agency.id}`, { token: owner })).deceased.length, 100);
        const graves = (await walkFeed(owner, '/customers/sync/deceased')).filter((d) => d.customerId === agency.id);
        assert.ok(graves.length > 100, `${graves.length}`);
    });

    test('the seed writes phones many ways, e-mails, passports and graves in both organisations', async () => {
        for (const token of [owner, north]) {
            const customers = (await walkFeed(token, '/customers/sync')).filter((c) => !c.deleted);
            assert.ok(customers.length >= 140, `${customers.length}`);
            const phones = customers.map((c) => c.phone).filter(Boolean);
            const shapes = new Set(phones.map((p) => p.replace(/\d/g, '9')));
            assert.ok(shapes.size >= 10, [...shapes].join(' ; '));
            assert.ok(phones.some((p) => p.startsWith('+375')) && phones.some((p) => /^8\D*0/.test(p)) && phones.some((p) => /^\(?0/.test(p)));
            assert.ok(phones.some((p) => /^\+?375\D*(?:29|33|44|25)/.test(p)) && phones.some((p) => /^\+?375\D*(?:17|15|16|21|22|23)/.test(p)));
            assert.ok(customers.filter((c) => c.email).length > 50);
            assert.ok(customers.filter((c) => c.passportNumber).length >= 3);
            const graves = (await walkFeed(token, '/customers/sync/deceased')).filter((d) => !d.deleted);
            assert.ok(graves.every((d) => customers.some((c) => c.id === d.customerId)));
            assert.ok(graves.some((d) => d.cemetery && d.section && d.row && d.place && d.latitude !== null));
            const fields = await expect(200, 'GET', '/custom-fields/fields', { token });
            for (const type of ['select', 'date', 'checkbox']) assert.ok(fields.some((f) => f.type === type), type);
            assert.ok(fields.some((f) => f.sensitive) && fields.some((f) => f.code !== '') && fields.some((f) => f.entity === 'order'));
        }
    });

    test('the feeds report changes after their cursor and removals as deleted, with the id lists', async () => {
        const before = await walkFeed(manager, '/customers/sync');
        assert.ok(before.every((c) => Object.keys(c).join() === CUSTOMER_KEYS.join()));
        const mark = new Date(Math.max(...before.map((c) => Date.parse(c.updatedAt)))).toISOString();

        const customer = await expect(201, 'POST', '/customers', { token: manager, body: { fullName: 'Лентова Римма' } });
        const grave = await expect(201, 'POST', '/customers/deceased', { token: manager, body: { customerId: customer.id, fullName: 'Лентов Пётр' } });
        assert.deepEqual((await walkFeed(manager, '/customers/sync', mark)).map((c) => c.id).filter((id) => id === customer.id), [customer.id]);
        assert.ok((await walkIds(manager, '/customers/sync')).includes(customer.id));
        assert.ok((await walkIds(manager, '/customers/sync/deceased')).includes(grave.id));

        await expect(403, 'DELETE', `/customers/${customer.id}`, { token: worker });
        await expect(204, 'DELETE', `/customers/${customer.id}`, { token: manager });
        await expect(404, 'GET', `/customers/${customer.id}`, { token: manager });
        await expect(404, 'GET', `/customers/deceased/${grave.id}`, { token: manager });
        await expect(404, 'DELETE', `/customers/${customer.id}`, { token: manager });
        assert.equal((await search(manager, 'Лентова')).total, 0);
        const changes = await walkFeed(manager, '/customers/sync', mark);
        assert.deepEqual(changes.filter((c) => c.id === customer.id), [{ id: customer.id, deleted: true }]);
        assert.deepEqual((await walkFeed(manager, '/customers/sync/deceased', mark)).filter((d) => d.id === grave.id), [{ id: grave.id, deleted: true }]);
        assert.ok(!(await walkIds(manager, '/customers/sync')).includes(customer.id));
        assert.ok(!(await walkIds(manager, '/customers/sync/deceased')).includes(grave.id));
    });

    test('roles: definitions for ADMIN, writes for ADMIN and MANAGER, reading for any staff', async () => {
        const customer = await expect(201, 'POST', '/customers', { token: manager, body: { fullName: 'Ролевой Клиент' } });
        const grave = await expect(201, 'POST', '/customers/deceased', { token: manager, body: { customerId: customer.id, fullName: 'Ролевой Умерший' } });
        await expect(200, 'PUT', `/customers/${customer.id}`, { token: manager, body: { notes: 'ok' } });
        await expect(403, 'POST', '/customers', { token: worker, body: { fullName: 'Не от рабочего' } });
        await expect(403, 'POST', '/customers/deceased', { token: worker, body: { customerId: customer.id, fullName: 'Не от рабочего' } });
        await expect(403, 'PUT', `/customers/${customer.id}`, { token: worker, body: { notes: 'рабочий' } });
        await expect(403, 'PUT', `/customers/deceased/${grave.id}`, { token: worker, body: { place: '9' } });
        assert.equal((await expect(200, 'GET', `/customers/${customer.id}`, { token: worker })).notes, 'ok');
        const field = { id: 'role-field', entity: 'customer', label: 'Ролевое поле', type: 'text', options: [], sort: 50, active: true, code: '', sensitive: false, required: false };
        await expect(403, 'DELETE', `/customers/deceased/${grave.id}`, { token: worker });
        for (const token of [worker, manager]) {
            await expect(403, 'POST', '/custom-fields/fields', { token, body: field });
            await expect(200, 'GET', '/custom-fields/fields', { token });
        }
        await expect(201, 'POST', '/custom-fields/fields', { token: owner, body: field });
        await expect(403, 'DELETE', '/custom-fields/fields/role-field', { token: manager });
        await expect(403, 'POST', '/custom-fields/values', { token: worker, body: { entity: 'customer', entityId: customer.id, values: { 'role-field': 'нет' }, changes: [] } });
        await expect(200, 'POST', '/custom-fields/values', { token: manager, body: { entity: 'customer', entityId: customer.id, values: { 'role-field': 'да' }, changes: [] } });
        await expect(204, 'DELETE', `/customers/deceased/${grave.id}`, { token: owner });
        await expect(204, 'DELETE', `/customers/${customer.id}`, { token: owner });
        // The customer's values went with it, so the field may go now.
        await expect(204, 'DELETE', '/custom-fields/fields/role-field', { token: owner });
        for (const apiPath of ['/customers', '/customers/sync', '/custom-fields/fields']) {
            await expect(401, 'GET', apiPath);
        }
    });

    test('another organisation\'s customers, graves, values and fields are never served', async () => {
        const customer = (await search(owner, 'Светлая память')).items[0];
        const grave = (await expect(200, 'GET', `/customers/${customer.id}/deceased`, { token: owner }))[0];
        const fields = await expect(200, 'GET', '/custom-fields/fields', { token: owner });
        const foreign = [
            ['GET', `/customers/${customer.id}`],
            ['GET', `/customers/${customer.id}/deceased`],
            ['PUT', `/customers/${customer.id}`, { notes: 'чужой' }],
            ['DELETE', `/customers/${customer.id}`],
            ['GET', `/customers/deceased/${grave.id}`],
            ['PUT', `/customers/deceased/${grave.id}`, { place: '1' }],
            ['DELETE', `/customers/deceased/${grave.id}`],
            ['POST', '/customers/deceased', { customerId: customer.id, fullName: 'Чужой' }],
            ['GET', `/custom-fields/values?entity=customer&entityId=${customer.id}`],
            ['GET', `/custom-fields/log?entity=customer&entityId=${customer.id}`],
            ['POST', '/custom-fields/values', { entity: 'customer', entityId: customer.id, values: {}, changes: [] }],
            ['DELETE', `/custom-fields/fields/${fields[0].id}`],
        ];
        for (const [method, apiPath, body] of foreign) {
            await expect(404, method, apiPath, { token: north, body });
        }
        const northIds = new Set(await walkIds(north, '/customers/sync'));
        assert.ok(!northIds.has(customer.id));
        assert.ok(!(await walkIds(north, '/customers/sync/deceased')).includes(grave.id));
        assert.equal((await search(north, 'Светлая память')).items.some((c) => c.id === customer.id), false);
        const northFields = await expect(200, 'GET', '/custom-fields/fields', { token: north });
        assert.ok(northFields.every((f) => !fields.some((g) => g.id === f.id)));
        assert.equal((await expect(200, 'GET', `/customers/${customer.id}`, { token: owner })).notes, customer.notes);
    });

    test('custom fields: definitions saved by id, values, the log and the refusals of values in use', async () => {
        const fields = await expect(200, 'GET', '/custom-fields/fields', { token: manager });
        assert.ok(fields.every((f) => Object.keys(f).join() === FIELD_KEYS.join()));
        const entities = fields.map((f) => f.entity);
        assert.deepEqual(entities, [...entities].sort());
        const customer = await expect(201, 'POST', '/customers', { token: manager, body: { fullName: 'Полевой Клиент' } });
        const record = `entity=customer&entityId=${customer.id}`;

        const grade = { id: 'grade-field', entity: 'customer', label: 'Категория', type: 'select', options: [' VIP ', 'Обычный', ''], sort: 40, active: true, code: ' GRADE ', sensitive: false, required: false };
        const saved = await expect(201, 'POST', '/custom-fields/fields', { token: owner, body: grade });
        assert.deepEqual([saved.options, saved.code], [['VIP', 'Обычный'], 'grade']);
        const secret = { ...grade, id: 'secret-field', label: 'Девичья фамилия', type: 'text', options: [], code: '', sensitive: true };
        await expect(201, 'POST', '/custom-fields/fields', { token: owner, body: secret });
        const clashes = [
            [{ ...grade, id: 'x1', label: 'категория' }, 409],
            [{ ...grade, id: 'x2', label: 'Другая', code: 'grade' }, 409],
            [{ ...grade, id: 'x3', label: 'Третья', code: '1grade' }, 400],
            [{ ...grade, id: 'x4', label: 'Четвёртая', options: [] }, 400],
            [{ ...grade, id: 'x5', label: ' ' }, 400],
            [{ ...grade, id: 'x6', label: 'Шестая', entity: 'lead' }, 400],
            [{ ...grade, type: 'text' }, 409],
            [{ ...grade, id: 'x7', label: 'Седьмая', sort: 'первая' }, 400],
        ];
        for (const [body, status] of clashes) {
            await expect(status, 'POST', '/custom-fields/fields', { token: owner, body });
        }
        // The same label and code are free for the other entity.
        await expect(201, 'POST', '/custom-fields/fields', { token: owner, body: { ...grade, id: 'order-grade', entity: 'order' } });

        const values = { 'grade-field': 'VIP', 'secret-field': 'Лапшина' };
        const changes = [
            { fieldId: 'grade-field', label: 'Категория', before: '', after: 'VIP', by: 'Кто-то другой' },
            { fieldId: 'secret-field', label: 'Девичья фамилия', before: '', after: '•••', by: 'Кто-то другой' },
        ];
        await expect(200, 'POST', '/custom-fields/values', { token: manager, body: { entity: 'customer', entityId: customer.id, values, changes } });
        assert.deepEqual((await expect(200, 'GET', `/custom-fields/values?${record}`, { token: worker })).values, values);
        const log = await expect(200, 'GET', `/custom-fields/log?${record}`, { token: worker });
        assert.deepEqual(log.map((c) => [c.fieldId, c.before, c.after, c.by]), [
            ['grade-field', '', 'VIP', 'Алексей Дубровский'],
            ['secret-field', '', '•••', 'Алексей Дубровский'],
        ]);
        assert.ok(log.every((c) => !Number.isNaN(Date.parse(c.at))));

        const badValues = [
            [{ entity: 'customer', entityId: customer.id, values: { 'no-field': 'x' } }, 400],
            [{ entity: 'customer', entityId: customer.id, values: { 'order-grade': 'VIP' } }, 400],
            [{ entity: 'customer', entityId: customer.id, values: { 'grade-field': 5 } }, 400],
            [{ entity: 'customer', entityId: customer.id, values: [] }, 400],
            [{ entity: 'customer', entityId: 'no-such-customer', values: {} }, 404],
            [{ entity: 'lead', entityId: customer.id, values: {} }, 400],
        ];
        for (const [body, status] of badValues) {
            await expect(status, 'POST', '/custom-fields/values', { token: manager, body });
        }
        await expect(400, 'GET', '/custom-fields/values?entity=customer', { token: manager });

        // An option held by a record cannot be dropped, nor a field that holds values deleted.
        const refused = await expect(409, 'POST', '/custom-fields/fields', { token: owner, body: { ...grade, options: ['Обычный', 'Партнёр'] } });
        assert.equal(refused.message, 'Вариант «VIP» уже выбран в карточках — его нельзя убрать');
        const renamed = await expect(200, 'POST', '/custom-fields/fields', { token: owner, body: { ...grade, label: 'Класс', options: ['VIP', 'Партнёр'] } });
        assert.deepEqual([renamed.label, renamed.options], ['Класс', ['VIP', 'Партнёр']]);
        await expect(409, 'DELETE', '/custom-fields/fields/grade-field', { token: owner });
        await expect(204, 'DELETE', '/custom-fields/fields/order-grade', { token: owner });
        await expect(404, 'DELETE', '/custom-fields/fields/order-grade', { token: owner });

        await expect(200, 'POST', '/custom-fields/values', { token: manager, body: { entity: 'customer', entityId: customer.id, values: { 'secret-field': 'Лапшина' }, changes: [] } });
        assert.equal((await expect(200, 'GET', `/custom-fields/log?${record}`, { token: manager })).length, 2);
        await expect(200, 'POST', '/custom-fields/fields', { token: owner, body: { ...grade, options: ['Партнёр'] } });
        await expect(204, 'DELETE', '/custom-fields/fields/grade-field', { token: owner });
        // Orders live elsewhere: their values are kept by id.
        await expect(200, 'POST', '/custom-fields/values', { token: manager, body: { entity: 'order', entityId: 'order-1', values: {}, changes: [] } });
        assert.deepEqual(await expect(200, 'GET', '/custom-fields/values?entity=order&entityId=order-1', { token: manager }), { values: {} });
    });
});
