'use strict';

// Names and texts people read have a length limit, as on a real server: the client cuts what it
// shows at the same limits, so nothing stored is longer than what a screen can show.

const { HttpError } = require('./http_util');

const TEXT_LIMIT = 1000;
// Texts read at length: a message, a notice's or a lesson's body.
const LONG_TEXT_LIMIT = 10000;
const LONG_TEXT_KEYS = new Set(['text', 'body', 'clientCard']);

// The routes whose bodies carry such texts (by path). Routes that carry data in texts (a stela
// form, a settings value, a design) are not among them.
const TEXT_ROUTES = [
    /^\/auth\/register-with-invite$/,
    /^\/invites\//,
    /^\/customers(\/|$)/,
    /^\/leads(\/|$)/,
    /^\/site-visits(\/|$)/,
    /^\/messaging\//,
    /^\/super-admin\//,
    /^\/custom-fields\//,
    /^\/staff(\/|-)/,
    /^\/timesheet\//,
    /^\/installations(\/|$)/,
    /^\/training\//,
    /^\/morning-review\//,
    /^\/payroll\//,
];

function takesTexts(path) {
    return TEXT_ROUTES.some((pattern) => pattern.test(path));
}

// Refuses (400) a body holding a text over its limit anywhere in it, naming the field.
function checkTextLengths(value, path = '') {
    if (typeof value === 'string') {
        const key = path.split('.').pop().replace(/\[\d+\]$/, '');
        const limit = LONG_TEXT_KEYS.has(key) ? LONG_TEXT_LIMIT : TEXT_LIMIT;
        if (value.length > limit) {
            throw new HttpError(400, `Поле «${path}» длиннее ${limit} знаков`);
        }
    } else if (Array.isArray(value)) {
        value.forEach((element, index) => checkTextLengths(element, `${path}[${index}]`));
    } else if (value && typeof value === 'object') {
        for (const [key, member] of Object.entries(value)) {
            checkTextLengths(member, path ? `${path}.${key}` : key);
        }
    }
    return value;
}

// A route's JSON reader with the limits applied when its path takes texts.
function withTextLimits(path, readJson) {
    if (!takesTexts(path)) {
        return readJson;
    }
    return async () => checkTextLengths(await readJson());
}

module.exports = { TEXT_LIMIT, LONG_TEXT_LIMIT, checkTextLengths, withTextLimits };
