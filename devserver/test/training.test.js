'use strict';

// Training: lessons and their read marks per user, the test scored by the server (answers by
// position in the option list as sent), assignments, results and progress; actors from the
// token, each organisation apart.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, MANAGER, WORKER, MULTI, startServer } = require('./support');

const LESSON = { id: 'string', title: 'string', body: 'string', read: 'boolean' };
const ASSIGNMENT = { id: 'string', kind: 'string', ref: 'string', title: 'string', status: 'string' };
const PROGRESS = { lessonsTotal: 'integer', lessonsRead: 'integer', testPassed: 'boolean', drillsPassed: 'integer', drillsNeeded: 'integer', clearedForCalls: 'boolean' };
const VERDICT = { score: 'integer', total: 'integer', blockingErrors: 'integer', passed: 'boolean' };

// The right answers by question id, positions counted over the whole option list.
const RIGHT = { q1: [1], q2: [0, 2], q3: [2], q4: [1], q5: [0, 1], q6: [0], q7: [0], q8: [1] };

describe('training routes', () => {
    let api;
    let owner;
    let manager;
    let worker;
    let north;

    before(async () => {
        api = await startServer();
        owner = (await api.login(OWNER)).accessToken;
        manager = (await api.login(MANAGER)).accessToken;
        worker = (await api.login(WORKER)).accessToken;
        north = (await api.login(MULTI, 'demo-north')).accessToken;
    });

    after(async () => {
        await api.close();
    });

    const expect = (...args) => api.expect(...args);
    const start = (token, body = {}) => expect(200, undefined, 'POST', '/training/test/start', { token, body });
    const submit = (token, attemptId, answers) => api.call('POST', '/training/test/submit', { token, body: { attemptId, answers } });

    test('six lessons with read marks of each user; reading one does its assignment', async () => {
        const lessons = await expect(200, [LESSON], 'GET', '/training/lessons', { token: worker });
        assert.equal(lessons.length, 6);
        assert.equal(new Set(lessons.map((lesson) => lesson.id)).size, 6);
        const seeded = await expect(200, [ASSIGNMENT], 'GET', '/training/assignments', { token: worker });
        const lessonTask = seeded.find((item) => item.kind === 'lesson');
        assert.equal(lessonTask.status, 'assigned');

        await expect(200, undefined, 'POST', `/training/lessons/${lessonTask.ref}/read`, { token: worker, body: {} });
        const after = await expect(200, [LESSON], 'GET', '/training/lessons', { token: worker });
        assert.ok(after.find((lesson) => lesson.id === lessonTask.ref).read);
        const others = await expect(200, [LESSON], 'GET', '/training/lessons', { token: owner });
        assert.ok(!others.find((lesson) => lesson.id === lessonTask.ref).read);
        const done = await expect(200, [ASSIGNMENT], 'GET', '/training/assignments', { token: worker });
        assert.equal(done.find((item) => item.id === lessonTask.id).status, 'done');

        const me = await expect(200, { progress: PROGRESS }, 'GET', '/training/me', { token: worker });
        assert.equal(me.progress.lessonsTotal, 6);
        assert.equal(me.progress.lessonsRead, 2); // one seeded, one now
        assert.equal((await api.call('POST', '/training/lessons/nope/read', { token: worker, body: {} })).status, 404);
        assert.equal((await api.call('GET', '/training/lessons')).status, 401);
    });

    test('the test is scored by the server, positions counting every option', async () => {
        const attempt = await start(manager);
        assert.equal(attempt.mode, 'practice');
        assert.equal(attempt.questions.length, 8);
        for (const question of attempt.questions) {
            assert.deepEqual(Object.keys(question), ['id', 'question', 'options']);
        }
        // One list holds a number; the right answer after it keeps its place in the list.
        const mixed = attempt.questions.find((question) => question.options.some((option) => typeof option !== 'string'));
        assert.ok(mixed);
        assert.equal(typeof mixed.options[RIGHT[mixed.id][0]], 'string');

        const shifted = { ...RIGHT, [mixed.id]: [RIGHT[mixed.id][0] - 1] };
        const wrong = await submit(manager, attempt.attemptId, shifted);
        assert.equal(wrong.status, 200);
        assert.deepEqual(wrong.json, { score: 7, total: 8, blockingErrors: 0, passed: true });
        assert.equal((await submit(manager, attempt.attemptId, RIGHT)).status, 409);

        const full = await start(manager);
        const verdict = await expect(200, VERDICT, 'POST', '/training/test/submit', { token: manager, body: { attemptId: full.attemptId, answers: { ...RIGHT, q2: [2, 0, 2] } } });
        assert.deepEqual(verdict, { score: 8, total: 8, blockingErrors: 0, passed: true });

        // Missing answers count as wrong; a wrong answer to a blocking question fails alone.
        const blocked = await start(manager);
        const gross = await submit(manager, blocked.attemptId, { ...RIGHT, q4: [0] });
        assert.deepEqual(gross.json, { score: 7, total: 8, blockingErrors: 1, passed: false });
        const empty = await start(manager);
        assert.deepEqual((await submit(manager, empty.attemptId, {})).json, { score: 0, total: 8, blockingErrors: 3, passed: false });

        const results = await expect(200, [{ kind: 'string', passed: 'boolean', score: 'integer', total: 'integer' }], 'GET', '/training/results', { token: manager });
        assert.deepEqual(results.map((result) => result.score), [0, 7, 8, 7]);
        assert.ok((await expect(200, { progress: PROGRESS }, 'GET', '/training/me', { token: manager })).progress.testPassed);
    });

    test('answers out of the test or of its lists are refused; attempts are their owner\'s', async () => {
        const attempt = await start(worker);
        for (const answers of [{ q1: [3] }, { q1: [-1] }, { q1: ['1'] }, { q1: 1 }, { zz: [0] }, [], null]) {
            assert.equal((await submit(worker, attempt.attemptId, answers)).status, 400, JSON.stringify(answers));
        }
        assert.equal((await submit(manager, attempt.attemptId, RIGHT)).status, 404);
        assert.equal((await submit(north, attempt.attemptId, RIGHT)).status, 404);
        assert.equal((await submit(worker, 'nope', RIGHT)).status, 404);
        assert.equal((await api.call('POST', '/training/test/start', { token: worker, body: { assignmentId: null } })).status, 400);
    });

    test('a test assignment starts its test, then is done', async () => {
        const assignments = await expect(200, [ASSIGNMENT], 'GET', '/training/assignments', { token: worker });
        const testTask = assignments.find((item) => item.kind === 'test');
        assert.equal((await api.call('POST', '/training/test/start', { token: manager, body: { assignmentId: testTask.id } })).status, 404);

        const attempt = await start(worker, { assignmentId: testTask.id });
        const again = await expect(200, [ASSIGNMENT], 'GET', '/training/assignments', { token: worker });
        assert.equal(again.find((item) => item.id === testTask.id).status, 'in_progress');
        assert.equal((await submit(worker, attempt.attemptId, RIGHT)).status, 200);
        const done = await expect(200, [ASSIGNMENT], 'GET', '/training/assignments', { token: worker });
        assert.equal(done.find((item) => item.id === testTask.id).status, 'done');
        assert.equal((await api.call('POST', '/training/test/start', { token: worker, body: { assignmentId: testTask.id } })).status, 409);
        // The head has no seeded assignments; other organisations see none of these.
        assert.deepEqual(await expect(200, undefined, 'GET', '/training/assignments', { token: owner }), []);
        assert.deepEqual(await expect(200, undefined, 'GET', '/training/results', { token: north }), []);
    });
});
