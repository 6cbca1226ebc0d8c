// The rules the filter sheets share: the price slider's scale and bounds, and stone colours.

#include "features/catalog/presentation/price_range_rule.h"
#include "features/catalog/presentation/stone_color.h"

#include <QtTest>

#include <cstdlib>
#include <optional>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_sheet_rules {

using OptionalPrice = std::optional<double>;
using OptionalRange = std::optional<PriceRange>;
} // namespace tst_catalog_sheet_rules
// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed before it and opened again after. It also has to come before the first use of the type
// as a test column.
Q_DECLARE_METATYPE(tst_catalog_sheet_rules::OptionalRange)
namespace tst_catalog_sheet_rules {

// The functions under test depend on their arguments alone, so there is no init() or cleanup() and
// the rows can run in any order.
class TestCatalogSheetRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The upper end is the highest price rounded up to a multiple of 50. Divisions are that end
    // divided by 50, held between 10 and 500, and the step is the end divided by the divisions. So
    // 120 gives 150, whose 3 divisions are raised to 10 with a step of 15; 30000 would give 600,
    // is cut to 500 and gets a step of 60.
    void sliderScale_data()
    {
        QTest::addColumn<double>("maxPrice");
        QTest::addColumn<double>("upper");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<double>("step");
        QTest::newRow("no summary: the default") << defaultMaxPrice << 100000.0 << 500 << 200.0;
        QTest::newRow("fraction rounds up to 50") << 1234.5 << 1250.0 << 25 << 50.0;
        QTest::newRow("small: at least 10 divisions") << 120.0 << 150.0 << 10 << 15.0;
        QTest::newRow("500: steps of 50") << 500.0 << 500.0 << 10 << 50.0;
        QTest::newRow("25000: steps of 50") << 25000.0 << 25000.0 << 500 << 50.0;
        QTest::newRow("above 25000: at most 500") << 30000.0 << 30000.0 << 500 << 60.0;
        QTest::newRow("a multiple of 50 stays") << 2000.0 << 2000.0 << 40 << 50.0;
    }

    void sliderScale()
    {
        QFETCH(double, maxPrice);
        QFETCH(double, upper);
        QFETCH(int, divisions);
        QFETCH(double, step);
        const PriceSliderScale scale = PriceSliderScale::forMaxPrice(maxPrice);
        QCOMPARE(scale.upper, upper);
        QCOMPARE(scale.divisions, divisions);
        QCOMPARE(scale.step(), step);
    }

    // What a sheet starts with, and what applying it unchanged writes.
    void startAndApply_data()
    {
        // In the row names M is the highest price and U the slider's upper end, M rounded up to a
        // multiple of 50.
        QTest::addColumn<OptionalPrice>("filterMin");
        QTest::addColumn<OptionalPrice>("filterMax");
        QTest::addColumn<double>("maxPrice");
        QTest::addColumn<OptionalRange>("initial");
        QTest::addColumn<OptionalPrice>("appliedMin");
        QTest::addColumn<OptionalPrice>("appliedMax");
        const OptionalPrice none;
        QTest::newRow("no bounds: no choice, nothing applied")
            << none << none << 2000.0 << OptionalRange() << none << none;
        // The missing maximum starts at M = 2000. That equals U, and a maximum at the upper end
        // means "no limit", so none is written.
        QTest::newRow("min only, M a multiple of 50: no max")
            << OptionalPrice(500) << none << 2000.0 << OptionalRange(PriceRange { 500, 2000 })
            << OptionalPrice(500) << none;
        // Here M = 1234.5 lies below U = 1250, so the maximum taken from M counts as a real limit
        // and is written.
        QTest::newRow("min only, M below U: max becomes M")
            << OptionalPrice(500) << none << 1234.5 << OptionalRange(PriceRange { 500, 1234.5 })
            << OptionalPrice(500) << OptionalPrice(1234.5);
        // A missing minimum starts at 0, and 0 is written back as no minimum.
        QTest::newRow("max only: from 0")
            << none << OptionalPrice(2000) << 5000.0 << OptionalRange(PriceRange { 0, 2000 }) << none
            << OptionalPrice(2000);
        // The start keeps the 9000 of the filter as it is. Only applying clamps it to U = 5000,
        // where it turns into no limit.
        QTest::newRow("max above U: clamped, then cleared")
            << none << OptionalPrice(9000) << 5000.0 << OptionalRange(PriceRange { 0, 9000 }) << none
            << none;
        // The start may have its minimum above its maximum; applying brings 7000 down to 5000, and
        // the maximum at U is cleared.
        QTest::newRow("min above U: clamped to U")
            << OptionalPrice(7000) << none << 5000.0 << OptionalRange(PriceRange { 7000, 5000 })
            << OptionalPrice(5000) << none;
        QTest::newRow("full span: both cleared")
            << OptionalPrice(0) << OptionalPrice(5000) << 5000.0 << OptionalRange(PriceRange { 0, 5000 })
            << none << none;
    }

    void startAndApply()
    {
        QFETCH(OptionalPrice, filterMin);
        QFETCH(OptionalPrice, filterMax);
        QFETCH(double, maxPrice);
        QFETCH(OptionalRange, initial);
        QFETCH(OptionalPrice, appliedMin);
        QFETCH(OptionalPrice, appliedMax);
        CatalogFilters filters;
        filters.priceMin = filterMin;
        filters.priceMax = filterMax;
        // The start range goes straight into appliedPriceBounds(), as if the user opened the sheet
        // and applied it without moving a handle.
        const OptionalRange start = initialPriceRange(filters, maxPrice);
        QCOMPARE(start, initial);
        const PriceBounds bounds = appliedPriceBounds(start, maxPrice);
        QCOMPARE(bounds.min, appliedMin);
        QCOMPARE(bounds.max, appliedMax);
    }

    // For 2000 the slider moves in steps of 50, yet 123.4 is kept exactly. Rounding belongs to the
    // label alone, which also groups thousands with a no-break space.
    void appliedValuesAreNotRounded()
    {
        const PriceBounds bounds = appliedPriceBounds(PriceRange { 123.4, 987.6 }, 2000);
        QCOMPARE(bounds.min, OptionalPrice(123.4));
        QCOMPARE(bounds.max, OptionalPrice(987.6));
        QCOMPARE(priceLabel(987.6), u"988 BYN"_s);
        QCOMPARE(priceLabel(12500), u"12\u00A0500 BYN"_s);
    }

    // A name can contain several keywords, and the order of the rules decides. "Shanxi Black"
    // takes the colour of black, not the darker one "Shanxi" has alone, and "White Grey" comes out
    // grey although white stands first in the name.
    void keywordColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("black before shanxi") << u"Shanxi Black"_s << QRgb(0xFF2D2D2D);
        QTest::newRow("shanxi alone") << u"Shanxi"_s << QRgb(0xFF1A1A1A);
        QTest::newRow("red before Karelian") << u"Карельский красный"_s << QRgb(0xFF8B3A3A);
        QTest::newRow("Karelian alone") << u"Карельский"_s << QRgb(0xFF333333);
        QTest::newRow("сер, any case") << u"Серый гранит"_s << QRgb(0xFF6B6B6B);
        QTest::newRow("grey row before white row") << u"White Grey"_s << QRgb(0xFF6B6B6B);
        QTest::newRow("maple") << u"Maple Leaf"_s << QRgb(0xFF8B3A3A);
        QTest::newRow("emerald") << u"Emerald Pearl"_s << QRgb(0xFF2E5E4E);
        QTest::newRow("зелён") << u"Зелёный"_s << QRgb(0xFF2E5E4E);
        QTest::newRow("коричн") << u"Коричневый"_s << QRgb(0xFF5C4033);
        QTest::newRow("бел") << u"Белый мрамор"_s << QRgb(0xFFD8D8D8);
        QTest::newRow("blue") << u"Blue Pearl"_s << QRgb(0xFF3B5998);
        QTest::newRow("aurora") << u"Aurora"_s << QRgb(0xFF4A6741);
        QTest::newRow("дымовск") << u"Дымовский"_s << QRgb(0xFF4A4A4A);
        QTest::newRow("gabro") << u"Gabro"_s << QRgb(0xFF2D2D2D);
    }

    void keywordColours()
    {
        QFETCH(QString, name);
        QFETCH(QRgb, colour);
        // rgba() includes the alpha channel, so a colour that is not fully opaque fails as well.
        QCOMPARE(stoneColorFromName(name).rgba(), colour);
    }

    // Hues and colours computed apart from this code, with Python's FNV-1a over the UTF-8
    // bytes and colorsys.hls_to_rgb(h / 360, 0.35, 0.3).
    void hashedColours_data()
    {
        // With lightness 0.35 and saturation 0.3 the strongest channel is 116 and the weakest 62
        // in each row; the hue decides which is which and sets the third. Hue 270 lies halfway
        // between blue and magenta, so red is halfway too: (62 + 116) / 2 = 89.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hue");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("empty") << QString() << 61 << qRgb(115, 116, 62);
        // The keyword is "gabro" with one b, so this spelling misses it and falls through to the
        // hash.
        QTest::newRow("Gabbro has two b") << u"Gabbro"_s << 270 << qRgb(89, 62, 116);
        QTest::newRow("Absolute") << u"Absolute"_s << 76 << qRgb(102, 116, 62);
        QTest::newRow("Амфиболит") << u"Амфиболит"_s << 355 << qRgb(116, 62, 67);
        QTest::newRow("Sunset Rose") << u"Sunset Rose"_s << 318 << qRgb(116, 62, 100);
        QTest::newRow("Камень №7") << u"Камень №7"_s << 3 << qRgb(116, 65, 62);
    }

    void hashedColours()
    {
        QFETCH(QString, name);
        QFETCH(int, hue);
        QFETCH(QRgb, colour);
        // The hue is checked exactly, since it is a whole number taken from the hash; only the
        // colour below gets a tolerance.
        QCOMPARE(stoneNameHue(name), hue);
        const QColor got = stoneColorFromName(name);
        QCOMPARE(got.alpha(), 255);
        // QColor and Python may round a channel differently, so a difference of one is accepted.
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        QVERIFY2(near(got.red(), qRed(colour)) && near(got.green(), qGreen(colour))
                && near(got.blue(), qBlue(colour)),
            qPrintable(got.name()));
    }

    // The hue reads the name as given: case changes it.
    void hueKeepsTheCase()
    {
        // The hash works on bytes, and "G" and "g" are different bytes. Keyword matching is the
        // opposite and ignores case, so lowercasing the name for both would shift the hashed
        // colours.
        QVERIFY(stoneNameHue(u"Gabbro"_s) != stoneNameHue(u"gabbro"_s));
    }
};

// No window is opened and QColor works without a GUI application, so this test can run without a
// display.
LAPIDOR_TEST_GUILESS_MAIN(TestCatalogSheetRules)
} // namespace tst_catalog_sheet_rules
#include "tst_catalog_sheet_rules.moc"
