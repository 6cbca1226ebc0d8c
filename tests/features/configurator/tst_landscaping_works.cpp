/*
 * Checks how a grave plot's landscaping estimate, the derived works list and its totals follow
 * from a design, and how the Qt views over them behave. The estimate tests feed a hand-built spec
 * to landscapingEstimate and compare area, quantities, order and notes; the works tests go one
 * level up, through autoWorks on a ConfiguratorState that carries a price list. Switches and
 * quantity overrides live apart from the derived list, so several tests change the design, reset
 * the overrides and look at what is left. The view tests drive real widgets and read the result
 * back from the model or from a callback. Every test runs on a new fake clock and provider
 * container, and models and views refer to that container, so they must not outlive it.
 */
#include "core/state/providers.h"
#include "core/widgets/bottom_sheet.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/landscaping_section_view.h"
#include "features/configurator/presentation/works_section_view.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/tinted_notice.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// QTest columns hold their values by metatype, and this lets a whole spec be one column in
// estimate_data and estimateNotes_data. It stands outside the namespaces because the macro
// specialises a Qt template at global scope.
Q_DECLARE_METATYPE(lapidor::LandscapingSpec)

namespace tst_landscaping_works {

namespace {

// Pads the number to two digits, so 1 becomes BLG-01 and the map in fullPriceList sorts and looks
// up by the same codes the estimate produces. The id is derived from the code and so is not empty;
// manualLines clears it by hand to get an item that is refused.
CatalogItem blgItem(int number, double price = 100, const QString &uom = u"шт"_s)
{
    CatalogItem item;
    item.code = u"BLG-%1"_s.arg(number, 2, 10, QChar(u'0'));
    item.id = u"svc-"_s + item.code;
    item.group = u"services"_s;
    item.name = u"Работа "_s + item.code;
    item.uom = uom;
    item.basePrice = price;
    return item;
}

// The whole works price list, BLG-01 to BLG-40, each at 100 BYN.
QMap<QString, CatalogItem> fullPriceList()
{
    // Keyed by code because the lookups go by code: a test can remove one entry or zero its price
    // to change one work and leave the others alone. The uniform price of 100 makes totals easy to
    // read, as 5.4 metres give 540.
    QMap<QString, CatalogItem> works;
    for (int n = 1; n <= 40; ++n) {
        const CatalogItem item = blgItem(n);
        works.insert(item.code, item);
    }
    return works;
}

// The group is the parameter that matters, since the fence's wall width and the works it brings
// are decided by it; the tests pass granite, forged and metal groups and keep the rest equal.
CatalogItem fenceModelItem(const QString &group)
{
    CatalogItem item;
    item.id = u"fence-1"_s;
    item.code = u"ОГ-1"_s;
    item.group = group;
    item.name = u"Ограда"_s;
    item.uom = u"м.п."_s;
    item.basePrice = 200;
    return item;
}

// Fills the price list directly and leaves the rest of the design at its defaults: one person, a
// 100×60×8 stela, a 140×230 plot and no fence. Without the list autoWorks returns nothing, so a
// works test that starts from a bare state would have nothing to look at.
ConfiguratorState designWithPrices()
{
    ConfiguratorState state;
    state.catalog.blgWorks = fullPriceList();
    return state;
}

// Compares quantities as text, so that binary noise in a value such as 7.4 does not break a list
// comparison and a failure prints readable lines.
QString qtyWord(double qty)
{
    return formatCompactNumber(qty);
}

// "BLG-02 7.4 off" per work, in order.
QStringList estimateLines(const QList<LandscapeWork> &works)
{
    // Uses the work's own default, because a bare estimate knows no design and so no switches.
    // workLines below builds the same text from the effective switch instead.
    QStringList lines;
    for (const LandscapeWork &work : works)
        lines.append(work.code + u' ' + qtyWord(work.qty) + (work.defaultOn ? u" on"_s : u" off"_s));
    return lines;
}

// The on or off here is what the design ends up with: workEnabled combines the work's default with
// the user's switches. Only works found in the price list reach this list.
QStringList workLines(const ConfiguratorState &state)
{
    QStringList lines;
    for (const AutoWork &work : autoWorks(state)) {
        lines.append(work.item.code + u' ' + qtyWord(work.qty)
            + (workEnabled(state, work.item.code, work.defaultOn) ? u" on"_s : u" off"_s));
    }
    return lines;
}

// Returns a copy taken at the time of the call. After a change of quantity or design the work has
// to be looked up again, which is why the tests call this anew before each step. An empty result
// means the work is not derived or is not in the price list.
std::optional<AutoWork> findWork(const ConfiguratorState &state, const QString &code)
{
    for (const AutoWork &work : autoWorks(state)) {
        if (work.item.code == code)
            return work;
    }
    return std::nullopt;
}

// An unlisted code gives an empty string, so a work that is missing by mistake shows up as a text
// mismatch in estimateNotes and needs no separate check.
QString noteOf(const QList<LandscapeWork> &works, const QString &code)
{
    for (const LandscapeWork &work : works) {
        if (work.code == code)
            return work.note;
    }
    return {};
}

// All sizes are in centimetres, while areas and lengths come out in square and running metres. A
// monument size of 0 means no footprint is subtracted, and the spec has no fence unless fencedSpec
// adds one.
LandscapingSpec plotSpec(double width, double length, double monumentWidth = 0,
    double monumentLength = 0, LandscapingChoice choice = {})
{
    LandscapingSpec spec;
    spec.plot.widthCm = width;
    spec.plot.lengthCm = length;
    spec.monumentWidthCm = monumentWidth;
    spec.monumentLengthCm = monumentLength;
    spec.choice = choice;
    return spec;
}

// The single plot with a fence of perimeter 600: outer 114×186.
LandscapingSpec fencedSpec(const QString &group, LandscapingChoice choice)
{
    LandscapingSpec spec = plotSpec(140, 230, 60, 120, choice);
    // A perimeter of 600 leaves 300 for width plus length. Split in the plot's proportion 140:230
    // that is about 113.5 and 186.5, which gives the 114×186 outline named above.
    spec.fence = FenceSpec::fromLegacyPerimeter(spec.plot, u"fence-1"_s, 600, 40);
    spec.fenceGroup = group;
    return spec;
}

} // namespace

// Each private slot is a test and a slot named with _data fills the table for its namesake.
// Q_OBJECT in a .cpp file needs the generated .moc included after the class, as the end of the
// file does.
class TestLandscapingWorks : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Models hold a reference to this container. They are locals of the test functions, so they
    // are gone before cleanup resets it.
    std::unique_ptr<ProviderContainer> m_container;

    void startContainer(std::vector<Override> extra = {})
    {
        // The clock override goes into every container, so debounced widgets and providers share
        // the one clock a test can advance. Further overrides are moved in behind it. Calling this
        // a second time within a test replaces the container from init, so it has to happen before
        // a model is built on the old one.
        std::vector<Override> overrides { clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)) };
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // Goes through update and not through a plain state, because the views take a model and follow
    // its changed signal. The pointer keeps the model at a fixed address for the view that refers
    // to it.
    std::unique_ptr<ConfiguratorModel> modelWithPrices()
    {
        auto model = std::make_unique<ConfiguratorModel>(*m_container);
        model->update([](ConfiguratorState &s) { s.catalog.blgWorks = fullPriceList(); });
        return model;
    }

private Q_SLOTS:
    // QtTest calls this before every test function and again for every data row, so no row sees
    // the clock time or provider state of the one before.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        startContainer();
    }

    void cleanup() { m_container.reset(); }

    // ---- The estimate ----

    void estimate_data()
    {
        // The columns are the input spec, the expected cover area and the works as ordered text
        // lines. Areas are expected rounded to tenths of a square metre, and the order of the
        // lines is part of the contract because the views list works in the same order.
        QTest::addColumn<LandscapingSpec>("spec");
        QTest::addColumn<double>("area");
        QTest::addColumn<QStringList>("works");

        // The plot is 1.4 × 2.3 = 3.22 m², less the monument's 0.6 × 1.2 = 0.72, which leaves 2.5.
        // The strip runs round the plot: 2 × (1.4 + 2.3) = 7.4. With nothing chosen the usual
        // works are still listed, but switched off, so the user can add them one by one.
        QTest::newRow("default plot, all choices none")
            << plotSpec(140, 230, 60, 120) << 2.5
            << QStringList { u"BLG-02 7.4 off"_s, u"BLG-36 2.5 off"_s, u"BLG-37 2.5 off"_s,
                   u"BLG-34 1 off"_s, u"BLG-40 2.5 off"_s };
        // The granite walls take 8 cm a side, so 114×186 leaves 98×170 inside and the slab is
        // 1.67, shown as 1.7. The curb takes another 8 cm a side, leaving 82×154 = 1.26, and less
        // the monument's 0.72 that is 0.5. The curb itself is measured along the fence's outer
        // perimeter, 6 m.
        LandscapingChoice fenceChoice;
        fenceChoice.border = LsBorder::curb;
        fenceChoice.foundation = LsFoundation::slab20;
        QTest::newRow("granite fence 114×186 and a curb")
            << fencedSpec(u"fences-granite"_s, fenceChoice) << 0.5
            << QStringList { u"BLG-04 1.7 on"_s, u"BLG-09 6 on"_s, u"BLG-36 0.5 off"_s,
                   u"BLG-37 0.5 off"_s, u"BLG-34 1 off"_s, u"BLG-40 0.5 off"_s };
        // Here the slab covers 0.94 × 1.66 = 1.56, listed as 1.6, and the cover area is 1.56 −
        // 0.72 = 0.84, listed as 0.8. With no border chosen no border work appears.
        LandscapingChoice stainless;
        stainless.foundation = LsFoundation::slab40;
        // Walls of 10: inside 94×166.
        QTest::newRow("stainless fence walls") << fencedSpec(u"fences-stainless"_s, stainless) << 0.8
            << QStringList { u"BLG-05 1.6 on"_s, u"BLG-36 0.8 off"_s, u"BLG-37 0.8 off"_s,
                   u"BLG-34 1 off"_s, u"BLG-40 0.8 off"_s };
        // No monument, so the whole 3.22 m² counts. Choosing sand as the base switches BLG-36 on
        // and drops the alternative BLG-37, and the lawn takes the place of the unchosen BLG-40. A
        // plot 140 wide needs one strip of the full 2.3 m length.
        LandscapingChoice lawn;
        lawn.cover = LsCover::lawn;
        lawn.base = LsBase::geoSand;
        QTest::newRow("lawn, one strip") << plotSpec(140, 230, 0, 0, lawn) << 3.2
            << QStringList { u"BLG-02 7.4 off"_s, u"BLG-36 3.2 on"_s, u"BLG-34 1 off"_s,
                   u"BLG-35 2.3 on"_s };
        // At a width of 250 one strip is no longer enough, so the length counts twice: 2 × 2.3 =
        // 4.6. The area 2.5 × 2.3 = 5.75 is expected as 5.8, and the perimeter is 2 × (2.5 + 2.3)
        // = 9.6.
        QTest::newRow("lawn, two strips") << plotSpec(250, 230, 0, 0, lawn) << 5.8
            << QStringList { u"BLG-02 9.6 off"_s, u"BLG-36 5.8 on"_s, u"BLG-34 1 off"_s,
                   u"BLG-35 4.6 on"_s };
        // The gravel base is the mirror of the sand one: BLG-37 on, BLG-36 gone. The default layer
        // of 4 cm over 2.5 m² is 0.1 m³, which is expected as 8 whole bags of 20 kg. Benches and
        // tables are listed by their own counts, after the area works.
        LandscapingChoice gravel;
        gravel.cover = LsCover::gravel;
        gravel.base = LsBase::geoGravel;
        gravel.benches = 1;
        gravel.tables = 2;
        QTest::newRow("gravel, 8 bags, furniture") << plotSpec(140, 230, 60, 120, gravel) << 2.5
            << QStringList { u"BLG-02 7.4 off"_s, u"BLG-37 2.5 on"_s, u"BLG-34 1 off"_s,
                   u"BLG-40 2.5 on"_s, u"BLG-28 8 on"_s, u"BLG-30 1 on"_s, u"BLG-31 2 on"_s };
        // Beams are counted by the piece, so the 3 chosen give a quantity of 3, and they replace
        // the strip foundation. The border narrows the area on both sides: 140 − 38 by 230 − 38 is
        // 1.02 × 1.92 = 1.96, less 0.72 gives 1.2. Without a fence the border follows the plot's
        // own perimeter, 7.4.
        LandscapingChoice beams;
        beams.foundation = LsFoundation::beams;
        beams.beams = 3;
        beams.border = LsBorder::besser;
        beams.cover = LsCover::granite;
        // A 19 cm border: inside 102×192.
        QTest::newRow("beams, besser border, granite") << plotSpec(140, 230, 60, 120, beams) << 1.2
            << QStringList { u"BLG-03 3 on"_s, u"BLG-06 7.4 on"_s, u"BLG-36 1.2 off"_s,
                   u"BLG-37 1.2 off"_s, u"BLG-34 1 off"_s, u"BLG-16 1.2 on"_s };
        // The footprint of 3 × 4 = 12 m² exceeds the plot's 3.22, so the area stops at 0 instead
        // of going negative. The chosen tile and sand then have no quantity and are left out,
        // while the strip stays, as it depends on the perimeter alone.
        LandscapingChoice strip;
        strip.foundation = LsFoundation::strip;
        strip.cover = LsCover::tile;
        strip.base = LsBase::geoSand;
        QTest::newRow("monument larger than the plot: no area works")
            << plotSpec(140, 230, 300, 400, strip) << 0.0
            << QStringList { u"BLG-02 7.4 on"_s, u"BLG-34 1 off"_s };
        // With both sides 0 there is neither a perimeter nor an area, and the one work left is
        // BLG-34, whose quantity of 1 depends on no size.
        QTest::newRow("no plot at all") << plotSpec(0, 0) << 0.0 << QStringList { u"BLG-34 1 off"_s };
        // Not a number, a negative and an infinite size each go to a different field, and the
        // result has to equal the empty plot's. A bad value that got through would spread into
        // every quantity derived from it.
        QTest::newRow("sizes that are no numbers count as 0")
            << plotSpec(std::numeric_limits<double>::quiet_NaN(), -230, std::numeric_limits<double>::infinity(), 5)
            << 0.0 << QStringList { u"BLG-34 1 off"_s };
    }

    void estimate()
    {
        QFETCH(LandscapingSpec, spec);
        QFETCH(double, area);
        QFETCH(QStringList, works);
        // One call gives both the area and the works. The works are compared as a whole list, so
        // an extra, missing or reordered work fails as surely as a wrong quantity.
        const LandscapingEstimate estimate = landscapingEstimate(spec);
        QCOMPARE(estimate.coverAreaM2, area);
        QCOMPARE(estimateLines(estimate.works), works);
    }

    void estimateNotes_data()
    {
        // Each row names one work of the estimate and the full text of its note, which explains
        // the quantity to the user. The notes therefore have to show the same sizes the
        // calculation used.
        QTest::addColumn<LandscapingSpec>("spec");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("note");

        QTest::newRow("area text with the monument")
            << plotSpec(140, 230, 60, 120) << u"BLG-36"_s
            << u"геотекстиль + песок, по участку 140×230 − памятник 60×120 = 2.5 м²"_s;
        QTest::newRow("strip by the plot") << plotSpec(140, 230, 60, 120) << u"BLG-02"_s
                                           << u"лента по периметру участка"_s;
        // A fence changes two texts in different ways: the border names the outer size 114×186, as
        // it runs outside, while the cover names the inner size 82×154, which is what remains
        // after the walls and the curb.
        LandscapingChoice curb;
        curb.border = LsBorder::curb;
        QTest::newRow("border by the fence") << fencedSpec(u"fences-granite"_s, curb) << u"BLG-09"_s
                                             << u"по ограде 114×186, 6.0 м.п."_s;
        QTest::newRow("area inside the fence") << fencedSpec(u"fences-granite"_s, curb) << u"BLG-40"_s
                                               << u"щебень, внутри ограды 82×154 − памятник 60×120 = 0.5 м²"_s;
        // The two lawn rows differ in the plot's width alone, 140 against 250. That changes the
        // number of strips and also the word form, since Russian has different plurals for 1 and
        // 2.
        LandscapingChoice lawn;
        lawn.cover = LsCover::lawn;
        QTest::newRow("lawn, one strip") << plotSpec(140, 230, 0, 0, lawn) << u"BLG-35"_s
                                         << u"газон: 1 полоса по 2.3 м = 2.3 м.п."_s;
        QTest::newRow("lawn, two strips") << plotSpec(250, 230, 0, 0, lawn) << u"BLG-35"_s
                                          << u"газон: 2 полосы по 2.3 м = 4.6 м.п."_s;
        LandscapingChoice gravel;
        gravel.cover = LsCover::gravel;
        QTest::newRow("gravel bags") << plotSpec(140, 230, 60, 120, gravel) << u"BLG-28"_s
                                     << u"щебень слоем 4 см на 2.5 м², мешки 20 кг"_s;
        LandscapingChoice slab;
        slab.foundation = LsFoundation::slab40;
        QTest::newRow("slab") << plotSpec(140, 230, 0, 0, slab) << u"BLG-05"_s << u"ж/б плита 0,40 м, 3.2 м²"_s;
        // With a footprint of 0 the subtraction is left out of the text altogether, so it does not
        // read as minus a monument of 0×0.
        QTest::newRow("no footprint in the area text")
            << plotSpec(140, 230) << u"BLG-37"_s << u"геотекстиль под щебень, по участку 140×230 = 3.2 м²"_s;
    }

    void estimateNotes()
    {
        QFETCH(LandscapingSpec, spec);
        QFETCH(QString, code);
        QFETCH(QString, note);
        QCOMPARE(noteOf(landscapingEstimate(spec).works, code), note);
    }

    // The screed's code follows its thickness; under paving tiles it is listed but off.
    void screed_data()
    {
        QTest::addColumn<double>("thickness");
        QTest::addColumn<LsCover>("cover");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("note");
        // The bands are up to 5 cm for BLG-10, above that up to 8 for BLG-11, and 9 for BLG-12.
        // The 5.5 row lies between two of them: it takes the thicker code and its note shows 6, so
        // the text and the code agree.
        QTest::newRow("5 cm") << 5.0 << LsCover::none << u"BLG-10"_s << true
                              << u"стяжка 5 см, по участку 140×230 − памятник 60×120 = 2.5 м²"_s;
        QTest::newRow("8 cm") << 8.0 << LsCover::none << u"BLG-11"_s << true
                              << u"стяжка 8 см, по участку 140×230 − памятник 60×120 = 2.5 м²"_s;
        QTest::newRow("9 cm") << 9.0 << LsCover::none << u"BLG-12"_s << true
                              << u"стяжка 9 см, по участку 140×230 − памятник 60×120 = 2.5 м²"_s;
        QTest::newRow("5.5 cm") << 5.5 << LsCover::none << u"BLG-11"_s << true
                                << u"стяжка 6 см, по участку 140×230 − памятник 60×120 = 2.5 м²"_s;
        QTest::newRow("under paving tiles") << 5.0 << LsCover::pavingTile << u"BLG-10"_s << false
            << u"стяжка 5 см, по участку 140×230 − памятник 60×120 = 2.5 м²; в BLG-13 стяжка уже есть"_s;
    }

    void screed()
    {
        QFETCH(double, thickness);
        QFETCH(LsCover, cover);
        QFETCH(QString, code);
        QFETCH(bool, on);
        QFETCH(QString, note);
        LandscapingChoice choice;
        // The thickness has an effect only because the base is set to screed. That choice also
        // takes the place of the two geotextile works that are listed when no base is chosen.
        choice.base = LsBase::screed;
        choice.screedCm = thickness;
        choice.cover = cover;
        const QList<LandscapeWork> works = landscapingEstimate(plotSpec(140, 230, 60, 120, choice)).works;
        // The size is compared first because a failed QCOMPARE leaves the function, so works[1] is
        // not read from a shorter list.
        QCOMPARE(works.size(), 4); // the strip, the screed, the fill, the cover
        QCOMPARE(works[1].code, code);
        QCOMPARE(works[1].qty, 2.5);
        QCOMPARE(works[1].defaultOn, on);
        QCOMPARE(works[1].note, note);
    }

    void choiceCopyWithAndLabels()
    {
        LandscapingChoice choice;
        choice.gravelCm = 7;
        choice.benches = 2;
        // Names the fields to change and takes the others from the source, so benches stays 2
        // while cover and tables change. Beams and the screed thickness were not touched and show
        // their defaults, 2 and 5. The gravel layer is the exception: set to 7 in the source, it
        // is expected at its default of 4 in the copy.
        const LandscapingChoice next = choice.copyWith({ .cover = LsCover::lawn, .tables = 1 });
        QCOMPARE(next.cover, LsCover::lawn);
        QCOMPARE(next.tables, 1);
        QCOMPARE(next.benches, 2);
        QCOMPARE(next.beams, 2);
        QCOMPARE(next.screedCm, 5.0);
        QCOMPARE(next.gravelCm, 4.0);
        // The combo boxes of the panel are filled from these choices, and the counts include the
        // entry for none. A new enum value changes the count here and the steps in the keyboard
        // tests below.
        QCOMPARE(lsFoundationLabels().size(), 5);
        QCOMPARE(lsBorderLabels().size(), 5);
        QCOMPARE(lsBaseLabels().size(), 4);
        QCOMPARE(lsCoverLabels().size(), 8);
        QCOMPARE(lsLabel(LsFoundation::slab20), u"ж/б плита 0,20 м (BLG-04)"_s);
        QCOMPARE(lsLabel(LsBorder::curb), u"тротуарный борт (BLG-09)"_s);
        QCOMPARE(lsLabel(LsBase::screed), u"стяжка (BLG-10/11/12)"_s);
        QCOMPARE(lsLabel(LsCover::gravel), u"декоративный щебень (BLG-40 + мешки BLG-28)"_s);
    }

    // The design's estimate: the footprint from the monument's parts, a custom plot clamped to
    // 5 m, the fence only while its section is on with a model.
    void designEstimate()
    {
        // A default design has to give the same 2.5 m² as the default spec in estimate_data, which
        // ties the conversion from state to spec to the tests above.
        ConfiguratorState state;
        QCOMPARE(landscapingEst(state).coverAreaM2, 2.5);

        // The stored width stays 600 and the limit of 500 is applied when the spec is made. The
        // area shows it: 5 × 2.3 = 11.5, less 0.72 is 10.78, expected as 10.8.
        state.plot.plotType = PlotType::custom;
        state.plot.plotWidthCm = 600;
        state.plot.plotLengthCm = 230;
        LandscapingEstimate custom = landscapingEst(state);
        QVERIFY2(noteOf(custom.works, u"BLG-40"_s).contains(u"по участку 500×230"_s),
            qPrintable(noteOf(custom.works, u"BLG-40"_s)));
        QCOMPARE(custom.coverAreaM2, 10.8); // 500×230 − 60×120

        state = ConfiguratorState {};
        // With a plate in place of the bed the footprint takes the plate's width of 70, and its
        // length is 20 cm more than the plate's 90. Switching the monument off removes the
        // footprint, so the full 3.22 m² comes back.
        state.monument.cvetnikType = u"плита"_s;
        state.monument.plateWidthCm = 70;
        state.monument.plateLengthCm = 90;
        QVERIFY(noteOf(landscapingEst(state).works, u"BLG-40"_s).contains(u"памятник 70×110"_s));
        state.sections.monumentOn = false;
        QCOMPARE(landscapingEst(state).coverAreaM2, 3.2);

        // Starts from a fresh state so the plate and the switched-off monument of the previous
        // block do not carry over. With the granite model the inside is 0.98 × 1.70 = 1.67, less
        // 0.72 gives 0.9. Turning the section off restores 2.5 although the model is still stored.
        state = ConfiguratorState {};
        state.sections.fenceOn = true;
        QCOMPARE(landscapingEst(state).coverAreaM2, 2.5); // no model yet: no fence
        state.fence.fenceModel = fenceModelItem(u"fences-granite"_s);
        QCOMPARE(landscapingEst(state).coverAreaM2, 0.9); // 98×170 − 60×120
        state.sections.fenceOn = false;
        QCOMPARE(landscapingEst(state).coverAreaM2, 2.5);
    }

    void quantityTexts_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << u"3"_s;
        QTest::newRow("half") << 0.5 << u"0.5"_s;
        // 12.25 is exact in binary, so this is a true tie: rounding to even would give 12.2. The
        // next row is the opposite case, since 0.1 * 3 is slightly above 0.3 and must not show its
        // long tail.
        QTest::newRow("half away from zero") << 12.25 << u"12.3"_s;
        QTest::newRow("almost whole") << 0.1 * 3 << u"0.3"_s;
        QTest::newRow("rounds to whole") << 2.96 << u"3"_s;
        QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << u"0"_s;
    }

    void quantityTexts()
    {
        QFETCH(double, qty);
        QFETCH(QString, text);
        QCOMPARE(quantityText(qty), text);
    }

    // ---- Manual lines ----

    void manualLines()
    {
        ConfiguratorState state;
        // The price has a half in it on purpose of the checks below: the subtitle shows it rounded
        // to 46, while the totals have to be counted with 45.5.
        CatalogItem paving = blgItem(13, 45.5, u"м²"_s);
        CatalogItem unpriced = blgItem(14, 0);
        CatalogItem noId = blgItem(15);
        noId.id.clear();
        // An accepted item becomes a line with quantity 1. An item with a price of 0 or without an
        // id is refused, returns false and leaves the list as it was.
        QVERIFY(addLandscapeLine(state, paving));
        QVERIFY(!addLandscapeLine(state, unpriced));
        QVERIFY(!addLandscapeLine(state, noId));
        QVERIFY(addLandscapeLine(state, paving)); // the same service again: another line
        QCOMPARE(state.landscape.landscapeLines.size(), 2);

        // One is the lower limit for a line, so minus has no effect here and the two presses of
        // plus lead to 3. To get rid of a line it has to be removed.
        landscapeLineMinus(state, 0);
        QCOMPARE(state.landscape.landscapeLines[0].qty, 1.0);
        landscapeLinePlus(state, 0);
        landscapeLinePlus(state, 0);
        QCOMPARE(landscapeLineSubtitle(state, 0), u"3 м² × 46 BYN"_s);
        QCOMPARE(landscapeTotal(state), 0.0); // the section is off; the lines stay
        state.sections.landscapingOn = true;
        // Three of the first line and one of the second make 4 × 45.5 = 182. The difference
        // between the two calls of total then shows that exactly this sum goes into the whole
        // design's price, and only while the section is on.
        QCOMPARE(landscapeTotal(state), 45.5 * 4);
        const double withLines = total(state);
        state.sections.landscapingOn = false;
        QCOMPARE(withLines - total(state), 45.5 * 4);
        state.sections.landscapingOn = true;
        // The first call removes the line with quantity 3. The list then holds one line, so index
        // 5 is out of range and is ignored; the remaining total is that of the single paving.
        removeLandscapeLine(state, 0);
        removeLandscapeLine(state, 5);
        QCOMPARE(landscapeTotal(state), 45.5);
    }

    // ---- Works ----

    void stelaWork_data()
    {
        QTest::addColumn<int>("persons");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("thickness");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("note");
        // For one person the code rises with height and thickness together. Up to a height of 100:
        // 5 cm gives BLG-18, 6 to 8 give BLG-19 and 9 gives BLG-20. Just above 100 each step comes
        // sooner, so 5 cm is already BLG-19 and 6 cm BLG-20. The rows sit on both sides of each
        // limit.
        QTest::newRow("100×60×5") << 1 << 100.0 << 5.0 << u"BLG-18"_s << u"стела 100×60×5 см"_s;
        QTest::newRow("100×60×6") << 1 << 100.0 << 6.0 << u"BLG-19"_s << u"стела 100×60×6 см"_s;
        QTest::newRow("101×60×5") << 1 << 101.0 << 5.0 << u"BLG-19"_s << u"стела 101×60×5 см"_s;
        QTest::newRow("100×60×8") << 1 << 100.0 << 8.0 << u"BLG-19"_s << u"стела 100×60×8 см"_s;
        QTest::newRow("101×60×6") << 1 << 101.0 << 6.0 << u"BLG-20"_s << u"стела 101×60×6 см"_s;
        QTest::newRow("100×60×9") << 1 << 100.0 << 9.0 << u"BLG-20"_s << u"стела 100×60×9 см"_s;
        // A double stela is 120 wide and has its own pair of codes, parted at 5 cm. The 5.5 row is
        // over the limit, and its note rounds the thickness to 6.
        QTest::newRow("two, thickness 5") << 2 << 100.0 << 5.0 << u"BLG-21"_s << u"двойной, стела 100×120×5 см"_s;
        QTest::newRow("two, thickness 5.5") << 2 << 100.0 << 5.5 << u"BLG-22"_s << u"двойной, стела 100×120×6 см"_s;
    }

    void stelaWork()
    {
        QFETCH(int, persons);
        QFETCH(double, height);
        QFETCH(double, thickness);
        QFETCH(QString, code);
        QFETCH(QString, note);
        ConfiguratorState state = designWithPrices();
        // The person count goes first because it changes the monument itself, as the width of 120
        // in the notes for two shows. Height and thickness are set afterwards, so the row's values
        // are the ones that count.
        applyPersonCount(state, persons);
        state.monument.stelaHeightCm = height;
        state.monument.stelaThicknessCm = thickness;
        const QList<AutoWork> works = autoWorks(state);
        QCOMPARE(works.first().item.code, code);
        QCOMPARE(works.first().qty, 1.0);
        QVERIFY(works.first().defaultOn);
        QCOMPARE(works.first().note, note);
        // Exactly one stela work may be derived. Two codes at once would charge the installation
        // twice, and a check of the first entry alone would not notice it.
        for (const QString &other : { u"BLG-18"_s, u"BLG-19"_s, u"BLG-20"_s, u"BLG-21"_s, u"BLG-22"_s }) {
            if (other != code)
                QVERIFY(!findWork(state, other));
        }
    }

    void plateWork_data()
    {
        QTest::addColumn<bool>("cvetnikOn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("position");
        QTest::addColumn<double>("thickness");
        QTest::addColumn<QString>("expected"); // "code qty note", empty for none

        // An open bed has no plate, so no plate work is expected even though plate fields are
        // filled in. The same goes for the last row, where the whole bed is off and its type no
        // longer matters.
        QTest::newRow("open bed") << true << u"открытый"_s << u"full"_s << u"head"_s << 5.0 << QString();
        QTest::newRow("closed, part cover")
            << true << u"закрытый"_s << u"part"_s << u"head"_s << 5.0 << u"BLG-25 1 полунадгробная 5 см"_s;
        QTest::newRow("plate alone") << true << u"плита"_s << u"full"_s << u"head"_s << 5.0
                                     << u"BLG-26 1 плита 5 см"_s;
        QTest::newRow("closed, two plates, 6 cm")
            << true << u"закрытый"_s << u"full"_s << u"both"_s << 6.0 << u"BLG-27 2 плита 6 см, две"_s;
        QTest::newRow("bed off") << false << u"плита"_s << u"full"_s << u"head"_s << 5.0 << QString();
    }

    void plateWork()
    {
        QFETCH(bool, cvetnikOn);
        QFETCH(QString, type);
        QFETCH(QString, cover);
        QFETCH(QString, position);
        QFETCH(double, thickness);
        QFETCH(QString, expected);
        ConfiguratorState state = designWithPrices();
        // The fields are written directly through this reference, without the setters, so each row
        // sets up exactly the combination it names.
        MonumentState &m = state.monument;
        m.cvetnikOn = cvetnikOn;
        m.cvetnikType = type;
        m.plateCover = cover;
        m.platePosition = position;
        m.plateLengthCm = position == u"both"_s ? 60 : 100; // shorter than the bed: two plates
        m.plateThicknessCm = thickness;
        m.cvetnikAccessory = u"balls"_s;
        // A second plate needs both the position and the closed type. This confirms the setup
        // before the quantity of 2 is checked, so a failure here points to the plate rule and not
        // to the works.
        QCOMPARE(showPlate2(state), position == u"both"_s && type == u"закрытый"_s);
        QStringList plateWorks;
        for (const AutoWork &work : autoWorks(state)) {
            // Gathers all three plate codes and not just the expected one, so a row also fails
            // when a second plate work slips in.
            if (QStringList { u"BLG-25"_s, u"BLG-26"_s, u"BLG-27"_s }.contains(work.item.code))
                plateWorks.append(work.item.code + u' ' + qtyWord(work.qty) + u' ' + work.note);
        }
        QCOMPARE(plateWorks, expected.isEmpty() ? QStringList {} : QStringList { expected });
        // The balls belong to the bed and not to the plate: they are there in the open row, which
        // has no plate work, and disappear only with the bed. They come as a pair, so the quantity
        // is 2.
        const std::optional<AutoWork> balls = findWork(state, u"BLG-39"_s);
        QCOMPARE(bool(balls), cvetnikOn);
        if (balls) {
            QCOMPARE(balls->note, u"шары, 2 шт"_s);
            QCOMPARE(balls->qty, 2.0);
        }
    }

    // A fresh design with the whole price list: the stela, the optional mounting works and the
    // landscaping estimate's works; only the stela counts.
    void freshDesignList()
    {
        ConfiguratorState state = designWithPrices();
        // The order is part of the check: stela, mounting works, BLG-01, then the estimate's
        // works. BLG-19 follows from the default 100×60×8 stela, and the landscaping quantities
        // are those of the default plot.
        QCOMPARE(workLines(state),
            (QStringList { u"BLG-19 1 on"_s, u"BLG-32 1 off"_s, u"BLG-33 1 off"_s, u"BLG-01 1 off"_s,
                u"BLG-02 7.4 off"_s, u"BLG-36 2.5 off"_s, u"BLG-37 2.5 off"_s, u"BLG-34 1 off"_s,
                u"BLG-40 2.5 off"_s }));
        QCOMPARE(autoWorks(state).first().note, u"стела 100×60×8 см"_s);
        QCOMPARE(worksTotal(state), 100.0);

        // The landscaping works are derived whether or not "Благоустройство" is on.
        state.sections.landscapingOn = true;
        QCOMPARE(autoWorks(state).size(), 9);
        // Switching the section off affects the money and not the list: the total falls to 0 while
        // the nine works stay derived, so nothing has to be rebuilt when it is switched on again.
        state.sections.worksOn = false;
        QCOMPARE(worksTotal(state), 0.0);
        QCOMPARE(autoWorks(state).size(), 9);

        // Without the monument only the always-derived works stay.
        state.sections.monumentOn = false;
        // BLG-01 moving to the front shows that the stela and the two mounting works ahead of it
        // are gone.
        QCOMPARE(workLines(state).first(), u"BLG-01 1 off"_s);

        ConfiguratorState noPrices;
        QVERIFY(autoWorks(noPrices).isEmpty());
        QCOMPARE(worksTotal(noPrices), 0.0);
    }

    // A fence of the forged group brings its installation and the optional painting, priced
    // by the running metres.
    void fenceWorks()
    {
        ConfiguratorState state = designWithPrices();
        state.sections.fenceOn = true;
        // Turning the section on is not enough. The works wait for a chosen model, just as the
        // estimate in designEstimate ignores a fence without one.
        QVERIFY(!findWork(state, u"BLG-29"_s)); // no model yet
        state.fence.fenceModel = fenceModelItem(u"fences-forged"_s);
        const std::optional<AutoWork> install = findWork(state, u"BLG-29"_s);
        const std::optional<AutoWork> paint = findWork(state, u"BLG-38"_s);
        QVERIFY(install && paint);
        QCOMPARE(install->qty, 5.4);
        QVERIFY(install->defaultOn);
        QVERIFY(!paint->defaultOn);
        // The fence's works come before the optional mounting works.
        const QStringList lines = workLines(state);
        // Position 0 is the stela, so the slice starts at 1 and ends with the first mounting work
        // to show where the fence's works stop.
        QCOMPARE(lines.mid(1, 3), (QStringList { u"BLG-29 5.4 on"_s, u"BLG-38 5.4 off"_s, u"BLG-32 1 off"_s }));
        // The stela's 100 plus 5.4 m at 100 is 640. The painting has the same quantity but is off
        // by default and adds nothing.
        QCOMPARE(worksTotal(state), 100.0 + 100.0 * 5.4);
    }

    void quantityButtons()
    {
        ConfiguratorState state = designWithPrices();
        AutoWork stela = *findWork(state, u"BLG-19"_s);
        // A step is 1 and the floor is 0.5. From 1 the first minus would reach 0 and stops at 0.5,
        // the second changes nothing, and plus then leads to 1.5, not back to 1. At a price of 100
        // that is the 150 checked below.
        workQtyMinus(state, stela);
        QCOMPARE(findWork(state, u"BLG-19"_s)->qty, 0.5);
        workQtyMinus(state, *findWork(state, u"BLG-19"_s));
        QCOMPARE(findWork(state, u"BLG-19"_s)->qty, 0.5);
        workQtyPlus(state, *findWork(state, u"BLG-19"_s));
        QCOMPARE(findWork(state, u"BLG-19"_s)->qty, 1.5);
        QCOMPARE(worksTotal(state), 150.0);
        // Resetting removes the entry from workQty instead of storing 1, so the quantity follows
        // the design again from here on.
        resetWorkQty(state, u"BLG-19"_s);
        QCOMPARE(findWork(state, u"BLG-19"_s)->qty, 1.0);
        QVERIFY(state.works.workQty.isEmpty());

        // Any design change drops every override.
        workQtyPlus(state, *findWork(state, u"BLG-40"_s));
        QCOMPARE(findWork(state, u"BLG-40"_s)->qty, 3.5);
        // A stela 70 wide enlarges the footprint to 70×120 = 0.84 m², so the derived area is 3.22
        // − 0.84 = 2.38, shown as 2.4. The 3.5 set by hand belonged to the old area and is dropped
        // by the setter itself.
        setDimension(state, MonumentDimension::StelaWidth, 70);
        QCOMPARE(findWork(state, u"BLG-40"_s)->qty, 2.4);
        QVERIFY(state.works.workQty.isEmpty());
    }

    // Switches survive a change of the design while their work stays in the list; a work that
    // left the list comes back as it is by default.
    void switchesAcrossChanges()
    {
        ConfiguratorState state = designWithPrices();
        // The third argument is the work's default and the fourth the wanted state. Turning off a
        // work that is on by default is remembered in worksOff, and turning on an optional one in
        // worksAdded. With the stela off and BLG-32 on, the total is again 100, but from the other
        // work.
        setWorkEnabled(state, u"BLG-19"_s, true, false);
        setWorkEnabled(state, u"BLG-32"_s, false, true);
        QCOMPARE(worksTotal(state), 100.0);
        // Writing the field directly does not touch the overrides, so the reset has to be called
        // by hand. The setters used elsewhere do it themselves.
        state.plot.plotType = PlotType::twin;
        resetWorksOverrides(state);
        QVERIFY(!workEnabled(state, u"BLG-19"_s, true));
        QVERIFY(workEnabled(state, u"BLG-32"_s, false));

        state.sections.fenceOn = true;
        state.fence.fenceModel = fenceModelItem(u"fences-metal"_s);
        resetWorksOverrides(state);
        setWorkEnabled(state, u"BLG-38"_s, false, true);
        QVERIFY(workEnabled(state, u"BLG-38"_s, false));
        // The reset with the fence off is the step that matters: BLG-38 is not derived at that
        // moment, so its switch is forgotten. Without it, turning the fence off and on again would
        // go unnoticed and the painting would still be on.
        state.sections.fenceOn = false;
        resetWorksOverrides(state);
        state.sections.fenceOn = true;
        resetWorksOverrides(state);
        QVERIFY(!workEnabled(state, u"BLG-38"_s, false));
        QVERIFY(!workEnabled(state, u"BLG-19"_s, true)); // still derived all along

        // A stela that changes its code forgets the old code's switch.
        setDimension(state, MonumentDimension::StelaThickness, 5);
        QVERIFY(findWork(state, u"BLG-18"_s));
        QVERIFY(!state.works.worksOff.contains(u"BLG-19"_s));

        // Without a price list the switches are kept as they are.
        ConfiguratorState empty;
        // With no prices nothing is derived, so dropping the switches of unlisted works would wipe
        // all of them, for example before the list has loaded. Quantities are cleared all the
        // same, as they are on every reset.
        empty.works.worksOff.insert(u"BLG-19"_s);
        empty.works.workQty.insert(u"BLG-19"_s, 2);
        resetWorksOverrides(empty);
        QVERIFY(empty.works.worksOff.contains(u"BLG-19"_s));
        QVERIFY(empty.works.workQty.isEmpty());
    }

    // An override never brings back a work whose derived quantity went to 0; the next reset
    // drops it.
    void overrideOfAVanishedWork()
    {
        ConfiguratorState state = designWithPrices();
        workQtyPlus(state, *findWork(state, u"BLG-40"_s));
        // Written directly so that no reset runs. That leaves the override of BLG-40 in the state
        // while the work itself is not derived, which is the situation under test.
        state.monument.stelaWidthCm = 400; // wider than the plot: no cover area left
        state.monument.cvetnikLengthCm = 400;
        QVERIFY(!findWork(state, u"BLG-40"_s));
        QVERIFY(state.works.workQty.contains(u"BLG-40"_s));
        resetWorksOverrides(state);
        QVERIFY(!state.works.workQty.contains(u"BLG-40"_s));
    }

    // A work missing from the price list is not listed; one without a price is listed, adds
    // nothing and says so.
    void unpricedAndMissingWorks()
    {
        ConfiguratorState state = designWithPrices();
        // The two cases are set up side by side: BLG-32 is taken out of the list, while BLG-19
        // stays in it with a price of 0. BLG-01 is switched on so that the total has one priced
        // work to count.
        state.catalog.blgWorks.remove(u"BLG-32"_s);
        state.catalog.blgWorks[u"BLG-19"_s].basePrice = 0;
        setWorkEnabled(state, u"BLG-01"_s, false, true);
        QVERIFY(!findWork(state, u"BLG-32"_s));
        const AutoWork stela = *findWork(state, u"BLG-19"_s);
        QVERIFY(workUnpriced(stela));
        QCOMPARE(workAmountText(state, stela), u"— цены нет"_s);
        // The price part is left out of the subtitle when there is none; the priced BLG-01 below
        // shows the full form. BLG-33 has a price but is off, so its amount reads 0 BYN and not
        // the text for a missing price.
        QCOMPARE(workSubtitle(stela), u"стела 100×60×8 см · 1 шт"_s);
        const AutoWork old = *findWork(state, u"BLG-01"_s);
        QCOMPARE(workSubtitle(old), u"если есть старый памятник · 1 шт × 100 BYN"_s);
        QCOMPARE(workAmountText(state, old), u"100 BYN"_s);
        QCOMPARE(workAmountText(state, *findWork(state, u"BLG-33"_s)), u"0 BYN"_s);
        QCOMPARE(worksTotal(state), 100.0);
    }

    // ---- Views ----

    void panelReportsChoices()
    {
        // Declared before the panel, whose callback writes into it by reference, so it is
        // destroyed after the panel. The panel is tested without a model: it reports a full choice
        // and is given new values through setValue.
        QList<LandscapingChoice> reported;
        LandscapingWorksPanel panel(m_clock, [&reported](const LandscapingChoice &c) { reported.append(c); });
        panel.resize(480, 600);
        // The panel has to be shown, because isVisible is false for every child of a hidden window
        // and the visibility checks below would tell nothing.
        panel.show();
        LandscapingChoice choice;
        panel.setValue(choice, 2.5);
        QCOMPARE(requireChild<QLabel>(&panel, u"ls-title"_s)->text(),
            u"Участок: основание и покрытие · площадь покрытия 2,5 м²"_s);
        auto *foundation = requireChild<QComboBox>(&panel, u"ls-Фундамент"_s);
        QCOMPARE(foundation->count(), 5);
        QCOMPARE(requireChild<QComboBox>(&panel, u"ls-Покрытие"_s)->currentText(), u"нет"_s);
        // The beam counter and the screed slider belong to one choice each, so with the default
        // choice they exist but are hidden. They appear after the second setValue.
        auto *beamsMinus = requireChild<QToolButton>(&panel, u"ls-Балок-minus"_s);
        QVERIFY(!beamsMinus->isVisible());
        QVERIFY(!requireChild<DimSlider>(&panel, u"ls-screed"_s)->isVisible());

        foundation->setFocus();
        QTest::keyClick(foundation, Qt::Key_Down); // the next entry, as a keyboard user picks it
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.last().foundation, LsFoundation::strip);

        // Puts several limits into one value: beams at their lowest, benches at their highest,
        // tables at 0 and a screed beyond the slider's range.
        choice.foundation = LsFoundation::beams;
        choice.beams = 1;
        choice.benches = 9;
        choice.base = LsBase::screed;
        choice.screedCm = 20; // shown clamped
        panel.setValue(choice, 2.5);
        QVERIFY(beamsMinus->isVisible());
        QCOMPARE(requireChild<QLabel>(&panel, u"ls-Балок"_s)->text(), u"Балок: 1"_s);
        QTest::mouseClick(beamsMinus, Qt::LeftButton);
        // The last report before this click carried the default of 2 beams, so reading 1 shows
        // that the click did report and kept the limit.
        QCOMPARE(reported.last().beams, 1); // never below one
        auto *benchesPlus = requireChild<QToolButton>(&panel, u"ls-Скамейка-plus"_s);
        QVERIFY(!benchesPlus->isEnabled());
        auto *tablesMinus = requireChild<QToolButton>(&panel, u"ls-Стол-minus"_s);
        QVERIFY(!tablesMinus->isEnabled());
        QTest::mouseClick(requireChild<QToolButton>(&panel, u"ls-Стол-plus"_s), Qt::LeftButton);
        QCOMPARE(reported.last().tables, 1);
        // A report carries the whole choice and not only the changed field. Benches at 9 come
        // through along with the new table, so the receiver can replace its value as it is.
        QCOMPARE(reported.last().benches, 9);
        auto *screed = requireChild<DimSlider>(&panel, u"ls-screed"_s);
        QVERIFY(screed->isVisible());
        // The slider spans 3 to 12 cm, so the stored 20 is shown as 12.
        QCOMPARE(screed->shownValue(), 12.0);
        screed->slider()->setValue(screed->slider()->minimum());
        // The slider reports only after its debounce time has passed. Advancing the fake clock by
        // that amount lets the report through without a real wait.
        m_clock->advance(DimSlider::debounceWait);
        QCOMPARE(reported.last().screedCm, 3.0);
        QCOMPARE(reported.last().foundation, LsFoundation::beams);
    }

    // The works rows switch, step and reset their work in the design; the panel's choice
    // reaches the design with a reset of the overrides.
    void workRows()
    {
        auto model = modelWithPrices();
        WorksSectionView view(*model);
        // The view does not redraw by itself here: a change in the model reaches the rows through
        // this connection. The view is also the context object, so the connection ends with it,
        // and being declared after the model it is destroyed first.
        QObject::connect(model.get(), &ConfiguratorModel::changed, &view, [&view] { view.refresh(); });
        view.resize(800, 900);
        view.show();
        QCOMPARE(view.rowCodes(),
            (QStringList { u"BLG-19"_s, u"BLG-32"_s, u"BLG-33"_s, u"BLG-01"_s, u"BLG-02"_s,
                u"BLG-36"_s, u"BLG-37"_s, u"BLG-34"_s, u"BLG-40"_s }));
        QWidget *stela = view.row(u"BLG-19"_s);
        QVERIFY(requireChild<QCheckBox>(stela, u"work-check"_s)->isChecked());
        QCOMPARE(requireChild<QLabel>(stela, u"work-subtitle"_s)->text(), u"стела 100×60×8 см · 1 шт × 100 BYN"_s);
        QCOMPARE(requireChild<QLabel>(stela, u"work-amount"_s)->text(), u"100 BYN"_s);
        auto *reset = requireChild<QToolButton>(stela, u"work-reset"_s);
        QVERIFY(!reset->isVisible());
        // One press takes the quantity from 1 to the floor of 0.5, which gives 50 BYN. Only with
        // an override in place is the reset button offered.
        QTest::mouseClick(requireChild<QToolButton>(stela, u"work-minus"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(stela, u"work-amount"_s)->text(), u"50 BYN"_s);
        QVERIFY(reset->isVisible());
        QCOMPARE(reset->toolTip(), u"Количество как по комплексу"_s);
        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(model->state().works.workQty.size(), 0);
        QVERIFY(!reset->isVisible());
        // Compares the widget pointers. The row and the buttons fetched from it above are used
        // again after refreshes, and a keyboard user would lose focus if rows were rebuilt.
        QCOMPARE(view.row(u"BLG-19"_s), stela); // the same row, kept in place

        QWidget *old = view.row(u"BLG-01"_s);
        // The step buttons are hidden while a work is off, and its amount is 0. Checking the box
        // stores the code in worksAdded, shows the buttons and brings the total to 200 together
        // with the stela.
        QVERIFY(!requireChild<QToolButton>(old, u"work-plus"_s)->isVisible());
        QCOMPARE(requireChild<QLabel>(old, u"work-amount"_s)->text(), u"0 BYN"_s);
        QTest::mouseClick(requireChild<QCheckBox>(old, u"work-check"_s), Qt::LeftButton);
        QVERIFY(model->state().works.worksAdded.contains(u"BLG-01"_s));
        QVERIFY(requireChild<QToolButton>(old, u"work-plus"_s)->isVisible());
        QCOMPARE(worksTotal(model->state()), 200.0);

        // Gravel from the panel adds its bags after the gravel work.
        auto *cover = requireChild<QComboBox>(view.panel(), u"ls-Покрытие"_s);
        cover->setFocus();
        // Gravel is six entries below none in the list. Every key press picks the next cover and
        // changes the design, so the rows are refreshed along the way too.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(cover, Qt::Key_Down);
        QCOMPARE(model->state().landscape.landscaping.cover, LsCover::gravel);
        QCOMPARE(view.rowCodes().mid(8), (QStringList { u"BLG-40"_s, u"BLG-28"_s }));
        // The panel's choice resets the overrides, but BLG-01 is still derived with the new cover,
        // so its switch survives.
        QVERIFY(model->state().works.worksAdded.contains(u"BLG-01"_s));
    }

    void worksNotices_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("emptyText"); // empty: rows shown
        QTest::newRow("no list") << false << false << false << u"Прайс работ (BLG-*) не найден в каталоге услуг."_s;
        // A failed load has its own text, which sends the user to manual entry, while the plain
        // empty text says that the catalog holds no such works. The next row shows that a failure
        // with a list at hand keeps the rows.
        QTest::newRow("no list, failed") << false << true << false
            << u"Прайс работ не подгружен из каталога — авто-смета недоступна. Установку/доставку заполните вручную ниже."_s;
        QTest::newRow("failed reload keeps the list") << true << true << false << QString();
        QTest::newRow("cut list") << true << false << true << QString();
    }

    void worksNotices()
    {
        QFETCH(bool, withList);
        QFETCH(bool, failed);
        QFETCH(bool, truncated);
        QFETCH(QString, emptyText);
        ConfiguratorModel model(*m_container);
        // The state is complete before the view is built, so no refresh connection is needed here.
        model.update([&](ConfiguratorState &s) {
            if (withList)
                s.catalog.blgWorks = fullPriceList();
            s.catalog.blgWorksFailed = failed;
            s.catalog.blgWorksTruncated = truncated;
        });
        WorksSectionView view(model);
        view.resize(480, 800);
        view.show();
        // The error notice depends on the failure alone and appears with or without rows. The
        // empty text and the panel depend on the list, so the two are checked separately.
        QCOMPARE(requireChild<TintedNotice>(&view, u"works-load-error"_s)->isVisible(), failed);
        QCOMPARE(requireChild<TintedNotice>(&view, u"works-truncated"_s)->isVisible(), truncated);
        auto *empty = requireChild<QLabel>(&view, u"works-empty-text"_s);
        QCOMPARE(empty->isVisible(), !emptyText.isEmpty());
        if (!emptyText.isEmpty())
            QCOMPARE(empty->text(), emptyText);
        QCOMPARE(view.panel()->isVisible(), withList);
        QCOMPARE(view.rowCodes().isEmpty(), !withList);
    }

    // A priced service becomes a line through the picker; one without a price says so and adds
    // nothing; the row's buttons step and remove the line.
    void manualLinesThroughThePicker()
    {
        CatalogItem priced = blgItem(13, 45);
        priced.name = u"Укладка плитки"_s;
        CatalogItem free = blgItem(14, 0);
        free.name = u"Уборка"_s;
        // Replaces the container from init with one whose services are these two items, in this
        // order: row 0 of the picker is the priced one and row 1 the free one. It has to come
        // before the model, which is built on the container.
        startContainer({ landscapingServicesProvider.overrideWithValue(QList<CatalogItem> { priced, free }) });
        ConfiguratorModel model(*m_container);
        model.update([](ConfiguratorState &s) { s.sections.landscapingOn = true; });
        QWidget window;
        window.resize(800, 700);
        // The window is the parent and owns the view. The sheet and the snack text are looked up
        // from the same window, so both are found however the view opens them.
        auto *view = new LandscapingSectionView(model, &window);
        view->resize(800, 400);
        QObject::connect(&model, &ConfiguratorModel::changed, view, [view] { view->refresh(); });
        window.show();
        QVERIFY(requireChild<TintedNotice>(view, u"ls-lines-empty"_s)->isVisible());

        // Opens the picker and chooses a row by keyboard. Each wait covers one stage: the sheet
        // exists, its items are loaded, the row has been laid out. Only then can Return act on the
        // current index.
        const auto pickRow = [&](int row) {
            QTest::mouseClick(view->addButton(), Qt::LeftButton);
            BottomSheet *sheet = nullptr;
            QVERIFY(waitUntil([&] { return (sheet = window.findChild<BottomSheet *>()) != nullptr; }));
            auto *body = requireChild<CatalogPickerSheet>(sheet, u"catalog-picker-sheet"_s);
            QTRY_COMPARE(body->view(), CatalogPickerSheet::View::Items);
            QListView *list = body->itemView();
            QTRY_VERIFY(list->visualRect(list->model()->index(row, 0)).width() > 0);
            list->setFocus();
            list->setCurrentIndex(list->model()->index(row, 0));
            QTest::keyClick(list, Qt::Key_Return);
            // The lookup comes first because the sheet may already have been deleted. In that case
            // the condition is met and the old pointer is not touched.
            QVERIFY(waitUntil([&] { return window.findChild<BottomSheet *>() == nullptr || !sheet->isVisible(); }));
        };

        // The refused item goes first, while the list is still empty, so an added line could not
        // be mistaken for another one.
        pickRow(1);
        QTRY_COMPARE(latestSnackText(&window), LandscapingSectionView::noPriceText());
        QVERIFY(model.state().landscape.landscapeLines.isEmpty());

        pickRow(0);
        QTRY_COMPARE(view->rowCount(), 1);
        QVERIFY(!requireChild<TintedNotice>(view, u"ls-lines-empty"_s)->isVisible());
        QWidget *line = requireChild<QWidget>(view, u"ls-line-0"_s);
        QCOMPARE(requireChild<QLabel>(line, u"ls-line-subtitle"_s)->text(), u"1 шт × 45 BYN"_s);
        // A new line starts at 1 and minus leaves it there, as in manualLines. Plus then makes 2 ×
        // 45 = 90, which the row and landscapeTotal both have to show.
        QTest::mouseClick(requireChild<QToolButton>(line, u"ls-line-minus"_s), Qt::LeftButton);
        QCOMPARE(model.state().landscape.landscapeLines[0].qty, 1.0);
        QTest::mouseClick(requireChild<QToolButton>(line, u"ls-line-plus"_s), Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(line, u"ls-line-total"_s)->text(), u"90 BYN"_s);
        QCOMPARE(landscapeTotal(model.state()), 90.0);
        // Removing the last line brings the empty notice back, so the section returns to the look
        // it had at the start.
        QTest::mouseClick(requireChild<QToolButton>(line, u"ls-line-remove"_s), Qt::LeftButton);
        QCOMPARE(view->rowCount(), 0);
        QVERIFY(requireChild<TintedNotice>(view, u"ls-lines-empty"_s)->isVisible());
    }
};

LAPIDOR_TEST_MAIN(TestLandscapingWorks)
} // namespace tst_landscaping_works
#include "tst_landscaping_works.moc"
