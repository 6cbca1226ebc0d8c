'use strict';

// Writes phone_forms.json: one mobile and one Minsk landline number in the forms people write
// them, each form checked by libphonenumber-js to denote that number, and the key each number
// must get, derived from the library's own reading (a mobile number keeps its nine national
// digits, a landline gets "375" before them). tst_phone_key checks that phoneKey gives that key
// for every form; devserver/test/phone_key.test.js checks that this file is up to date.
//
//   node tests/features/customers/phone_forms.js   (rewrites the fixture)

const fs = require('node:fs');
const path = require('node:path');

const devserver = path.join(__dirname, '..', '..', '..', 'devserver');
const { parsePhoneNumber } = require(
    require.resolve('libphonenumber-js/max', { paths: [devserver] }));

const fixturePath = path.join(__dirname, 'phone_forms.json');
const numbers = ['+375291234567', '+375171234567'];

function formsOf(phone) {
    const national = phone.formatNational(); // "8 029 123-45-67"
    const international = phone.formatInternational(); // "+375 29 123 45 67"
    const digits = phone.nationalNumber; // "291234567"
    const code = digits.slice(0, 2);
    const rest = digits.slice(2);
    const grouped = `${rest.slice(0, 3)}-${rest.slice(3, 5)}-${rest.slice(5)}`;
    return [
        phone.number, // E.164
        international,
        national,
        phone.getURI(), // tel:+375...
        phone.number.slice(1), // 375... without the plus
        `+375 (${code}) ${grouped}`,
        `+375-${code}-${grouped}`,
        `80${digits}`,
        `8 0${code} ${rest}`,
        `8 0 ${code} ${grouped}`,
        `8 (0${code}) ${grouped}`,
        `8-0${code}-${grouped}`,
        `0${code} ${rest.slice(0, 3)} ${rest.slice(3, 5)} ${rest.slice(5)}`,
        `(0${code}) ${grouped}`,
        `${code} ${grouped}`,
        `(${code}) ${rest}`,
        `  ${national.replace(/ /g, '.')}  `,
    ];
}

function phoneForms() {
    return {
        numbers: numbers.map((number) => {
            const phone = parsePhoneNumber(number);
            const type = phone.getType();
            if (!phone.isValid() || (type !== 'MOBILE' && type !== 'FIXED_LINE')) {
                throw new Error(`${number}: not a valid mobile or landline number`);
            }
            const forms = formsOf(phone);
            for (const form of forms) {
                const read = parsePhoneNumber(form, 'BY');
                if (read.number !== phone.number) {
                    throw new Error(`"${form}" reads as ${read.number}, not ${phone.number}`);
                }
            }
            const key = type === 'MOBILE' ? phone.nationalNumber : `375${phone.nationalNumber}`;
            return { number: phone.number, type, key, forms };
        }),
    };
}

function fixtureText() {
    return `${JSON.stringify(phoneForms(), null, 2)}\n`;
}

if (require.main === module) {
    fs.writeFileSync(fixturePath, fixtureText());
}

module.exports = { phoneForms, fixtureText, fixturePath };
