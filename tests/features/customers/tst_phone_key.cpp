/*
 * Exercises the phone functions of the customers feature: reducing a written number to a key,
 * turning typed text into a search prefix, matching the two, and formatting a number for display.
 * Qt Test pairs a slot whose name ends in _data with the slot of the same name without it, and
 * runs that slot once per row of the table. The rows carry plain texts, so optional results are
 * turned into text before comparison. One further test has no table: it reads a JSON fixture and
 * sends every form in it through all four functions together.
 */
#include "core/utils/json.h"
#include "features/customers/domain/phone_key.h"

#include <QFile>
#include <QtTest>

#include <optional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_phone_key {

namespace {

// A null QString in a test table stands for an absent text.
std::optional<QString> optionalText(const QString &text)
{
    // Testing isNull() rather than isEmpty() keeps an empty text apart from an absent one; both
    // kinds of input have to be handled.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Lets a missing result be written in a table as the word "none". This cannot be confused with a
// real result, because the keys and prefixes expected here consist of digits.
QString shown(const std::optional<QString> &text)
{
    return text ? *text : u"none"_s;
}

} // namespace

class TestPhoneKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void searchPrefixes_data();
    void searchPrefixes();
    void matches_data();
    void matches();
    void everyWrittenFormGivesOneKey();
    void displayText_data();
    void displayText();
};

void TestPhoneKey::keys_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("key"); // "none" for no key
    // A mobile key drops the country code: the digits 375291234567 become 291234567. Landline keys
    // keep it, as the Minsk row below shows, so the two kinds of key differ in length.
    QTest::newRow("international mobile") << u"+375 (29) 123-45-67"_s << u"291234567"_s;
    QTest::newRow("international Minsk") << u"+375 17 123-45-67"_s << u"375171234567"_s;
    QTest::newRow("international other area") << u"+375 152 12-34-56"_s << u"375152123456"_s;
    QTest::newRow("80 mobile") << u"8 029 123-45-67"_s << u"291234567"_s;
    QTest::newRow("80 Minsk") << u"8 017 123-45-67"_s << u"375171234567"_s;
    // 80 and 0 are dropped only before a code that is recognised. 99 is not, so all eleven digits
    // stay in the key.
    QTest::newRow("80 unknown code") << u"8 099 123-45-67"_s << u"80991234567"_s;
    QTest::newRow("0 mobile") << u"029 123 45 67"_s << u"291234567"_s;
    QTest::newRow("0 Minsk") << u"017 123 45 67"_s << u"375171234567"_s;
    QTest::newRow("0 unknown code") << u"099 123 45 67"_s << u"0991234567"_s;
    QTest::newRow("nine digits mobile") << u"29 123-45-67"_s << u"291234567"_s;
    QTest::newRow("nine digits Minsk") << u"17 123-45-67"_s << u"375171234567"_s;
    // With nine digits, only mobile and Minsk codes are recognised. This key therefore differs
    // from 375152123456, the key of the same number written in full, and matching has to bridge
    // the two.
    QTest::newRow("nine digits other area stay bare") << u"152 12-34-56"_s << u"152123456"_s;
    // Seven digits are enough for a key, six are not.
    QTest::newRow("seven digits") << u"123-45-67"_s << u"1234567"_s;
    QTest::newRow("six digits") << u"12-34-56"_s << u"none"_s;
    QTest::newRow("Russian number") << u"+7 912 345-67-89"_s << u"79123456789"_s;
    QTest::newRow("twelve digits not 375") << u"+380 29 123 45 67"_s << u"380291234567"_s;
    QTest::newRow("eleven digits not 80") << u"7 029 123 45 67"_s << u"70291234567"_s;
    // Only ASCII digits count: Arabic-Indic ones are dropped like any other sign.
    QTest::newRow("other scripts' digits")
        << u"+375 29 123-45-67 \u0662\u0669"_s << u"291234567"_s;
    QTest::newRow("letters around digits") << u"тел. 29-123-45-67 (Анна)"_s << u"291234567"_s;
    QTest::newRow("empty") << u""_s << u"none"_s;
    QTest::newRow("absent") << QString() << u"none"_s;
}

void TestPhoneKey::keys()
{
    QFETCH(QString, phone);
    QFETCH(QString, key);
    QCOMPARE(shown(phoneKey(optionalText(phone))), key);
}

void TestPhoneKey::searchPrefixes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("prefix"); // "none" when not a phone query
    QTest::newRow("a name") << u"Иванова"_s << u"none"_s;
    // One letter makes the whole text something other than a phone query, whereas phoneKey merely
    // drops letters.
    QTest::newRow("digits and a letter") << u"29a"_s << u"none"_s;
    QTest::newRow("two digits") << u"29"_s << u"none"_s;
    QTest::newRow("mobile start") << u"291"_s << u"291"_s;
    QTest::newRow("international mobile start") << u"+375 29 1"_s << u"291"_s;
    // The three-digit minimum applies to what was typed, not to what remains: 8029 loses its 80
    // and gives the two-digit prefix 29, while a typed 29 gives none.
    QTest::newRow("80 mobile") << u"8029"_s << u"29"_s;
    // 80 goes first, then the landline code gains the country code: 8017, 17, 37517. That is how
    // the key of a Minsk number begins.
    QTest::newRow("80 Minsk") << u"8017"_s << u"37517"_s;
    QTest::newRow("0 Minsk") << u"017"_s << u"37517"_s;
    QTest::newRow("other area") << u"152"_s << u"375152"_s;
    QTest::newRow("375 alone is kept") << u"375"_s << u"375"_s;
    QTest::newRow("375 and one digit") << u"3752"_s << u"2"_s;
    QTest::newRow("80 and one digit") << u"800"_s << u"0"_s;
    QTest::newRow("unknown code") << u"12-34"_s << u"1234"_s;
    // The country code is removed once only: 3753751 becomes 3751, not 1.
    QTest::newRow("375 twice") << u"375 375 1"_s << u"3751"_s;
    QTest::newRow("dots and brackets") << u" (8.017) 12 "_s << u"3751712"_s;
    QTest::newRow("underscore") << u"29_1"_s << u"none"_s;
    QTest::newRow("slash") << u"29/123"_s << u"none"_s;
    QTest::newRow("blanks only") << u"   "_s << u"none"_s;
    QTest::newRow("absent") << QString() << u"none"_s;
}

void TestPhoneKey::searchPrefixes()
{
    QFETCH(QString, query);
    QFETCH(QString, prefix);
    QCOMPARE(shown(phoneSearchPrefix(optionalText(query))), prefix);
}

void TestPhoneKey::matches_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("match");
    // value() throws when the text gives no prefix, so a row may use this helper only with a valid
    // query. Rows with a literal prefix skip that step and can be shorter than three digits.
    const auto query = [](const QString &text) { return phoneSearchPrefix(text).value(); };

    const QString mobile = u"+375 29 123-45-67"_s;
    QTest::newRow("mobile, 2") << mobile << u"2"_s << true;
    QTest::newRow("mobile, 29") << mobile << u"29"_s << true;
    QTest::newRow("mobile, 291") << mobile << u"291"_s << true;
    QTest::newRow("mobile, whole key") << mobile << u"291234567"_s << true;
    // The key is 291234567, without a country code, so 375 is not its beginning.
    QTest::newRow("mobile, 375") << mobile << u"375"_s << false;
    QTest::newRow("mobile, query 8029") << mobile << query(u"8029"_s) << true;
    QTest::newRow("mobile, query 8033") << mobile << query(u"8033"_s) << false;

    const QString minsk = u"8 017 234-56-78"_s;
    QTest::newRow("Minsk, query 017") << minsk << query(u"017"_s) << true;
    QTest::newRow("Minsk, query 8017") << minsk << query(u"8017"_s) << true;
    QTest::newRow("Minsk, query 17 2") << minsk << query(u"17 2"_s) << true;
    // 0172 becomes 375172, which begins the key 375172345678. The next row gives 375173 and
    // differs at the sixth digit.
    QTest::newRow("Minsk, query 0172") << minsk << query(u"0172"_s) << true;
    QTest::newRow("Minsk, query 0173") << minsk << query(u"0173"_s) << false;

    // Another area's landline written with nine digits keeps its bare digits as key, yet the
    // area code typed in any form still finds it.
    const QString bareLandline = u"152 12-34-56"_s;
    // The query becomes 375152 while the key is 152123456, so a plain comparison of beginnings
    // would miss it; the match has to work without the 375 too.
    QTest::newRow("bare landline, query 152") << bareLandline << query(u"152"_s) << true;
    QTest::newRow("bare landline, query 0152 12")
        << bareLandline << query(u"0152 12"_s) << true;
    QTest::newRow("bare landline, query 8 0152") << bareLandline << query(u"8 0152"_s) << true;
    QTest::newRow("bare landline, query +375 152 1")
        << bareLandline << query(u"+375 152 1"_s) << true;
    QTest::newRow("bare landline, query 152 13") << bareLandline << query(u"152 13"_s) << false;
    QTest::newRow("bare landline, query 162") << bareLandline << query(u"162"_s) << false;
    // Dropping 375 here would leave nothing, and an empty prefix begins every key. The row makes
    // sure that 375 alone does not find every bare number.
    QTest::newRow("bare landline, 375 alone") << bareLandline << query(u"375"_s) << false;
    // The same number with its country code is found the same way.
    const QString fullLandline = u"+375 152 12-34-56"_s;
    QTest::newRow("full landline, query 152") << fullLandline << query(u"152"_s) << true;
    QTest::newRow("full landline, query 0152 13")
        << fullLandline << query(u"0152 13"_s) << false;
    // A bare prefix matches as it stands; "375" and one digit widened nothing.
    QTest::newRow("bare landline, prefix 1521") << bareLandline << u"1521"_s << true;
    // Without its 375 this prefix would be 2, which does begin 291234567. The row makes sure that
    // such a match is not made.
    QTest::newRow("mobile, prefix 3752") << mobile << u"3752"_s << false;

    QTest::newRow("no phone") << QString() << u"29"_s << false;
    QTest::newRow("no phone, empty prefix") << QString() << u""_s << false;
    // Six digits give no key, so nothing matches, although the digits do begin with 12.
    QTest::newRow("too short a phone") << u"12-34-56"_s << u"12"_s << false;
}

void TestPhoneKey::matches()
{
    QFETCH(QString, phone);
    QFETCH(QString, prefix);
    QFETCH(bool, match);
    QCOMPARE(phoneMatchesSearch(optionalText(phone), prefix), match);
}

// The written forms come from libphonenumber-js (phone_forms.js beside this file), which also
// vouches that each form denotes its number and gives the key the number must have.
void TestPhoneKey::everyWrittenFormGivesOneKey()
{
    const QString source = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
    QFile file(source.isEmpty() ? QFINDTESTDATA("phone_forms.json")
                                : source + u"/tests/features/customers/phone_forms.json"_s);
    // A failed check returns from the test function, so the file is never read unless it was
    // opened. Likewise the first form that fails ends the loops below.
    QVERIFY2(file.open(QIODevice::ReadOnly), "cannot open phone_forms.json");
    const Json fixture = jsonParse(file.readAll());
    const Json &numbers = jsonList(fixture, "numbers");
    // Without this count, and the check for empty forms below, a fixture with no entries would
    // pass without testing anything.
    QCOMPARE(numbers.size(), size_t(2));
    for (const Json &number : numbers) {
        const QString key = jsonString(number, "key");
        const Json &forms = jsonList(number, "forms");
        QVERIFY(!forms.empty());
        for (const Json &form : forms) {
            // Forms starting with "tel:" go to phoneKey unchanged, since it ignores letters. The
            // search needs the mark removed because letters rule out a phone query, and the
            // display check skips these forms because text with letters is shown as stored.
            const QString text = asString(form);
            QCOMPARE(shown(phoneKey(text)), key);
            // A search for the whole form finds the number too.
            const auto prefix = phoneSearchPrefix(QString(text).remove(u"tel:"_s));
            // The prefix is tested first, so it is never dereferenced when the form gives none.
            // The message names the form that failed.
            QVERIFY2(prefix && phoneMatchesSearch(text, *prefix), qPrintable(text));
            // Every way of writing it shows one way.
            if (!text.startsWith(u"tel:"_s))
                QCOMPARE(phoneDisplayText(text), phoneDisplayText(jsonString(number, "number")));
        }
    }
}

void TestPhoneKey::displayText_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("shown");
    // The code has as many digits as the numbering plan gives it; the subscriber's digits end
    // in two pairs.
    QTest::newRow("mobile") << u"+375291234567"_s << u"+375 (29) 123-45-67"_s;
    // Formatting text that is already formatted must leave it unchanged.
    QTest::newRow("mobile as shown") << u"+375 (29) 506-18-33"_s << u"+375 (29) 506-18-33"_s;
    QTest::newRow("mobile 44") << u"80445061833"_s << u"+375 (44) 506-18-33"_s;
    QTest::newRow("blanks around") << u"  375 33 7654321 "_s << u"+375 (33) 765-43-21"_s;
    QTest::newRow("a stray plus") << u"++375291234567"_s << u"+375 (29) 123-45-67"_s;
    QTest::newRow("two-digit code 17") << u"8 (017) 1234567"_s << u"+375 (17) 123-45-67"_s;
    QTest::newRow("three-digit code as shown")
        << u"+375 (152) 97-81-77"_s << u"+375 (152) 97-81-77"_s;
    QTest::newRow("three-digit code run together")
        << u"+375152978177"_s << u"+375 (152) 97-81-77"_s;
    QTest::newRow("three-digit code after 80") << u"80152978177"_s << u"+375 (152) 97-81-77"_s;
    QTest::newRow("three-digit code after 0") << u"(0152) 64-20-31"_s << u"+375 (152) 64-20-31"_s;
    QTest::newRow("three-digit code 212") << u"+375 212 345678"_s << u"+375 (212) 34-56-78"_s;
    // Code and subscriber number make nine digits together, so a longer code leaves fewer: 1512
    // leaves 48308, shown as 4-83-08, while 152 leaves six digits, as in 97-81-77.
    QTest::newRow("four-digit code, bare") << u"151248308"_s << u"+375 (1512) 4-83-08"_s;
    QTest::newRow("four-digit code 1643") << u"+375 1643 23456"_s << u"+375 (1643) 2-34-56"_s;
    QTest::newRow("four-digit code after 80") << u"8 01511 2-34-56"_s << u"+375 (1511) 2-34-56"_s;
    // Anything the plan cannot read as a Belarusian number is shown as stored.
    QTest::newRow("unknown code") << u"8 099 123-45-67"_s << u"8 099 123-45-67"_s;
    QTest::newRow("foreign") << u"+7 912 345-67-89"_s << u"+7 912 345-67-89"_s;
    QTest::newRow("foreign run together") << u"+48221234567"_s << u"+48221234567"_s;
    QTest::newRow("without its code") << u"123-45-67"_s << u"123-45-67"_s;
    QTest::newRow("too long") << u"+375 29 123-45-67-89"_s << u"+375 29 123-45-67-89"_s;
    // Blanks at the ends are trimmed even when no number is recognised.
    QTest::newRow("signs only") << u"+()-. "_s << u"+()-."_s;
    // The words keep the whole text as it is, although the digits alone would form a valid mobile
    // number.
    QTest::newRow("words") << u"через дочь, 29 1234567"_s << u"через дочь, 29 1234567"_s;
    QTest::newRow("letters in it") << u"+375 29 12E-45-67"_s << u"+375 29 12E-45-67"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestPhoneKey::displayText()
{
    QFETCH(QString, phone);
    // Inside this slot the name hides the helper function shown(), which is not needed because
    // phoneDisplayText gives a plain text.
    QFETCH(QString, shown);
    // QString treats null and empty as equal, so the last row accepts either as the result.
    QCOMPARE(phoneDisplayText(phone), shown);
}

LAPIDOR_TEST_APPLESS_MAIN(TestPhoneKey)
} // namespace tst_phone_key

#include "tst_phone_key.moc"
