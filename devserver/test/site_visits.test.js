'use strict';

// Surveyors' site visits: the seeded visits and hours, lists by period and by lead, documents
// kept as sent under the revision rule, check-in on site, roles, and visit photos served by
// their file key.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, MULTI, WORKER, startServer, localText, localDay, newVisit } = require('./support');
const { stableUuid } = require('../lib/ids');

const windowQuery = (fromDay, toDay) => `from=${encodeURIComponent(localText(localDay(fromDay)))}&to=${encodeURIComponent(localText(localDay(toDay)))}`;
const base64url = (text) => Buffer.from(text, 'utf8').toString('base64url');

describe('site visits', () => {
    let api;
    let owner;
    let manager;
    let worker;
    let foreman;
    let accountant;
    let viewer;
    let north;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.login(WORKER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
        foreman = (await api.registerStaff(manager, 'FOREMAN', 'visits.foreman@demo.lapidor')).accessToken;
        accountant = (await api.registerStaff(manager, 'ACCOUNTANT', 'visits.accountant@demo.lapidor')).accessToken;
        viewer = (await api.registerStaff(manager, 'VIEWER', 'visits.viewer@demo.lapidor')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const ok = (status, method, path, options) => api.expect(status, undefined, method, path, options);

    const create = async (fields, token = manager) => ok(201, 'POST', '/site-visits', { token, body: { data: newVisit(fields) } });

    test('seeded visits: every status over the past half year and the next two weeks', async () => {
        for (const token of [owner, north]) {
            const { items } = await ok(200, 'GET', `/site-visits?${windowQuery(-200, 20)}`, { token });
            assert.ok(items.length >= 35 && items.length <= 45, `${items.length} visits`);
            const at = items.map((item) => Date.parse(item.plannedAt));
            assert.deepEqual(at, [...at].sort((a, b) => a - b), 'earliest first');
            assert.ok(at.every((ms) => ms >= localDay(-183).getTime() && ms < localDay(15).getTime()));
            const statuses = new Set(items.map((item) => item.status));
            for (const status of ['PLANNED', 'CONFIRMED', 'ENROUTE', 'ONSITE', 'DONE', 'FAILED', 'CANCELED', 'RESCHEDULED']) {
                assert.ok(statuses.has(status), status);
            }
            assert.equal(new Set(items.map((item) => item.surveyor)).size, 3);
            for (const item of items) {
                assert.equal(item.statusLog[0].to, 'PLANNED');
                assert.equal(item.statusLog.at(-1).to, item.status, item.id);
                assert.equal(item.revision, 1);
            }
            const done = items.filter((item) => item.status === 'DONE');
            assert.ok(done.every((item) => item.completedAt && item.photos.length >= 2 && item.checklist));
            assert.ok(done.some((item) => item.burial && item.checklist.plotAccountNumber), 'burial data');
            assert.ok(done.some((item) => !item.burial && item.checklist.plotAccountNumber), 'only an account number');
            assert.ok(done.some((item) => !item.burial && !item.checklist.plotAccountNumber), 'neither');
            const lawn = done.find((item) => item.checklist.cemeteryType === 'LAWN');
            assert.equal(lawn.checklist.fenceExists, true);
            assert.ok(lawn.checklist.fenceInnerLengthCm > 0 && lawn.checklist.fenceInnerWidthCm > 0);
            assert.equal(lawn.phone, '+375 29 615-40-72');
            const phones = done.map((item) => item.phone);
            assert.ok(phones.some((phone, index) => phones.indexOf(phone) !== index), 'a customer with more than one done visit');
            assert.ok(items.some((item) => item.checklist && !item.checklist.soilSettlement), 'a partial checklist');
            assert.ok(items.some((item) => typeof item.durationMin === 'string'), 'a field of the wrong kind');
            const failed = items.filter((item) => item.status === 'FAILED');
            assert.ok(failed.every((item) => item.failReason && item.statusLog.at(-1).reason === item.failReason));
        }
    });

    test('the lead in the survey step has its planned visit; lists by lead', async () => {
        const leadId = stableUuid('lead:demo:site-survey');
        const lead = (await ok(200, 'GET', `/leads/${leadId}`, { token: manager })).data;
        assert.equal(lead.stage, 'SITE_SURVEY');
        const { items } = await ok(200, 'GET', `/site-visits?leadId=${leadId}`, { token: manager });
        assert.equal(items.length, 1);
        assert.equal(items[0].status, 'PLANNED');
        assert.equal(items[0].contactName, lead.contactName);
        assert.ok(Date.parse(items[0].plannedAt) > Date.now());
        assert.deepEqual((await ok(200, 'GET', '/site-visits?leadId=no-such-lead', { token: manager })).items, []);
        await ok(400, 'GET', '/site-visits', { token: manager });
        await ok(400, 'GET', '/site-visits?from=yesterday&to=2030-01-01', { token: manager });
    });

    test('surveyor hours: one surveyor of his own, the others none; written by the office only', async () => {
        const own = await ok(200, 'GET', `/site-visits/availability/${encodeURIComponent('олег сидоренко')}`, { token: worker });
        assert.equal(own.surveyor, 'Олег Сидоренко');
        assert.deepEqual(Object.keys(own.data.weekly), ['2', '3', '4', '5', '6']);
        assert.deepEqual(Object.values(own.data.exceptions).sort(), [[600, 840], null].sort());
        assert.deepEqual(await ok(200, 'GET', `/site-visits/availability/${encodeURIComponent('виктор шульга')}`, { token: worker }), { surveyor: null, data: null });

        const key = encodeURIComponent('новый замерщик');
        const data = { weekly: { 1: [540, 1080] }, exceptions: { '2030-03-08': null, '2030-03-10': [600, 900] }, note: 'своё' };
        for (const token of [foreman, worker, viewer]) {
            await ok(403, 'PUT', `/site-visits/availability/${key}`, { token, body: { surveyor: 'Новый Замерщик', data } });
        }
        assert.deepEqual(await ok(200, 'PUT', `/site-visits/availability/${key}`, { token: manager, body: { surveyor: 'Новый  Замерщик', data } }),
            { surveyor: 'Новый  Замерщик', data });
        assert.deepEqual((await ok(200, 'GET', `/site-visits/availability/${key}`, { token: viewer })).data, data);
        for (const bad of [{ weekly: { 8: [540, 1080] } }, { weekly: { 1: ['09:00', '18:00'] } }, { weekly: { 1: [600, 500] } },
            { exceptions: { '2030-02-30': null } }, { exceptions: { '2030-03-01': [-10, 100] } }]) {
            await ok(400, 'PUT', `/site-visits/availability/${key}`, { token: owner, body: { surveyor: 'Новый Замерщик', data: bad } });
        }
        await ok(400, 'PUT', `/site-visits/availability/${key}`, { token: owner, body: { surveyor: ' ', data } });
    });

    test('documents are kept as sent, and a write must carry the revision it read', async () => {
        const created = await create({ customKey: { nested: [1, 2] } });
        assert.equal(created.data.revision, 1);
        assert.equal(created.data.id, created.id);
        const read = await ok(200, 'GET', `/site-visits/${created.id}`, { token: worker });
        assert.equal(read.id, created.id);
        assert.deepEqual(read.data.customKey, { nested: [1, 2] });
        assert.deepEqual(Object.keys(read.data).slice(0, 4), ['contactName', 'phone', 'address', 'surveyor']);

        const changed = { ...read.data, status: 'CONFIRMED', extra: 'kept' };
        const written = await ok(200, 'PUT', `/site-visits/${created.id}`, { token: foreman, body: { data: changed } });
        assert.equal(written.data.revision, 2);
        assert.equal(written.data.extra, 'kept');
        // A colleague's write in between: the stale revision is refused.
        const stale = await api.call('PUT', `/site-visits/${created.id}`, { token: manager, body: { data: { ...read.data, note: 'поздно' } } });
        assert.equal(stale.status, 409);
        assert.equal(stale.json.message, 'Данные изменены коллегой — обновите и повторите.');
        await ok(409, 'PUT', `/site-visits/${created.id}`, { token: manager, body: { data: { ...written.data, revision: undefined } } });

        for (const [field, value] of [['contactName', ' '], ['plannedAt', '32.01.2030'], ['durationMin', '90'], ['statusLog', {}], ['photos', [1]], ['status', 5]]) {
            await ok(400, 'POST', '/site-visits', { token: manager, body: { data: newVisit({ [field]: value }) } });
        }
        await ok(404, 'GET', '/site-visits/no-such-visit', { token: manager });
        await ok(404, 'PUT', `/site-visits/${encodeURIComponent('a/b')}`, { token: manager, body: { data: newVisit() } });
        // Another organisation does not see it.
        await ok(404, 'GET', `/site-visits/${created.id}`, { token: north });
    });

    test('visit writes are for the office and the foreman', async () => {
        for (const token of [accountant, viewer, worker]) {
            await ok(403, 'POST', '/site-visits', { token, body: { data: newVisit() } });
        }
        const { id, data } = await create({}, foreman);
        await ok(403, 'PUT', `/site-visits/${id}`, { token: viewer, body: { data } });
        await ok(403, 'POST', `/site-visits/${id}/onsite`, { token: accountant, body: { lat: 53.9, lon: 27.56 } });
        await ok(200, 'GET', `/site-visits/${id}`, { token: viewer });
        const { items } = await ok(200, 'GET', `/site-visits?${windowQuery(-1, 10)}`, { token: viewer });
        assert.ok(items.some((item) => item.id === id));
    });

    test('check-in puts the visit on site with a log entry naming the caller', async () => {
        const { id } = await create({});
        const checked = await ok(200, 'POST', `/site-visits/${id}/onsite`, { token: manager, body: { lat: 53.9, lon: 27.56 } });
        assert.equal(checked.data.status, 'ONSITE');
        assert.equal(checked.data.revision, 2);
        const entry = checked.data.statusLog.at(-1);
        assert.equal(checked.data.statusLog.length, 2);
        assert.equal(entry.from, 'PLANNED');
        assert.equal(entry.to, 'ONSITE');
        assert.equal(entry.byName, 'Алексей Дубровский');
        assert.ok(typeof entry.by === 'string' && entry.by.length > 0);
        assert.match(entry.at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}$/);
        assert.deepEqual([checked.data.checkIn.lat, checked.data.checkIn.lon], [53.9, 27.56]);
        // Again while on site: the place is renewed, the log stays.
        const again = await ok(200, 'POST', `/site-visits/${id}/onsite`, { token: foreman, body: { lat: 53.91, lon: 27.57 } });
        assert.equal(again.data.statusLog.length, 2);
        assert.equal(again.data.checkIn.lat, 53.91);

        for (const body of [{ lat: '53.9', lon: 27.5 }, { lat: 53.9 }, { lat: 91, lon: 27.5 }, { lat: 53.9, lon: -181 }]) {
            await ok(400, 'POST', `/site-visits/${id}/onsite`, { token: foreman, body });
        }
        for (const [status, message] of [['DONE', 'Выезд закрыт — статус не меняется.'], ['CANCELED', 'Выезд закрыт — статус не меняется.'],
            ['RESCHEDULED', 'Выезд закрыт — статус не меняется.'], ['FAILED', 'Из «Сорвался» нельзя перейти в «На месте».']]) {
            const visit = await create({ status });
            const refused = await api.call('POST', `/site-visits/${visit.id}/onsite`, { token: foreman, body: { lat: 53.9, lon: 27.56 } });
            assert.equal(refused.status, 409, status);
            assert.equal(refused.json.message, message);
            assert.equal((await ok(200, 'GET', `/site-visits/${visit.id}`, { token: worker })).data.status, status);
        }
        await ok(404, 'POST', '/site-visits/no-such-visit/onsite', { token: foreman, body: { lat: 53.9, lon: 27.56 } });
    });

    test('visit photos: the upload answers a file key that serves the picture without a token', async () => {
        const { id } = await create({});
        const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4]);
        const upload = async (token, object = 'site_visit') => {
            const form = new FormData();
            form.append('object', object);
            form.append('objectId', id);
            form.append('type', 'PHOTO');
            form.append('file', new Blob([jpeg], { type: 'image/jpeg' }), `visit_${id}_x.jpg`);
            return api.call('POST', '/media/upload', { token, body: form });
        };
        const uploaded = await upload(manager);
        assert.equal(uploaded.status, 201, JSON.stringify(uploaded.json));
        const { fileKey } = uploaded.json;
        assert.ok(typeof fileKey === 'string' && fileKey.includes(uploaded.json.id));
        const served = await fetch(`${api.base}/media/public/${base64url(fileKey)}`);
        assert.equal(served.status, 200);
        assert.equal(served.headers.get('content-type'), 'image/jpeg');
        assert.deepEqual(Buffer.from(await served.arrayBuffer()), jpeg);
        assert.equal((await fetch(`${api.base}/media/public/${base64url(`${fileKey}x`)}`)).status, 404);
        assert.equal((await fetch(`${api.base}/media/public/${base64url('media/nothing/x.jpg')}`)).status, 404);
        assert.ok(!api.logLines.some((line) => line.includes(base64url(fileKey))), 'the key is not logged');

        assert.equal((await upload(accountant)).status, 403);
        assert.equal((await upload(worker)).status, 403);
        assert.equal((await upload(accountant, 'task')).status, 201);
        // Removing a visit's photo is the foreman's as well as the office's.
        await ok(204, 'DELETE', `/media/${uploaded.json.id}`, { token: foreman });
        assert.equal((await fetch(`${api.base}/media/public/${base64url(fileKey)}`)).status, 404);

        // The seeded photos are served the same way.
        const { items } = await ok(200, 'GET', `/site-visits?${windowQuery(-200, 0)}`, { token: owner });
        const photo = items.find((item) => item.status === 'DONE').photos[0];
        const picture = await fetch(`${api.base}/media/public/${base64url(photo.fileKey)}`);
        assert.equal(picture.status, 200);
        assert.equal(picture.headers.get('content-type'), 'image/png');
        assert.equal(Buffer.from(await picture.arrayBuffer()).length, photo.bytes);
    });
});
