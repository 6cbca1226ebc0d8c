'use strict';

// Names and texts people read are refused over their limit with a 400 that names the field, on
// every route that takes them; a text at the limit and a data text elsewhere pass.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, startServer, newVisit } = require('./support');
const { TEXT_LIMIT, LONG_TEXT_LIMIT, checkTextLengths } = require('../lib/text_limits');

const SALES = { email: 'sales1@demo.lapidor', password: 'sales-demo-1' };
// A reply of the messaging routes: shorter than any text read at length.
const MAX_REPLY = 4096;

describe('text limits', () => {
    let api;
    let owner;
    let manager;
    let sales;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        sales = (await api.login(SALES)).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const over = 'Ж'.repeat(TEXT_LIMIT + 1);

    function assertRefused(reply, field, limit = TEXT_LIMIT) {
        assert.equal(reply.status, 400, JSON.stringify(reply.json));
        assert.equal(reply.json.message, `Поле «${field}» длиннее ${limit} знаков`);
    }

    test('the rule: each text against its limit, wherever it sits', () => {
        assert.doesNotThrow(() => checkTextLengths({ fullName: 'Ж'.repeat(TEXT_LIMIT), text: 'x'.repeat(LONG_TEXT_LIMIT) }));
        for (const [body, field] of [
            [{ fullName: over }, 'fullName'],
            [{ data: { contactName: over } }, 'data.contactName'],
            [{ data: { history: [{ note: 'ok' }, { note: over }] } }, 'data.history[1].note'],
            [{ tags: ['ok', over] }, 'tags[1]'],
            [{ text: 'x'.repeat(LONG_TEXT_LIMIT + 1) }, 'text'],
        ]) {
            assert.throws(() => checkTextLengths(body), (error) => error.status === 400 && error.message.includes(`«${field}»`));
        }
    });

    test('registration by invite refuses an over-long name and tells no colleague', async () => {
        const email = 'long.name@demo.lapidor';
        const invite = (await api.call('POST', '/invites/staff', { token: owner, body: { role: 'WORKER', email, expiresInDays: 1 } })).json;
        assert.equal((await api.call('POST', '/auth/invite-email-verification', { body: { code: invite.code, email } })).status, 200);
        const mail = api.logLines.find((line) => line.startsWith(`[mail] to ${email}`));
        const verificationToken = mail.slice(mail.lastIndexOf(' ') + 1);
        const registration = { code: invite.code, email, password: 'worker-pass-1', fullName: 'Я'.repeat(400000), verificationToken };
        const before = (await api.call('GET', '/staff-notifications/mine', { token: owner })).json.items.length;
        assertRefused(await api.call('POST', '/auth/register-with-invite', { body: registration }), 'fullName');
        assert.equal((await api.call('GET', '/staff-notifications/mine', { token: owner })).json.items.length, before);
        // The same invite still works with a name of sane length.
        const registered = await api.call('POST', '/auth/register-with-invite', { body: { ...registration, fullName: 'Павел Длинноимённый' } });
        assert.equal(registered.status, 201, JSON.stringify(registered.json));
    });

    test('writes of people, leads, visits, messages and organisations refuse over-long texts', async () => {
        const conversation = (await api.call('GET', '/messaging/conversations', { token: sales })).json.items.find((c) => c.status !== 'closed');
        const cases = [
            ['POST', '/customers', owner, { fullName: over, phone: null }, 'fullName'],
            ['POST', '/customers/deceased', owner, { fullName: 'Иван', notes: over }, 'notes'],
            ['POST', '/leads', manager, { data: { contactName: over, phone: '+375291234567' } }, 'data.contactName'],
            ['POST', '/site-visits', manager, { data: { ...newVisit(), address: over } }, 'data.address'],
            ['POST', `/messaging/conversations/${conversation.id}/messages`, sales, { text: 'м'.repeat(MAX_REPLY + 1) }, 'text', MAX_REPLY],
            ['POST', '/invites/staff', owner, { role: 'WORKER', email: `${'a'.repeat(TEXT_LIMIT)}@x.by`, expiresInDays: 1 }, 'email'],
            ['POST', '/custom-fields/fields', owner, { entity: 'customer', label: over, type: 'text' }, 'label'],
        ];
        for (const [method, path, token, body, field, limit] of cases) {
            assertRefused(await api.call(method, path, { token, body }), field, limit);
        }
    });

    test('a reply at its limit is kept whole', async () => {
        const conversation = (await api.call('GET', '/messaging/conversations', { token: sales })).json.items.find((c) => c.status !== 'closed');
        const text = 'м'.repeat(MAX_REPLY);
        const sent = await api.call('POST', `/messaging/conversations/${conversation.id}/messages`, { token: sales, body: { text } });
        assert.equal(sent.status, 201, JSON.stringify(sent.json));
        assert.equal(sent.json.text, text);
    });
});
