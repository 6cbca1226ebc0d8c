/*
 * Checks the text formatCardPrice() gives for a card price. Qt Test runs formats() once per row of
 * formats_data(), and the rows fix the precedence: the unknown flag wins, then a from-price above
 * zero, then a base price above zero, and otherwise the on-request text.
 */
#include "features/catalog/presentation/catalog_card_price.h"

#include <QtTest>

#include <cmath>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_card_price {

using OptionalReal = std::optional<double>;

class TestCatalogCardPrice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
};

void TestCatalogCardPrice::formats_data()
{
    QTest::addColumn<OptionalReal>("priceFrom");
    QTest::addColumn<bool>("priceUnknown");
    QTest::addColumn<double>("basePrice");
    QTest::addColumn<QString>("text");
    // An empty optional stands for an item with no from-price, which is a different input from a
    // from-price of 0.
    const OptionalReal none;

    QTest::newRow("priceFrom 0 falls back to the base price")
        << OptionalReal(0) << false << 1250.0 << u"1\u00A0250 BYN"_s;
    QTest::newRow("unknown price hides both prices")
        << OptionalReal(900) << true << 500.0 << u"Цена по запросу"_s;
    // 990.5 has to become 991, so a half rounds up; rounding to even would give 990.
    QTest::newRow("priceFrom with decimals, whole roubles on a card")
        << OptionalReal(990.5) << false << 0.0 << u"от 991 BYN"_s;
    QTest::newRow("priceFrom wins over the base price")
        << OptionalReal(12500) << false << 300.0 << u"от 12\u00A0500 BYN"_s;
    QTest::newRow("negative priceFrom, base price used")
        << OptionalReal(-10) << false << 75.0 << u"75 BYN"_s;
    QTest::newRow("no price at all") << none << false << 0.0 << u"Цена по запросу"_s;
    QTest::newRow("negative base price") << none << false << -5.0 << u"Цена по запросу"_s;
    // NaN fails every ordered comparison, so both prices must drop through to the on-request text.
    QTest::newRow("NaN prices") << OptionalReal(std::nan("")) << false << std::nan("")
                                << u"Цена по запросу"_s;
}

void TestCatalogCardPrice::formats()
{
    QFETCH(OptionalReal, priceFrom);
    QFETCH(bool, priceUnknown);
    QFETCH(double, basePrice);
    QTEST(formatCardPrice(priceFrom, priceUnknown, basePrice), "text");
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogCardPrice)
} // namespace tst_catalog_card_price
#include "tst_catalog_card_price.moc"
