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
        QTest::newRow("four decimals") << 1.3664 << u"1.366"_s << u"1,366"_s;
        QTest::newRow("thirds") << 1.0 / 3 << u"0.333"_s << u"0,333"_s;
        QTest::newRow("half of the last place away from zero") << 0.0625 << u"0.063"_s << u"0,063"_s;
        QTest::newRow("rounds to whole") << 1.9999 << u"2"_s << u"2"_s;
        QTest::newRow("negative") << -1.5 << u"-1.5"_s << u"-1,5"_s;
        QTest::newRow("negative, rounds to zero") << -0.0004 << u"0"_s << u"0"_s;
        QTest::newRow("negative zero") << -0.0 << u"0"_s << u"0"_s;
        QTest::newRow("huge") << 1e20 << u"100000000000000000000"_s << u"100000000000000000000"_s;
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
        QTest::newRow("one place") << 12.25 << 1 << u"12,3"_s;
        QTest::newRow("whole keeps its place") << 7.0 << 1 << u"7,0"_s;
        QTest::newRow("no places") << 2.5 << 0 << u"3"_s;
        QTest::newRow("negative rounds away") << -0.05 << 1 << u"-0,1"_s;
        QTest::newRow("rounds to zero without a sign") << -0.04 << 1 << u"0,0"_s;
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
        QTest::newRow("embeddings and overrides")
            << u"\u202Aа\u202Bб\u202Cв\u202Dг\u202Eд"_s << u"абвгд"_s;
        QTest::newRow("isolates") << u"\u2066а\u2067б\u2068в\u2069"_s << u"абв"_s;
        QTest::newRow("marks") << u"а\u200Eб\u200Fв\u061Cг"_s << u"абвг"_s;
        QTest::newRow("zero-width and joiners")
            << u"а\u200Bб\u200Cв\u200Dг\u2060д\u2063е\uFEFFж"_s << u"абвгдеж"_s;
        QTest::newRow("soft hyphen") << u"Пав\u00ADлов"_s << u"Павлов"_s;
        QTest::newRow("tag characters beyond the first plane")
            << (u"Сидоров"_s + QString::fromUcs4(U"\U000E0041\U000E007F")) << u"Сидоров"_s;
        // Everything visible stays, ordinary spaces and other planes included.
        QTest::newRow("plain text") << u"г. Минск, ул. Лесная, 4"_s << u"г. Минск, ул. Лесная, 4"_s;
        QTest::newRow("spaces and breaks") << u" а\u00A0б\tв\nг "_s << u" а\u00A0б\tв\nг "_s;
        QTest::newRow("right-to-left letters") << u"שלום Мир"_s << u"שלום Мир"_s;
        QTest::newRow("an emoji") << QString::fromUcs4(U"Роза \U0001F339")
                                  << QString::fromUcs4(U"Роза \U0001F339");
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
};

LAPIDOR_TEST_GUILESS_MAIN(TestDisplayText)
} // namespace tst_display_text
#include "tst_display_text.moc"
