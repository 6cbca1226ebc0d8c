'use strict';

// Drills reviewed by rules and attestations: who may open, assign and close them, that the
// actor is the signed-in user, and that a drill run belongs to the one who started it.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, WORKER, MULTI, startServer } = require('./support');

const SCENARIO = { id: 'string', title: 'string', goal: 'string', clientCard: 'string' };
const ATTESTATION = { id: 'string', userId: 'string', userName: 'string', status: 'string', decision: 'string|null' };

describe('training drills and attestations', () => {
    let api;
    let owner;
    let manager;
    let worker;
    let workerId;
    let north;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.login(WORKER)).accessToken;
        workerId = (await api.call('GET', '/users/me', { token: worker })).json.id;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);

    async function drill(token, scenarioId, text) {
        const started = await expect(200, { runId: 'string', scenario: SCENARIO }, 'POST', '/training/drill/start', { token, body: { scenarioId } });
        const finished = await expect(200, { passed: 'boolean', review: { blocking: 'array', good: 'array', growth: 'string', phrase: 'string', note: 'string' } },
            'POST', '/training/drill/finish', { token, body: { runId: started.runId, managerText: text } });
        return { runId: started.runId, ...finished };
    }

    test('everyone lists the three scenarios as a plain list', async () => {
        const list = await expect(200, [SCENARIO], 'GET', '/training/scenarios', { token: worker });
        assert.equal(list.length, 3);
        assert.equal(new Set(list.map((scenario) => scenario.id)).size, 3);
    });

    test('a reply is reviewed by the rules of its scenario', async () => {
        const good = await drill(worker, 'first-call-price',
            'Здравствуйте! Примите мои соболезнования. На каком кладбище место? Памятники у нас от 900 рублей, приглашаю в мастерскую посмотреть образцы.');
        assert.equal(good.passed, true);
        assert.deepEqual(good.review.blocking, []);
        assert.ok(good.review.good.includes('Назвали ориентир по цене'));
        assert.equal(good.review.phrase, '');

        const pushy = await drill(worker, 'first-call-price', 'Здравствуйте, соболезную. Цены от 900 рублей, но только сегодня скидка, приезжайте?');
        assert.equal(pushy.passed, false);
        assert.deepEqual(pushy.review.blocking, [{ rule: 'Давление на клиента', quote: 'только сегодня' }]);
        assert.notEqual(pushy.review.phrase, '');

        const promise = await drill(worker, 'install-deadline', 'Гарантирую, поставим к годовщине.');
        assert.equal(promise.passed, false);
        assert.equal(promise.review.blocking[0].quote, 'Гарантирую');
        assert.notEqual(promise.review.note, '', 'a short reply gets a note');
    });

    test('a run is finished once and only by the one who started it', async () => {
        const { runId } = await expect(200, undefined, 'POST', '/training/drill/start', { token: worker, body: { scenarioId: 'chipped-granite' } });
        const text = 'Простите, завтра приедет мастер. Когда вам удобно?';
        assert.equal((await api.call('POST', '/training/drill/finish', { token: manager, body: { runId, managerText: text } })).status, 404);
        assert.equal((await api.call('POST', '/training/drill/finish', { token: worker, body: { runId, managerText: '   ' } })).status, 400);
        await expect(200, undefined, 'POST', '/training/drill/finish', { token: worker, body: { runId, managerText: text } });
        assert.equal((await api.call('POST', '/training/drill/finish', { token: worker, body: { runId, managerText: text } })).status, 409);
        assert.equal((await api.call('POST', '/training/drill/start', { token: worker, body: { scenarioId: 'nope' } })).status, 404);
        assert.equal((await api.call('POST', '/training/drill/start', { token: worker, body: {} })).status, 400);
    });

    test('only owners open attestations; owners and managers list, assign and close', async () => {
        for (const [method, path, token] of [
            ['POST', '/training/attestations', manager],
            ['POST', '/training/attestations', worker],
            ['GET', '/training/attestations', worker],
        ]) {
            assert.equal((await api.call(method, path, { token, body: method === 'GET' ? undefined : { userId: workerId } })).status, 403, `${method} ${path}`);
        }
        const seeded = await expect(200, [ATTESTATION], 'GET', '/training/attestations', { token: manager });
        assert.ok(seeded.some((a) => a.status === 'closed' && a.decision === 'watch'));

        const created = await expect(200, ATTESTATION, 'POST', '/training/attestations', { token: owner, body: { userId: workerId } });
        assert.deepEqual([created.userId, created.userName, created.status, created.decision], [workerId, 'Павел Жук', 'open', null]);
        const path = `/training/attestations/${encodeURIComponent(created.id)}`;
        assert.equal((await api.call('POST', `${path}/assign`, { token: worker, body: { kind: 'drill', ref: 'chipped-granite' } })).status, 403);

        const assigned = await expect(200, undefined, 'POST', `${path}/assign`, { token: manager, body: { kind: 'drill', ref: 'chipped-granite' } });
        assert.deepEqual([assigned.kind, assigned.ref, assigned.status], ['drill', 'chipped-granite', 'assigned']);
        await expect(200, undefined, 'POST', `${path}/assign`, { token: owner, body: { kind: 'test', ref: ' basics ' } });
        await expect(200, undefined, 'POST', `${path}/assign`, { token: owner, body: { kind: 'lesson', ref: 'contract' } });
        for (const broken of [{ kind: 'quiz', ref: 'x' }, { kind: 'lesson', ref: '  ' }, { kind: 'drill' }]) {
            assert.equal((await api.call('POST', `${path}/assign`, { token: manager, body: broken })).status, 400, JSON.stringify(broken));
        }
        for (const unknown of [{ kind: 'drill', ref: 'nope' }, { kind: 'lesson', ref: 'nope' }, { kind: 'test', ref: 'nope' }]) {
            assert.equal((await api.call('POST', `${path}/assign`, { token: manager, body: unknown })).status, 404, JSON.stringify(unknown));
        }
        const listed = await expect(200, undefined, 'GET', `${path}/assignments`, { token: manager });
        assert.deepEqual(listed.map((a) => [a.kind, a.ref, a.title]),
            [['drill', 'chipped-granite', 'Претензия: скол на граните'], ['test', 'basics', 'Аттестационный тест'], ['lesson', 'contract', 'Договор и оплата']]);

        // The member sees them among his own; his drill serves the assignment and counts as his result.
        const mine = await expect(200, undefined, 'GET', '/training/assignments', { token: worker });
        assert.ok(listed.every((a) => mine.some((m) => m.id === a.id)));
        await drill(worker, 'chipped-granite', 'Простите, что так вышло. Завтра приедет мастер на осмотр. Когда вам удобно?');
        const after = await expect(200, undefined, 'GET', `${path}/assignments`, { token: owner });
        assert.equal(after.find((a) => a.kind === 'drill').status, 'done');
        const results = await expect(200, undefined, 'GET', '/training/results', { token: worker });
        assert.ok(results.some((r) => r.kind === 'drill' && r.mode === 'attest' && r.passed === true));

        assert.equal((await api.call('POST', `${path}/close`, { token: manager, body: { decision: 'maybe', comment: '' } })).status, 400);
        const closed = await expect(200, ATTESTATION, 'POST', `${path}/close`, { token: manager, body: { decision: 'retrain', comment: ' Повторить ' } });
        assert.deepEqual([closed.status, closed.decision, closed.comment], ['closed', 'retrain', 'Повторить']);
        assert.equal((await api.call('POST', `${path}/close`, { token: owner, body: { decision: 'ok', comment: '' } })).status, 409);
        assert.equal((await api.call('POST', `${path}/assign`, { token: owner, body: { kind: 'drill', ref: 'chipped-granite' } })).status, 409);
    });

    test('another organisation sees neither the attestations nor their members', async () => {
        const created = await expect(200, undefined, 'POST', '/training/attestations', { token: owner, body: { userId: workerId } });
        const northList = await expect(200, undefined, 'GET', '/training/attestations', { token: north });
        assert.ok(!northList.some((a) => a.id === created.id));
        assert.equal((await api.call('GET', `/training/attestations/${created.id}/assignments`, { token: north })).status, 404);
        assert.equal((await api.call('POST', '/training/attestations', { token: north, body: { userId: workerId } })).status, 404);
    });
});
