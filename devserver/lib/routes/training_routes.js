'use strict';

const { randomUUID } = require('node:crypto');
const { HttpError } = require('../http_util');
const { tenantBooks } = require('../tenant_books');

// Training: lessons with read marks per user, the test the server scores, each user's
// assignments and results, and the progress towards client calls. Drills and attestations add
// their assignments and results to the same book (training_attestation_routes.js).

const LESSONS = [
    {
        id: 'first-call',
        title: 'Первый звонок',
        body: 'Представьтесь и назовите мастерскую. Спросите, как обращаться к собеседнику, и дальше обращайтесь по имени.\n\n'
            + 'Человек звонит после утраты: говорите спокойно, не торопите и не начинайте с цены. Сначала выясните, что нужно: памятник, ограда, благоустройство места или всё вместе.',
    },
    {
        id: 'stone-choice',
        title: 'Камень и его свойства',
        body: 'Гранит прочен и не боится мороза, подходит для любой формы. Мрамор мягче, со временем темнеет и требует ухода.\n\n'
            + 'Показывайте образцы при дневном свете: полированная и шлифованная поверхности одного камня выглядят по-разному.',
    },
    {
        id: 'plot-survey',
        title: 'Замер на месте',
        body: 'Замерщик выезжает до расчёта: размеры участка, уклон, соседние ограды и подъезд для техники меняют смету.\n\n'
            + 'Фотографии места делают со всех сторон. Без замера окончательную цену не называем.',
    },
    {
        id: 'install-timing',
        title: 'Сроки установки',
        body: 'Тяжёлый памятник ставят после усадки грунта, обычно через год после похорон. Раньше можно поставить временный знак.\n\n'
            + 'Зимой установку не ведём: мёрзлый грунт не даёт залить основание.',
    },
    {
        id: 'engraving',
        title: 'Гравировка и надписи',
        body: 'Текст надписи и даты клиент подтверждает письменно: ошибку на камне исправить почти невозможно.\n\n'
            + 'Портрет гравируют по фотографии хорошего качества; размытый снимок честно называем размытым.',
    },
    {
        id: 'contract',
        title: 'Договор и оплата',
        body: 'В договоре перечисляются изделия, работы, сроки и порядок оплаты. Предоплата принимается только по договору.\n\n'
            + 'Каждый платёж оформляется документом; устные обещания скидок не даём.',
    },
];

// correct: the positions of the right options in the list as sent, non-text values included;
// blocking: a wrong answer here is a gross error that fails the test whatever the score.
const QUESTIONS = [
    { id: 'q1', question: 'С чего начать первый разговор с клиентом?', options: ['С цены самого дешёвого памятника', 'Представиться и спросить, как обращаться', 'С рассказа о скидках'], correct: [1], blocking: true },
    { id: 'q2', question: 'Какие камни не боятся мороза?', options: ['Гранит', 'Мрамор', 'Габбро-диабаз'], correct: [0, 2] },
    { id: 'q3', question: 'Когда ставят тяжёлый памятник?', options: ['Сразу после похорон', 12, 'После усадки грунта, обычно через год', 'В любой день зимы'], correct: [2] },
    { id: 'q4', question: 'Можно ли назвать окончательную цену без замера?', options: ['Да, по телефону', 'Нет, только после замера'], correct: [1], blocking: true },
    { id: 'q5', question: 'Что клиент подтверждает письменно?', options: ['Текст надписи', 'Даты', 'Цвет машины замерщика'], correct: [0, 1] },
    { id: 'q6', question: 'Как показывать образцы камня?', options: ['При дневном свете', 'Только на фотографиях', 'В тёмном складе'], correct: [0] },
    { id: 'q7', question: 'Когда принимается предоплата?', options: ['По договору', 'По устной договорённости', 'Без документов'], correct: [0], blocking: true },
    { id: 'q8', question: 'Что делать с размытой фотографией для портрета?', options: ['Молча взять в работу', 'Сказать клиенту, что снимок размыт, и попросить другой'], correct: [1] },
];
const PASS_SCORE = 6;
const DRILLS_NEEDED = 3;
const KINDS = ['lesson', 'test', 'drill'];
const TEST_REF = 'basics'; // the one test, as assignments name it

const trainingBook = tenantBooks(() => ({
    reads: new Map(), // userId -> Set of lesson ids
    attempts: new Map(), // attemptId -> { userId, assignmentId, mode, submitted }
    assignments: [], // { id, userId, attestationId, kind, ref, title, status, createdAt }
    results: [], // { id, userId, kind, ref, mode, passed, score, total, finishedAt }
}));

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function bad(message) {
    return new HttpError(400, message);
}

function lessonTitle(ref) {
    const lesson = LESSONS.find((item) => item.id === ref);
    return lesson ? lesson.title : '';
}

// A new assignment of a user; the caller has checked the kind and the ref.
function addAssignment(book, { userId, kind, ref, title = '', attestationId = null, nowMs = Date.now() }) {
    const assignment = { id: randomUUID(), userId, attestationId, kind, ref, title, status: 'assigned', createdAt: new Date(nowMs).toISOString() };
    book.assignments.push(assignment);
    return assignment;
}

// A finished attempt; an assignment it served is done.
function recordResult(book, { userId, kind, ref = '', mode = 'practice', passed, score, total, assignmentId = null, nowMs = Date.now() }) {
    const result = { id: randomUUID(), userId, kind, ref, mode, passed, score, total, finishedAt: new Date(nowMs).toISOString() };
    book.results.push(result);
    const assignment = book.assignments.find((item) => item.id === assignmentId);
    if (assignment) {
        assignment.status = 'done';
    }
    return result;
}

function assignmentView({ id, kind, ref, title, status, attestationId, createdAt }) {
    return { id, kind, ref, title, status, attestationId, createdAt };
}

function progressOf(book, userId) {
    const read = book.reads.get(userId) || new Set();
    const mine = book.results.filter((result) => result.userId === userId && result.passed);
    const lessonsRead = LESSONS.filter((lesson) => read.has(lesson.id)).length;
    const testPassed = mine.some((result) => result.kind === 'test');
    const drillsPassed = new Set(mine.filter((result) => result.kind === 'drill').map((result) => result.ref || result.id)).size;
    return {
        lessonsTotal: LESSONS.length,
        lessonsRead,
        testPassed,
        theoryDone: lessonsRead === LESSONS.length && testPassed,
        drillsPassed,
        drillsNeeded: DRILLS_NEEDED,
        clearedForCalls: lessonsRead === LESSONS.length && testPassed && drillsPassed >= DRILLS_NEEDED,
    };
}

// The ticked positions of one question: whole numbers within its list, each once.
function ticksOf(question, value) {
    if (!Array.isArray(value) || !value.every((position) => Number.isInteger(position) && position >= 0 && position < question.options.length)) {
        throw bad(`Ответ на вопрос «${question.id}» записан неверно`);
    }
    return [...new Set(value)].sort((a, b) => a - b);
}

function score(answers) {
    if (!isObject(answers)) {
        throw bad('Ответы записаны неверно');
    }
    for (const key of Object.keys(answers)) {
        if (!QUESTIONS.some((question) => question.id === key)) {
            throw bad(`Вопроса «${key}» в тесте нет`);
        }
    }
    let points = 0;
    let blockingErrors = 0;
    for (const question of QUESTIONS) {
        const ticks = answers[question.id] === undefined ? [] : ticksOf(question, answers[question.id]);
        const right = ticks.length === question.correct.length && ticks.every((position, index) => position === question.correct[index]);
        if (right) {
            points += 1;
        } else if (question.blocking) {
            blockingErrors += 1;
        }
    }
    return { score: points, total: QUESTIONS.length, blockingErrors, passed: points >= PASS_SCORE && blockingErrors === 0 };
}

function register(router, { store }) {
    const bookOf = (ctx) => trainingBook(store, ctx.tenant.id);
    const now = () => store.now();

    router.add('GET', '/training/lessons', {}, async (ctx) => {
        const read = bookOf(ctx).reads.get(ctx.user.id) || new Set();
        return { status: 200, json: LESSONS.map((lesson) => ({ ...lesson, read: read.has(lesson.id) })) };
    });

    router.add('POST', '/training/lessons/:id/read', { anyRole: true }, async (ctx) => {
        const { id } = ctx.params;
        if (!LESSONS.some((lesson) => lesson.id === id)) {
            throw new HttpError(404, 'Урок не найден');
        }
        const book = bookOf(ctx);
        if (!book.reads.has(ctx.user.id)) {
            book.reads.set(ctx.user.id, new Set());
        }
        book.reads.get(ctx.user.id).add(id);
        for (const assignment of book.assignments) {
            if (assignment.userId === ctx.user.id && assignment.kind === 'lesson' && assignment.ref === id) {
                assignment.status = 'done';
            }
        }
        return { status: 200, json: { id, read: true } };
    });

    router.add('GET', '/training/assignments', {}, async (ctx) => ({
        status: 200,
        json: bookOf(ctx).assignments.filter((item) => item.userId === ctx.user.id).map(assignmentView),
    }));

    router.add('GET', '/training/results', {}, async (ctx) => ({
        status: 200,
        json: bookOf(ctx).results.filter((item) => item.userId === ctx.user.id).reverse()
            .map(({ id, kind, mode, passed, score: points, total, finishedAt }) => ({ id, kind, mode, passed, score: points, total, finishedAt })),
    }));

    router.add('GET', '/training/me', {}, async (ctx) => ({
        status: 200,
        json: { userId: ctx.user.id, name: ctx.user.fullName || '', role: ctx.user.role, progress: progressOf(bookOf(ctx), ctx.user.id) },
    }));

    // An assignment's test is an attestation test when an attestation gave it.
    router.add('POST', '/training/test/start', { anyRole: true }, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || (body.assignmentId !== undefined && typeof body.assignmentId !== 'string')) {
            throw bad('Запрос записан неверно');
        }
        const book = bookOf(ctx);
        let mode = 'practice';
        let assignmentId = null;
        if (body.assignmentId !== undefined) {
            const assignment = book.assignments.find((item) => item.id === body.assignmentId && item.userId === ctx.user.id);
            if (!assignment || assignment.kind !== 'test') {
                throw new HttpError(404, 'Назначение не найдено');
            }
            if (assignment.status === 'done') {
                throw new HttpError(409, 'Назначение уже выполнено');
            }
            assignment.status = 'in_progress';
            assignmentId = assignment.id;
            mode = assignment.attestationId ? 'attest' : 'practice';
        }
        const attemptId = randomUUID();
        book.attempts.set(attemptId, { userId: ctx.user.id, assignmentId, mode, submitted: false });
        return {
            status: 200,
            json: { attemptId, mode, questions: QUESTIONS.map(({ id, question, options }) => ({ id, question, options })) },
        };
    });

    router.add('POST', '/training/test/submit', { anyRole: true }, async (ctx) => {
        const body = await ctx.readJson();
        if (!isObject(body) || typeof body.attemptId !== 'string') {
            throw bad('Запрос записан неверно');
        }
        const book = bookOf(ctx);
        const attempt = book.attempts.get(body.attemptId);
        if (!attempt || attempt.userId !== ctx.user.id) {
            throw new HttpError(404, 'Попытка не найдена');
        }
        if (attempt.submitted) {
            throw new HttpError(409, 'Тест уже сдан');
        }
        const verdict = score(body.answers);
        attempt.submitted = true;
        recordResult(book, { userId: ctx.user.id, kind: 'test', mode: attempt.mode, assignmentId: attempt.assignmentId, nowMs: now(), ...verdict });
        return { status: 200, json: verdict };
    });
}

// A lesson and a test to do for every member but the head, and one lesson read: the training
// page has something in each section on a fresh server.
function seedTraining(store, tenant, nowMs = Date.now()) {
    const book = trainingBook(store, tenant.id);
    const staff = [...store.users.values()].filter((user) => user.tenantId === tenant.id && user.role !== 'ADMIN');
    for (const user of staff) {
        addAssignment(book, { userId: user.id, kind: 'lesson', ref: 'plot-survey', title: lessonTitle('plot-survey'), nowMs });
        addAssignment(book, { userId: user.id, kind: 'test', ref: TEST_REF, title: 'Тест по основам', nowMs });
        book.reads.set(user.id, new Set(['first-call']));
    }
}

module.exports = { register, trainingBook, addAssignment, recordResult, seedTraining, lessonTitle, LESSONS, KINDS, TEST_REF };
