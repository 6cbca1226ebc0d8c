'use strict';

const { stableUuid } = require('./ids');
const { leadBook, localIso, localDayKey } = require('./lead_book');
const { preview } = require('./routes/messaging_routes');

// Demo sales funnel of both organisations: four more sales staff each, leads in every stage
// and from every source (owners picked by hand, by the rotation ("auto") and after a missed
// first-touch deadline ("sla"), deferrals, losses, notes and calls with their corrections,
// budgets, links to seeded customers and orders), the rotation with weights and pauses, today's
// work days, and messenger conversations on all five channels. Lead dates are local times
// without a zone, as the program writes them; conversation times are UTC. Ids are the same on
// every start; times follow the current day.

const MINUTE = 60 * 1000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const STAFF_PASSWORD = 'sales-demo-1';
const STAFF = {
    demo: [
        ['sales1@demo.lapidor', 'Ольга Мельник'],
        ['sales2@demo.lapidor', 'Денис Кравченко'],
        ['sales3@demo.lapidor', 'Наталья Шевчук'],
        ['sales4@demo.lapidor', 'Андрей Лукашевич'],
    ],
    'demo-north': [
        ['north1@demo.lapidor', 'Татьяна Гончаренко'],
        ['north2@demo.lapidor', 'Виктор Романович'],
        ['north3@demo.lapidor', 'Елена Савицкая'],
        ['north4@demo.lapidor', 'Максим Новик'],
    ],
};

// Four sales managers per organisation, who sign in with one demo password (README.md).
function seedSalesStaff(store) {
    let passwordHash = null;
    for (const [slug, people] of Object.entries(STAFF)) {
        const tenant = store.tenantBySlug(slug);
        for (const [email, fullName] of people) {
            const user = store.addUser({
                id: stableUuid(`user:${slug}:${email}`),
                tenantId: tenant.id,
                email,
                password: STAFF_PASSWORD,
                passwordHash,
                fullName,
                role: 'MANAGER',
                createdAt: '2025-03-03T09:00:00.000Z',
            });
            passwordHash = user.password;
        }
    }
}

// A lead document built step by step, the way the program would have written it.
class LeadDraft {
    constructor(id, { contactName, phone = null, source, interest = null, cemetery = null, budgetKopecks = null, receivedMs, creator, conversationId = null }) {
        this.document = {
            id,
            contactName,
            phone,
            stage: 'INQUIRY',
            source,
            interest,
            cemetery,
            budgetKopecks,
            ownerId: null,
            ownerName: null,
            conversationId,
            receivedAt: localIso(receivedMs),
            stageChangedAt: localIso(receivedMs),
            deleted: false,
            history: [{ kind: 'STAGE', at: localIso(receivedMs), from: null, to: 'INQUIRY', by: creator.id, byName: creator.fullName }],
            activities: [],
        };
    }

    own(ms, owner, by, reason = null) {
        const d = this.document;
        const entry = { kind: 'OWNER', at: localIso(ms), from: d.ownerId, to: owner ? owner.id : null };
        if (d.ownerName) entry.fromName = d.ownerName;
        if (owner) entry.toName = owner.fullName;
        entry.by = by.id;
        entry.byName = by.fullName;
        if (reason) entry.reason = reason;
        d.history.push(entry);
        d.ownerId = owner ? owner.id : null;
        d.ownerName = owner ? owner.fullName : null;
        return this;
    }

    // A reply to the customer before any stage change.
    touch(ms, by) {
        Object.assign(this.document, { firstTouchAt: localIso(ms), firstTouchBy: by.id, firstTouchSrc: 'msg_out' });
        return this;
    }

    move(ms, to, by, { reason = null, sub = null, untilMs = null, comment = null } = {}) {
        const d = this.document;
        const from = d.stage;
        const entry = { kind: 'STAGE', at: localIso(ms), from, to, by: by.id, byName: by.fullName };
        if (reason) entry.reason = reason;
        if (sub) entry.sub = sub;
        if (to === 'DEFERRED') entry.until = localIso(untilMs);
        d.history.push(entry);
        d.stage = to;
        d.stageChangedAt = localIso(ms);
        if (to === 'DEFERRED') {
            d.stageBeforeDeferral = from;
            d.deferredUntil = localIso(untilMs);
        }
        if (from === 'DEFERRED') {
            d.stageBeforeDeferral = null;
            d.deferredUntil = null;
        }
        if (to === 'LOST') {
            d.lostReason = reason;
            d.lostComment = comment;
        }
        if (to === 'WON' || to === 'LOST') {
            d.closedAt = localIso(ms);
        }
        if (!d.firstTouchAt && from === 'INQUIRY' && to !== 'WON' && to !== 'LOST') {
            d.firstTouchAt = localIso(ms);
        }
        return this;
    }

    activity(ms, kind, body, by) {
        this.document.activities.push({ kind, at: localIso(ms), body, by: by.id, byName: by.fullName });
        return this;
    }

    // A correction (body) or a removal (body null) of the activity at `index`.
    edit(index, ms, body, by) {
        const d = this.document;
        const activity = d.activities[index];
        const key = `a${Date.parse(activity.at) * 1000}`; // local time, microseconds
        const edit = { at: localIso(ms) };
        if (body === null) edit.delete = true;
        else edit.body = body;
        edit.by = by.id;
        edit.byName = by.fullName;
        d.activityEdits = d.activityEdits || {};
        (d.activityEdits[key] = d.activityEdits[key] || []).push(edit);
        return this;
    }

    link(fields) {
        Object.assign(this.document, fields);
        return this;
    }

    // Stored with a revision, as every document of this server.
    finish() {
        return { ...this.document, revision: 1 };
    }
}

const PEOPLE = [
    ['Валентина Сидоренко', '+375 29 611-24-87'],
    ['Геннадий Ткачук', '+375 (33) 702-15-40'],
    ['Жанна Климович', '8 (029) 384-90-12'],
    ['Олег Прокопович', '+375 44 519-63-08'],
    ['Людмила Войтович', '8 017 284-11-09'],
    ['Николай Дашкевич', '+375 25 960-37-21'],
    ['Светлана Ярошевич', '+375 29 147-58-36'],
    ['Михаил Рябцев', '+375 33 655-02-94'],
    ['Алеся Латушко', '8 (044) 731-26-55'],
    ['Юрий Марченко', '+375 29 208-44-19'],
    ['Екатерина Гурин', '8 0177 52-31-08'],
    ['Василий Бондарь', '+375 44 603-71-92'],
    ['Галина Петрашевич', null],
    ['Игорь Зайцев', '+375 29 377-81-06'],
    ['Марина Козловская', '+375 33 390-12-77'],
    ['Артём Гончаренко', '+375 25 741-09-63'],
    ['Тамара Ковальчук', '+375 29 655-40-18'],
    ['Дмитрий Савицкий', '8 (033) 311-72-09'],
    ['Нина Гончарова', '+375 44 780-33-51'],
    ['Владимир Новицкий', '+375 17 396-25-14'],
    ['Ирина Мельниченко', '+375 25 902-66-37'],
    ['Павел Сидорович', '8 029 143-07-82'],
    ['Елена Жукова', '+375 33 684-29-10'],
    ['Александр Козлов', '+375 29 720-51-46'],
    ['Анна Лисовская', '8 (0174) 55-19-30'],
    ['Сергей Романовский', '+375 44 517-88-03'],
    ['Оксана Левченко', '+375 29 402-17-65'],
    ['Виталий Кузьмич', '8 (025) 611-90-48'],
    ['Лариса Бобрович', '+375 33 228-71-05'],
    ['Станислав Грибанов', '+375 44 955-03-62'],
    ['Вера Казакевич', null],
    ['Роман Шпаковский', '+375 29 860-44-27'],
];

const INTERESTS = [
    'Памятник из габбро-диабаза, стела 100×50, портрет',
    'Двойной памятник на семейное место',
    'Гранитная ограда 2×2 м и плитка',
    'Замена старого памятника, демонтаж',
    'Гравировка на существующем памятнике',
    'Памятник с цветником, покостовский гранит',
    'Мемориальный комплекс под ключ',
    'Благоустройство: плитка, щебень, лавочка',
];
const CEMETERIES = ['Северное кладбище, г. Минск', 'Восточное кладбище, г. Минск', 'Чижовское кладбище, г. Минск', 'Западное кладбище, Минский р-н', 'Кладбище «Колодищи», Минский р-н'];

// The stories of the leads: each takes the draft's helpers and the staff, gives the document.
function leadStories({ staff, head, customers, orders, at, today, periodStart, nowMs }) {
    const [a, b, c, d] = staff;
    const withOrder = orders.filter((order) => ['PREPAID', 'IN_PROGRESS', 'DELIVERY', 'INSTALLATION', 'ACT_SIGNED'].includes(order.status));
    const customerOf = (order) => customers.get(order.customerId);
    const repeat = customers.get(orders.find((order) => order.status === 'CLOSED').customerId);
    return [
        // Won: through every step, linked to the customer and the order it became.
        ['won-site', (draft, person) => {
            const order = withOrder[0];
            const customer = customerOf(order);
            draft({ contactName: customer.fullName, phone: customer.phone, source: 'SITE', interest: INTERESTS[0], cemetery: CEMETERIES[0], budgetKopecks: 285000, receivedMs: at(-34, 10, 12), creator: a })
                .own(at(-34, 10, 14), b, a, 'auto')
                .move(at(-34, 10, 31), 'CONTACTED', b)
                .activity(at(-34, 10, 32), 'CALL_OK', 'Обсудили размеры и камень, выслал примеры в Viber.', b)
                .move(at(-32, 15, 5), 'QUALIFIED', b)
                .move(at(-29, 11, 40), 'SITE_SURVEY', b)
                .activity(at(-29, 11, 41), 'NOTE', 'Замер в субботу, участок 14, ряд 3.', b)
                .move(at(-26, 16, 20), 'DESIGN', b)
                .move(at(-22, 12, 0), 'WON', b)
                .link({ customerId: customer.id, orderId: order.id });
        }],
        ['won-visit', (draft) => {
            const order = withOrder[1];
            const customer = customerOf(order);
            draft({ contactName: customer.fullName, phone: customer.phone, source: 'VISIT', interest: INTERESTS[1], budgetKopecks: 520000, receivedMs: at(-12, 11, 30), creator: c })
                .own(at(-12, 11, 31), c, c)
                .move(at(-12, 11, 35), 'QUALIFIED', c)
                .move(at(-12, 12, 40), 'WON', c)
                .link({ customerId: customer.id, orderId: order.id });
        }],
        ['won-referral', (draft) => {
            const order = withOrder[2];
            const customer = customerOf(order);
            draft({ contactName: customer.fullName, phone: customer.phone, source: 'REFERRAL', interest: INTERESTS[6], cemetery: CEMETERIES[3], budgetKopecks: 940000, receivedMs: at(-20, 9, 45), creator: head })
                .own(at(-20, 9, 46), d, head)
                .move(at(-20, 10, 30), 'CONTACTED', d)
                .move(at(-18, 14, 0), 'QUALIFIED', d)
                .move(at(-15, 10, 0), 'DESIGN', d)
                .move(at(-9, 17, 10), 'WON', d)
                .link({ customerId: customer.id, orderId: order.id });
        }],
        ['lost-price', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[6], budgetKopecks: 180000, receivedMs: at(-27, 14, 5), creator: a })
            .own(at(-27, 14, 6), a, a)
            .move(at(-27, 14, 20), 'CONTACTED', a)
            .move(at(-25, 10, 15), 'QUALIFIED', a)
            .move(at(-21, 16, 45), 'LOST', a, { reason: 'PRICE', comment: 'Рассчитывали уложиться в 1 800 BYN за комплекс.' })],
        ['lost-not-target', (draft, person) => draft({ ...person, source: 'MESSENGER', interest: 'Спрашивали про изготовление столешницы', receivedMs: at(-16, 12, 10), creator: b })
            .own(at(-16, 12, 11), c, b, 'auto')
            .move(at(-16, 12, 25), 'CONTACTED', c)
            .move(at(-16, 12, 40), 'LOST', c, { reason: 'NOT_TARGET', sub: 'NOT_QUALIFIED' })],
        ['lost-no-response', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[2], receivedMs: at(-19, 18, 40), creator: a })
            .own(at(-19, 18, 41), d, a, 'auto')
            .activity(at(-18, 10, 5), 'CALL_FAIL', '', d)
            .activity(at(-17, 15, 30), 'CALL_FAIL', 'Абонент недоступен.', d)
            .move(at(-14, 11, 0), 'LOST', d, { reason: 'NO_RESPONSE', sub: 'NO_ANSWER' })],
        ['lost-competitor', (draft, person) => draft({ ...person, source: 'REFERRAL', interest: INTERESTS[5], cemetery: CEMETERIES[1], budgetKopecks: 310000, receivedMs: at(-24, 10, 0), creator: b })
            .own(at(-24, 10, 1), b, b)
            .move(at(-24, 10, 20), 'CONTACTED', b)
            .move(at(-22, 13, 0), 'QUALIFIED', b)
            .move(at(-20, 11, 30), 'DESIGN', b)
            .move(at(-13, 9, 50), 'LOST', b, { reason: 'COMPETITOR', comment: 'Заказали в мастерской у кладбища.' })],
        ['lost-cemetery', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[2], cemetery: CEMETERIES[4], receivedMs: at(-11, 16, 20), creator: c })
            .own(at(-11, 16, 21), c, c)
            .move(at(-11, 16, 30), 'CONTACTED', c)
            .move(at(-10, 12, 0), 'LOST', c, { reason: 'CEMETERY_RULES', comment: 'Администрация не разрешает ограды выше 30 см.' })],
        ['lost-postponed', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[3], receivedMs: at(-38, 11, 5), creator: a })
            .own(at(-38, 11, 6), a, a, 'auto')
            .move(at(-38, 11, 50), 'CONTACTED', a)
            .move(at(-30, 10, 0), 'LOST', a, { reason: 'POSTPONED_NO_DATE' })],
        ['lost-duplicate', (draft, person) => draft({ ...person, source: 'MESSENGER', interest: INTERESTS[0], receivedMs: at(-6, 13, 15), creator: b })
            .own(at(-6, 13, 16), b, b)
            .move(at(-6, 13, 20), 'LOST', b, { reason: 'DUPLICATE' })],
        ['lost-other', (draft, person) => draft({ ...person, source: 'VISIT', interest: INTERESTS[4], receivedMs: at(-8, 15, 0), creator: d })
            .own(at(-8, 15, 1), d, d)
            .move(at(-8, 15, 10), 'CONTACTED', d)
            .move(at(-7, 11, 0), 'LOST', d, { reason: 'OTHER', comment: 'Решили заняться памятником после продажи квартиры.' })],
        // Deferred until a date ahead, and one back in work.
        ['deferred', (draft, person) => draft({ ...person, source: 'REFERRAL', interest: INTERESTS[1], budgetKopecks: 400000, receivedMs: at(-17, 10, 30), creator: a })
            .own(at(-17, 10, 31), a, a)
            .move(at(-17, 11, 0), 'CONTACTED', a)
            .move(at(-15, 12, 0), 'QUALIFIED', a)
            .move(at(-10, 16, 0), 'DEFERRED', a, { untilMs: at(18, 10, 0) })
            .activity(at(-10, 16, 1), 'NOTE', 'Просили перезвонить после годовщины, в следующем месяце.', a)],
        ['deferred-no-answer', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[7], receivedMs: at(-5, 17, 30), creator: c })
            .own(at(-5, 17, 31), c, c, 'auto')
            .move(at(-5, 17, 45), 'DEFERRED', c, { sub: 'NO_ANSWER', untilMs: at(3, 11, 0) })],
        ['returned', (draft, person) => draft({ ...person, source: 'VISIT', interest: INTERESTS[5], cemetery: CEMETERIES[2], budgetKopecks: 265000, receivedMs: at(-23, 12, 0), creator: b })
            .own(at(-23, 12, 1), b, b)
            .move(at(-23, 12, 15), 'QUALIFIED', b)
            .move(at(-20, 10, 0), 'DEFERRED', b, { untilMs: at(-4, 10, 0) })
            .move(at(-4, 10, 20), 'SITE_SURVEY', b)],
        // Open leads in work, with notes and calls, corrected and removed.
        ['design', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[0], cemetery: CEMETERIES[0], budgetKopecks: 350000, receivedMs: at(-9, 9, 20), creator: a })
            .own(at(-9, 9, 21), a, a, 'auto')
            .move(at(-9, 9, 40), 'CONTACTED', a)
            .activity(at(-9, 9, 41), 'NOTE', 'Хотят портрет и эпитафию, фото пришлют.', a)
            .activity(at(-8, 11, 0), 'CALL_OK', 'Согласовали эскиз, ждут 3D.', a)
            .activity(at(-8, 11, 5), 'NOTE', 'Ошибочная запись', a)
            .move(at(-7, 10, 0), 'QUALIFIED', a)
            .move(at(-5, 14, 0), 'DESIGN', a)
            .edit(0, at(-9, 10, 0), 'Хотят портрет и эпитафию, фото пришлют по почте.', a)
            .edit(0, at(-8, 9, 30), 'Хотят портрет и эпитафию; фото прислали, качество хорошее.', head)
            .edit(2, at(-8, 12, 0), null, head)],
        ['site-survey', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[2], cemetery: CEMETERIES[1], budgetKopecks: 120000, receivedMs: at(-6, 10, 10), creator: d })
            .own(at(-6, 10, 11), d, d)
            .move(at(-6, 10, 15), 'CONTACTED', d)
            .move(at(-5, 12, 0), 'QUALIFIED', d)
            .move(at(-3, 9, 30), 'SITE_SURVEY', d)
            .activity(at(-3, 9, 31), 'NOTE', 'Выезд на замер в четверг к 11:00.', d)],
        ['qualified-repeat', (draft) => draft({ contactName: repeat.fullName, phone: repeat.phone, source: 'PHONE', interest: 'Ограда к памятнику, заказанному у нас в прошлом году', budgetKopecks: 95000, receivedMs: at(-4, 11, 45), creator: b })
            .own(at(-4, 11, 46), b, b)
            .move(at(-4, 12, 0), 'QUALIFIED', b)
            .link({ customerId: repeat.id })],
        ['contacted', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[3], receivedMs: at(-2, 15, 20), creator: c })
            .own(at(-2, 15, 21), c, c, 'auto')
            .move(at(-2, 15, 40), 'CONTACTED', c)
            .activity(at(-2, 15, 41), 'CALL_OK', 'Перезвонить в пятницу, уточнят размеры.', c)],
        // Handed over: after a missed deadline, by the head, and released.
        ['sla-handoff', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[7], receivedMs: at(-3, 9, 5), creator: a })
            .own(at(-3, 9, 6), c, a, 'auto')
            .own(at(-3, 9, 40), d, b, 'sla')
            .move(at(-3, 9, 52), 'CONTACTED', d)],
        ['transferred', (draft, person) => draft({ ...person, source: 'MESSENGER', interest: INTERESTS[4], budgetKopecks: 45000, receivedMs: at(-7, 13, 0), creator: b })
            .own(at(-7, 13, 1), b, b, 'auto')
            .move(at(-7, 13, 20), 'CONTACTED', b)
            .own(at(-6, 9, 0), a, head)],
        ['released', (draft, person) => draft({ ...person, source: 'REFERRAL', interest: INTERESTS[1], receivedMs: at(-5, 10, 0), creator: d })
            .own(at(-5, 10, 1), d, d)
            .move(at(-5, 10, 5), 'CONTACTED', d)
            .own(at(-4, 17, 30), null, d)],
        // Today's new leads, in every state against the first-touch deadline.
        ['new-unowned', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[0], receivedMs: today(-50), creator: head })],
        ['new-in-time', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[5], receivedMs: today(-8), creator: a })
            .own(today(-7), b, a, 'auto')],
        ['new-overdue', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[2], receivedMs: today(-190), creator: head })
            .own(today(-189), c, head, 'auto')],
        ['new-stuck', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[3], receivedMs: today(-26 * 60), creator: a })
            .own(today(-26 * 60 + 1), a, a, 'auto')
            .own(today(-25 * 60), b, c, 'sla')
            .own(today(-24 * 60), d, c, 'sla')],
        ['new-touched', (draft, person) => draft({ ...person, source: 'MESSENGER', interest: INTERESTS[6], receivedMs: today(-130), creator: b })
            .own(today(-129), a, b, 'auto')
            .touch(today(-118), a)],
        ['new-overdue-head', (draft, person) => draft({ ...person, source: 'VISIT', interest: INTERESTS[4], receivedMs: today(-75), creator: head })
            .own(today(-74), a, head)],
        // Two deadlines missed in a row by the same manager this period: the rotation pauses him
        // for three hours from the second hand-off. The times stay inside the current period.
        ...missedTwice({ b, a, d, periodStart, nowMs }),
        // Deferred leads whose return date came today.
        ['deferred-due', (draft, person) => draft({ ...person, source: 'PHONE', interest: INTERESTS[1], budgetKopecks: 230000, receivedMs: at(-12, 10, 0), creator: c })
            .own(at(-12, 10, 1), c, c)
            .move(at(-12, 10, 20), 'CONTACTED', c)
            .move(at(-9, 15, 0), 'DEFERRED', c, { untilMs: dueToday(at, nowMs, 9, 0) })
            .activity(at(-9, 15, 1), 'NOTE', 'Перезвонить после девятого дня, обсудить эскиз.', c)],
        ['deferred-due-2', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[7], receivedMs: at(-8, 12, 30), creator: d })
            .own(at(-8, 12, 31), d, d, 'auto')
            .move(at(-8, 12, 50), 'QUALIFIED', d)
            .move(at(-7, 10, 0), 'DEFERRED', d, { sub: 'NO_ANSWER', untilMs: dueToday(at, nowMs, 10, 30) })],
    ];
}

// A moment of today not after now (a seed just after midnight keeps it at midnight).
function dueToday(at, nowMs, hour, minute) {
    return Math.max(at(0, 0, 0), Math.min(at(0, hour, minute), nowMs - 5 * MINUTE));
}

// Two leads handed away from `owner` after missed deadlines, the later one still unanswered by
// the colleague who got it.
function missedTwice({ b: owner, a, d, periodStart, nowMs }) {
    const inPeriod = (minutesAgo) => Math.min(nowMs, Math.max(periodStart + MINUTE, nowMs - minutesAgo * MINUTE));
    const first = inPeriod(95);
    const second = Math.max(first + MINUTE, inPeriod(35));
    return [
        ['missed-first', (draft, person) => draft({ ...person, source: 'SITE', interest: INTERESTS[2], receivedMs: first - 20 * MINUTE, creator: owner })
            .own(first - 19 * MINUTE, owner, owner, 'auto')
            .own(first, a, owner, 'sla')
            .touch(first + 4 * MINUTE, a)],
        ['missed-second', (draft, person) => draft({ ...person, source: 'MESSENGER', interest: INTERESTS[0], receivedMs: second - 20 * MINUTE, creator: owner })
            .own(second - 19 * MINUTE, owner, owner, 'auto')
            .own(second, d, owner, 'sla')],
    ];
}

// Conversations: [key, channel, status, fields, messages]; a message is [minutes ago, direction,
// text, extra]. `lead` names the key of a lead the conversation belongs to.
function conversationSpecs({ staff, customers, orders }) {
    const [a, b, c, d] = staff;
    const order = orders.find((o) => o.status === 'IN_PROGRESS');
    const customer = customers.get(order.customerId);
    const out = (by, status = 'read', extra = {}) => ({ authorId: by.id, authorName: by.fullName, status, ...extra });
    return [
        ['tg-new', 'telegram', 'unassigned', { displayName: 'Марина', username: 'marina_k_minsk', externalId: 'tg:518204771' }, [
            [40, 'incoming', 'Здравствуйте! Сколько стоит памятник из габбро 100×50 с портретом?'],
            [38, 'incoming', 'И сколько по времени изготовление?'],
        ], { unreadCount: 2 }],
        ['wa-lead', 'whatsapp', 'open', { displayName: 'Светлана', lead: 'new-touched', assignee: a }, [
            [130, 'incoming', 'Добрый день, нужен комплекс на семейное место на Северном.'],
            [118, 'outgoing', 'Здравствуйте, Светлана! Пришлите, пожалуйста, размеры участка и фото.', out(a)],
            [95, 'incoming', 'Фото участка', { attachmentUrl: 'https://media.example.invalid/wa/5521.jpg', attachmentType: 'image', text: '' }],
        ], {}],
        ['viber-phone', 'viber', 'open', { matchPhoneOf: 'contacted', assignee: c }, [
            [26 * 60, 'incoming', 'Добрый день, мы говорили по телефону про замену памятника.'],
            [25 * 60, 'outgoing', 'Да, помню. Когда вам удобно подъехать в салон?', out(c, 'delivered')],
            [15, 'incoming', 'Можно в субботу утром?'],
        ], { unreadCount: 1 }],
        ['ig-snoozed', 'instagram', 'snoozed', { username: 'granit_lover_by', snoozedMinutes: -30 }, [
            [3 * DAY / MINUTE, 'incoming', 'Видела у вас в профиле чёрный памятник с берёзой, это гравировка?'],
            [3 * DAY / MINUTE - 20, 'outgoing', 'Да, это ручная гравировка. Напишите, когда будете готовы обсудить.', out(b)],
            [2 * DAY / MINUTE, 'incoming', '', { attachmentUrl: 'https://media.example.invalid/ig/8812.jpg', attachmentType: 'image' }],
        ], { unreadCount: 1 }],
        ['direct-survey', 'direct', 'open', { displayName: 'Звонок: замер на Восточном', lead: 'site-survey', assignee: d }, [
            [3 * DAY / MINUTE, 'outgoing', 'Клиент позвонил, договорились о замере в четверг к 11:00.', out(d, 'sent')],
            [2 * DAY / MINUTE, 'outgoing', 'Подтвердили выезд, ключ от ограды у сторожа.', out(d, 'sent')],
        ], {}],
        ['tg-won', 'telegram', 'closed', { displayName: 'Заказ оформлен', lead: 'won-site', assignee: b }, [
            [30 * DAY / MINUTE, 'incoming', 'Добрый день, оставляла заявку на сайте.'],
            [30 * DAY / MINUTE - 10, 'outgoing', 'Здравствуйте! Перезвоню вам в течение получаса.', out(b)],
            [22 * DAY / MINUTE, 'incoming', 'Спасибо, договор подписали.'],
        ], {}],
        ['wa-failed', 'whatsapp', 'open', { displayName: 'Константин', phone: '+375 44 208-90-17', assignee: b }, [
            [5 * 60, 'incoming', 'Подскажите, делаете ли вы гравировку на старом памятнике?'],
            [4 * 60, 'outgoing', 'Да, делаем. Можем подъехать посмотреть.', out(b, 'failed', { failureReason: 'Клиент ограничил сообщения от незнакомых номеров' })],
        ], {}],
        ['viber-snoozed', 'viber', 'snoozed', { displayName: 'Алеся', phone: '8 (044) 731-26-55', assignee: c }, [
            [6 * DAY / MINUTE, 'incoming', 'Мы пока думаем, напишу после праздников.'],
            [6 * DAY / MINUTE - 30, 'outgoing', 'Хорошо, будем ждать.', out(c)],
            [DAY / MINUTE, 'incoming', 'Ещё вопрос по цене ограды'],
            [DAY / MINUTE - 1, 'incoming', 'и по срокам'],
            [DAY / MINUTE - 2, 'incoming', 'Спасибо'],
        ], { unreadCount: 3 }],
        ['ig-phone-only', 'instagram', 'unassigned', { phone: '+375 29 506-18-33' }, [
            [70, 'incoming', 'Здравствуйте, нужна консультация по памятнику для отца.'],
        ], { unreadCount: 1 }],
        ['direct-closed', 'direct', 'closed', { displayName: 'Визит в салон', assignee: d }, [
            [9 * DAY / MINUTE, 'outgoing', 'Приходили посмотреть образцы камня, решили подумать.', out(d, 'sent')],
        ], {}],
        ['tg-order', 'telegram', 'open', { displayName: customer.fullName, phone: customer.phone, customerId: customer.id, orderId: order.id, assignee: a }, [
            [2 * DAY / MINUTE, 'incoming', `Добрый день! Как продвигается заказ ${order.orderNumber}?`],
            [2 * DAY / MINUTE - 45, 'outgoing', 'Здравствуйте! Камень распилен, идёт полировка. Сообщу, когда начнём гравировку.', out(a)],
            [60, 'incoming', 'Спасибо! А установку можно на следующей неделе?'],
        ], { unreadCount: 1 }],
        ['wa-new', 'whatsapp', 'unassigned', { displayName: 'Игорь', phone: '+375 29 377-81-06' }, [
            [22, 'incoming', 'Добрый день'],
            [21, 'incoming', 'Интересует плитка и лавочка на Чижовском'],
            [20, 'incoming', 'Сколько стоит работа?'],
            [19, 'incoming', 'Можно сегодня перезвонить?'],
        ], { unreadCount: 4 }],
    ];
}

function seedConversations(store, tenant, { staff, customers, orders, leadIds, leads, nowMs }) {
    const book = leadBook(store, tenant.id);
    const specs = conversationSpecs({ staff, customers, orders });
    const north = tenant.slug !== 'demo';
    // The second organisation keeps one conversation of each channel and status mix.
    const chosen = north ? specs.filter(([key]) => ['tg-new', 'wa-lead', 'viber-phone', 'ig-snoozed', 'direct-survey', 'tg-won', 'wa-failed', 'tg-order'].includes(key)) : specs;
    for (const [key, channel, status, fields, messages, extra] of chosen) {
        const id = stableUuid(`conversation:${tenant.slug}:${key}`);
        const list = messages.map(([minutesAgo, direction, text, more = {}], index) => {
            const message = {
                id: stableUuid(`message:${tenant.slug}:${key}:${index}`),
                direction,
                text,
                createdAt: new Date(nowMs - minutesAgo * MINUTE).toISOString(),
                status: direction === 'incoming' ? 'delivered' : 'read',
                channel,
                deleted: false,
            };
            if (direction === 'incoming') {
                message.externalId = `${channel}:${key}:${index}`;
            }
            return Object.assign(message, more);
        });
        const last = list[list.length - 1];
        const conversation = {
            id,
            externalId: fields.externalId || `${channel}:${key}`,
            channel,
            status,
            displayName: fields.displayName || null,
            phone: fields.phone || null,
            username: fields.username || null,
            customerId: fields.customerId || null,
            orderId: fields.orderId || null,
            leadId: null,
            assigneeId: fields.assignee ? fields.assignee.id : null,
            createdAt: list[0].createdAt,
            lastMessageAt: last.createdAt,
            lastMessagePreview: last.text ? preview(last.text) : 'Фото',
            unreadCount: extra.unreadCount || 0,
            snoozedUntil: fields.snoozedMinutes === undefined ? null : new Date(nowMs + fields.snoozedMinutes * MINUTE).toISOString(),
            deleted: false,
        };
        if (fields.matchPhoneOf && leads.has(fields.matchPhoneOf)) {
            // The same person as an open lead, the number written another way: "В воронку"
            // links the conversation to that lead.
            const lead = leads.get(fields.matchPhoneOf);
            conversation.displayName = lead.contactName;
            conversation.phone = (lead.phone || '').replace(/[^0-9+]/g, '');
        }
        if (fields.lead && leadIds.has(fields.lead)) {
            conversation.leadId = leadIds.get(fields.lead);
            const lead = leads.get(fields.lead);
            lead.conversationId = id;
            if (!fields.displayName || channel !== 'direct') {
                conversation.displayName = lead.contactName;
            }
            conversation.phone = conversation.phone || lead.phone;
        }
        book.conversations.set(id, conversation);
        book.messages.set(id, list);
    }
}

// The demo organisation: one back from a pause this period, one paused now, weights; the rotation
// itself pauses the manager who missed two deadlines (see the leads). The north: everyone is
// paused while leads wait.
function seedRotation(store, tenant, { staff, extra, at, nowMs, periodStart, allPaused }) {
    const rotation = leadBook(store, tenant.id).rotation;
    const member = (user, fields = {}) => rotation.set(user.id, {
        name: user.fullName,
        weight: 1,
        active: true,
        pausedUntil: null,
        pauseReason: null,
        missesClearedAt: null,
        ...fields,
    });
    const [a, b, c, d] = staff;
    if (allPaused) {
        member(a, { weight: 1.5, pausedUntil: localIso(nowMs + 3 * HOUR), pauseReason: 'Отпуск' });
        member(b, { pausedUntil: localIso(nowMs + HOUR), pauseReason: 'Совещание' });
        member(c, { pausedUntil: localIso(nowMs + 2 * HOUR), pauseReason: 'Выезд на замер' });
        member(d, { weight: 2, pausedUntil: localIso(nowMs + 90 * MINUTE), pauseReason: null });
    } else {
        member(a, { weight: 1.5, pausedUntil: localIso(Math.min(nowMs - MINUTE, Math.max(periodStart, nowMs - 2 * HOUR))), pauseReason: 'Отпуск' });
        member(b);
        member(c, { pausedUntil: localIso(nowMs + 2 * HOUR), pauseReason: 'Выезд на замер' });
        member(d, { weight: 2, missesClearedAt: localIso(Math.min(at(0, 8, 30), periodStart)) });
    }
    for (const [user, fields] of extra) {
        member(user, fields);
    }
}

// The escaped reference of a staff member's row of overdue stages.
const stagesRef = (name) => name.replace(/%/g, '%25').replace(/\//g, '%2F');

// The head's review of earlier mornings: rows shown and partly resolved over five weeks, so the
// debt lists the last two weeks' rows, counts older ones as stale and ignores the oldest; and one
// of today's rows already resolved.
function seedReview(store, tenant, { head, leadIds, at, nowMs }) {
    const { reviewMarks, reviewSnapshots } = leadBook(store, tenant.id);
    const lead = (key) => leadIds.get(key);
    const actions = [['talked', 'Дозвонился, договорились о встрече.'], ['take', ''], ['false', 'Клиент ответил в мессенджере, отметка не дошла.']];
    // [days ago, rows [kind, ref], indexes of the rows resolved]
    const mornings = [
        [1, [['unanswered', lead('new-stuck')], ['deferred', lead('deferred-no-answer')], ['stages', stagesRef('Бригада № 2 (Жук)')]], [1]],
        [2, [['unanswered', lead('sla-handoff')], ['stages', stagesRef('Бригада 1/2')]], []],
        [4, [['unanswered', lead('contacted')], ['deferred', lead('returned')]], [0]],
        [6, [['unanswered', lead('released')]], []],
        [9, [['unanswered', lead('transferred')], ['stages', stagesRef('Гравёр Синкевич')]], [1]],
        [13, [['deferred', lead('deferred')]], []],
        [16, [['unanswered', lead('lost-no-response')], ['stages', stagesRef('Бригада № 1 (Ковальчук)')]], []],
        [21, [['unanswered', lead('lost-other')]], []],
        [27, [['unanswered', lead('lost-cemetery')], ['deferred', lead('returned')]], [1]],
        [35, [['unanswered', lead('lost-price')]], []],
    ];
    const resolve = (day, kind, ref, atMs, index) => {
        const [action, note] = actions[index % actions.length];
        reviewMarks.set(`${day}_${kind}_${ref}`, { day, kind, ref, action, note, byId: head.id, byName: head.fullName, at: localIso(atMs) });
    };
    mornings.forEach(([daysAgo, rows, resolved], index) => {
        const day = localDayKey(at(-daysAgo, 9, 0));
        reviewSnapshots.set(day, rows.map(([kind, ref]) => `${day}_${kind}_${ref}`));
        for (const row of resolved) {
            resolve(day, rows[row][0], rows[row][1], at(-daysAgo, 9, 40 + row), index);
        }
    });
    resolve(localDayKey(nowMs), 'unanswered', lead('new-overdue'), Math.min(nowMs, Math.max(at(0, 0, 0), nowMs - 10 * MINUTE)), 1);
}

// Today's work days: open and closed spans, a lunch, a late start, a corrected start, and where
// the shift was started (shown to the head and the user only).
function seedWorkDays(store, tenant, { people, at, nowMs }) {
    const workDays = leadBook(store, tenant.id).workDays;
    const date = localDayKey(nowMs);
    const OFFICE = [53.9006, 27.5590];
    const span = (start, end, fields = {}) => ({ start: localIso(start), end: end === null ? null : localIso(end), breaks: [], autoClosed: false, ...fields });
    const plans = [
        () => [span(at(0, 8, 52), null, { breaks: [{ start: localIso(at(0, 13, 0)), end: localIso(at(0, 13, 40)), kind: 'lunch' }], startLat: OFFICE[0], startLng: OFFICE[1] })],
        () => [span(at(0, 9, 5), at(0, 12, 30), { startLat: OFFICE[0] + 0.0004, startLng: OFFICE[1] - 0.0003 }), span(at(0, 13, 15), null, { breaks: [{ start: localIso(at(0, 15, 0)), end: localIso(at(0, 15, 30)), kind: 'meeting' }] })],
        () => [span(at(0, 12, 0), null)],
        () => [span(at(0, 8, 0), at(0, 10, 0), {
            edits: [{ at: localIso(at(0, 10, 5)), byName: people[0].fullName, reason: 'Забыл отметить приход', prevStart: localIso(at(0, 8, 47)), prevEnd: null }],
            startLat: 53.9381,
            startLng: 27.6602,
        })],
    ];
    people.slice(1).forEach((user, index) => {
        const plan = plans[index % plans.length];
        workDays.set(`${user.id}_${date}`, { id: `${user.id}_${date}`, userId: user.id, userName: user.fullName, date, month: date.slice(0, 7), spans: plan() });
    });
}

function seedLeads(store, tenant, nowMs = Date.now()) {
    const book = leadBook(store, tenant.id);
    const users = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const head = users.find((user) => user.role === 'ADMIN');
    const sales = STAFF[tenant.slug].map(([email]) => users.find((user) => user.email === email));
    const managers = users.filter((user) => user.role === 'MANAGER' && !sales.includes(user));
    const customers = store.customers(tenant.id).customers;
    const orders = [...store.orders(tenant.id).orders.values()];
    const now = new Date(nowMs);
    const at = (dayOffset, hour, minute) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + dayOffset, hour, minute).getTime();
    const today = (minutes) => nowMs + minutes * MINUTE;
    // The demo organisation's managers take turns with the new staff; the north has only these.
    const staff = tenant.slug === 'demo' ? [managers[0], sales[0], sales[1], sales[3]] : sales;

    // The rotation's period runs from one end of the working day (18:00 by default) to the next.
    const periodStart = nowMs < at(0, 18, 0) ? at(-1, 18, 0) : at(0, 18, 0);
    const stories = leadStories({ staff, head, customers, orders, at, today, periodStart, nowMs });
    const leadIds = new Map();
    const leads = new Map();
    stories.forEach(([key, story], index) => {
        const id = stableUuid(`lead:${tenant.slug}:${key}`);
        const [contactName, phone] = PEOPLE[(index + (tenant.slug === 'demo' ? 0 : 7)) % PEOPLE.length];
        let draft = null;
        story((fields) => {
            draft = new LeadDraft(id, fields);
            return draft;
        }, { contactName, phone });
        const document = draft.finish();
        leadIds.set(key, id);
        leads.set(key, document);
    });
    seedConversations(store, tenant, { staff, customers, orders, leadIds, leads, nowMs });
    for (const document of leads.values()) {
        book.leads.set(document.id, { document, writtenMs: null });
    }
    if (tenant.slug !== 'demo') {
        // More leads than the list gives at once.
        for (const document of pastLeads(tenant, { staff, head, at, count: 320 })) {
            book.leads.set(document.id, { document, writtenMs: null });
        }
    }

    const extra = tenant.slug === 'demo'
        ? [[managers[1], { weight: 0.5 }], [sales[2], { active: false }]]
        : [];
    seedRotation(store, tenant, { staff, extra, at, nowMs, periodStart, allPaused: tenant.slug !== 'demo' });
    // The rotation's staff first: their work days give part-day shift shares.
    const others = users.filter((user) => user !== head && !staff.includes(user));
    seedWorkDays(store, tenant, { people: [head, ...staff, ...others], at, nowMs });
    seedReview(store, tenant, { head, leadIds, at, nowMs });
}

// Closed leads of the past year, won and lost in turn, some without a budget.
function pastLeads(tenant, { staff, head, at, count }) {
    const reasons = ['PRICE', 'NOT_TARGET', 'NO_RESPONSE', 'COMPETITOR', 'POSTPONED_NO_DATE'];
    const sources = ['SITE', 'PHONE', 'MESSENGER', 'REFERRAL', 'VISIT'];
    const documents = [];
    for (let i = 0; i < count; i += 1) {
        const owner = staff[i % staff.length];
        const [contactName, phone] = PEOPLE[(i * 7) % PEOPLE.length];
        const day = -40 - Math.floor((i * 330) / count);
        const hour = 9 + (i % 8);
        const draft = new LeadDraft(stableUuid(`lead:${tenant.slug}:past:${i}`), {
            contactName,
            phone,
            source: sources[i % sources.length],
            interest: INTERESTS[i % INTERESTS.length],
            cemetery: i % 3 === 0 ? CEMETERIES[i % CEMETERIES.length] : null,
            budgetKopecks: i % 4 === 0 ? null : 80000 + (i % 9) * 35000,
            receivedMs: at(day, hour, 5),
            creator: i % 5 === 0 ? head : owner,
        })
            .own(at(day, hour, 6), owner, head, i % 2 === 0 ? 'auto' : null)
            .move(at(day, hour, 30), 'CONTACTED', owner);
        if (i % 3 === 0) {
            draft.move(at(day + 2, 11, 0), 'QUALIFIED', owner).move(at(day + 5, 12, 0), i % 6 === 0 ? 'SITE_SURVEY' : 'DESIGN', owner).move(at(day + 9, 15, 0), 'WON', owner);
        } else {
            draft.move(at(day + 3, 10, 0), 'LOST', owner, { reason: reasons[i % reasons.length] });
        }
        documents.push(draft.finish());
    }
    return documents;
}

module.exports = { seedSalesStaff, seedLeads };
