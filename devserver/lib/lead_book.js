'use strict';

const { tenantBooks } = require('./tenant_books');

// One organisation's sales funnel: lead documents, the first-touch settings, the rotation of
// managers, messenger conversations with their messages, the staff's work days (what the
// rotation's shift shares read) and the head's morning review. Kept beside the store like the
// other books: made on first use.

// Each lead is { document, writtenMs }: the document as the program reads and writes it, and the
// time of the last write through the API (null for a seeded lead), which counts as a touch.
const leadBook = tenantBooks(() => ({
    leads: new Map(), // id -> { document, writtenMs }
    leadSla: null, // { firstTouchMinutes, workStartHour, workEndHour } once written
    rotation: new Map(), // uid -> { name, weight, active, pausedUntil, pauseReason, missesClearedAt }
    conversations: new Map(), // id -> conversation JSON
    messages: new Map(), // conversation id -> [message JSON], oldest first
    workDays: new Map(), // `${userId}_${date}` -> work day JSON
    reviewMarks: new Map(), // row key -> mark JSON, the last resolution of the row
    reviewSnapshots: new Map(), // day "YYYY-MM-DD" -> row keys shown that morning, first order
}));

const pad = (n, width = 2) => String(n).padStart(width, '0');

// Local date-time text without a zone, as the program writes its dates ("2026-03-05T09:07:00.000").
function localIso(ms) {
    const d = new Date(ms);
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
}

// The local calendar date "YYYY-MM-DD" of an instant.
function localDayKey(ms) {
    const d = new Date(ms);
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

module.exports = { leadBook, localIso, localDayKey };
