'use strict';

// The phone key of the program (app/features/customers/domain/phone_key.cpp), so that the server
// finds customers by phone exactly as the program's offline search does: a Belarusian mobile
// number reduces to its nine digits, a landline in a known area to "375" and nine digits,
// anything else to its bare digits.

const COUNTRY_CODE = '375';
const MOBILE_CODES = new Set(['25', '29', '33', '44']);
const AREA_CODES = new Set([...MOBILE_CODES, '15', '16', '17', '21', '22', '23']);

function digitsOf(text) {
    return String(text ?? '').replace(/[^0-9]/g, '');
}

// The key of a nine-digit national number r written after a trunk prefix; d is the whole digit
// string, the key when r's code is neither a mobile nor an area code.
function nationalKey(r, d) {
    const code = r.slice(0, 2);
    if (MOBILE_CODES.has(code)) return r;
    if (AREA_CODES.has(code)) return COUNTRY_CODE + r;
    return d;
}

// The key of a phone, or null when it has fewer than seven digits.
function phoneKey(phone) {
    const d = digitsOf(phone);
    const n = d.length;
    if (n < 7) return null;
    if (n === 12 && d.startsWith(COUNTRY_CODE)) {
        const r = d.slice(3);
        return MOBILE_CODES.has(r.slice(0, 2)) ? r : d;
    }
    if (n === 11 && d.startsWith('80')) return nationalKey(d.slice(2), d);
    if (n === 10 && d.startsWith('0')) return nationalKey(d.slice(1), d);
    if (n === 9 && d.startsWith('17')) return COUNTRY_CODE + d;
    return d;
}

// The key prefix a typed search stands for, or null when the text is no phone query. The
// program trims Unicode white space (QString::trimmed) and allows it inside; so does this.
function phoneSearchPrefix(query) {
    const text = String(query ?? '').trim();
    if (text === '' || /[^0-9\s+()\-.]/u.test(text)) return null;
    const d = digitsOf(text);
    if (d.length < 3) return null;
    let p;
    if (d.length > 3 && d.startsWith(COUNTRY_CODE)) p = d.slice(3);
    else if (d.startsWith('80')) p = d.slice(2);
    else if (d.startsWith('0')) p = d.slice(1);
    else p = d;
    if (p.length < 2 || p.startsWith(COUNTRY_CODE)) return p;
    const code = p.slice(0, 2);
    if (MOBILE_CODES.has(code)) return p;
    if (AREA_CODES.has(code)) return COUNTRY_CODE + p;
    return p;
}

function phoneMatchesSearch(phone, prefix) {
    const key = phoneKey(phone);
    if (key === null) return false;
    if (key.startsWith(prefix)) return true;
    // A prefix widened from area-code digits ("152" to "375152") also finds keys that kept
    // those bare digits: nine-digit landlines outside area 17 are keyed without "375".
    if (prefix.length >= 5 && prefix.startsWith(COUNTRY_CODE)) {
        const bare = prefix.slice(3);
        return AREA_CODES.has(bare.slice(0, 2)) && key.startsWith(bare);
    }
    return false;
}

module.exports = { phoneKey, phoneSearchPrefix, phoneMatchesSearch };
