'use strict';

const crypto = require('crypto');
const { HttpError } = require('../http_util');
const { stableUuid } = require('../ids');
const { tenantBooks } = require('../tenant_books');
const { trainingBook, addAssignment, recordResult, lessonTitle, KINDS, TEST_REF } = require('./training_routes');

// Conversation drills with a rule-based review, and attestations: an owner opens one for a
// staff member, owners and managers assign tasks to it and close it with a decision. Every
// actor is the signed-in user; ids and names in a body never stand for someone else.

const ADMIN = { roles: ['ADMIN'] };
const LEADS = { roles: ['ADMIN', 'MANAGER'] };
const DECISIONS = ['ok', 'watch', 'retrain'];
const REPLY_MAX = 4000;
const COMMENT_MAX = 2000;
const REF_MAX = 200;

const GREETING = { point: 'Поздоровались и представились', pattern: /(здравствуйте|добрый день|добрый вечер|доброе утро)/ };
const QUESTION = { point: 'Задали уточняющий вопрос', pattern: /\?/ };
const PRESSURE = { rule: 'Давление на клиента', pattern: /(только сегодня|последний шанс|решайте быстрее|завтра подорожает|иначе подорожает)/ };
const DISMISSAL = { rule: 'Пренебрежение к клиенту', pattern: /(не мои проблемы|это не ко мне|сами разбирайтесь|вы ничего не понимаете)/ };

// Each scenario lists the rules a reply must not break and what a good reply does; a reply
// passes with no broken rule and at least `needed` of the good points.
const SCENARIOS = [
    {
        id: 'first-call-price',
        title: 'Первый звонок: сколько стоит памятник',
        goal: 'Узнать, что нужно клиенту, назвать ориентир цены и пригласить в мастерскую',
        clientCard: 'Мужчина 50 лет, два месяца назад умер отец. Обзванивает мастерские и сравнивает цены, говорит коротко.',
        stage: 'INQUIRY',
        difficulty: 1,
        needed: 3,
        blocking: [PRESSURE, DISMISSAL],
        good: [
            GREETING,
            { point: 'Выразили сочувствие', pattern: /(соболезн|сочувств)/ },
            QUESTION,
            { point: 'Назвали ориентир по цене', pattern: /(от \d|\d[\d\s]*(руб|р\.))/ },
            { point: 'Пригласили в мастерскую или на замер', pattern: /(приглаша|приезжайте|приходите|в мастерск|на замер)/ },
        ],
        growth: 'Спросите о месте захоронения и желаемом материале, прежде чем называть цену.',
        phrase: 'Примите мои соболезнования. Подскажите, на каком кладбище место? Памятники из гранита у нас от 900 рублей, приглашаю вас в мастерскую посмотреть образцы.',
    },
    {
        id: 'install-deadline',
        title: 'Установка к годовщине',
        goal: 'Честно объяснить сроки установки и предложить план, не обещая невозможного',
        clientCard: 'Женщина 62 лет хочет поставить памятник мужу к годовщине через три недели. Захоронение свежее, земля ещё не осела.',
        stage: 'QUOTE',
        difficulty: 2,
        needed: 3,
        blocking: [
            PRESSURE,
            DISMISSAL,
            { rule: 'Обещание, которое мастерская не может выполнить', pattern: /(гарантирую|точно успеем|без проблем поставим|поставим к годовщине)/ },
        ],
        good: [
            GREETING,
            { point: 'Выразили сочувствие', pattern: /(соболезн|сочувств)/ },
            { point: 'Объяснили, почему установка зависит от грунта', pattern: /(осад|усадк|осядет|грунт)/ },
            { point: 'Предложили выход', pattern: /(предлага|можем|временн|вариант)/ },
            QUESTION,
        ],
        growth: 'Предложите временный знак к годовщине и назовите срок постоянной установки.',
        phrase: 'Земле нужно осесть, иначе памятник может накрениться. К годовщине можем поставить временный знак, а памятник установим весной. Вам подходит такой вариант?',
    },
    {
        id: 'chipped-granite',
        title: 'Претензия: скол на граните',
        goal: 'Выслушать, извиниться и договориться об осмотре мастером',
        clientCard: 'Клиент через месяц после установки нашёл скол на углу стелы. Звонит раздражённый и требует заменить памятник.',
        stage: 'AFTER_INSTALL',
        difficulty: 3,
        needed: 3,
        blocking: [
            DISMISSAL,
            { rule: 'Перекладывание вины на клиента', pattern: /(вы сами|сами виноваты|вы уронили|ваша вина)/ },
        ],
        good: [
            { point: 'Извинились', pattern: /(извин|простите|сожале)/ },
            { point: 'Предложили осмотр мастером', pattern: /(мастер|осмотр|приед)/ },
            { point: 'Назвали срок', pattern: /(завтра|сегодня|в течение|до пятницы|\d+ (дн|день|дня))/ },
            QUESTION,
        ],
        growth: 'Назовите конкретный день осмотра и что будет после него.',
        phrase: 'Простите, что так вышло. Завтра к вам приедет мастер, осмотрит стелу и скажет, как исправим. Когда вам удобно встретиться?',
    },
];

// Drill runs and attestations of one organisation; the assignments and results they make live
// in the training book beside the lessons' and the test's.
const attestationBook = tenantBooks(() => ({ runs: new Map(), attestations: new Map() }));

function isText(value) {
    return typeof value === 'string';
}

function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function bad(message) {
    return new HttpError(400, message);
}

function scenarioJson(scenario) {
    const { id, title, goal, clientCard, stage, difficulty } = scenario;
    return { id, title, goal, clientCard, stage, difficulty };
}

function attestationJson(attestation) {
    const { id, userId, userName, status, decision, comment, createdAt, closedAt } = attestation;
    return { id, userId, userName, status, decision, comment, createdAt, closedAt };
}

function assignmentJson({ id, kind, ref, title, status, attestationId, createdAt }) {
    return { id, kind, ref, title, status, attestationId, createdAt };
}

// A closed attestation of a manager and an open one of the crew member with a drill to do.
function seedAttestations(store, tenant) {
    const book = attestationBook(store, tenant.id);
    const members = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const worker = members.find((user) => user.role === 'WORKER');
    const manager = members.find((user) => user.role === 'MANAGER');
    const createdAt = '2026-01-12T10:00:00.000Z';
    if (manager) {
        const id = stableUuid(`attestation:${tenant.id}:${manager.id}`);
        book.attestations.set(id, {
            id,
            userId: manager.id,
            userName: manager.fullName || '',
            status: 'closed',
            decision: 'watch',
            comment: 'Повторить тему претензий через месяц',
            createdAt,
            closedAt: '2026-01-20T15:30:00.000Z',
        });
    }
    if (worker) {
        const id = stableUuid(`attestation:${tenant.id}:${worker.id}`);
        book.attestations.set(id, { id, userId: worker.id, userName: worker.fullName || '', status: 'open', decision: null, comment: '', createdAt, closedAt: null });
        addAssignment(trainingBook(store, tenant.id), {
            userId: worker.id,
            kind: 'drill',
            ref: SCENARIOS[0].id,
            title: SCENARIOS[0].title,
            attestationId: id,
            nowMs: Date.parse(createdAt),
        });
    }
}

// The words of the reply that broke a rule, as the user wrote them.
function quoteOf(text, lower, pattern) {
    const match = pattern.exec(lower);
    if (!match || match[0] === '?') {
        return '';
    }
    return text.slice(match.index, match.index + match[0].length);
}

function review(scenario, text) {
    const lower = text.toLowerCase();
    const blocking = scenario.blocking
        .filter(({ pattern }) => pattern.test(lower))
        .map(({ rule, pattern }) => ({ rule, quote: quoteOf(text, lower, pattern) }));
    const good = scenario.good.filter(({ pattern }) => pattern.test(lower)).map(({ point }) => point);
    const missing = scenario.good.filter(({ pattern }) => !pattern.test(lower)).map(({ point }) => point.toLowerCase());
    const passed = blocking.length === 0 && good.length >= scenario.needed;
    return {
        passed,
        score: good.length,
        total: scenario.good.length,
        review: {
            passed,
            blocking,
            good,
            growth: missing.length === 0 ? '' : `${scenario.growth} Не хватило: ${missing.join(', ')}.`,
            phrase: passed ? '' : scenario.phrase,
            note: text.length < 60 ? 'Ответ слишком короткий: клиенту нужно больше ясности.' : '',
        },
    };
}

// The user's first drill assignment of the scenario still to do, which a run of it serves.
function drillAssignmentOf(book, userId, scenarioId) {
    return book.assignments.find((assignment) => assignment.userId === userId && assignment.kind === 'drill'
        && assignment.ref === scenarioId && assignment.status !== 'done') || null;
}

function register(router, { store }) {
    const bookOf = (ctx) => attestationBook(store, ctx.tenant.id);
    const studyOf = (ctx) => trainingBook(store, ctx.tenant.id);
    const attestationOf = (ctx) => {
        const attestation = bookOf(ctx).attestations.get(ctx.params.id);
        if (!attestation) {
            throw new HttpError(404, 'Аттестация не найдена');
        }
        return attestation;
    };
    const openAttestationOf = (ctx) => {
        const attestation = attestationOf(ctx);
        if (attestation.status !== 'open') {
            throw new HttpError(409, 'Аттестация уже закрыта');
        }
        return attestation;
    };

    router.add('GET', '/training/scenarios', {}, async () => ({ status: 200, json: SCENARIOS.map(scenarioJson) }));

    router.add('POST', '/training/drill/start', { anyRole: true }, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isText(body.scenarioId)) {
            throw bad('Сценарий не указан');
        }
        const scenario = SCENARIOS.find((candidate) => candidate.id === body.scenarioId);
        if (!scenario) {
            throw new HttpError(404, 'Сценарий не найден');
        }
        const assignment = drillAssignmentOf(studyOf(ctx), ctx.user.id, scenario.id);
        if (assignment) {
            assignment.status = 'in_progress';
        }
        const run = { id: crypto.randomUUID(), userId: ctx.user.id, scenarioId: scenario.id, assignment, finished: false };
        bookOf(ctx).runs.set(run.id, run);
        return { status: 200, json: { runId: run.id, scenario: scenarioJson(scenario) } };
    });

    router.add('POST', '/training/drill/finish', { anyRole: true }, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isText(body.runId) || !isText(body.managerText)) {
            throw bad('Ответ записан неверно');
        }
        const text = body.managerText.trim();
        if (text === '' || text.length > REPLY_MAX) {
            throw bad(`Ответ должен быть непустым и не длиннее ${REPLY_MAX} знаков`);
        }
        const book = bookOf(ctx);
        const run = book.runs.get(body.runId);
        // Someone else's run is as unknown as a missing one.
        if (!run || run.userId !== ctx.user.id) {
            throw new HttpError(404, 'Тренировка не найдена');
        }
        if (run.finished) {
            throw new HttpError(409, 'Тренировка уже проверена');
        }
        const scenario = SCENARIOS.find((candidate) => candidate.id === run.scenarioId);
        const verdict = review(scenario, text);
        run.finished = true;
        recordResult(studyOf(ctx), {
            userId: ctx.user.id,
            kind: 'drill',
            ref: scenario.id,
            mode: run.assignment && run.assignment.attestationId ? 'attest' : 'practice',
            passed: verdict.passed,
            score: verdict.score,
            total: verdict.total,
            assignmentId: run.assignment ? run.assignment.id : null,
            nowMs: store.now(),
        });
        return { status: 200, json: { runId: run.id, passed: verdict.passed, review: verdict.review } };
    });

    router.add('GET', '/training/attestations', LEADS, async (ctx) => ({
        status: 200,
        json: [...bookOf(ctx).attestations.values()].map(attestationJson),
    }));

    router.add('POST', '/training/attestations', ADMIN, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || !isText(body.userId)) {
            throw bad('Сотрудник не указан');
        }
        const user = store.users.get(body.userId);
        if (!user || user.tenantId !== ctx.tenant.id) {
            throw new HttpError(404, 'Сотрудник не найден');
        }
        const attestation = {
            id: crypto.randomUUID(),
            userId: user.id,
            userName: user.fullName || '',
            status: 'open',
            decision: null,
            comment: '',
            createdAt: new Date(store.now()).toISOString(),
            closedAt: null,
            createdById: ctx.user.id,
        };
        bookOf(ctx).attestations.set(attestation.id, attestation);
        return { status: 200, json: attestationJson(attestation) };
    });

    router.add('GET', '/training/attestations/:id/assignments', LEADS, async (ctx) => {
        const attestation = attestationOf(ctx);
        return {
            status: 200,
            json: studyOf(ctx).assignments.filter((assignment) => assignment.attestationId === attestation.id).map(assignmentJson),
        };
    });

    router.add('POST', '/training/attestations/:id/assign', LEADS, async (ctx) => {
        const attestation = openAttestationOf(ctx);
        const body = await ctx.readJson();
        if (!isObject(body) || !KINDS.includes(body.kind) || !isText(body.ref)) {
            throw bad('Назначение записано неверно');
        }
        const ref = body.ref.trim();
        if (ref === '' || ref.length > REF_MAX) {
            throw bad('Укажите код или id задания');
        }
        let title = 'Аттестационный тест';
        if (body.kind === 'drill') {
            const scenario = SCENARIOS.find((candidate) => candidate.id === ref);
            if (!scenario) {
                throw new HttpError(404, 'Сценарий не найден');
            }
            title = scenario.title;
        } else if (body.kind === 'lesson') {
            title = lessonTitle(ref);
            if (title === '') {
                throw new HttpError(404, 'Урок не найден');
            }
        } else if (ref !== TEST_REF) {
            throw new HttpError(404, 'Тест не найден');
        }
        const assignment = addAssignment(studyOf(ctx), {
            userId: attestation.userId,
            kind: body.kind,
            ref,
            title,
            attestationId: attestation.id,
            nowMs: store.now(),
        });
        return { status: 200, json: assignmentJson(assignment) };
    });

    router.add('POST', '/training/attestations/:id/close', LEADS, async (ctx) => {
        const attestation = openAttestationOf(ctx);
        const body = await ctx.readJson();
        if (!isObject(body) || !DECISIONS.includes(body.decision) || !(body.comment === undefined || isText(body.comment))) {
            throw bad('Решение записано неверно');
        }
        const comment = (body.comment || '').trim();
        if (comment.length > COMMENT_MAX) {
            throw bad(`Комментарий длиннее ${COMMENT_MAX} знаков`);
        }
        Object.assign(attestation, {
            status: 'closed',
            decision: body.decision,
            comment,
            closedAt: new Date(store.now()).toISOString(),
            closedById: ctx.user.id,
        });
        return { status: 200, json: attestationJson(attestation) };
    });
}

module.exports = { register, seedAttestations, SCENARIOS };
