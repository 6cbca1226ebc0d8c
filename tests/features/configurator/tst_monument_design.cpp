/*
 * Checks the rules behind the configurator: prices and their texts, the limits and links between
 * sizes, and the outlines that give a stela its shape. Where state matters, a test starts from a
 * default ConfiguratorState, changes it by writing fields or through functions such as choose,
 * setDimension and applyContourFor, and compares what is read back. Rows of data cover the
 * arithmetic and bad input, while longer sequences cover rules that depend on earlier choices. The
 * outline tests follow an entry from its lookup by model code, through the parsing and clamping of
 * points, to the sizes and the painted path.
 */
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/stela_contours.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

// Needed so that the enum can be a column type in dimensions_data. The macro specialises a Qt
// template in the global namespace, so it has to stand outside the test's namespaces.
Q_DECLARE_METATYPE(lapidor::MonumentDimension)

namespace tst_monument_design {

namespace {

// Also serves for entries that are not stelas, such as the service in accessoryNoteAndLabels, by
// passing another group. The contour tests use only the code.
CatalogItem stelaModel(const QString &code, double price = 1000, const QString &group = u"monuments-single"_s)
{
    CatalogItem item;
    item.id = u"id-"_s + code;
    item.code = code;
    item.group = group;
    item.name = u"Модель "_s + code;
    item.basePrice = price;
    return item;
}

// A closed outline of four corners with the given extra keys.
Json contourEntry(const Json &extra = Json::object())
{
    // The corners fill the whole frame: x runs from -0.5 to 0.5 around the middle and y from 0 at
    // the base to 1 at the top. The bounding box of the drawn path is therefore the fitted frame
    // itself, which painterFit uses.
    Json entry{{"pts", Json::array({{-0.5, 0.0}, {0.5, 0.0}, {0.5, 1.0}, {-0.5, 1.0}})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry[it.key()] = it.value();
    return entry;
}

// Stands for repeated presses of a button, enough of them to run past a limit.
void pressTimes(int times, const std::function<void()> &press)
{
    for (int i = 0; i < times; ++i)
        press();
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data by name alone and runs the test
// once per row, so the two must be renamed together.
class TestMonumentDesign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prices_data();
    void prices();
    void totalsAndSwitches_data();
    void totalsAndSwitches();
    void money_data();
    void money();
    void vatCaption_data();
    void vatCaption();
    void priceField_data();
    void priceField();
    void graniteKindsList();

    void dimensions_data();
    void dimensions();
    void closedBedPlateFollowsBedUntilSizedByHand();
    void partCoverAndPlateAloneFollowThePedestal();
    void twoPlates_data();
    void twoPlates();
    void choicesAndShapeChips();
    void plateTextLinesSplit_data();
    void plateTextLinesSplit();
    void plateTextNudgesClamp();
    void accessoryNoteAndLabels();
    void modelFormRowCases_data();
    void modelFormRowCases();

    void contourEntryLookup_data();
    void contourEntryLookup();
    void contourPoints_data();
    void contourPoints();
    void contourPointsClampedToTheFrame_data();
    void contourPointsClampedToTheFrame();
    void applyContourSizes_data();
    void applyContourSizes();
    void modelWithoutContour_data();
    void modelWithoutContour();
    void painterFit_data();
    void painterFit();
    void painterRepaintsOnlyOnChange_data();
    void painterRepaintsOnlyOnChange();
    void formCatalogue();
    void editorResultAppliesToTheEditedModelOnly();
};

// ---------------------------------------------------------------- pricing

void TestMonumentDesign::prices_data()
{
    QTest::addColumn<QString>("granite");
    QTest::addColumn<double>("modelPrice"); // below 0: no model
    QTest::addColumn<QList<double>>("stela"); // width, height, thickness
    QTest::addColumn<bool>("tumbaOn");
    QTest::addColumn<QString>("bedType");
    QTest::addColumn<QList<double>>("plate"); // width, length, thickness
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("graniteRate");
    QTest::addColumn<QString>("bedRate");
    QTest::addColumn<double>("stelaExpected");
    QTest::addColumn<double>("tumbaExpected");
    QTest::addColumn<double>("plateExpected");
    QTest::addColumn<double>("bedExpected");

    // The reference size. At 60 × 100 × 8 in gabbro the stela costs the model's own price; other
    // sizes and stones scale from there.
    const QList<double> stela{60, 100, 8};
    const QList<double> plate{64, 102, 5};
    // The bed is priced by its border: 60 × 100 cm has a perimeter of 3.2 m, and 3.2 × 95 is 304.
    // An open bed has no plate, so the plate price is 0 although plate sizes are set.
    QTest::newRow("defaults") << u"gabbro"_s << 1000.0 << stela << true << u"открытый"_s << plate
                              << u"head"_s << u"600"_s << u"95"_s << 1000.0 << 129.6 << 0.0 << 304.0;
    // Only the stela depends on the catalogue price, so without a model it costs 0 and the rest is
    // unchanged.
    QTest::newRow("no model") << u"gabbro"_s << -1.0 << stela << true << u"открытый"_s << plate
                              << u"head"_s << u"600"_s << u"95"_s << 0.0 << 129.6 << 0.0 << 304.0;
    // This stone has the coefficient 1.5, applied to all the parts: 1000 becomes 1500, 129.6
    // becomes 194.4, the plate 391.68 becomes 587.52 and the border 304 becomes 456.
    QTest::newRow("labradorite") << u"labrador"_s << 1000.0 << stela << true << u"закрытый"_s << plate
                                 << u"head"_s << u"600"_s << u"95"_s << 1500.0 << 194.4 << 587.52
                                 << 587.52 + 456.0;
    // The stela price grows with face area, thickness and stone: 1500 × (70 × 120) / (60 × 100) ×
    // 10 / 8 × 1.5 = 3937.5. The model's price was meant for 60 × 100 × 8.
    QTest::newRow("1500 at 70x120x10 labradorite")
        << u"labrador"_s << 1500.0 << QList<double>{70, 120, 10} << true << u"открытый"_s << plate
        << u"head"_s << u"600"_s << u"95"_s << 3937.5 << 194.4 << 0.0 << 456.0;
    // A plate is priced by area: 0.64 m × 1.02 m × 600 = 391.68. The bed price contains it: 304 +
    // 391.68 = 695.68.
    QTest::newRow("closed, one plate") << u"gabbro"_s << 1000.0 << stela << true << u"закрытый"_s
                                       << plate << u"head"_s << u"600"_s << u"95"_s << 1000.0
                                       << 129.6 << 391.68 << 695.68;
    // Two short plates of 0.6 m × 0.4 m cost 144 each, 288 together, and the border brings the bed
    // to 592.
    QTest::newRow("two plates") << u"gabbro"_s << 1000.0 << stela << true << u"закрытый"_s
                                << QList<double>{60, 40, 5} << u"both"_s << u"600"_s << u"95"_s
                                << 1000.0 << 129.6 << 288.0 << 592.0;
    // The position "both" doubles the price only if the plate is shorter than the bed. At 100 cm
    // on a 100 cm bed it is counted once: 0.6 × 1.0 × 600 = 360.
    QTest::newRow("both, plate as long as the bed: one plate")
        << u"gabbro"_s << 1000.0 << stela << true << u"закрытый"_s << QList<double>{60, 100, 5}
        << u"both"_s << u"600"_s << u"95"_s << 1000.0 << 129.6 << 360.0 << 664.0;
    // With a plate alone the bed rate plays no part. It is 500 here so that a border counted by
    // mistake would show clearly in the bed price.
    QTest::newRow("plate alone: no border") << u"gabbro"_s << 1000.0 << stela << true << u"плита"_s
                                            << QList<double>{60, 100, 5} << u"head"_s << u"600"_s
                                            << u"500"_s << 1000.0 << 129.6 << 360.0 << 360.0;
    // Thickness changes the plate price by a tenth per centimetre away from 5: 12 cm gives 1 + 7 ×
    // 0.1 = 1.7, and the 3 cm in the next row gives 1 - 2 × 0.1 = 0.8.
    QTest::newRow("plate 12 thick") << u"gabbro"_s << 1000.0 << stela << true << u"плита"_s
                                    << QList<double>{64, 102, 12} << u"head"_s << u"600"_s << u"95"_s
                                    << 1000.0 << 129.6 << 391.68 * 1.7 << 391.68 * 1.7;
    QTest::newRow("plate 3 thick") << u"gabbro"_s << 1000.0 << stela << true << u"плита"_s
                                   << QList<double>{64, 102, 3} << u"head"_s << u"600"_s << u"95"_s
                                   << 1000.0 << 129.6 << 391.68 * 0.8 << 391.68 * 0.8;
    QTest::newRow("tumba off") << u"gabbro"_s << 1000.0 << stela << false << u"открытый"_s << plate
                               << u"head"_s << u"600"_s << u"95"_s << 1000.0 << 0.0 << 0.0 << 304.0;
    // The pedestal price is proportional to the granite rate: 129.6 at 600 is 0.216 per unit of
    // rate, so 1.5 gives 0.324. Reading the comma wrongly as 1 or 15 would change the result.
    QTest::newRow("decimal comma rate") << u"gabbro"_s << 1000.0 << stela << true << u"открытый"_s
                                        << plate << u"head"_s << u"1,5"_s << u"95"_s << 1000.0
                                        << 0.324 << 0.0 << 304.0;
    // Unusable rates turn their parts to 0 instead of making the whole price fail. The stela keeps
    // its 1000, because it comes from the model and not from a rate.
    QTest::newRow("letters and a negative rate count as 0")
        << u"gabbro"_s << 1000.0 << stela << true << u"закрытый"_s << plate << u"head"_s
        << u"шестьсот"_s << u"-100"_s << 1000.0 << 0.0 << 0.0 << 0.0;
}

void TestMonumentDesign::prices()
{
    QFETCH(QString, granite);
    QFETCH(double, modelPrice);
    QFETCH(QList<double>, stela);
    QFETCH(bool, tumbaOn);
    QFETCH(QString, bedType);
    QFETCH(QList<double>, plate);
    QFETCH(QString, position);
    QFETCH(QString, graniteRate);
    QFETCH(QString, bedRate);

    ConfiguratorState state;
    selectGranite(state, graniteIndexOf(granite));
    if (modelPrice >= 0)
        state.model = stelaModel(u"ПМ-1"_s, modelPrice);
    MonumentState &m = state.monument;
    // The fields are written directly. Going through setDimension or choose would clamp values and
    // move the plate along with the bed or pedestal, and the row's sizes would be lost.
    m.stelaWidthCm = stela[0];
    m.stelaHeightCm = stela[1];
    m.stelaThicknessCm = stela[2];
    m.tumbaOn = tumbaOn;
    m.cvetnikType = bedType;
    m.plateWidthCm = plate[0];
    m.plateLengthCm = plate[1];
    m.plateThicknessCm = plate[2];
    m.platePosition = position;
    state.rates.graniteRateText = graniteRate;
    state.rates.cvetnikRateText = bedRate;

    // Doubles are compared by QTEST with Qt's relative tolerance, so products such as 391.68 × 1.7
    // need not match to the last bit.
    QTEST(stelaPrice(state), "stelaExpected");
    QTEST(tumbaPrice(state), "tumbaExpected");
    QTEST(platePrice(state), "plateExpected");
    QTEST(cvetnikPrice(state), "bedExpected");
    // The plate is inside the flower bed and counted once.
    QFETCH(double, stelaExpected);
    // Fetched here again because the sum needs the expected values themselves, not only a
    // comparison by column name. The plate's value is left out, as the bed already holds it.
    QFETCH(double, tumbaExpected);
    QFETCH(double, bedExpected);
    QCOMPARE(monumentTotal(state), stelaExpected + tumbaExpected + bedExpected);
}

void TestMonumentDesign::totalsAndSwitches_data()
{
    QTest::addColumn<QString>("granite");
    QTest::addColumn<bool>("monumentOn");
    QTest::addColumn<bool>("cvetnikOn");
    QTest::addColumn<QString>("install");
    QTest::addColumn<QString>("delivery");
    QTest::addColumn<double>("monumentExpected");
    QTest::addColumn<double>("totalExpected");

    // The stela 1000, the pedestal 129.6 and the bed 304 make 1433.6.
    QTest::newRow("defaults") << u"gabbro"_s << true << true << u""_s << u""_s << 1433.6 << 1433.6;
    // The prices typed in by hand are added after everything else: 1433.6 + 150 + 40.5 = 1624.1.
    QTest::newRow("by hand added") << u"gabbro"_s << true << true << u"150"_s << u"40,5"_s << 1433.6
                                   << 1624.1;
    // The stone's coefficient 1.5 raises the monument to 2150.4, while the 200 for installation
    // and delivery is added unscaled.
    QTest::newRow("granite leaves installation alone")
        << u"labrador"_s << true << true << u"150"_s << u"50"_s << 2150.4 << 2350.4;
    QTest::newRow("bed off") << u"gabbro"_s << true << false << u""_s << u""_s << 1129.6 << 1129.6;
    // Switching the monument off clears its share alone; the total still holds 150 + 50.
    QTest::newRow("monument off, installation still counts")
        << u"gabbro"_s << false << true << u"150"_s << u"50"_s << 0.0 << 200.0;
    // A negative amount and a non-finite one both count as 0, so a typing error can neither lower
    // the total nor make it infinite.
    QTest::newRow("negative installation does not lower the total")
        << u"gabbro"_s << true << true << u"-500"_s << u"inf"_s << 1433.6 << 1433.6;
}

void TestMonumentDesign::totalsAndSwitches()
{
    QFETCH(QString, granite);
    QFETCH(bool, monumentOn);
    QFETCH(bool, cvetnikOn);
    QFETCH(QString, install);
    QFETCH(QString, delivery);

    ConfiguratorState state;
    state.model = stelaModel(u"ПМ-1"_s, 1000);
    selectGranite(state, graniteIndexOf(granite));
    state.sections.monumentOn = monumentOn;
    setCvetnikOn(state, cvetnikOn);
    state.rates.installPriceText = install;
    state.rates.deliveryPriceText = delivery;

    QTEST(monumentTotal(state), "monumentExpected");
    QTEST(total(state), "totalExpected");
}

void TestMonumentDesign::money_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    // Halves go up, not to the nearest even number; the row with 2.5 tells the two apart, since
    // rounding to even would give 2.
    QTest::newRow("half up") << 1234.5 << u"1235 BYN"_s;
    QTest::newRow("stela example") << 3937.5 << u"3938 BYN"_s;
    QTest::newRow("half even would give 2") << 2.5 << u"3 BYN"_s;
    QTest::newRow("zero") << 0.0 << u"0 BYN"_s;
    // Plain formatting of a negative zero could print "-0". The same holds for -0.4, which rounds
    // to zero and must lose its sign.
    QTest::newRow("negative zero") << -0.0 << u"0 BYN"_s;
    // A half is rounded away from zero on the negative side as well, so -0.5 becomes -1 and not 0.
    QTest::newRow("minus half") << -0.5 << u"-1 BYN"_s;
    QTest::newRow("small negative") << -0.4 << u"0 BYN"_s;
    QTest::newRow("no grouping") << 1234567.0 << u"1234567 BYN"_s;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"0 BYN"_s;
}

void TestMonumentDesign::money()
{
    QFETCH(double, amount);
    QTEST(lapidor::money(amount), "text");
}

void TestMonumentDesign::vatCaption_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("caption");

    // The tax is contained in the total, not added to it: at 21 %, 1210 - 1210 / 1.21 = 210. For
    // 100 the share is about 17.36 and is shown as 17; for 1000 it is about 173.55 and is shown as
    // 174.
    QTest::newRow("1210") << 1210.0 << u"Итого (в т.ч. НДС 210 BYN)"_s;
    QTest::newRow("100") << 100.0 << u"Итого (в т.ч. НДС 17 BYN)"_s;
    QTest::newRow("1000") << 1000.0 << u"Итого (в т.ч. НДС 174 BYN)"_s;
    QTest::newRow("0") << 0.0 << u"Итого (в т.ч. НДС 0 BYN)"_s;
}

void TestMonumentDesign::vatCaption()
{
    QFETCH(double, total);
    QTEST(totalVatCaption(total), "caption");
}

void TestMonumentDesign::priceField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("invalid");

    QTest::newRow("whole") << u"600"_s << 600.0 << false;
    QTest::newRow("decimal comma") << u"1,5"_s << 1.5 << false;
    QTest::newRow("spaces around") << u"  12.25 "_s << 12.25 << false;
    // An empty or blank field means 0 and is not marked as an error, unlike text that cannot be
    // read.
    QTest::newRow("empty") << u""_s << 0.0 << false;
    QTest::newRow("blank") << u"   "_s << 0.0 << false;
    // Accepted as zero although it starts with a minus. The stored value must be a positive zero,
    // which the test checks apart.
    QTest::newRow("minus zero") << u"-0"_s << 0.0 << false;
    // The upper limit is itself allowed; 1e13 further down is refused.
    QTest::newRow("the limit") << u"1e12"_s << 1e12 << false;
    QTest::newRow("letters") << u"abc"_s << 0.0 << true;
    // One comma may stand for the decimal point, but a second one makes the text invalid instead
    // of being dropped.
    QTest::newRow("two commas") << u"1,5,0"_s << 0.0 << true;
    QTest::newRow("negative") << u"-100"_s << 0.0 << true;
    // Number parsers often accept "inf" and "nan", so these need to be refused explicitly.
    QTest::newRow("inf") << u"inf"_s << 0.0 << true;
    QTest::newRow("nan") << u"nan"_s << 0.0 << true;
    QTest::newRow("over the limit") << u"1e13"_s << 0.0 << true;
    QTest::newRow("beyond a double") << u"1e400"_s << 0.0 << true;
}

void TestMonumentDesign::priceField()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, invalid);

    const PriceFieldReading reading = parsePriceField(text);
    QCOMPARE(reading.value, value);
    // QCOMPARE treats 0.0 and -0.0 as equal, so the sign has to be checked separately.
    QVERIFY(!std::signbit(reading.value));
    QCOMPARE(reading.invalid, invalid);
    // The message must appear exactly when the reading is invalid, so that the field cannot show
    // an error while its value is counted, or the reverse.
    QCOMPARE(priceFieldErrorText(text), invalid ? u"Некорректная сумма"_s : QString());
}

void TestMonumentDesign::graniteKindsList()
{
    const QList<GraniteKind> &kinds = graniteKinds();
    QCOMPARE(kinds.size(), 19);
    QCOMPARE(kinds.front().id, u"gabbro"_s);
    QCOMPARE(kinds.back().name, u"Гранат. амфиболит"_s);
    // Collects the ids to find duplicates: a repeated id would leave the set smaller than the
    // list.
    QSet<QString> ids;
    // Colours must be written as # and six lower-case hex digits; short forms and capitals fail.
    static const QRegularExpression colour(u"^#[0-9a-f]{6}$"_s);
    for (const GraniteKind &kind : kinds) {
        ids.insert(kind.id);
        QVERIFY2(colour.match(kind.color).hasMatch(), qPrintable(kind.color));
        // A price factor outside 0.9 to 1.5 fails here, so a new kind of stone beyond that range
        // needs this check changed too.
        QVERIFY(kind.coef >= 0.9 && kind.coef <= 1.5);
    }
    QCOMPARE(ids.size(), 19);

    ConfiguratorState state;
    QCOMPARE(chosenGranite(state).id, u"gabbro"_s);
    selectGranite(state, graniteIndexOf(u"blue_perl"_s));
    QCOMPARE(chosenGranite(state).coef, 1.45);
    // With 19 kinds the last index is 18. Both 19 and -1 are ignored and the earlier choice stays,
    // so no list access goes out of range.
    selectGranite(state, 19);
    selectGranite(state, -1);
    QCOMPARE(chosenGranite(state).id, u"blue_perl"_s);
    QCOMPARE(graniteLabel(state), u"Гранит — Блю Перл"_s);
}

// ---------------------------------------------------------------- monument section

void TestMonumentDesign::dimensions_data()
{
    QTest::addColumn<MonumentDimension>("dimension");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("initial");

    // The initial column is what a new state holds, so changing a default or a limit means
    // changing its row here.
    QTest::newRow("stela width") << MonumentDimension::StelaWidth << u"Ширина"_s << 40.0 << 200.0 << 60.0;
    QTest::newRow("stela height") << MonumentDimension::StelaHeight << u"Высота"_s << 60.0 << 160.0 << 100.0;
    QTest::newRow("stela thickness") << MonumentDimension::StelaThickness << u"Толщина"_s << 5.0 << 14.0 << 8.0;
    QTest::newRow("chamfer") << MonumentDimension::Bevel << u"Фаска, мм"_s << 0.0 << 30.0 << 8.0;
    QTest::newRow("tumba width") << MonumentDimension::TumbaWidth << u"Ширина"_s << 40.0 << 220.0 << 60.0;
    QTest::newRow("tumba height") << MonumentDimension::TumbaHeight << u"Высота"_s << 10.0 << 30.0 << 15.0;
    QTest::newRow("tumba depth") << MonumentDimension::TumbaDepth << u"Глубина"_s << 15.0 << 40.0 << 20.0;
    QTest::newRow("bed width") << MonumentDimension::CvetnikWidth << u"Ширина"_s << 30.0 << 220.0 << 60.0;
    QTest::newRow("bed length") << MonumentDimension::CvetnikLength << u"Длина"_s << 50.0 << 200.0 << 100.0;
    QTest::newRow("wave depth") << MonumentDimension::PlateWaveDepth << u"Глубина волны"_s << 5.0 << 50.0 << 15.0;
    QTest::newRow("plate width") << MonumentDimension::PlateWidth << u"Ширина плиты"_s << 30.0 << 200.0 << 60.0;
    QTest::newRow("plate length") << MonumentDimension::PlateLength << u"Длина плиты"_s << 30.0 << 230.0 << 100.0;
    QTest::newRow("plate thickness") << MonumentDimension::PlateThickness << u"Толщина плиты"_s << 3.0 << 12.0 << 5.0;
}

void TestMonumentDesign::dimensions()
{
    QFETCH(MonumentDimension, dimension);
    QFETCH(QString, label);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, initial);

    const DimensionSpec spec = dimensionSpec(dimension);
    QCOMPARE(spec.label, label);
    QCOMPARE(spec.min, min);
    QCOMPARE(spec.max, max);
    // The chamfer is the one size in millimetres, so its 8 must not be mixed with centimetres in a
    // calculation.
    QCOMPARE(spec.unit, dimension == MonumentDimension::Bevel ? u"мм"_s : u"см"_s);

    ConfiguratorState state;
    QCOMPARE(dimensionValue(state, dimension), initial);
    // Values past the range are moved to the nearest limit rather than refused. For the stela
    // width, 250 becomes 200 and then -10 becomes 40.
    setDimension(state, dimension, max + 50);
    QCOMPARE(dimensionValue(state, dimension), max);
    setDimension(state, dimension, min - 50);
    QCOMPARE(dimensionValue(state, dimension), min);
    // NaN compares false with both limits and could slip through a simple clamp. The value must
    // still be the minimum that the step before left.
    setDimension(state, dimension, std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(dimensionValue(state, dimension), min);
}

void TestMonumentDesign::closedBedPlateFollowsBedUntilSizedByHand()
{
    ConfiguratorState state;
    QVERIFY(!showsPlateBlock(state));
    // Set on purpose, to see that choosing the closed bed puts the plate back at the head.
    state.monument.platePosition = u"center"_s;
    choose(state, MonumentChoice::CvetnikType, u"закрытый"_s);
    // A reference, not a copy, so the checks below read the state as it is after each later step.
    const MonumentState &m = state.monument;
    // A full cover is larger than the bed: 60 + 4 wide and 100 + 2 long.
    QCOMPARE(m.plateWidthCm, 64.0);
    QCOMPARE(m.plateLengthCm, 102.0);
    QCOMPARE(m.platePosition, u"head"_s);
    // The choice between full and part cover is offered at once, but the plate's position is not,
    // because a full cover leaves nothing to place.
    QVERIFY(showsPlateBlock(state) && showsPlateCoverChips(state));
    QVERIFY(!showsPlatePositionChips(state));

    // A full cover follows the bed's size.
    setDimension(state, MonumentDimension::CvetnikLength, 120);
    QCOMPARE(m.plateLengthCm, 122.0);
    // Setting the length to the value it already has, as a slider may do when it is synchronised,
    // must not count as sizing by hand.
    setDimension(state, MonumentDimension::PlateLength, 122); // as synchronised: still full
    QCOMPARE(m.plateCover, u"full"_s);

    // A different width does count. The cover turns to "part" and the other side keeps the value
    // it had, 122.
    setDimension(state, MonumentDimension::PlateWidth, 70);
    QCOMPARE(m.plateCover, u"part"_s);
    QCOMPARE(m.plateLengthCm, 122.0);
    QCOMPARE(m.plateWidthCm, 70.0);
    // No longer full: the bed no longer moves the plate.
    setDimension(state, MonumentDimension::CvetnikWidth, 80);
    // A full cover would have become 84 wide here, 4 more than the bed.
    QCOMPARE(m.plateWidthCm, 70.0);
}

void TestMonumentDesign::partCoverAndPlateAloneFollowThePedestal()
{
    ConfiguratorState state;
    const MonumentState &m = state.monument;
    choose(state, MonumentChoice::CvetnikType, u"закрытый"_s);
    setDimension(state, MonumentDimension::TumbaWidth, 50);
    QCOMPARE(m.plateWidthCm, 64.0); // a full cover ignores the pedestal

    state.monument.platePosition = u"foot"_s;
    // Going from full to part takes new sizes: the width from the pedestal, 50, and the length
    // from the bed, 100.
    choose(state, MonumentChoice::PlateCover, u"part"_s);
    QCOMPARE(m.plateWidthCm, 50.0);
    QCOMPARE(m.plateLengthCm, 100.0);
    QCOMPARE(m.platePosition, u"foot"_s); // 100 is below 101.5
    QVERIFY(showsPlatePositionChips(state));
    // From now on the width follows the pedestal, where under a full cover the same change did
    // nothing.
    setDimension(state, MonumentDimension::TumbaWidth, 70);
    QCOMPARE(m.plateWidthCm, 70.0);

    // A plate alone has no bed around it, so the bed's size sliders and the cover choice are
    // hidden, yet the width goes on following the pedestal.
    choose(state, MonumentChoice::CvetnikType, u"плита"_s);
    QVERIFY(!showsCvetnikSizeSliders(state));
    QVERIFY(!showsPlateCoverChips(state));
    setDimension(state, MonumentDimension::TumbaWidth, 90);
    QCOMPARE(m.plateWidthCm, 90.0);
    QCOMPARE(m.plateLengthCm, 100.0);

    // An open bed keeps the plate's last size.
    choose(state, MonumentChoice::CvetnikType, u"открытый"_s);
    // The pedestal moves to 60 but the plate stays at 90, so going back to a bed with a plate can
    // start from the last size.
    setDimension(state, MonumentDimension::TumbaWidth, 60);
    QCOMPARE(m.plateWidthCm, 90.0);
}

void TestMonumentDesign::twoPlates_data()
{
    QTest::addColumn<QString>("bedType");
    QTest::addColumn<QString>("position");
    QTest::addColumn<double>("plateLength");
    QTest::addColumn<bool>("two");

    // Two plates need three things at once: a closed bed, the position "both" and a plate shorter
    // than the bed. Each later row breaks one of them.
    QTest::newRow("shorter plate, both") << u"закрытый"_s << u"both"_s << 40.0 << true;
    // The default bed is 100 long, so a plate of 100 leaves no room for a second one.
    QTest::newRow("plate as long as the bed") << u"закрытый"_s << u"both"_s << 100.0 << false;
    QTest::newRow("at the head") << u"закрытый"_s << u"head"_s << 40.0 << false;
    QTest::newRow("plate alone") << u"плита"_s << u"both"_s << 40.0 << false;
    QTest::newRow("open bed") << u"открытый"_s << u"both"_s << 40.0 << false;
}

void TestMonumentDesign::twoPlates()
{
    QFETCH(QString, bedType);
    QFETCH(QString, position);
    QFETCH(double, plateLength);
    QFETCH(bool, two);

    ConfiguratorState state;
    state.monument.cvetnikType = bedType;
    state.monument.platePosition = position;
    state.monument.plateLengthCm = plateLength;
    // With the text filled in, the nudge buttons for the foot plate depend only on whether that
    // plate is there.
    state.monument.plate2Text = u"Помним"_s;
    QCOMPARE(showPlate2(state), two);
    // The label names the head end only if there is a foot plate to confuse it with.
    QCOMPARE(plateTextLabel(state, PlateInscription::Head),
        two ? u"Надпись на плите у изголовья (строки через /)"_s
            : u"Надпись на плите (строки через /)"_s);
    QCOMPARE(showsPlateTextNudge(state, PlateInscription::Foot), two);
}

void TestMonumentDesign::choicesAndShapeChips()
{
    ConfiguratorState state;
    // Asks for the options afresh on each call, because the list of shapes changes once the state
    // holds a contour.
    const auto keysOf = [&state](MonumentChoice choice) {
        QStringList keys;
        for (const ChoiceOption &option : choiceRowSpec(state, choice).options)
            keys.append(option.key);
        return keys;
    };
    QCOMPARE(choiceRowSpec(state, MonumentChoice::StelaShape).label, u"Форма верха:"_s);
    QCOMPARE(keysOf(MonumentChoice::StelaShape),
        (QStringList{u"flat"_s, u"arch"_s, u"round"_s, u"wave"_s, u"slant"_s}));
    QCOMPARE(chosenKey(state, MonumentChoice::StelaShape), u"flat"_s);

    choose(state, MonumentChoice::StelaShape, u"model"_s); // not offered without a contour
    QCOMPARE(state.monument.stelaShape, u"flat"_s);
    // Choosing the selected key again keeps it; the chips do not switch off.
    choose(state, MonumentChoice::StelaShape, u"flat"_s); // the chosen chip again
    QCOMPARE(state.monument.stelaShape, u"flat"_s);
    // A key that is not among the options is ignored, and the default position stays.
    choose(state, MonumentChoice::PlatePosition, u"side"_s);
    QCOMPARE(state.monument.platePosition, u"head"_s);

    state.monument.contourPts = QList<QPointF>{{-0.5, 0}, {0.5, 0}, {0, 1}};
    // A contour puts "model" in front of the fixed shapes instead of after them.
    QCOMPARE(keysOf(MonumentChoice::StelaShape).first(), u"model"_s);
    // Leaving for another shape and coming back works because the points are not thrown away with
    // the choice.
    choose(state, MonumentChoice::StelaShape, u"arch"_s);
    choose(state, MonumentChoice::StelaShape, u"model"_s);
    QCOMPARE(state.monument.stelaShape, u"model"_s);
    QVERIFY(state.monument.contourPts); // another shape keeps the points

    QCOMPARE(personCountChoices().options.at(3).text, u"4 — семейный"_s);
    // The range is part of the key because labels repeat: the stela and the pedestal both have a
    // "Ширина", from 40 to 200 and from 40 to 220. Limits are written with one decimal even when
    // whole.
    QCOMPARE(dimSliderKey(u"Ширина участка"_s, 100, 600), u"Ширина участка|100.0|600.0"_s);
    QCOMPARE(dimSliderKey(u"Фаска, мм"_s, 0, 30), u"Фаска, мм|0.0|30.0"_s);
}

void TestMonumentDesign::plateTextLinesSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // A slash and a line break both separate lines. Pieces are trimmed and empty ones dropped, so
    // five pieces become three lines.
    QTest::newRow("slash, empty line, spaces")
        << u"Помним/Любим\n\n  Скорбим  "_s << QStringList{u"Помним"_s, u"Любим"_s, u"Скорбим"_s};
    // The carriage return must not stay at the end of the first line, where it would be part of
    // the inscription.
    QTest::newRow("windows line breaks") << u"Один\r\nДва"_s << QStringList{u"Один"_s, u"Два"_s};
    QTest::newRow("only separators") << u" / \n /"_s << QStringList{};
}

void TestMonumentDesign::plateTextLinesSplit()
{
    QFETCH(QString, text);
    QTEST(plateTextLines(text), "lines");
}

void TestMonumentDesign::plateTextNudgesClamp()
{
    ConfiguratorState state;
    QVERIFY(!showsPlateTextNudge(state, PlateInscription::Head));
    state.monument.plateText = u"  Помним "_s;
    // The buttons appear once there is text to move; surrounding spaces do not matter.
    QVERIFY(showsPlateTextNudge(state, PlateInscription::Head));

    // Twenty steps of 0.03 would add up to 0.6, so the result shows the limit at 0.45 and not the
    // sum.
    pressTimes(20, [&] { nudgePlateText(state, PlateInscription::Head, 0.03, 0); });
    pressTimes(20, [&] { nudgePlateText(state, PlateInscription::Head, 0, -0.03); });
    pressTimes(20, [&] { resizePlateText(state, PlateInscription::Head, 0.08); });
    QCOMPARE(state.monument.plateTextDx, 0.45);
    QCOMPARE(state.monument.plateTextDy, -0.45);
    QCOMPARE(state.monument.plateTextScale, 2.0);

    // The foot plate has its own fields and can be changed although nothing here turned a second
    // plate on. Its scale stops at 0.5, as the head's does at 2.0.
    pressTimes(20, [&] { resizePlateText(state, PlateInscription::Foot, -0.08); });
    nudgePlateText(state, PlateInscription::Foot, -0.03, 0.03);
    QCOMPARE(state.monument.plate2TextScale, 0.5);
    QCOMPARE(state.monument.plate2TextDx, -0.03);
    QCOMPARE(state.monument.plate2TextDy, 0.03);
    QCOMPARE(state.monument.plateTextScale, 2.0); // the head plate is untouched
}

void TestMonumentDesign::accessoryNoteAndLabels()
{
    ConfiguratorState state;
    choose(state, MonumentChoice::CvetnikAccessory, u"vases"_s);
    // The price of the fitting work comes from the catalogue. Without the entry there is no note
    // at all, rather than one with a price of 0.
    QCOMPARE(accessoryInstallNote(state), std::nullopt); // no BLG-39 in the catalogue

    CatalogItem service = stelaModel(u"BLG-39"_s, 24.5, u"services"_s);
    state.catalog.blgWorks.insert(u"BLG-39"_s, service);
    // The price 24.5 is shown rounded, as 25, and the number of pieces, 2, comes from the choice
    // of vases.
    QCOMPARE(accessoryInstallNote(state), u"Монтаж: 2 шт × 25 BYN — добавится в работы"_s);
    choose(state, MonumentChoice::CvetnikAccessory, u"none"_s);
    QCOMPARE(accessoryInstallNote(state), std::nullopt);

    QCOMPARE(modelCardSubtitle(state), QString());
    state.model = stelaModel(u"ПМ-12"_s, 1499.5);
    // The catalogue price 1499.5 goes through the same rounding of halves upwards and reads 1500.
    QCOMPARE(modelCardSubtitle(state), u"ПМ-12 · каталог 1500 BYN"_s);
    QCOMPARE(stelaLabel(state), u"Стела (см) — 1500 BYN"_s);
    choose(state, MonumentChoice::CvetnikType, u"закрытый"_s);
    // The default bed gives a full cover of 64 × 102, which costs 391.68 and is shown as 392.
    QCOMPARE(platePriceLine(state), u"Плита: 392 BYN"_s);
}

void TestMonumentDesign::modelFormRowCases_data()
{
    QTest::addColumn<bool>("withModel");
    QTest::addColumn<bool>("contoursLoaded");
    QTest::addColumn<bool>("hasContour");
    QTest::addColumn<bool>("hasImage");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("hint");
    QTest::addColumn<QString>("button");

    QTest::newRow("no model") << false << true << false << true << false << false << QString();
    // Until contours have arrived, nobody can tell whether the model has one, so the row stays
    // hidden instead of claiming that the form is unmarked.
    QTest::newRow("contours not loaded") << true << false << false << true << false << false << QString();
    // An existing contour without an image leaves nothing to say and nothing to edit against, so
    // the row is hidden.
    QTest::newRow("contour, no image") << true << true << true << false << false << false << QString();
    QTest::newRow("contour and image") << true << true << true << true << true << false << u"Поправить форму"_s;
    QTest::newRow("unmarked with image") << true << true << false << true << true << true << u"Разметить форму"_s;
    // The hint is still useful without an image, but there is no picture to mark, so the button
    // text is empty.
    QTest::newRow("unmarked, no image") << true << true << false << false << true << true << QString();
}

void TestMonumentDesign::modelFormRowCases()
{
    QFETCH(bool, withModel);
    QFETCH(bool, contoursLoaded);
    QFETCH(bool, hasContour);
    QFETCH(bool, hasImage);

    ConfiguratorState state;
    if (withModel) {
        state.model = stelaModel(u"ПМ-12"_s);
        if (hasImage)
            state.model->images = {u"https://example.test/pm12.jpg"_s};
    }
    // An empty map means that contours are not loaded. To test "loaded, but none for this model",
    // the entry is stored under a code that does not match.
    if (contoursLoaded)
        state.catalog.contours.insert(hasContour ? u"ПМ-12"_s : u"ПМ-99"_s, contourEntry());

    const ModelFormRow row = modelFormRow(state);
    QTEST(row.shown, "shown");
    QTEST(row.unmarkedHint, "hint");
    QTEST(row.editButton, "button");
}

// ---------------------------------------------------------------- contours

void TestMonumentDesign::contourEntryLookup_data()
{
    QTest::addColumn<Json>("contours"); // an object: code → entry
    QTest::addColumn<QString>("code");
    QTest::addColumn<Json>("expected"); // the entry's "from", or null for none

    const Json family{{"ПМ-12", {{"from", "family"}}}};
    // The lookup tries the full code first and then the code without its last part: ПМ-12-3 falls
    // back to ПМ-12.
    QTest::newRow("variant falls back to its family") << family << u"ПМ-12-3"_s << Json("family");
    QTest::newRow("full code wins")
        << Json{{"ПМ-12", {{"from", "shared family form"}}}, {"ПМ-12-3", {{"from", "packaged"}}}}
        << u"ПМ-12-3"_s << Json("packaged");
    QTest::newRow("family code itself") << family << u"ПМ-12"_s << Json("family");
    // The fallback compares whole codes, so a family with a similar number does not match.
    QTest::newRow("other family") << family << u"ПМ-13-3"_s << Json();
    // An entry of the wrong type under the full code ends the search with no result. It does not
    // open the way to the family's entry.
    QTest::newRow("entry that is not a map, no fallback")
        << Json{{"ПМ-12", {{"from", "family"}}}, {"ПМ-12-3", Json::array({1, 2})}} << u"ПМ-12-3"_s
        << Json();
}

void TestMonumentDesign::contourEntryLookup()
{
    QFETCH(Json, contours);
    QFETCH(QString, code);
    QFETCH(Json, expected);

    QMap<QString, Json> map;
    for (auto it = contours.begin(); it != contours.end(); ++it)
        map.insert(QString::fromStdString(it.key()), it.value());
    const Json *entry = stelaContourEntry(map, stelaModel(code));
    // A null pointer is turned into a null Json value, so that found and not found can be compared
    // in one column.
    QCOMPARE(entry ? entry->at("from") : Json(), expected);
}

void TestMonumentDesign::contourPoints_data()
{
    QTest::addColumn<Json>("pts");
    QTest::addColumn<int>("count"); // usable pairs; below 3 the item has no outline

    QTest::newRow("two pairs") << Json::array({{0, 0}, {0.5, 0}}) << 2;
    QTest::newRow("three pairs") << Json::array({{-0.5, 0}, {0.5, 0}, {0, 1}}) << 3;
    // Three of the six members survive: the first, the one with three numbers, whose third is
    // ignored, and the last. A number given as text, a lone number and a bare 7 are skipped
    // without spoiling the rest.
    QTest::newRow("text and single members skipped")
        << Json::array({{-0.5, 0}, {"0.5", 0}, Json::array({0.3}), {0.5, 0, 9}, 7, {0, 1}}) << 3;
    QTest::newRow("not a list") << Json("pts") << 0;
}

void TestMonumentDesign::contourPoints()
{
    QFETCH(Json, pts);
    QFETCH(int, count);

    const QList<QPointF> parsed = parseStelaContourPts(pts);
    QCOMPARE(parsed.size(), count);
    QMap<QString, Json> contours{{u"ПМ-1"_s, Json{{"pts", pts}}}};
    const std::optional<QList<QPointF>> outline = stelaContourPts(contours, stelaModel(u"ПМ-1"_s));
    // Parsing returns whatever is usable, while an outline needs at least three points. Two points
    // are parsed but give no outline.
    QCOMPARE(outline.has_value(), count >= 3);
    if (outline)
        QCOMPARE(outline->last(), QPointF(0, 1));
}

void TestMonumentDesign::contourPointsClampedToTheFrame_data()
{
    QTest::addColumn<Json>("pts");
    QTest::addColumn<QList<QPointF>>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("inside stays") << Json::array({ { -0.5, 0 }, { 0.25, 0.5 }, { 0.5, 1 } })
                                  << QList<QPointF> { { -0.5, 0 }, { 0.25, 0.5 }, { 0.5, 1 } };
    // Points outside are moved to the edge, not removed, so 0.8 becomes 0.5 and the number of
    // points stays the same.
    QTest::newRow("x beyond either edge") << Json::array({ { 0.8, 0.5 }, { -1.2, 0.5 } })
                                          << QList<QPointF> { { 0.5, 0.5 }, { -0.5, 0.5 } };
    QTest::newRow("y below the base, above the top")
        << Json::array({ { 0, -0.2 }, { 0.1, 1.7 } }) << QList<QPointF> { { 0, 0 }, { 0.1, 1 } };
    // NaN and infinity have no meaningful nearest edge, so these points are dropped. If infinity
    // were clamped, the second point would come out as (0.2, 1).
    QTest::newRow("not finite skipped") << Json::array({ { nan, 0.5 }, { 0.2, inf }, { 0.3, 0.4 } })
                                        << QList<QPointF> { { 0.3, 0.4 } };
}

void TestMonumentDesign::contourPointsClampedToTheFrame()
{
    QFETCH(Json, pts);
    QTEST(parseStelaContourPts(pts), "expected");

    // The preview draws the same points inside its box.
    const QRectF bounds
        = stelaContourPath(Json { { "pts", pts } }, QRectF(0, 0, 100, 100)).boundingRect();
    // The box of 100 keeps a margin of 3 on each side, so the path must lie between 3 and 97. The
    // 1e-9 allows for rounding in the scaling.
    QVERIFY2(bounds.left() >= 3 - 1e-9 && bounds.right() <= 97 + 1e-9 && bounds.top() >= 3 - 1e-9
            && bounds.bottom() <= 97 + 1e-9,
        qPrintable(QDebug::toString(bounds)));
}

void TestMonumentDesign::applyContourSizes_data()
{
    QTest::addColumn<Json>("extra");
    QTest::addColumn<double>("safeTop");
    QTest::addColumn<double>("stelaHeight");
    QTest::addColumn<QList<double>>("sizes"); // tumba width, tumba height, bed width, bed length

    const QList<double> unchanged{60, 15, 60, 100};
    // Without extra keys the sizes stay as they were and the safe top gets its default, 0.78.
    QTest::newRow("no extras") << Json::object() << 0.78 << 100.0 << unchanged;
    // The aspect is height over width, so the height becomes 60 × 2 = 120.
    QTest::newRow("aspect 2") << Json{{"aspect", 2.0}, {"safeTop", 0.6}} << 0.6 << 120.0 << unchanged;
    // 60 × 3 would be 180; the slider's maximum of 160 applies to contours as well.
    QTest::newRow("aspect 3 clamped") << Json{{"aspect", 3}} << 0.78 << 160.0 << unchanged;
    // An aspect this small is ignored, not clamped: 60 × 0.4 = 24 would have been raised to the
    // minimum of 60, but the height stays at 100.
    QTest::newRow("aspect 0.4 ignored") << Json{{"aspect", 0.4}} << 0.78 << 100.0 << unchanged;
    // Only real numbers are read. Numbers in quotes and a boolean are treated as if the keys were
    // not there, so wrong data leaves the sizes alone.
    QTest::newRow("texts count as absent")
        << Json{{"aspect", "2"}, {"safeTop", "0.5"}, {"tumbaHR", true}} << 0.78 << 100.0 << unchanged;
    // The ratios refer to the stela's width of 60. The height is 0.3 × 60 = 18, and the width 5 ×
    // 60 = 300 is cut to 220. Had the height been taken from the new pedestal width, it would not
    // be 18.
    QTest::newRow("tumba ratios")
        << Json{{"tumbaHR", 0.3}, {"tumbaWR", 5}} << 0.78 << 100.0 << QList<double>{220, 18, 60, 100};
    // Also taken from the stela's width: 0.1 × 60 = 6 is raised to the minimum of 30, and 1.5 × 60
    // = 90 fits as it is.
    QTest::newRow("bed ratios clamped")
        << Json{{"cvetnikWR", 0.1}, {"cvetnikLR", 1.5}} << 0.78 << 100.0 << QList<double>{60, 15, 30, 90};
}

void TestMonumentDesign::applyContourSizes()
{
    QFETCH(Json, extra);
    QFETCH(QList<double>, sizes);

    ConfiguratorState state;
    state.catalog.contours.insert(u"ПМ-5"_s, contourEntry(extra));
    // The entry is stored for the family ПМ-5 and applied to a variant of it, so the fallback in
    // the lookup is part of this test.
    applyContourFor(state, stelaModel(u"ПМ-5-2"_s));

    const MonumentState &m = state.monument;
    QVERIFY(m.contourPts);
    QCOMPARE(m.contourPts->size(), 4);
    QCOMPARE(m.stelaShape, u"model"_s);
    QTEST(m.safeTop, "safeTop");
    QTEST(m.stelaHeightCm, "stelaHeight");
    QCOMPARE(m.stelaWidthCm, 60.0); // a contour never changes the width
    QCOMPARE((QList<double>{m.tumbaWidthCm, m.tumbaHeightCm, m.cvetnikWidthCm, m.cvetnikLengthCm}),
        sizes);
}

void TestMonumentDesign::modelWithoutContour_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("resetIfMissing");
    QTest::addColumn<QString>("shapeAfter");
    QTest::addColumn<bool>("pointsKept");

    QTest::newRow("model top falls back to flat") << u"model"_s << true << u"flat"_s << false;
    // The reset removes the points in any case, but it changes the shape only if that shape
    // depended on them.
    QTest::newRow("arch stays") << u"arch"_s << true << u"arch"_s << false;
    // With resetIfMissing off, a model without an outline changes nothing, so the current shape
    // and points survive.
    QTest::newRow("contours arriving never reset") << u"model"_s << false << u"model"_s << true;
}

void TestMonumentDesign::modelWithoutContour()
{
    QFETCH(QString, shape);
    QFETCH(bool, resetIfMissing);

    ConfiguratorState state;
    state.catalog.contours.insert(u"ПМ-5"_s, contourEntry({{"safeTop", 0.5}}));
    // This entry exists but has only two points, which counts the same as having no contour.
    state.catalog.contours.insert(u"ПМ-7"_s, Json{{"pts", Json::array({{0, 0}, {0.5, 0}})}});
    // Puts points and a safe top of 0.5 in place first, so that there is something to lose in the
    // second call.
    applyContourFor(state, stelaModel(u"ПМ-5"_s));
    state.monument.stelaShape = shape;

    applyContourFor(state, stelaModel(u"ПМ-7"_s), resetIfMissing);
    QTEST(state.monument.stelaShape, "shapeAfter");
    QTEST(state.monument.contourPts.has_value(), "pointsKept");
    QCOMPARE(state.monument.safeTop, 0.5); // a reset leaves the safe top
}

void TestMonumentDesign::painterFit_data()
{
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<Json>("extra");
    QTest::addColumn<QRectF>("outline");

    // A margin of 3 on each side leaves 94 × 94. With the default aspect 1.4 the height fills it
    // and the width is 94 / 1.4, centred on 50, which puts the left edge at 50 - 94 / 2.8.
    QTest::newRow("square box, default aspect")
        << QSizeF(100, 100) << Json::object() << QRectF(50 - 94 / 2.8, 3, 94 / 1.4, 94);
    // Here the width is the limit: 50 - 6 = 44, so the height is 44 × 1.4 = 61.6, centred in the
    // box.
    QTest::newRow("narrow box limits the width")
        << QSizeF(50, 100) << Json::object() << QRectF(3, 50 - 61.6 / 2 , 44, 61.6);
    // The height is 94 and the width 94 / 2 = 47, so the left edge lies at 50 - 23.5 = 26.5.
    QTest::newRow("aspect 2") << QSizeF(100, 100) << Json{{"aspect", 2}} << QRectF(26.5, 3, 47, 94);
    // An aspect of 0 would mean a division by zero, so it is replaced by the default.
    QTest::newRow("zero aspect reads as the default")
        << QSizeF(100, 100) << Json{{"aspect", 0}} << QRectF(50 - 94 / 2.8, 3, 94 / 1.4, 94);
}

void TestMonumentDesign::painterFit()
{
    QFETCH(QSizeF, box);
    QFETCH(Json, extra);
    QFETCH(QRectF, outline);

    const Json entry = contourEntry(extra);
    // The box is moved to (10, 20) to show that the path follows the box's position and not only
    // its size.
    const QRectF bounds = stelaContourPath(entry, QRectF(QPointF(10, 20), box)).boundingRect();
    const QRectF expected = outline.translated(10, 20);
    QVERIFY2(qAbs(bounds.left() - expected.left()) < 1e-9 && qAbs(bounds.top() - expected.top()) < 1e-9
            && qAbs(bounds.width() - expected.width()) < 1e-9
            && qAbs(bounds.height() - expected.height()) < 1e-9,
        qPrintable(u"%1,%2 %3×%4"_s.arg(bounds.left()).arg(bounds.top()).arg(bounds.width()).arg(bounds.height())));

    // Painted: stone grey inside, nothing outside.
    QImage image(box.toSize(), QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, so it must be cleared before the check for
    // transparency outside the outline.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        paintStelaContour(painter, entry, QRectF(QPointF(0, 0), box));
    }
    const QPoint centre = outline.center().toPoint();
    QCOMPARE(image.pixelColor(centre), QColor(0x4A, 0x4F, 0x55));
    // The pixel at (1, 1) lies inside the margin of 3, where nothing may be drawn.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);

    // No usable point: nothing to paint.
    QVERIFY(stelaContourPath(Json{{"pts", Json::array({{"x", 1}})}}, QRectF(0, 0, 100, 100)).isEmpty());
    // Unusable points give an empty path, not an error, so the caller may paint the result in any
    // case.
    QVERIFY(stelaContourPath(Json{{"pts", "none"}}, QRectF(0, 0, 100, 100)).isEmpty());
}

void TestMonumentDesign::painterRepaintsOnlyOnChange_data()
{
    QTest::addColumn<Json>("before");
    QTest::addColumn<Json>("after");
    QTest::addColumn<bool>("repaint");

    const Json entry = contourEntry({{"aspect", 1.6}, {"safeTop", 0.7}});
    // Both values have the same content, so no repaint is due. A comparison of identity or of
    // written key order would repaint without need.
    QTest::newRow("equal maps built apart, other key order")
        << entry << Json{{"safeTop", 0.7}, {"aspect", 1.6}, {"pts", entry.at("pts")}} << false;
    // An aspect stored as 2 and one stored as 2.0 are equal, so data that went through another
    // writer does not cause a repaint.
    QTest::newRow("integer and real of one value")
        << Json{{"aspect", 2}} << Json{{"aspect", 2.0}} << false;
    // What differs here is safeTop, 0.70 against 0.71; the points are the same. A change in any
    // compared value is enough.
    QTest::newRow("one point moved")
        << entry << contourEntry({{"aspect", 1.6}, {"safeTop", 0.71}}) << true;
    // An added key alone also counts as a change, whether or not the painter uses it.
    QTest::newRow("extra key") << entry << contourEntry({{"aspect", 1.6}, {"safeTop", 0.7}, {"sm", 1}})
                               << true;
}

void TestMonumentDesign::painterRepaintsOnlyOnChange()
{
    QFETCH(Json, before);
    QFETCH(Json, after);
    QTEST(stelaContourNeedsRepaint(before, after), "repaint");
}

void TestMonumentDesign::formCatalogue()
{
    ConfiguratorState state;
    state.catalog.stelaForms.insert(u"Сердце"_s, contourEntry({{"aspect", 1.5}, {"tumbaWR", 3}}));
    state.catalog.stelaForms.insert(u"Арка"_s, contourEntry());
    // This entry is not a map, so it is left out of the list of forms.
    state.catalog.stelaForms.insert(u"Битая"_s, Json::array({1, 2}));
    // This one is a map with too few points. It is listed all the same and refused only when
    // someone applies it.
    state.catalog.stelaForms.insert(u"Две точки"_s, Json{{"pts", Json::array({{0, 0}, {1, 1}})}});

    const QList<StelaFormChoice> forms = stelaFormCatalog(state);
    QStringList names;
    for (const StelaFormChoice &form : forms)
        names.append(form.name);
    // The forms come sorted by name, not in the order of insertion; the indexes used below depend
    // on that.
    QCOMPARE(names, (QStringList{u"Арка"_s, u"Две точки"_s, u"Сердце"_s}));

    // A refused form returns false and leaves no trace: no points, and the shape is unchanged.
    QVERIFY(!applyStelaForm(state, forms.at(1).entry));
    QVERIFY(!state.monument.contourPts);
    QCOMPARE(state.monument.stelaShape, u"flat"_s);

    QVERIFY(applyStelaForm(state, forms.at(2).entry));
    QCOMPARE(state.monument.stelaShape, u"model"_s);
    QCOMPARE(state.monument.safeTop, 0.78);
    // The aspect 1.5 on a width of 60 gives 90. The entry's tumbaWR of 3 would have made the
    // pedestal 180 wide, but it stays at 60.
    QCOMPARE(state.monument.stelaHeightCm, 90.0);
    QCOMPARE(state.monument.tumbaWidthCm, 60.0); // the catalogue reads no ratios
    // Applying a form changes the monument only. It does not store the form as the model's contour
    // in the catalogue.
    QVERIFY(state.catalog.contours.isEmpty());
}

void TestMonumentDesign::editorResultAppliesToTheEditedModelOnly()
{
    const CatalogItem edited = stelaModel(u"ПМ-5"_s);
    QMap<QString, Json> refreshed{{u"ПМ-5"_s, contourEntry({{"aspect", 2}})}};

    ConfiguratorState state;
    state.model = stelaModel(u"ПМ-6"_s); // chosen while the editor was open
    // The result belongs to ПМ-5 while ПМ-6 is now chosen. It is turned down whole, so the
    // catalogue's contours are not replaced either.
    QVERIFY(!applyEditedContours(state, refreshed, edited));
    QVERIFY(state.catalog.contours.isEmpty());
    QVERIFY(!state.monument.contourPts);

    state.model = edited;
    state.monument.stelaShape = u"model"_s;
    // The edited model is chosen again, so the new contours replace the catalogue's and are
    // applied at once: the aspect 2 makes the height 120.
    QVERIFY(applyEditedContours(state, refreshed, edited));
    QCOMPARE(state.catalog.contours, refreshed);
    QCOMPARE(state.monument.stelaHeightCm, 120.0);

    // The form removed in the editor: the outline goes and the top falls back.
    QVERIFY(applyEditedContours(state, {}, edited));
    QVERIFY(!state.monument.contourPts);
    // The shape was "model", which cannot stand without points, so it returns to "flat" as in
    // modelWithoutContour.
    QCOMPARE(state.monument.stelaShape, u"flat"_s);
}

LAPIDOR_TEST_GUILESS_MAIN(TestMonumentDesign)
} // namespace tst_monument_design
#include "tst_monument_design.moc"
