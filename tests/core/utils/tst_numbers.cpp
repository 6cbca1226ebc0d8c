/*
 * Checks rounding, number formatting and money formatting, mostly from tables: Qt Test calls a
 * slot ending in _data first, then runs the slot of the same name once per row. QFETCH finds a
 * column by its name and type, so both must match the addColumn call in the paired slot. One test
 * has no table and instead sends random bit patterns through formatDouble, with std::from_chars
 * and std::to_chars as independent judges. The tests share no state, so their order does not
 * matter.
 */
#include "core/utils/errors.h"
#include "core/utils/money_text.h"
#include "core/utils/numbers.h"

#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace lapidor;

namespace tst_numbers {

class TestNumbers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundsHalfAwayFromZero_data();
    void roundsHalfAwayFromZero();
    void roundToIntRejectsWhatDoesNotFit_data();
    void roundToIntRejectsWhatDoesNotFit();
    void roundToIsNaive_data();
    void roundToIsNaive();
    void roundToRejectsNegativeDecimals();
    void formatsDoubles_data();
    void formatsDoubles();
    void formatsPlainDecimals_data();
    void formatsPlainDecimals();
    void formattedDoublesReadBack();
    void formatsMoney_data();
    void formatsMoney();
};

void TestNumbers::roundsHalfAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.5") << 2.5 << qint64(3);
    QTest::newRow("-2.5") << -2.5 << qint64(-3);
    QTest::newRow("0.5") << 0.5 << qint64(1);
    QTest::newRow("-0.5") << -0.5 << qint64(-1);
    QTest::newRow("1.5") << 1.5 << qint64(2);
    QTest::newRow("2.4999") << 2.4999 << qint64(2);
    // floor(x + 0.5) gets these two wrong: the addition itself rounds up.
    QTest::newRow("largest double below 0.5") << 0.49999999999999994 << qint64(0);
    // Doubles are 1 apart here, so adding 0.5 lands midway between ...497 and ...498 and goes to
    // the even ...498.
    QTest::newRow("2^52 + 1") << 4503599627370497.0 << qint64(4503599627370497);
    // The lowest qint64 is a power of two and so an exact double; it must be accepted, while +2^63
    // belongs to the rejected values.
    QTest::newRow("-2^63") << -9223372036854775808.0 << std::numeric_limits<qint64>::min();
}

void TestNumbers::roundsHalfAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    // QCOMPARE allows doubles a relative difference of about 1e-12, which hides an error of 1 at
    // 2^52 + 1; the integer comparison below it is exact.
    QCOMPARE(roundHalfAwayFromZero(value), double(expected));
    QCOMPARE(roundToInt(value), expected);
}

void TestNumbers::roundToIntRejectsWhatDoesNotFit_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
    // The largest qint64, 2^63 - 1, has no exact double and converts to 2^63, so a range check
    // written as value <= double(max) would let this row through.
    QTest::newRow("2^63") << 9223372036854775808.0;
    QTest::newRow("-2^64") << -18446744073709551616.0;
}

void TestNumbers::roundToIntRejectsWhatDoesNotFit()
{
    QFETCH(double, value);
    // Passes only if an ArgumentError, or a type derived from it, is thrown; a normal return or
    // another exception fails the row.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, roundToInt(value));
}

void TestNumbers::roundToIsNaive_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");
    // 1.005 × 100 is 100.49999999999999: the naive form rounds down.
    QTest::newRow("1.005 → 1.0") << 1.005 << 2 << 1.0;
    QTest::newRow("-1.005 → -1.0") << -1.005 << 2 << -1.0;
    // Exact halves after scaling round away from zero, where printf's "%.2f" gives 0.12, 2.67.
    QTest::newRow("0.125 → 0.13") << 0.125 << 2 << 0.13;
    // The stored double lies just below 2.675, but multiplying by 100 rounds to exactly 267.5,
    // which goes to 268 and then 2.68.
    QTest::newRow("2.675 → 2.68") << 2.675 << 2 << 2.68;
    QTest::newRow("-0.125 → -0.13") << -0.125 << 2 << -0.13;
    QTest::newRow("100.005 → 100.01") << 100.005 << 2 << 100.01;
    QTest::newRow("no decimals") << -2.5 << 0 << -3.0;
    QTest::newRow("three decimals") << 1.2345 << 3 << 1.235;
}

void TestNumbers::roundToIsNaive()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    // The tolerance of QCOMPARE for doubles is far finer than the 0.01 or 0.001 between
    // neighbouring results, so rounding the wrong way still fails.
    QCOMPARE(roundTo(value, decimals), expected);
}

void TestNumbers::roundToRejectsNegativeDecimals()
{
    QVERIFY_THROWS_EXCEPTION(ArgumentError, roundTo(15.0, -1));
}

void TestNumbers::formatsDoubles_data()
{
    QTest::addColumn<double>("value");
    // The rows can stream plain literals because QTestData stores a const char * as a QString.
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 3.0 << "3.0";
    QTest::newRow("0.1 * 3") << 0.1 * 3 << "0.30000000000000004";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("1500") << 1500.0 << "1500.0";
    QTest::newRow("negative") << -80.5 << "-80.5";
    QTest::newRow("zero") << 0.0 << "0.0";
    // -0.0 == 0.0 is true, so the minus can only come from the sign bit, not from a test such as
    // value < 0.
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("largest plain whole") << 1e14 << "100000000000000.0";
    QTest::newRow("plain with fraction") << 123456789012345.6 << "123456789012345.6";
    // Plain notation ends just below 1e15 and, at the small end, includes 0.0001; beyond that an
    // exponent appears, with a sign and at least two digits.
    QTest::newRow("first with exponent") << 1e15 << "1e+15";
    QTest::newRow("exponent with digits") << 1.25e20 << "1.25e+20";
    QTest::newRow("smallest plain") << 0.0001 << "0.0001";
    QTest::newRow("small with exponent") << 0.000015 << "1.5e-05";
    QTest::newRow("three-digit exponent") << 1e100 << "1e+100";
    QTest::newRow("denormal") << 5e-324 << "5e-324";
    QTest::newRow("max") << std::numeric_limits<double>::max() << "1.7976931348623157e+308";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Infinity";
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void TestNumbers::formatsDoubles()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatDouble(value), expected);
}

void TestNumbers::formatsPlainDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain range as formatDouble") << 2500.5 << "2500.5";
    QTest::newRow("whole") << 1500.0 << "1500.0";
    QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
    // The digits 125 are followed by 18 zeros and ".0": this form never switches to an exponent,
    // however long the text gets.
    QTest::newRow("digits above 1e15") << 1.25e20 << "125000000000000000000.0";
    QTest::newRow("below 1e-4") << 0.000015 << "0.000015";
    QTest::newRow("negative tiny") << -1e-7 << "-0.0000001";
}

void TestNumbers::formatsPlainDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatPlainDecimal(value), expected);
    QCOMPARE(formatPlainDecimal(value).toDouble(), value);
}

// Every finite double reads back from its text, which has the fewest digits that do so.
void TestNumbers::formattedDoublesReadBack()
{
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(20240509);
    for (int i = 0; i < 100000; ++i) {
        // Raw bits reach both signs and the whole exponent range, subnormals included, where a
        // uniform range of values would yield almost only large magnitudes.
        const quint64 bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 2048 has all exponent bits set, meaning NaN or infinity, which has
        // no decimal digits to compare.
        if (!std::isfinite(value))
            continue;
        const QByteArray text = formatDouble(value).toLatin1();
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        // Checking ptr as well as ec makes sure the whole text was read; from_chars alone would
        // accept a number followed by stray characters.
        QVERIFY2(result.ec == std::errc() && result.ptr == text.data() + text.size(), text);
        // Comparing bytes demands the identical double: QCOMPARE would forgive a wrong last digit,
        // and == would not tell -0.0 from 0.0.
        QVERIFY2(std::memcmp(&back, &value, sizeof value) == 0, text);

        // The longest result takes 24 characters: a sign, 17 digits, a point and an exponent such
        // as e-308. No terminating null is written, so the end pointer marks the length.
        char shortest[32];
        const auto end = std::to_chars(
            shortest, shortest + sizeof shortest, value, std::chars_format::scientific)
                             .ptr;
        // Reduces either notation to its bare digits: "1500.0" and "1.5e+03" both become "15".
        // Sign, point and exponent are dropped, as the read-back above has already checked them.
        const auto significantDigits = [](const char *begin, const char *stop) {
            QByteArray digits;
            for (const char *p = begin; p != stop && *p != 'e'; ++p) {
                if (*p >= '0' && *p <= '9')
                    digits += *p;
            }
            while (digits.startsWith('0'))
                digits.remove(0, 1);
            while (digits.endsWith('0'))
                digits.chop(1);
            return digits;
        };
        // to_chars without a precision writes the fewest digits that read back, so a spare digit
        // in formatDouble's text fails here even though it reads back correctly.
        QCOMPARE(significantDigits(text.begin(), text.end()), significantDigits(shortest, end));
    }
}

// The two money forms side by side: whole roubles for cards and lists, kopecks for totals.
void TestNumbers::formatsMoney_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("exact");
    // Thousands are grouped with a no-break space, while an ordinary space precedes the currency;
    // the two look alike in failure output.
    const QString nb(QChar(0x00A0));
    QTest::newRow("zero") << 0.0 << u"0 BYN"_qs << u"0,00 BYN"_qs;
    QTest::newRow("below a thousand") << 999.0 << u"999 BYN"_qs << u"999,00 BYN"_qs;
    QTest::newRow("grouped") << 1040.0 << (u"1"_qs + nb + u"040 BYN"_qs)
                             << (u"1"_qs + nb + u"040,00 BYN"_qs);
    // The forms round separately: 1234567.5 is a tie for whole roubles and becomes 568 at the end,
    // while the exact form keeps 567,50.
    QTest::newRow("millions") << 1234567.5 << (u"1"_qs + nb + u"234"_qs + nb + u"568 BYN"_qs)
                              << (u"1"_qs + nb + u"234"_qs + nb + u"567,50 BYN"_qs);
    QTest::newRow("half a rouble up") << 2.5 << u"3 BYN"_qs << u"2,50 BYN"_qs;
    QTest::newRow("half a kopeck up") << 0.125 << u"0 BYN"_qs << u"0,13 BYN"_qs;
    QTest::newRow("negative") << -1500.4 << (u"-1"_qs + nb + u"500 BYN"_qs)
                              << (u"-1"_qs + nb + u"500,40 BYN"_qs);
    // The minus sign must go once the amount has rounded to zero, in both forms.
    QTest::newRow("negative rounding to zero") << -0.001 << u"0 BYN"_qs << u"0,00 BYN"_qs;
    QTest::newRow("not a number") << std::nan("") << u"0 BYN"_qs << u"0,00 BYN"_qs;
    // Infinity becomes zero like NaN, not the cap that the finite 1e300 gets in the next row.
    QTest::newRow("infinity stays in range")
        << std::numeric_limits<double>::infinity() << u"0 BYN"_qs << u"0,00 BYN"_qs;
    // The cap is 10^15 roubles, a 1 followed by five groups of zeros, the same in both forms.
    QTest::newRow("huge is capped") << 1e300
                                    << (u"1"_qs + nb + u"000"_qs + nb + u"000"_qs + nb + u"000"_qs
                                           + nb + u"000"_qs + nb + u"000 BYN"_qs)
                                    << (u"1"_qs + nb + u"000"_qs + nb + u"000"_qs + nb + u"000"_qs
                                           + nb + u"000"_qs + nb + u"000,00 BYN"_qs);
}

void TestNumbers::formatsMoney()
{
    QFETCH(double, amount);
    QFETCH(QString, whole);
    QFETCH(QString, exact);
    QCOMPARE(formatMoneyWhole(amount), whole);
    QCOMPARE(formatMoneyExact(amount), exact);
    // Cutting the three letters of BYN keeps the space before them, so only the currency differs.
    QCOMPARE(formatMoneyExact(amount, u"RUB"_qs), exact.chopped(3) + u"RUB"_qs);
    // With an empty currency the space goes too, hence four characters: "999 BYN" becomes "999".
    QCOMPARE(formatMoneyWhole(amount, QString()), whole.chopped(4));
}

LAPIDOR_TEST_GUILESS_MAIN(TestNumbers)
} // namespace tst_numbers
#include "tst_numbers.moc"
