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
