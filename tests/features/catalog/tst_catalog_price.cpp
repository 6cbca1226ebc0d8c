/*
 * Checks how catalog amounts become text and how an item's price fields give one unit price and
 * one price line. Each _data slot fills a table, and Qt Test runs the slot of the same name once
 * per row, where QFETCH reads the inputs by column name and QTEST compares the result with the
 * expected column. A column name is thus a contract between the two slots: a misspelt one fails at
 * run time, not in the compiler.
 */
#include "features/catalog/domain/catalog_price.h"

#include <QtTest>

#include <limits>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_price {

using OptionalReal = std::optional<double>;

class TestCatalogPrice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsAmounts_data();
    void formatsAmounts();
    void pricesItems_data();
    void pricesItems();
};

void TestCatalogPrice::formatsAmounts_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("999") << 999.0 << u"999"_s;
    QTest::newRow("1500") << 1500.0 << u"1 500"_s;
    QTest::newRow("1000000") << 1000000.0 << u"1 000 000"_s;
    QTest::newRow("1234567.5") << 1234567.5 << u"1 234 567.50"_s;
    QTest::newRow("12.3") << 12.3 << u"12.30"_s;
    QTest::newRow("-2500") << -2500.0 << u"-2 500"_s;
    QTest::newRow("-1234.5") << -1234.5 << u"-1 234.50"_s;
    // The choice between the whole and the two-decimal form is made on the amount before rounding:
    // 1234.999 is not whole, so it prints 1 235.00 and not 1 235.
    QTest::newRow("1234.999 keeps two decimals") << 1234.999 << u"1 235.00"_s;
    QTest::newRow("0") << 0.0 << u"0"_s;
    // Negative zero compares equal to zero and must not print a minus sign.
    QTest::newRow("-0") << -0.0 << u"0"_s;
    QTest::newRow("2.5 is not whole") << 2.5 << u"2.50"_s;
    // Exact ties go away from zero (printf would give 0.12 and 2.12).
    QTest::newRow("tie 0.125") << 0.125 << u"0.13"_s;
    QTest::newRow("tie -0.125") << -0.125 << u"-0.13"_s;
    QTest::newRow("tie 2.125") << 2.125 << u"2.13"_s;
    // Not ties: the binary values lie just below or above.
    QTest::newRow("1.005 is below the half") << 1.005 << u"1.00"_s;
    // The cents round up to 100 here, which must carry into 100.00 instead of printing as 99.100.
    QTest::newRow("99.995 carries into the integer part") << 99.995 << u"100.00"_s;
    QTest::newRow("999999.995 is below the half") << 999999.995 << u"999 999.99"_s;
    QTest::newRow("1e15") << 1e15 << u"1 000 000 000 000 000"_s;
}

void TestCatalogPrice::formatsAmounts()
{
    QFETCH(double, amount);
    QTEST(formatPrice(amount), "text");
}

void TestCatalogPrice::pricesItems_data()
{
    QTest::addColumn<bool>("priceUnknown");
    QTest::addColumn<OptionalReal>("priceFrom");
    QTest::addColumn<OptionalReal>("priceTo");
    QTest::addColumn<double>("basePrice");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<QString>("line");
    const OptionalReal none;

    // The unknown status wins over both amounts: 900 and 500 are ignored and the unit price is 0.
    QTest::newRow("price unknown")
        << true << OptionalReal(900) << none << 500.0 << 0.0 << u"Цена по запросу"_s;
    QTest::newRow("priceFrom 0 falls back to the base price")
        << false << OptionalReal(0) << none << 350.0 << 350.0 << u"350 BYN"_s;
    QTest::newRow("range") << false << OptionalReal(1200) << OptionalReal(1800) << 0.0 << 1200.0
                           << u"от 1 200 – 1 800 BYN"_s;
    QTest::newRow("from without to")
        << false << OptionalReal(1200) << none << 0.0 << 1200.0 << u"от 1 200 BYN"_s;
    // The bounds are printed as given and not swapped: 1800 stays first, and it is also the unit
    // price.
    QTest::newRow("to not compared with from")
        << false << OptionalReal(1800) << OptionalReal(1200.5) << 0.0 << 1800.0
        << u"от 1 800 – 1 200.50 BYN"_s;
    QTest::newRow("priceTo 0 dropped")
        << false << OptionalReal(1200) << OptionalReal(0) << 0.0 << 1200.0 << u"от 1 200 BYN"_s;
    QTest::newRow("nothing above 0") << false << none << none << 0.0 << 0.0 << u"Цена по запросу"_s;
    // -5 is not above 0, so the base price is taken; -40 comes back as it is, while the line reads
    // as a price on request.
    QTest::newRow("negative base price returned unchanged")
        << false << OptionalReal(-5) << none << -40.0 << -40.0 << u"Цена по запросу"_s;
    QTest::newRow("fractional base price")
        << false << none << none << 99.9 << 99.9 << u"99.90 BYN"_s;
}

void TestCatalogPrice::pricesItems()
{
    QFETCH(bool, priceUnknown);
    QFETCH(OptionalReal, priceFrom);
    QFETCH(OptionalReal, priceTo);
    QFETCH(double, basePrice);
    CatalogItem item;
    // With the flag off the attributes stay absent, so priceUnknown() must also cope with an item
    // that has none.
    if (priceUnknown)
        item.attributes = Json { { "priceStatus", "unknown" } };
    item.priceFrom = priceFrom;
    item.priceTo = priceTo;
    item.basePrice = basePrice;
    QCOMPARE(item.priceUnknown(), priceUnknown);

    QTEST(catalogUnitPrice(item), "unitPrice");
    QTEST(
        formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice), "line");
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogPrice)
} // namespace tst_catalog_price
#include "tst_catalog_price.moc"
