'use strict';

const { stableUuid, seededRandom } = require('./ids');
const { siteVisitBook } = require('./site_visit_book');
const { leadBook, localIso, localDayKey } = require('./lead_book');
const { fileKeyOf } = require('./routes/media_routes');
const { FAMILY_GRAVES } = require('./family_graves_seed');
const photos = require('../scripts/make_photos');

// Surveyors' visits of one organisation over the past half year and the next two weeks: every
// status with its log, complete and partial checklists, plot photos drawn here, done visits of
// customers' phones with and without burial data, a lawn cemetery measured inside a fence, the
// planned visit of a lead in the survey step, and one visit with a field of the wrong kind.

const MINUTE = 60 * 1000;

// Three surveyors; the last one keeps hours of his own, the others the default week.
const SURVEYORS = ['Виктор Шульга', 'Андрей Ничипорук', 'Олег Сидоренко'];

const surveyorKey = (name) => name.trim().toLowerCase().replace(/\s+/g, ' ');

// cemetery, section, row, place, the plot's account number
const PLACES = [
    ['Северное кладбище', '14', '3', '7', '14-03-007'],
    ['Восточное кладбище', '52', '11', '4', '52-11-004'],
    ['Чижовское кладбище', '8', '2', '19', '08-02-019'],
    ['Кладбище «Колодищи»', '3', '6', '2', 'К-3/6-2'],
    ['Западное кладбище', '27', '14', '9', null],
    ['Кальварийское кладбище', '5', '1', '12а', '05-01-012А'],
];

// Pictures of a plot from its angles, drawn once per process.
let pictures = null;
function plotPictures() {
    if (pictures) {
        return pictures;
    }
    const draw = (name, pen, options) => {
        const canvas = new photos.Canvas(photos.WIDTH, photos.HEIGHT, seededRandom(`visit-photo:${name}`));
        pen(canvas, options);
        return photos.encodePng(canvas);
    };
    pictures = {
        OVERALL: draw('overall', photos.drawMonument, { shape: 'straight', tone: photos.TONES.grey, complex: true }),
        FROM_FOOT: draw('from-foot', photos.drawSlab, { tone: photos.TONES.grey, bed: true }),
        FROM_HEAD: draw('from-head', photos.drawSlab, { tone: photos.TONES.black }),
        EXISTING_CLOSEUP: draw('closeup', photos.drawMonument, { shape: 'arch', tone: photos.TONES.black }),
        ACCESS: draw('access', photos.drawFence, { tone: photos.TONES.iron, forged: true }),
    };
    return pictures;
}

function completeChecklist(variant, accountNumber) {
    const checklist = {
        cemeteryType: 'REGULAR',
        plotAccountNumber: accountNumber,
        maxHeightCm: variant % 2 === 0 ? 120 : null,
        plotLengthCm: 200 + (variant % 3) * 20,
        plotWidthCm: 100 + (variant % 4) * 20,
        diagonal1Cm: 224,
        diagonal2Cm: variant % 3 === 0 ? 227 : 224,
        slopePercent: variant % 4 === 1 ? 3.5 : 0,
        fenceExists: variant % 2 === 1,
        fenceInnerLengthCm: variant % 2 === 1 ? 190 : null,
        fenceInnerWidthCm: variant % 2 === 1 ? 110 : null,
        obstacles: variant % 3 === 0 ? ['TREES'] : [],
        headSide: ['N', 'E', 'S', 'W'][variant % 4],
        soilSettlement: 'SETTLED',
        soilType: ['SAND', 'LOAM', 'CLAY'][variant % 3],
        groundwaterHigh: variant % 5 === 2,
        foundation: variant % 2 === 0 ? 'PAD' : 'STRIP',
        existingItems: variant % 2 === 0 ? ['TEMP_CROSS'] : [],
        existingCondition: variant % 2 === 0 ? 'GOOD' : null,
        demolition: variant % 2 === 0 ? 'PARTIAL' : 'NONE',
        demolitionWeightKg: variant % 2 === 0 ? 40 : null,
        wasteRemoval: variant % 2 === 0 ? true : null,
        vehicleAccess: variant % 3 === 2 ? 'TO_PATH' : 'TO_PLOT',
        carryDistanceM: variant % 3 === 2 ? 35 : null,
        liftNeeded: false,
        surveyorNote: variant % 3 === 1 ? 'Сосед просил не ставить технику на его участок.' : null,
    };
    if (accountNumber === null) {
        delete checklist.plotAccountNumber;
    }
    return checklist;
}

// Answered in part: a visit still under way.
function partialChecklist() {
    return { cemeteryType: 'REGULAR', plotLengthCm: 210, plotWidthCm: 120, fenceExists: false, soilType: 'LOAM' };
}

function seedSiteVisits(store, tenant, nowMs = Date.now()) {
    const book = siteVisitBook(store, tenant.id);
    const random = seededRandom(`site-visits:${tenant.slug}`);
    const users = [...store.users.values()].filter((user) => user.tenantId === tenant.id);
    const head = users.find((user) => user.role === 'ADMIN');
    const office = users.find((user) => user.role === 'MANAGER') || head;
    const field = users.find((user) => user.role === 'WORKER') || office;
    const customers = [...store.customers(tenant.id).customers.values()].filter((customer) => typeof customer.phone === 'string');
    const now = new Date(nowMs);
    const at = (dayOffset, hour, minute = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + dayOffset, hour, minute).getTime();
    let counter = 0;

    function photoOf(visitId, angle, takenMs) {
        const bytes = plotPictures()[angle] || plotPictures().OVERALL;
        const id = stableUuid(`visit-photo:${tenant.slug}:${visitId}:${angle}`);
        const fileName = `visit_${visitId}_${id}.png`;
        const fileKey = fileKeyOf(id, fileName);
        store.media.set(id, {
            id,
            fileKey,
            tenantId: tenant.id,
            uploadedBy: field.id,
            object: 'site_visit',
            objectId: visitId,
            type: 'PHOTO',
            stage: null,
            latitude: null,
            longitude: null,
            fileName,
            contentType: 'image/png',
            data: bytes,
            createdAt: new Date(takenMs).toISOString(),
        });
        return { id, angle, chunks: 0, bytes: bytes.length, takenAt: localIso(takenMs), by: field.id, mediaId: id, fileKey, url: `/api/media/${id}` };
    }

    // One visit: `steps` are the statuses after PLANNED with their times, the last one current.
    function visit({ key, contact, phone = null, place = null, surveyor, plannedMs, zone = 'CITY', steps = [], clientPresent = false, leadId = null,
        checklist = null, angles = [], failReason = null, note = null, extra = {} }) {
        counter += 1;
        const id = stableUuid(`site-visit:${tenant.slug}:${key}`);
        const createdMs = Math.min(plannedMs - (2 + (counter % 5)) * 24 * 60 * MINUTE, nowMs - 60 * MINUTE);
        const log = [{ from: null, to: 'PLANNED', by: office.id, at: localIso(createdMs) }];
        let status = 'PLANNED';
        for (const [to, ms] of steps) {
            const entry = { from: status, to, by: ['ENROUTE', 'ONSITE', 'DONE', 'FAILED'].includes(to) ? field.id : office.id, at: localIso(ms) };
            if (to === 'FAILED') {
                entry.reason = failReason;
            }
            log.push(entry);
            status = to;
        }
        const burial = place ? { cemetery: place[0], section: place[1], row: place[2], place: place[3] } : undefined;
        const document = {
            id,
            contactName: contact,
            phone,
            address: place ? `${place[0]}, участок ${place[1]}, ряд ${place[2]}, место ${place[3]}` : null,
            ...(burial ? { burial } : {}),
            surveyor,
            plannedAt: localIso(plannedMs),
            durationMin: zone === 'REGION' ? 180 : 120,
            zone,
            status,
            clientPresent,
            leadId,
            deleted: false,
            statusLog: log,
        };
        if (checklist) {
            document.checklist = checklist;
        }
        const doneMs = steps.length > 0 ? steps[steps.length - 1][1] : createdMs;
        document.photos = angles.map((angle, index) => photoOf(id, angle, doneMs - (angles.length - index) * 4 * MINUTE));
        if (failReason) {
            document.failReason = failReason;
        }
        if (note) {
            document.note = note;
        }
        if (steps.length > 0) {
            document.statusChangedAt = localIso(doneMs);
        }
        if (status === 'DONE') {
            document.completedAt = localIso(doneMs);
        }
        Object.assign(document, extra, { revision: 1 });
        book.visits.set(id, document);
        return document;
    }

    // The field trip of a past visit planned at `ms`: confirmed the day before, then under way.
    const trip = (ms, last) => [['CONFIRMED', ms - 20 * 60 * MINUTE], ['ENROUTE', ms - 40 * MINUTE], ['ONSITE', ms + 5 * MINUTE], [last, ms + 70 * MINUTE]];
    const surveyorOf = (index) => SURVEYORS[index % SURVEYORS.length];

    // Done visits of the past half year, a few customers with more than one.
    const doneDays = [-175, -160, -146, -131, -118, -104, -90, -77, -63, -49, -36, -24, -12, -5];
    doneDays.forEach((day, index) => {
        const customer = customers[index % 9];
        const ms = at(day, 9 + (index % 7), index % 2 === 0 ? 0 : 30);
        // One with only the plot's account number, one with neither burial data nor number.
        const bare = index === 3 || index === 8;
        const place = bare ? null : PLACES[index % PLACES.length];
        const accountNumber = index === 3 ? '71-02-118' : (place ? place[4] : null);
        const checklist = completeChecklist(index, accountNumber);
        const angles = ['OVERALL', 'FROM_FOOT', ...(checklist.existingItems.length > 0 ? ['EXISTING_CLOSEUP'] : []), ...(index % 4 === 0 ? ['ACCESS'] : [])];
        visit({
            key: `done-${index}`,
            contact: customer.fullName,
            phone: customer.phone,
            place,
            surveyor: surveyorOf(index),
            plannedMs: ms,
            zone: index % 5 === 4 ? 'REGION' : 'CITY',
            steps: trip(ms, 'DONE'),
            clientPresent: index % 3 !== 0,
            checklist,
            angles,
        });
    });

    // The plot of the family graves: a lawn cemetery, measured inside the fence that stands there.
    const [, , , , cemetery, section, row, place] = FAMILY_GRAVES.find(([key]) => key === 'grandfather');
    const lawnMs = at(-40, 11, 0);
    visit({
        key: 'lawn-fenced',
        contact: 'Ковалёва Ирина Николаевна',
        phone: '+375 29 615-40-72',
        place: [cemetery, section, row, place, '03-12-004'],
        surveyor: SURVEYORS[0],
        plannedMs: lawnMs,
        steps: trip(lawnMs, 'DONE'),
        clientPresent: true,
        checklist: {
            ...completeChecklist(1, '03-12-004'),
            cemeteryType: 'LAWN',
            maxHeightCm: 115,
            cemeteryRulesNote: 'Газонная часть: ограды не ставят, высота памятника до 115 см.',
            plotLengthCm: 240,
            plotWidthCm: 180,
            fenceExists: true,
            fenceInnerLengthCm: 220,
            fenceInnerWidthCm: 160,
        },
        angles: ['OVERALL', 'FROM_FOOT', 'FROM_HEAD'],
    });

    // Failed on site, with each kind of reason once.
    [['PLACE_NOT_FOUND', null], ['WEATHER', 'Ливень, замер невозможен.'], ['OTHER', 'Сломалась машина по дороге.']].forEach(([reason, note], index) => {
        const ms = at(-150 + index * 45, 10, 0);
        const steps = trip(ms, 'FAILED');
        visit({ key: `failed-${index}`, contact: customers[10 + index].fullName, phone: customers[10 + index].phone, place: PLACES[(index + 2) % PLACES.length],
            surveyor: surveyorOf(index + 1), plannedMs: ms, steps, failReason: reason, note, checklist: partialChecklist() });
    });
    // A failed visit that was rescheduled, and one the client moved before it was due; each
    // with the visit that took its place.
    [[-70, 'Клиент не пришёл, перенесли на субботу.'], [-20, 'Клиент попросил перенести на неделю.']].forEach(([day, note], index) => {
        const customer = customers[14 + index];
        const ms = at(day, 12, 0);
        const steps = index === 0
            ? [['CONFIRMED', ms - 20 * 60 * MINUTE], ['FAILED', ms + 30 * MINUTE], ['RESCHEDULED', ms + 90 * MINUTE]]
            : [['RESCHEDULED', ms - 48 * 60 * MINUTE]];
        const old = visit({ key: `rescheduled-${index}`, contact: customer.fullName, phone: customer.phone, place: PLACES[index], surveyor: surveyorOf(index),
            plannedMs: ms, steps, failReason: index === 0 ? 'CLIENT_ABSENT' : null, note });
        const nextMs = at(day + 4 + index * 3, 10, 0);
        visit({ key: `rescheduled-${index}-next`, contact: customer.fullName, phone: customer.phone, place: PLACES[index], surveyor: old.surveyor,
            plannedMs: nextMs, steps: trip(nextMs, 'DONE'), clientPresent: true, checklist: completeChecklist(index + 2, PLACES[index][4]),
            angles: ['OVERALL', 'FROM_FOOT', 'EXISTING_CLOSEUP'] });
    });
    // Canceled: before it was confirmed and after.
    [[-100, [['CANCELED', 0]], 'Клиент заказал у другой мастерской.'], [-30, [['CONFIRMED', -1], ['CANCELED', 0]], null], [6, [['CANCELED', 0]], 'Замер не нужен: размеры прислали сами.']]
        .forEach(([day, steps, note], index) => {
            const ms = at(day, 14, 0);
            visit({ key: `canceled-${index}`, contact: customers[20 + index].fullName, phone: customers[20 + index].phone, surveyor: surveyorOf(index + 2), plannedMs: ms,
                steps: steps.map(([to, offset]) => [to, Math.min(nowMs - MINUTE, ms + (offset - 2) * 24 * 60 * MINUTE)]), note, zone: index === 1 ? 'REGION' : 'CITY' });
        });
    // Past planned visits nobody closed.
    visit({ key: 'overdue', contact: customers[24].fullName, phone: customers[24].phone, place: PLACES[3], surveyor: SURVEYORS[1], plannedMs: at(-2, 15, 0) });
    // A field written by hand with the wrong kind: the length as text.
    visit({ key: 'wrong-type', contact: customers[25].fullName, phone: customers[25].phone, surveyor: SURVEYORS[2], plannedMs: at(-9, 11, 0),
        steps: [['CONFIRMED', at(-10, 16, 0)]], extra: { durationMin: '90' } });

    // Today: on the way, on site, confirmed for the afternoon.
    visit({ key: 'today-enroute', contact: customers[26].fullName, phone: customers[26].phone, place: PLACES[1], surveyor: SURVEYORS[0], plannedMs: at(0, 10, 0),
        steps: [['CONFIRMED', at(-1, 17, 0)], ['ENROUTE', Math.min(nowMs - MINUTE, at(0, 9, 30))]] });
    visit({ key: 'today-onsite', contact: customers[27].fullName, phone: customers[27].phone, place: PLACES[2], surveyor: SURVEYORS[1], plannedMs: at(0, 9, 0),
        steps: [['ENROUTE', Math.min(nowMs - 2 * MINUTE, at(0, 8, 30))], ['ONSITE', Math.min(nowMs - MINUTE, at(0, 9, 5))]], clientPresent: true,
        checklist: partialChecklist(), angles: ['OVERALL'] });
    visit({ key: 'today-confirmed', contact: customers[28].fullName, phone: customers[28].phone, place: PLACES[5], surveyor: SURVEYORS[2], plannedMs: at(0, 15, 0),
        steps: [['CONFIRMED', Math.min(nowMs - MINUTE, at(0, 8, 0))]] });

    // The next two weeks.
    for (let index = 0; index < 9; index += 1) {
        const day = 1 + Math.floor(index * 1.5);
        const ms = at(day, 9 + random.int(0, 7), random.chance(0.5) ? 0 : 30);
        const customer = customers[30 + index];
        visit({ key: `ahead-${index}`, contact: customer.fullName, phone: customer.phone, place: index % 3 === 2 ? null : PLACES[index % PLACES.length],
            surveyor: surveyorOf(index), plannedMs: ms, zone: index % 4 === 3 ? 'REGION' : 'CITY', clientPresent: index % 2 === 0,
            steps: index % 3 === 0 ? [['CONFIRMED', nowMs - (index + 1) * 60 * MINUTE]] : [] });
    }

    // The lead in the survey step has its visit planned.
    const leadId = stableUuid(`lead:${tenant.slug}:site-survey`);
    const lead = leadBook(store, tenant.id).leads.get(leadId);
    if (lead) {
        const { contactName, phone, cemetery: leadCemetery } = lead.document;
        visit({ key: 'lead-site-survey', contact: contactName, phone: phone || null, surveyor: SURVEYORS[0], plannedMs: at(2, 11, 0), leadId,
            clientPresent: true, extra: leadCemetery ? { address: leadCemetery, burial: { cemetery: leadCemetery } } : {} });
    }

    // The third surveyor works Tuesday to Saturday 10:00–19:00, is off on a day next week and
    // leaves early on another.
    const hoursOwner = SURVEYORS[2];
    book.availability.set(surveyorKey(hoursOwner), {
        surveyor: hoursOwner,
        data: {
            weekly: { 2: [600, 1140], 3: [600, 1140], 4: [600, 1140], 5: [600, 1140], 6: [600, 1140] },
            exceptions: { [localDayKey(at(3, 12))]: null, [localDayKey(at(8, 12))]: [600, 840] },
            updatedBy: head.id,
        },
    });
}

module.exports = { seedSiteVisits, SURVEYORS, surveyorKey };
