'use strict';

// The written forms of phone numbers that the C++ phone key test reads are made by
// libphonenumber-js; this keeps the committed fixture equal to what the library makes now.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { fixtureText, fixturePath, phoneForms } = require(
    path.join(__dirname, '..', '..', 'tests', 'features', 'customers', 'phone_forms.js'));

test('the phone forms fixture is what libphonenumber-js makes', () => {
    assert.equal(fs.readFileSync(fixturePath, 'utf8'), fixtureText(),
        'regenerate it: node tests/features/customers/phone_forms.js');
});

test('the library reads one mobile and one landline number, each form written once', () => {
    const { numbers } = phoneForms();
    assert.deepEqual(numbers.map((n) => [n.type, n.key]),
        [['MOBILE', '291234567'], ['FIXED_LINE', '375171234567']]);
    for (const { forms } of numbers) {
        assert.equal(new Set(forms).size, forms.length);
    }
});

// The server's copy of the program's phone key must give the program's keys and prefixes.
const { phoneKey, phoneSearchPrefix, phoneMatchesSearch } = require('../lib/phone_key');

test('the server reads every written form of a number to that number\'s key', () => {
    for (const { key, forms } of phoneForms().numbers) {
        for (const form of forms) {
            assert.equal(phoneKey(form), key, form);
            const prefix = phoneSearchPrefix(form);
            // A "tel:" address has letters, so it is searched as a name.
            assert.equal(prefix === null, form.startsWith('tel:'), form);
            assert.ok(prefix === null || phoneMatchesSearch(form, prefix), `"${form}" finds itself`);
        }
    }
});

test('phone keys and search prefixes of typed text', () => {
    const keys = [
        ['+375 (29) 123-45-67', '291234567'],
        ['+375 17 123-45-67', '375171234567'],
        ['8 029 123-45-67', '291234567'],
        ['8 017 123-45-67', '375171234567'],
        ['8 099 123-45-67', '80991234567'],
        ['029 123 45 67', '291234567'],
        ['017 123 45 67', '375171234567'],
        ['29 123-45-67', '291234567'],
        ['17 123-45-67', '375171234567'],
        ['152 12-34-56', '152123456'],
        ['8 0152 12-34-56', '375152123456'],
        ['123-45-67', '1234567'],
        ['12-34-56', null],
        ['+7 912 345-67-89', '79123456789'],
        ['٢٩١٢٣٤٥٦٧', null],
        ['', null],
        [null, null],
    ];
    for (const [phone, key] of keys) {
        assert.equal(phoneKey(phone), key, String(phone));
    }
    const prefixes = [
        ['Иванов', null],
        ['29', null],
        ['291', '291'],
        ['+375 29 1', '291'],
        ['8029', '29'],
        ['8017', '37517'],
        ['017', '37517'],
        ['152', '375152'],
        ['375', '375'],
        ['3752', '2'],
        ['800', '0'],
        ['12-34', '1234'],
        ['29_1', null],
        ['   ', null],
        [null, null],
    ];
    for (const [query, prefix] of prefixes) {
        assert.equal(phoneSearchPrefix(query), prefix, String(query));
    }
});

test('phone search matches keys by prefix, nine-digit landlines by their bare digits too', () => {
    const cases = [
        ['+375 29 123-45-67', ['2', '29', '291', '291234567'], ['375', '292']],
        ['8 017 234-56-78', [phoneSearchPrefix('017'), phoneSearchPrefix('8017')], ['291']],
        ['152 12-34-56', [phoneSearchPrefix('152'), phoneSearchPrefix('8 0152 12'), '152'], [phoneSearchPrefix('017')]],
        [null, [], ['2', '375']],
    ];
    for (const [phone, found, missed] of cases) {
        for (const prefix of found) assert.ok(phoneMatchesSearch(phone, prefix), `${phone} ~ ${prefix}`);
        for (const prefix of missed) assert.ok(!phoneMatchesSearch(phone, prefix), `${phone} !~ ${prefix}`);
    }
});
