'use strict';

// Who may write the sales funnel, the messenger inbox and site visits: every write route called
// by every role. Leads, conversations and the rotation are the head's and the managers' work,
// visits also the foreman's; the others are refused with 403 and nothing is written.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, WORKER, startServer, newVisit } = require('./support');
const { leadBook } = require('../lib/lead_book');
const { siteVisitBook } = require('../lib/site_visit_book');

const SALES = ['ADMIN', 'MANAGER'];
const VISITS = ['ADMIN', 'MANAGER', 'FOREMAN'];
const HEAD = ['ADMIN'];

const newLead = () => ({
    contactName: 'Клиент Ролевой',
    phone: '+375 29 555-44-33',
    stage: 'INQUIRY',
    source: 'PHONE',
    ownerId: null,
    receivedAt: '2026-03-05T09:07:00.000',
    stageChangedAt: '2026-03-05T09:07:00.000',
    deleted: false,
    history: [{ kind: 'STAGE', at: '2026-03-05T09:07:00.000', from: null, to: 'INQUIRY' }],
});

let api;
const tokens = {}; // role -> access token
const userIds = {}; // role -> user id
let lead;
let conversation;
let visit;

before(async () => {
    api = await startServer();
    tokens.ADMIN = (await api.login(OWNER)).accessToken;
    tokens.MANAGER = (await api.login(MANAGER)).accessToken;
    tokens.WORKER = (await api.login(WORKER)).accessToken;
    for (const role of ['FOREMAN', 'ACCOUNTANT', 'VIEWER']) {
        tokens[role] = (await api.registerStaff(tokens.MANAGER, role, `roles.${role.toLowerCase()}@demo.lapidor`)).accessToken;
    }
    for (const [role, token] of Object.entries(tokens)) {
        userIds[role] = (await api.call('GET', '/users/me', { token })).json.id;
    }
    const manager = tokens.MANAGER;
    lead = (await api.expect(201, undefined, 'POST', '/leads', { token: manager, body: { data: newLead() } })).id;
    conversation = (await api.expect(200, undefined, 'GET', '/messaging/conversations', { token: manager })).items[0].id;
    visit = (await api.expect(201, undefined, 'POST', '/site-visits', { token: manager, body: { data: newVisit() } })).id;
});

after(async () => {
    await api.close();
});

// Everything the routes below may write, as text.
function written() {
    const tenant = api.server.store.tenantBySlug('demo').id;
    const leads = leadBook(api.server.store, tenant);
    const visits = siteVisitBook(api.server.store, tenant);
    return JSON.stringify({
        leads: [...leads.leads.values()].map((record) => record.document),
        sla: leads.leadSla,
        rotation: [...leads.rotation.entries()],
        conversations: [...leads.conversations.values()],
        messages: [...leads.messages.entries()],
        visits: [...visits.visits.values()],
        hours: [...visits.availability.entries()],
        media: [...api.server.store.media.keys()],
    });
}

const fresh = async (path) => (await api.expect(200, undefined, 'GET', path, { token: tokens.ADMIN })).data;

function photoForm() {
    const form = new FormData();
    form.append('object', 'site_visit');
    form.append('objectId', visit);
    form.append('type', 'PHOTO');
    form.append('file', new Blob([Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2])], { type: 'image/jpeg' }), `visit_${visit}_r.jpg`);
    return form;
}

// [route, roles that may call it, the call as a role makes it]
const ROUTES = [
    ['POST /leads', SALES, (token) => api.call('POST', '/leads', { token, body: { data: newLead() } })],
    ['PUT /leads/<id>', SALES, async (token) => {
        const data = await fresh(`/leads/${lead}`);
        return api.call('PUT', `/leads/${lead}`, { token, body: { data: { ...data, interest: 'Памятник из гранита' } } });
    }],
    ['PUT /leads/rotation/<own uid>', SALES, (token, role) => api.call('PUT', `/leads/rotation/${userIds[role]}`, { token, body: { fields: { active: true } } })],
    ['PUT /settings/leadSla', HEAD, (token) => api.call('PUT', '/settings/leadSla', { token, body: { value: { firstTouchMinutes: 20, workStartHour: 9, workEndHour: 18 } } })],
    ['PUT /messaging/conversations/<id>/read', SALES, (token) => api.call('PUT', `/messaging/conversations/${conversation}/read`, { token, body: {} })],
    ['POST /messaging/conversations/<id>/messages', SALES, (token) => api.call('POST', `/messaging/conversations/${conversation}/messages`, { token, body: { text: 'Добрый день! Замер в пятницу.' } })],
    ['PUT /messaging/conversations/<id>/lead', SALES, (token) => api.call('PUT', `/messaging/conversations/${conversation}/lead`, { token, body: { leadId: lead } })],
    ['POST /site-visits', VISITS, (token) => api.call('POST', '/site-visits', { token, body: { data: newVisit() } })],
    ['PUT /site-visits/<id>', VISITS, async (token) => {
        const data = await fresh(`/site-visits/${visit}`);
        return api.call('PUT', `/site-visits/${visit}`, { token, body: { data: { ...data, note: 'Позвонить за час' } } });
    }],
    ['POST /site-visits/<id>/onsite', VISITS, (token) => api.call('POST', `/site-visits/${visit}/onsite`, { token, body: { lat: 53.9, lon: 27.56 } })],
    ['PUT /site-visits/availability/<key>', SALES, (token) => api.call('PUT', `/site-visits/availability/${encodeURIComponent('виктор шульга')}`, {
        token,
        body: { surveyor: 'Виктор Шульга', data: { weekly: { 1: [540, 1080] }, exceptions: {} } },
    })],
    ['POST /media/upload of a visit photo', VISITS, (token) => api.call('POST', '/media/upload', { token, body: photoForm() })],
];

test('every write route of leads, conversations, the rotation and site visits, by every role', async () => {
    const roles = Object.keys(tokens);
    for (const [route, allowed, call] of ROUTES) {
        for (const role of roles) {
            const before = written();
            const reply = await call(tokens[role], role);
            const may = allowed.includes(role);
            if (may) {
                assert.ok(reply.status >= 200 && reply.status < 300, `${route} as ${role}: ${reply.status} ${JSON.stringify(reply.json)}`);
            } else {
                assert.equal(reply.status, 403, `${route} as ${role}: ${JSON.stringify(reply.json)}`);
                assert.equal(written(), before, `${route} as ${role} wrote something`);
            }
        }
    }
});

test('a worker still reads what he may not write', async () => {
    const token = tokens.WORKER;
    await api.expect(200, undefined, 'GET', '/leads', { token });
    await api.expect(200, undefined, 'GET', `/leads/${lead}`, { token });
    await api.expect(200, undefined, 'GET', '/messaging/conversations', { token });
    await api.expect(200, undefined, 'GET', `/messaging/conversations/${conversation}/messages`, { token });
    await api.expect(200, undefined, 'GET', `/site-visits/${visit}`, { token });
});
