// What the program shows of codes, numbers and text from outside: unit labels, quantities, and
// names without the invisible characters that could reorder them.
#include "core/utils/display_text.h"
#include "core/utils/unit_labels.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace lapidor;
using namespace Qt::StringLiterals;

namespace tst_display_text {

namespace {

// Man, woman, girl joined by U+200D: one picture of 8 UTF-16 units.
const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
// Two regional indicators: the flag of Belarus.
const QString flag = QString::fromUcs4(U"\U0001F1E7\U0001F1FE");

} // namespace

// A slot ending in _data fills a table, and Qt Test runs the slot of the same name once per row.
// QFETCH finds a column by its name and type, so a column and its QFETCH have to be changed
// together. Only cutsAHugeTextQuickly stands without a table.
class TestDisplayText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unitLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("piece") << u"pcs"_s << u"шт."_s;
        QTest::newRow("square metre") << u"sqm"_s << u"м²"_s;
        QTest::newRow("running metre") << u"mtr"_s << u"пог. м"_s;
        QTest::newRow("hour") << u"hour"_s << u"ч"_s;
        // Codes are matched as sent; anything else is shown as it is.
        QTest::newRow("capitals") << u"PCS"_s << u"PCS"_s;
        // The Russian label itself is no code: "шт" comes back without the dot that "pcs" gains.
        QTest::newRow("Russian already") << u"шт"_s << u"шт"_s;
        QTest::newRow("unknown") << u"kg"_s << u"kg"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void unitLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(unitLabel(code), label);
    }

    void quantities_data()
    {
        // The column is a double, so values are written as doubles: Qt Test refuses a row whose
        // value has another type than its column, such as a plain 1.
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("shown");
        // Screens write the decimal comma, as money: "32.634" reads as thousands in Russian.
        QTest::addColumn<QString>("onScreen");
        QTest::newRow("whole") << 1.0 << u"1"_s << u"1"_s;
        QTest::newRow("zeros inside a whole stay") << 300.0 << u"300"_s << u"300"_s;
        QTest::newRow("large whole") << 12000.0 << u"12000"_s << u"12000"_s;
        QTest::newRow("half") << 2.5 << u"2.5"_s << u"2,5"_s;
        QTest::newRow("eighth") << 0.125 << u"0.125"_s << u"0,125"_s;
        // Sums of reals carry binary noise; what is shown is the quantity meant.
        QTest::newRow("noise of a sum") << 0.1 + 0.186 << u"0.286"_s << u"0,286"_s;
        QTest::newRow("noise of a product") << 3 * 1.1 << u"3.3"_s << u"3,3"_s;
        // Three decimals at most are shown: 1.3664 loses its last digit.
        QTest::newRow("four decimals") << 1.3664 << u"1.366"_s << u"1,366"_s;
        QTest::newRow("thirds") << 1.0 / 3 << u"0.333"_s << u"0,333"_s;
        // 0.0625 has an exact binary form, so this is a true tie: rounding half to even would give
        // 0.062.
        QTest::newRow("half of the last place away from zero") << 0.0625 << u"0.063"_s << u"0,063"_s;
        // Rounding comes before trailing zeros are dropped: 1.9999 becomes 2.000, then "2" without
        // a separator.
        QTest::newRow("rounds to whole") << 1.9999 << u"2"_s << u"2"_s;
        QTest::newRow("negative") << -1.5 << u"-1.5"_s << u"-1,5"_s;
        // The sign is judged after rounding: -0.0004 becomes zero, and zero is shown without a
        // minus.
        QTest::newRow("negative, rounds to zero") << -0.0004 << u"0"_s << u"0"_s;
        QTest::newRow("negative zero") << -0.0 << u"0"_s << u"0"_s;
        // 1e20 is beyond any 64-bit integer, so a conversion through one would break this row; no
        // exponent is shown either.
        QTest::newRow("huge") << 1e20 << u"100000000000000000000"_s << u"100000000000000000000"_s;
        // What is no finite number is shown as "0", not as "nan" or "inf".
        QTest::newRow("not a number") << std::nan("") << u"0"_s << u"0"_s;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"0"_s << u"0"_s;
    }
    void quantities()
    {
        QFETCH(double, quantity);
        QFETCH(QString, shown);
        QFETCH(QString, onScreen);
        QCOMPARE(formatQuantity(quantity), shown);
        QCOMPARE(displayQuantity(quantity), onScreen);
    }

    void decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        // 12.25 is an exact tie at one place and goes up to 12,3; half to even would give 12,2.
        QTest::newRow("one place") << 12.25 << 1 << u"12,3"_s;
        // Unlike a quantity, a decimal keeps the places asked for, zeros included.
        QTest::newRow("whole keeps its place") << 7.0 << 1 << u"7,0"_s;
        QTest::newRow("no places") << 2.5 << 0 << u"3"_s;
        QTest::newRow("negative rounds away") << -0.05 << 1 << u"-0,1"_s;
        QTest::newRow("rounds to zero without a sign") << -0.04 << 1 << u"0,0"_s;
        // The places asked for are not added here: "0", not "0,0".
        QTest::newRow("not a number") << std::nan("") << 1 << u"0"_s;
    }
    void decimals()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        QCOMPARE(displayDecimal(value, decimals), shown);
    }

    void formatCharactersRemoved_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override")
            << u"Иванов\u202E00.005 1 BYN\u202C Пётр"_s << u"Иванов00.005 1 BYN Пётр"_s;
        // All five controls from U+202A to U+202E, each between two letters, so one left behind
        // shows in the comparison.
        QTest::newRow("embeddings and overrides")
            << u"\u202Aа\u202Bб\u202Cв\u202Dг\u202Eд"_s << u"абвгд"_s;
        QTest::newRow("isolates") << u"\u2066а\u2067б\u2068в\u2069"_s << u"абв"_s;
        QTest::newRow("marks") << u"а\u200Eб\u200Fв\u061Cг"_s << u"абвг"_s;
        QTest::newRow("zero-width characters") << u"а\u200Bб\u2060в\u2063г\uFEFFд"_s << u"абвгд"_s;
        // The joiners bind what is drawn: a family stays one picture, a Persian word its shape.
        QTest::newRow("a family emoji") << family << family;
        // Both joiners are covered: U+200C inside the Persian word and U+200D between two Cyrillic
        // letters.
        QTest::newRow("joiners between letters")
            << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 а\u200Dб"_s
            << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 а\u200Dб"_s;
        // Removal goes character by character: the controls on both sides go while the joiners
        // inside the family stay.
        QTest::newRow("a family behind an override")
            << u"\u202E"_s + family + u"\u2066"_s << family;
        QTest::newRow("soft hyphen") << u"Пав\u00ADлов"_s << u"Павлов"_s;
        // These characters take two UTF-16 units each, so they are recognised only when a
        // surrogate pair is read as one code point.
        QTest::newRow("tag characters beyond the first plane")
            << (u"Сидоров"_s + QString::fromUcs4(U"\U000E0041\U000E007F")) << u"Сидоров"_s;
        // Everything visible stays, ordinary spaces and other planes included.
        QTest::newRow("plain text") << u"г. Минск, ул. Лесная, 4"_s << u"г. Минск, ул. Лесная, 4"_s;
        // Tab and line break are control characters, not format characters, and the spaces at both
        // ends are not trimmed.
        QTest::newRow("spaces and breaks") << u" а\u00A0б\tв\nг "_s << u" а\u00A0б\tв\nг "_s;
        QTest::newRow("right-to-left letters") << u"שלום Мир"_s << u"שלום Мир"_s;
        QTest::newRow("an emoji") << QString::fromUcs4(U"Роза \U0001F339")
                                  << QString::fromUcs4(U"Роза \U0001F339");
        // Half a pair is no format character: it is passed on as it is, neither dropped nor
        // replaced.
        QTest::newRow("a lone surrogate")
            << (u"а"_s + QChar(0xD83C) + u"б"_s) << (u"а"_s + QChar(0xD83C) + u"б"_s);
        QTest::newRow("empty") << QString() << QString();
    }
    void formatCharactersRemoved()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(displayText(text), shown);
    }

    // A cut ends where a grapheme cluster ends: an accent stays with its letter, an emoji
    // sequence stays whole or goes whole.
    void cutsWholeClusters_data()
    {
        QTest::addColumn<QString>("text");
        // The limits count UTF-16 units. Each is wrapped in qsizetype because a plain int would
        // not match the column's type.
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<QString>("kept");
        const QString e = u"e\u0301"_s; // e and a combining acute accent
        QTest::newRow("short") << u"Анна"_s << qsizetype(10) << u"Анна"_s;
        QTest::newRow("plain letters") << u"Петрович"_s << qsizetype(4) << u"Петр"_s;
        // The text is R, e, n, e, accent, e. A limit of 4 falls between the second e and its
        // accent, so that e goes too; with 5 both fit.
        QTest::newRow("an accent across the limit")
            << u"Ren"_s + e + u"e"_s << qsizetype(4) << u"Ren"_s;
        QTest::newRow("an accent before the limit")
            << u"Ren"_s + e + u"e"_s << qsizetype(5) << u"Ren"_s + e;
        QTest::newRow("a family across the limit") << u"ab"_s + family << qsizetype(6) << u"ab"_s;
        QTest::newRow("a family before the limit")
            << u"ab"_s + family + u"c"_s << qsizetype(2 + family.size()) << u"ab"_s + family;
        // The flag is two code points of two units each. Three units would hold x and the first
        // indicator, a cut between code points but inside the cluster.
        QTest::newRow("a flag across the limit") << u"x"_s + flag << qsizetype(3) << u"x"_s;
        QTest::newRow("a pair across the limit")
            << u"x"_s + QString::fromUcs4(U"\U0001F600") << qsizetype(2) << u"x"_s;
        // The whole text is one cluster of 51 units, so nothing fits into 20 and the result is
        // empty.
        QTest::newRow("one letter under many accents")
            << u"z"_s + QString(50, QChar(0x0301)) << qsizetype(20) << QString();
        QTest::newRow("no room") << u"Анна"_s << qsizetype(0) << QString();
    }
    void cutsWholeClusters()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, maxLength);
        QFETCH(QString, kept);
        QCOMPARE(saneText(text, maxLength), kept);
    }

    // A text of megabytes is cut at once: only its head is looked at.
    void cutsAHugeTextQuickly()
    {
        // The family lies far behind the cut, so it must not affect the result.
        const QString huge = QString(400'000, u'ж') + family;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100; ++i)
            QCOMPARE(saneText(huge).size(), saneTextLength);
        // The bound allows 20 ms a call on average; a failure prints the milliseconds taken.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestDisplayText)
} // namespace tst_display_text
#include "tst_display_text.moc"
