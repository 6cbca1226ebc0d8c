'use strict';

// The sales funnel's routes: lead revisions, entries signed by the caller, the head's rights,
// rotation members, the cohort funnel's figures, conversations and messages, work days without
// positions for colleagues, each organisation apart, and the demo data behind the screens.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, WORKER, startServer } = require('./support');
const { leadBook, localDayKey } = require('../lib/lead_book');

const SALES = { email: 'sales1@demo.lapidor', password: 'sales-demo-1' };
const CONFLICT = 'Данные изменены коллегой — обновите и повторите.';

const LEAD = {
    id: 'string',
    contactName: 'string',
    phone: 'string|null',
    stage: 'string',
    source: 'string',
    ownerId: 'string|null',
    receivedAt: 'string',
    deleted: 'boolean',
    history: 'array',
    revision: 'integer',
};
const MEMBER = { uid: 'string', data: { name: 'string', weight: 'number', active: 'boolean', pausedUntil: 'string|null', pauseReason: 'string|null', missesClearedAt: 'string|null' } };
const CONVERSATION = { id: 'string', channel: 'string', status: 'string', createdAt: 'string', lastMessageAt: 'string', unreadCount: 'integer', leadId: 'string|null', deleted: 'boolean' };
const MESSAGE = { id: 'string', direction: 'string', text: 'string', createdAt: 'string', status: 'string', deleted: 'boolean' };
const SPAN = { start: 'string', end: 'string|null', breaks: 'array', autoClosed: 'boolean' };
const DAY = { userId: 'string', userName: 'string', date: 'string', month: 'string', spans: [SPAN] };

function newLead(fields = {}) {
    return {
        contactName: 'Клиент Тестовый',
        phone: '+375 29 100-20-30',
        stage: 'INQUIRY',
        source: 'PHONE',
        interest: null,
        cemetery: null,
        budgetKopecks: null,
        ownerId: null,
        conversationId: null,
        receivedAt: '2026-03-05T09:07:00.000',
        stageChangedAt: '2026-03-05T09:07:00.000',
        deleted: false,
        history: [{ kind: 'STAGE', at: '2026-03-05T09:07:00.000', from: null, to: 'INQUIRY', by: 'someone', byName: 'Кто-то другой' }],
        ...fields,
    };
}

describe('sales funnel routes', () => {
    let api;
    let owner;
    let manager;
    let sales;
    let north;
    let ids;
    let demo;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        sales = (await api.login(SALES)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        const me = async (token) => (await api.call('GET', '/users/me', { token })).json;
        ids = { owner: (await me(owner)).id, manager: (await me(manager)).id, sales: (await me(sales)).id, worker: (await me((await api.login(WORKER)).accessToken)).id };
        demo = api.server.store.tenantBySlug('demo');
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);

    const create = async (fields, token = manager) => (await expect(201, { id: 'string', data: LEAD }, 'POST', '/leads', { token, body: { data: newLead(fields) } }));
    const read = async (id, token = manager) => (await expect(200, { data: LEAD }, 'GET', `/leads/${id}`, { token })).data;
    const put = (id, data, token = manager) => api.call('PUT', `/leads/${id}`, { token, body: { data } });

    test('every route answers in the shape the program reads', async () => {
        const list = await expect(200, { items: [LEAD] }, 'GET', '/leads', { token: manager });
        const first = list.items[0];
        await expect(200, { data: LEAD }, 'GET', `/leads/${first.id}`, { token: manager });
        await expect(200, { items: 'array' }, 'GET', `/leads?customerId=${encodeURIComponent(list.items.find((l) => l.customerId).customerId)}`, { token: manager });
        await expect(200, { items: 'array' }, 'GET', '/leads?touchedSince=2026-01-01T00:00:00.000', { token: manager });
        const created = await create({});
        const updated = await expect(200, { data: LEAD }, 'PUT', `/leads/${created.id}`, { token: manager, body: { data: { ...created.data, interest: 'Ограда' } } });
        assert.equal(updated.data.interest, 'Ограда');
        await expect(200, { cohortTotal: 'integer', lostCount: 'integer', stages: [{ code: 'string', reached: 'integer', convFromPrev: 'number|null' }] },
            'GET', '/leads/analytics/funnel?from=2026-01-01T00:00:00.000&to=2027-12-01T00:00:00.000', { token: owner });
        await expect(200, { key: 'string', value: { firstTouchMinutes: 'integer', workStartHour: 'integer', workEndHour: 'integer' } }, 'GET', '/settings/leadSla', { token: manager });
        await expect(200, { value: { firstTouchMinutes: 'integer' } }, 'PUT', '/settings/leadSla', { token: owner, body: { value: { firstTouchMinutes: 20, workStartHour: 8, workEndHour: 19 } } });
        await expect(200, { items: [MEMBER] }, 'GET', '/leads/rotation', { token: manager });
        await expect(200, MEMBER, 'PUT', `/leads/rotation/${ids.manager}`, { token: manager, body: { fields: { pausedUntil: null, pauseReason: null } } });

        const conversations = await expect(200, { items: [CONVERSATION] }, 'GET', '/messaging/conversations', { token: manager });
        const linked = conversations.items.find((c) => c.leadId);
        assert.deepEqual((await expect(200, { items: [CONVERSATION] }, 'GET', `/messaging/conversations?leadId=${linked.leadId}`, { token: manager })).items.map((c) => c.id), [linked.id]);
        const conversation = conversations.items.find((c) => c.unreadCount > 0);
        await expect(200, { data: CONVERSATION }, 'GET', `/messaging/conversations/${conversation.id}`, { token: manager });
        await expect(200, { items: [MESSAGE] }, 'GET', `/messaging/conversations/${conversation.id}/messages`, { token: manager });
        await expect(200, undefined, 'PUT', `/messaging/conversations/${conversation.id}/read`, { token: manager, body: {} });
        assert.equal((await api.call('GET', `/messaging/conversations/${conversation.id}`, { token: manager })).json.data.unreadCount, 0);
        await expect(201, MESSAGE, 'POST', `/messaging/conversations/${conversation.id}/messages`, { token: manager, body: { text: 'Добрый день!', channel: conversation.channel, authorId: ids.manager, authorName: 'Алексей Дубровский' } });
        await expect(200, { data: CONVERSATION }, 'PUT', `/messaging/conversations/${conversation.id}/lead`, { token: manager, body: { leadId: created.id } });

        const today = localDayKey(Date.now());
        await expect(200, { days: [DAY] }, 'GET', `/timesheet/days?userId=${ids.manager}&from=${today}&to=${today}`, { token: manager });
    });

    test('a write must carry the revision it read; a successful one bumps it and answers the document', async () => {
        const { id, data } = await create({});
        assert.equal(data.revision, 1);
        const mine = await read(id, manager);
        const colleagues = await read(id, sales);
        const first = await put(id, { ...mine, stage: 'CONTACTED' });
        assert.equal(first.status, 200);
        assert.equal(first.json.data.revision, 2);
        assert.equal(first.json.data.stage, 'CONTACTED');

        for (const revision of [1, 3, undefined, '2']) {
            const stale = await put(id, { ...colleagues, revision, stage: 'LOST' }, sales);
            assert.equal(stale.status, 409, String(revision));
            assert.equal(stale.json.message, CONFLICT);
        }
        const stored = await read(id);
        assert.equal(stored.stage, 'CONTACTED', 'a refused write changes nothing');
        assert.equal(stored.revision, 2);
        // Keys the server does not know survive, in their order; the id is the path's.
        const again = await put(id, { ...stored, id: 'other', customKey: { a: 1 } });
        assert.equal(again.json.data.id, id);
        assert.deepEqual(again.json.data.customKey, { a: 1 });
        assert.equal((await read(id)).revision, 3);
        assert.equal((await api.call('PUT', '/leads/no-such-lead', { token: manager, body: { data: stored } })).status, 404);
    });

    test('entries a write adds are signed by the caller; earlier entries stay as they are', async () => {
        const { id, data } = await create({}, sales);
        assert.equal(data.history[0].by, ids.sales, 'the creation entry is the creator\'s');
        assert.equal(data.history[0].byName, 'Ольга Мельник');
        const doc = await read(id);
        const activityAt = '2026-03-05T10:00:00.000';
        const key = `a${Date.parse(activityAt) * 1000}`;
        const written = await put(id, {
            ...doc,
            history: [...doc.history, { kind: 'OWNER', at: '2026-03-05T09:30:00.000', from: null, to: ids.sales, toName: 'Ольга Мельник', by: ids.owner, byName: 'Ирина Ковалёва', reason: 'auto' }],
            activities: [{ kind: 'NOTE', at: activityAt, body: 'Перезвонить', by: null }],
            activityEdits: { [key]: [{ at: '2026-03-05T11:00:00.000', body: 'Перезвонить завтра', by: 'forged' }] },
        }, manager);
        assert.equal(written.status, 200, JSON.stringify(written.json));
        const stored = written.json.data;
        assert.equal(stored.history[0].by, ids.sales);
        for (const entry of [stored.history[1], stored.activities[0], stored.activityEdits[key][0]]) {
            assert.equal(entry.by, ids.manager);
            assert.equal(entry.byName, 'Алексей Дубровский');
        }
        assert.equal(stored.history[1].reason, 'auto');

        // A removal appended by the head is the head's; rewriting or dropping entries is refused.
        const removal = await put(id, { ...stored, activityEdits: { [key]: [...stored.activityEdits[key], { at: '2026-03-05T12:00:00.000', delete: true, by: null }] } }, owner);
        assert.equal(removal.status, 200);
        assert.equal(removal.json.data.activityEdits[key][1].byName, 'Ирина Ковалёва');
        const current = removal.json.data;
        const rewrites = [
            { history: [{ ...current.history[0], byName: 'Подделка' }, ...current.history.slice(1)] },
            { history: current.history.slice(1) },
            { activities: [] },
            { activities: undefined },
            { activityEdits: {} },
            { activityEdits: { [key]: current.activityEdits[key].slice(0, 1) } },
        ];
        for (const change of rewrites) {
            const reply = await put(id, { ...current, ...change });
            assert.equal(reply.status, 400, JSON.stringify(change).slice(0, 80));
        }
        assert.equal((await read(id)).revision, current.revision);
    });

    test('malformed lead documents are refused', async () => {
        const cases = [
            [{ data: null }, 'data'],
            [{ data: newLead({ contactName: '  ' }) }, 'contactName'],
            [{ data: newLead({ receivedAt: 'вчера' }) }, 'receivedAt'],
            [{ data: newLead({ stage: 3 }) }, 'stage'],
            [{ data: newLead({ budgetKopecks: '100' }) }, 'budgetKopecks'],
            [{ data: newLead({ history: {} }) }, 'history'],
            [{ data: newLead({ activityEdits: { a1: {} } }) }, 'activityEdits.a1'],
        ];
        for (const [body, field] of cases) {
            const reply = await api.call('POST', '/leads', { token: manager, body });
            assert.equal(reply.status, 400, field);
            assert.ok(reply.json.message.includes(field), reply.json.message);
        }
    });

    test('the list: newest received first, at most 300, by customer and by touch', async () => {
        const book = leadBook(api.server.store, demo.id);
        const seeded = (await expect(200, undefined, 'GET', '/leads', { token: manager })).items;
        const times = seeded.map((lead) => Date.parse(lead.receivedAt));
        assert.deepEqual(times, [...times].sort((a, b) => b - a));

        const customerId = seeded.find((lead) => lead.customerId).customerId;
        const ofCustomer = (await expect(200, undefined, 'GET', `/leads?customerId=${customerId}`, { token: manager })).items;
        assert.ok(ofCustomer.length > 0 && ofCustomer.every((lead) => lead.customerId === customerId));

        // An old lead written now counts as touched now; the seeded leads of a month ago do not.
        const since = new Date(Date.now() - 60 * 1000).toISOString();
        const { id } = await create({ receivedAt: '2020-01-01T10:00:00.000', history: [] });
        const touched = (await expect(200, undefined, 'GET', `/leads?touchedSince=${encodeURIComponent(since)}`, { token: manager })).items;
        assert.ok(touched.some((lead) => lead.id === id));
        assert.ok(!touched.some((lead) => lead.stage === 'WON'), 'leads won weeks ago are not touched today');
        const monthAgo = (await expect(200, undefined, 'GET', `/leads?touchedSince=${encodeURIComponent(new Date(Date.now() - 40 * 86400000).toISOString())}`, { token: manager })).items;
        assert.ok(monthAgo.length > seeded.length - 2);
        assert.equal((await api.call('GET', '/leads?touchedSince=вчера', { token: manager })).status, 400);

        for (let index = 0; index < 300; index += 1) {
            const leadId = `bulk-${index}`;
            book.leads.set(leadId, { document: { ...newLead({ receivedAt: '2030-01-01T10:00:00.000' }), id: leadId, revision: 1 }, writtenMs: null });
        }
        const capped = (await expect(200, undefined, 'GET', '/leads', { token: manager })).items;
        assert.equal(capped.length, 300);
        assert.ok(capped.every((lead) => lead.id.startsWith('bulk-')));
        for (let index = 0; index < 300; index += 1) {
            book.leads.delete(`bulk-${index}`);
        }
    });

    test('the cohort funnel counts how far each lead got by its history', async () => {
        const at = (day, hour = 10) => `2021-02-${String(day).padStart(2, '0')}T${String(hour).padStart(2, '0')}:00:00.000`;
        const stage = (day, from, to) => ({ kind: 'STAGE', at: at(day, 12), from, to, by: null });
        const cohort = [
            // Won through every step.
            [1, 'WON', ['INQUIRY', 'CONTACTED', 'QUALIFIED', 'SITE_SURVEY', 'DESIGN', 'WON']],
            // Lost after the design: it reached the design.
            [2, 'LOST', ['INQUIRY', 'CONTACTED', 'QUALIFIED', 'DESIGN', 'LOST']],
            // Deferred from qualified: qualified counts, the deferral is no step.
            [3, 'DEFERRED', ['INQUIRY', 'QUALIFIED', 'DEFERRED']],
            // Lost at once.
            [4, 'LOST', ['INQUIRY', 'LOST']],
            // Still new.
            [5, 'INQUIRY', ['INQUIRY']],
        ];
        for (const [day, current, path] of cohort) {
            const history = path.map((to, index) => (index === 0 ? { kind: 'STAGE', at: at(day), from: null, to, by: null } : stage(day, path[index - 1], to)));
            await create({ receivedAt: at(day), stage: current, history });
        }
        // Outside the range: received the day the range ends, and the day before it starts.
        await create({ receivedAt: at(10), stage: 'WON' });
        await create({ receivedAt: '2021-01-31T23:59:00.000', stage: 'LOST' });

        const reply = await expect(200, undefined, 'GET', `/leads/analytics/funnel?from=${at(1, 0)}&to=${at(10, 0)}`, { token: owner });
        assert.equal(reply.cohortTotal, 5);
        assert.equal(reply.lostCount, 2);
        assert.deepEqual(reply.stages.map((row) => [row.code, row.reached, row.convFromPrev]), [
            ['INQUIRY', 5, null],
            ['CONTACTED', 3, 60],
            ['QUALIFIED', 3, 100],
            ['SITE_SURVEY', 2, 66.7],
            ['DESIGN', 2, 100],
            ['WON', 1, 50],
        ]);
        const empty = await expect(200, undefined, 'GET', '/leads/analytics/funnel?from=1999-01-01T00:00:00Z&to=1999-02-01T00:00:00Z', { token: owner });
        assert.equal(empty.cohortTotal, 0);
        assert.ok(empty.stages.every((row) => row.reached === 0 && row.convFromPrev === null));

        assert.equal((await api.call('GET', `/leads/analytics/funnel?from=${at(1)}&to=${at(10)}`, { token: manager })).status, 403);
        assert.equal((await api.call('GET', `/leads/analytics/funnel?from=${at(1)}`, { token: owner })).status, 400);
    });

    test('first-touch settings: any staff reads, the head writes within the ranges', async () => {
        const value = { firstTouchMinutes: 30, workStartHour: 9, workEndHour: 18 };
        assert.equal((await api.call('PUT', '/settings/leadSla', { token: manager, body: { value } })).status, 403);
        const bad = [
            { ...value, firstTouchMinutes: 0 },
            { ...value, firstTouchMinutes: 1441 },
            { ...value, firstTouchMinutes: 15.5 },
            { ...value, workStartHour: -1 },
            { ...value, workEndHour: 25 },
            { ...value, workStartHour: 12, workEndHour: 12 },
            { ...value, workEndHour: '18' },
        ];
        for (const body of bad) {
            assert.equal((await api.call('PUT', '/settings/leadSla', { token: owner, body: { value: body } })).status, 400, JSON.stringify(body));
        }
        await expect(200, undefined, 'PUT', '/settings/leadSla', { token: owner, body: { value: { firstTouchMinutes: 1440, workStartHour: 0, workEndHour: 24 } } });
        await expect(200, undefined, 'PUT', '/settings/leadSla', { token: owner, body: { value } });
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/leadSla', { token: manager })).value, value);
        assert.deepEqual((await expect(200, undefined, 'GET', '/settings/leadSla', { token: north })).value, { firstTouchMinutes: 15, workStartHour: 9, workEndHour: 18 });
    });

    test('rotation: one\'s own pause for everybody; weights, cleared misses and colleagues for the head', async () => {
        const save = (uid, fields, token) => api.call('PUT', `/leads/rotation/${uid}`, { token, body: { fields } });
        const before = (await expect(200, undefined, 'GET', '/leads/rotation', { token: sales })).items.find((m) => m.uid === ids.sales).data;
        const own = await save(ids.sales, { pausedUntil: '2026-12-20T18:00:00.000', pauseReason: 'Обед' }, sales);
        assert.equal(own.status, 200);
        assert.equal(own.json.data.pauseReason, 'Обед');
        assert.deepEqual(own.json.data, { ...before, pausedUntil: '2026-12-20T18:00:00.000', pauseReason: 'Обед' }, 'other fields stay');
        for (const [uid, fields] of [[ids.sales, { weight: 2 }], [ids.sales, { missesClearedAt: '2026-12-16T10:00:00.000' }], [ids.manager, { active: false }]]) {
            assert.equal((await save(uid, fields, sales)).status, 403, JSON.stringify(fields));
        }
        const head = await save(ids.sales, { weight: 2, missesClearedAt: '2026-12-16T10:00:00.000', pausedUntil: null, pauseReason: null }, owner);
        assert.equal(head.status, 200);
        assert.deepEqual(head.json.data, { name: 'Ольга Мельник', weight: 2, active: true, pausedUntil: null, pauseReason: null, missesClearedAt: '2026-12-16T10:00:00.000' });
        for (const fields of [{ weight: 0 }, { weight: 11 }, { name: ' ' }, { name: null }, { active: 'нет' }, { pausedUntil: 'завтра' }, { color: 'red' }]) {
            assert.equal((await save(ids.sales, fields, owner)).status, 400, JSON.stringify(fields));
        }
    });

    test('a change naming a staff member not yet listed adds him; strangers are not found', async () => {
        const before = (await expect(200, undefined, 'GET', '/leads/rotation', { token: manager })).items;
        // A manager joins on his own; the head adds anybody.
        const newcomer = await api.registerStaff(owner, 'MANAGER', 'rotation.newcomer@demo.lapidor');
        const newcomerId = (await api.call('GET', '/users/me', { token: newcomer.accessToken })).json.id;
        assert.ok(!before.some((member) => member.uid === newcomerId));
        const joined = await expect(200, MEMBER, 'PUT', `/leads/rotation/${newcomerId}`, { token: newcomer.accessToken, body: { fields: { active: true } } });
        assert.deepEqual(joined.data, { name: 'Сотрудник Тестовый', weight: 1, active: true, pausedUntil: null, pauseReason: null, missesClearedAt: null });
        await expect(200, undefined, 'PUT', `/leads/rotation/${ids.owner}`, { token: owner, body: { fields: { name: 'Ирина Ковалёва (руководитель)', weight: 0.5 } } });
        const after = (await expect(200, undefined, 'GET', '/leads/rotation', { token: manager })).items;
        assert.equal(after.length, before.length + 2);
        const names = after.map((member) => member.data.name.toLowerCase());
        assert.deepEqual(names, [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));

        const stranger = (await api.call('GET', '/users/me', { token: north })).json.id;
        assert.equal((await api.call('PUT', `/leads/rotation/${stranger}`, { token: owner, body: { fields: {} } })).status, 404);
        assert.equal((await api.call('PUT', '/leads/rotation/nobody', { token: owner, body: { fields: {} } })).status, 404);
    });

    test('messages: the author comes from the token, the conversation shows the reply last', async () => {
        const conversations = (await expect(200, undefined, 'GET', '/messaging/conversations', { token: sales })).items;
        const times = conversations.map((c) => Date.parse(c.lastMessageAt));
        assert.deepEqual(times, [...times].sort((a, b) => b - a));
        const direct = conversations.find((c) => c.channel === 'direct' && c.status !== 'closed');
        const sent = await expect(201, MESSAGE, 'POST', `/messaging/conversations/${direct.id}/messages`, {
            token: sales,
            body: { text: 'Клиент перезвонил, замер переносим на пятницу.', channel: 'telegram', authorId: ids.owner, authorName: 'Ирина Ковалёва' },
        });
        assert.deepEqual([sent.direction, sent.channel, sent.authorId, sent.authorName, sent.status], ['outgoing', 'direct', ids.sales, 'Ольга Мельник', 'sent']);
        const history = (await expect(200, undefined, 'GET', `/messaging/conversations/${direct.id}/messages`, { token: manager })).items;
        assert.equal(history[history.length - 1].id, sent.id);
        const after = (await expect(200, undefined, 'GET', `/messaging/conversations/${direct.id}`, { token: manager })).data;
        assert.equal(after.lastMessageAt, sent.createdAt);
        assert.equal(after.lastMessagePreview, sent.text);
        assert.ok(sent.createdAt.endsWith('Z'));

        for (const body of [{ text: '   ' }, { text: 5 }, {}]) {
            assert.equal((await api.call('POST', `/messaging/conversations/${direct.id}/messages`, { token: sales, body })).status, 400, JSON.stringify(body));
        }
        assert.equal((await api.call('PUT', `/messaging/conversations/${direct.id}/lead`, { token: sales, body: { leadId: 'no-such-lead' } })).status, 404);
        assert.equal((await api.call('PUT', `/messaging/conversations/${direct.id}/lead`, { token: sales, body: {} })).status, 400);
        assert.equal((await api.call('GET', '/messaging/conversations/no-such/messages', { token: sales })).status, 404);
    });

    test('work days: colleagues see them without where the shift was started', async () => {
        const today = localDayKey(Date.now());
        const path = (uid) => `/timesheet/days?userId=${uid}&from=${today}&to=${today}`;
        const positioned = (days) => days.some((day) => day.spans.some((span) => 'startLat' in span || 'startLng' in span));
        assert.ok(positioned((await expect(200, undefined, 'GET', path(ids.manager), { token: owner })).days), 'the head sees them');
        assert.ok(positioned((await expect(200, undefined, 'GET', path(ids.manager), { token: manager })).days), 'the user sees his own');
        const colleague = (await expect(200, { days: [DAY] }, 'GET', path(ids.manager), { token: sales })).days;
        assert.ok(!positioned(colleague));
        assert.equal(colleague[0].date, today);
        assert.deepEqual((await expect(200, undefined, 'GET', `/timesheet/days?userId=${ids.manager}&from=2020-01-01&to=2020-01-31`, { token: sales })).days, []);
        for (const query of [`userId=${ids.manager}&from=${today}`, `from=${today}&to=${today}`, `userId=${ids.manager}&from=2026-5-3&to=${today}`]) {
            assert.equal((await api.call('GET', `/timesheet/days?${query}`, { token: sales })).status, 400, query);
        }
    });

    test('the other organisation sees none of the first one\'s funnel', async () => {
        const demoLeads = (await expect(200, undefined, 'GET', '/leads', { token: manager })).items;
        const northLeads = (await expect(200, undefined, 'GET', '/leads', { token: north })).items;
        assert.ok(northLeads.length > 0);
        const demoIds = new Set(demoLeads.map((lead) => lead.id));
        assert.ok(northLeads.every((lead) => !demoIds.has(lead.id)));
        const lead = demoLeads[0];
        assert.equal((await api.call('GET', `/leads/${lead.id}`, { token: north })).status, 404);
        assert.equal((await put(lead.id, lead, north)).status, 404);

        const demoConversations = (await expect(200, undefined, 'GET', '/messaging/conversations', { token: manager })).items;
        const northConversations = (await expect(200, undefined, 'GET', '/messaging/conversations', { token: north })).items;
        const demoConversationIds = new Set(demoConversations.map((c) => c.id));
        assert.ok(northConversations.every((c) => !demoConversationIds.has(c.id)));
        const conversation = demoConversations[0];
        for (const [method, suffix, body] of [['GET', '', undefined], ['GET', '/messages', undefined], ['PUT', '/read', {}], ['POST', '/messages', { text: 'x' }], ['PUT', '/lead', { leadId: northLeads[0].id }]]) {
            assert.equal((await api.call(method, `/messaging/conversations/${conversation.id}${suffix}`, { token: north, body })).status, 404, `${method} ${suffix}`);
        }
        // A demo conversation cannot be linked to a lead of the north either.
        assert.equal((await api.call('PUT', `/messaging/conversations/${conversation.id}/lead`, { token: manager, body: { leadId: northLeads[0].id } })).status, 404);

        const demoMembers = new Set((await expect(200, undefined, 'GET', '/leads/rotation', { token: manager })).items.map((m) => m.uid));
        assert.ok((await expect(200, undefined, 'GET', '/leads/rotation', { token: north })).items.every((m) => !demoMembers.has(m.uid)));
        const today = localDayKey(Date.now());
        assert.deepEqual((await expect(200, undefined, 'GET', `/timesheet/days?userId=${ids.manager}&from=${today}&to=${today}`, { token: north })).days, []);
    });
});

describe('demo data of the sales funnel', () => {
    let api;

    before(async () => {
        api = await startServer();
    });

    after(async () => {
        await api.close();
    });

    for (const [account, slug] of [[OWNER, 'demo'], [MULTI, 'demo-north']]) {
        test(`${slug}: leads in every stage and from every source, owners by hand, "auto" and "sla"`, async () => {
            const token = (await api.login(account, slug === 'demo' ? undefined : slug)).accessToken;
            const leads = (await api.call('GET', '/leads', { token })).json.items;
            const stages = new Set(leads.map((lead) => lead.stage));
            const sources = new Set(leads.map((lead) => lead.source));
            assert.deepEqual([...stages].sort(), ['CONTACTED', 'DEFERRED', 'DESIGN', 'INQUIRY', 'LOST', 'QUALIFIED', 'SITE_SURVEY', 'WON']);
            assert.deepEqual([...sources].sort(), ['MESSENGER', 'PHONE', 'REFERRAL', 'SITE', 'VISIT']);
            const ownerEntries = leads.flatMap((lead) => lead.history.filter((entry) => entry.kind === 'OWNER'));
            assert.deepEqual(new Set(ownerEntries.map((entry) => entry.reason ?? 'manual')), new Set(['manual', 'auto', 'sla']));
            assert.ok(ownerEntries.some((entry) => entry.to === null), 'a release');
            assert.ok(leads.some((lead) => lead.stage === 'DEFERRED' && lead.deferredUntil && lead.stageBeforeDeferral));
            assert.equal(new Set(leads.filter((lead) => lead.stage === 'LOST').map((lead) => lead.lostReason)).size, 8);
            assert.ok(leads.some((lead) => lead.activityEdits && Object.values(lead.activityEdits).flat().some((edit) => edit.delete === true)));
            assert.ok(leads.filter((lead) => Number.isInteger(lead.budgetKopecks)).length >= 5);
            assert.ok(leads.some((lead) => lead.stage === 'INQUIRY' && !lead.ownerId), 'a lead without owner');
            assert.ok(leads.some((lead) => lead.stage === 'INQUIRY' && lead.firstTouchAt), 'a lead answered in its first stage');
            assert.ok(leads.every((lead) => !/Z$|[+-]\d\d:\d\d$/.test(lead.receivedAt)), 'lead dates are local');
            // Links name the organisation's own customers and orders.
            for (const lead of leads.filter((l) => l.customerId)) {
                const customer = await api.call('GET', `/customers/${lead.customerId}`, { token });
                assert.equal(customer.status, 200);
                assert.equal(customer.json.fullName, lead.contactName);
                if (lead.orderId) {
                    assert.equal((await api.call('GET', `/orders/${lead.orderId}`, { token })).json.customerId, lead.customerId);
                }
            }
            assert.ok(leads.filter((l) => l.orderId && l.stage === 'WON').length >= 3);

            const conversations = (await api.call('GET', '/messaging/conversations', { token })).json.items;
            assert.deepEqual(new Set(conversations.map((c) => c.channel)), new Set(['telegram', 'whatsapp', 'viber', 'instagram', 'direct']));
            assert.ok(conversations.some((c) => c.unreadCount > 0));
            assert.ok(conversations.every((c) => c.createdAt.endsWith('Z') && c.lastMessageAt.endsWith('Z')));
            for (const conversation of conversations.filter((c) => c.leadId)) {
                const lead = leads.find((l) => l.id === conversation.leadId);
                assert.equal(lead.conversationId, conversation.id);
            }

            const members = (await api.call('GET', '/leads/rotation', { token })).json.items;
            assert.ok(new Set(members.map((m) => m.data.weight)).size >= 2);
            assert.ok(members.some((m) => m.data.pausedUntil && m.data.pauseReason));
            const today = localDayKey(Date.now());
            const worked = [];
            for (const member of members) {
                worked.push(...(await api.call('GET', `/timesheet/days?userId=${member.uid}&from=${today}&to=${today}`, { token })).json.days);
            }
            assert.ok(worked.length >= 3);
        });
    }

    const MINUTE = 60 * 1000;
    const ms = (text) => Date.parse(text); // local texts without a zone read as local time
    const waiting = (lead) => lead.stage === 'INQUIRY' && !lead.firstTouchAt;
    const slaFrom = (lead) => lead.history.filter((entry) => entry.kind === 'OWNER' && entry.reason === 'sla');

    test('demo: overdue leads of several owners, a stuck one, two misses in a row, deferred leads due today', async () => {
        const token = (await api.login(OWNER)).accessToken;
        const leads = (await api.call('GET', '/leads', { token })).json.items;
        const now = Date.now();
        const today = localDayKey(now);
        const overdue = leads.filter((lead) => waiting(lead) && lead.ownerId && ms(lead.receivedAt) < now - 30 * MINUTE);
        assert.ok(new Set(overdue.map((lead) => lead.ownerId)).size >= 3, 'overdue leads of several owners');
        assert.ok(overdue.some((lead) => slaFrom(lead).length >= 2), 'a lead stuck after two hand-offs');
        // The rotation's period began at the last 18:00; two misses of one manager in it.
        const end = new Date(now);
        end.setHours(18, 0, 0, 0);
        const periodStart = now < end.getTime() ? end.getTime() - 24 * 60 * MINUTE : end.getTime();
        const misses = leads.flatMap(slaFrom).filter((entry) => ms(entry.at) >= periodStart);
        const byMember = new Map();
        misses.forEach((entry) => byMember.set(entry.from, [...(byMember.get(entry.from) || []), entry]));
        const [missed, twice] = [...byMember].find(([, entries]) => entries.length >= 2);
        assert.ok(twice.every((entry) => ms(entry.at) <= now) && ms(twice.at(-1).at) > now - 3 * 60 * MINUTE, 'the automatic pause still runs');
        const members = (await api.call('GET', '/leads/rotation', { token })).json.items;
        assert.equal(members.find((m) => m.uid === missed).data.missesClearedAt, null);
        assert.ok(members.some((m) => m.data.pausedUntil && ms(m.data.pausedUntil) >= periodStart && ms(m.data.pausedUntil) < now), 'one back from a pause');
        assert.ok(members.some((m) => m.data.pausedUntil && ms(m.data.pausedUntil) > now), 'one paused now');
        assert.ok(members.filter((m) => m.data.weight !== 1).length >= 2);
        // Part-day shifts of members: begun at noon or ended at ten.
        const partDay = [];
        for (const member of members) {
            const days = (await api.call('GET', `/timesheet/days?userId=${member.uid}&from=${today}&to=${today}`, { token })).json.days;
            partDay.push(...days.filter((day) => day.spans[0].start.slice(11, 13) >= '12' || (day.spans.at(-1).end && day.spans.at(-1).end.slice(11, 13) <= '10')));
        }
        assert.ok(partDay.length >= 2);

        const due = leads.filter((lead) => lead.stage === 'DEFERRED' && lead.deferredUntil.startsWith(today) && ms(lead.deferredUntil) <= now);
        assert.ok(due.length >= 2, 'deferred leads due today');
        assert.ok(leads.some((lead) => lead.stage === 'SITE_SURVEY'));
        assert.ok(leads.filter((lead) => lead.budgetKopecks === null && lead.stage !== 'LOST').length >= 3, 'open leads without a budget');
    });

    test('demo: review debt over several days, stale rows, and a row resolved this morning', async () => {
        const token = (await api.login(OWNER)).accessToken;
        const now = Date.now();
        const dayBefore = (n) => localDayKey(now - n * 24 * 60 * MINUTE);
        const from = dayBefore(28);
        const days = (await api.call('GET', `/morning-review/days?from=${from}`, { token })).json.days;
        const resolved = new Set((await api.call('GET', `/morning-review/resolved?from=${from}`, { token })).json.keys);
        const open = Object.entries(days).flatMap(([day, keys]) => keys.filter((key) => key.startsWith(`${day}_`) && !resolved.has(key)).map(() => day));
        const listed = new Set(open.filter((day) => day >= dayBefore(14) && day < dayBefore(0)));
        assert.ok(listed.size >= 4, [...listed].join());
        assert.ok(open.some((day) => day < dayBefore(14)), 'stale rows');
        assert.ok(Object.values(days).flat().some((key) => key.includes('_stages_') && key.includes('%2F')));
        const marks = (await api.call('GET', `/morning-review?day=${dayBefore(0)}`, { token })).json.marks;
        assert.equal(marks.length, 1);
        const lead = (await api.call('GET', `/leads/${marks[0].ref}`, { token })).json.data;
        assert.ok(waiting(lead) && lead.ownerId);
    });

    test('demo-north: every member paused while leads wait, and more leads than the list gives', async () => {
        const token = (await api.login(MULTI, 'demo-north')).accessToken;
        const now = Date.now();
        const members = (await api.call('GET', '/leads/rotation', { token })).json.items;
        assert.ok(members.length >= 4 && members.every((m) => m.data.active && ms(m.data.pausedUntil) > now));
        const leads = (await api.call('GET', '/leads', { token })).json.items;
        assert.equal(leads.length, 300);
        assert.ok(leads.some((lead) => waiting(lead) && lead.ownerId && ms(lead.receivedAt) < now - 30 * MINUTE));
        assert.ok(leads.some((lead) => waiting(lead) && !lead.ownerId));
        const funnel = (await api.call('GET', '/leads/analytics/funnel?from=2000-01-01T00:00:00.000&to=2100-01-01T00:00:00.000', { token })).json;
        assert.ok(funnel.cohortTotal > 300, String(funnel.cohortTotal));
    });
});
