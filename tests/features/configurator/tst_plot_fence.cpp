/*
 * Checks how the configurator sizes, prices and limits a fence and its plot, first through plain
 * functions, then through the widgets. A perimeter is spread over the plot's proportions into
 * outer sides, and from those follow the gate, the running metres, the works, the price and the
 * over-plot message. A visit's checklist becomes PlotLimits, which set the plot's size, the slider
 * ranges and the warnings. The widget tests build a model on a provider container, connect the
 * model's changed signal to the view's refresh, work the controls and then read state and labels.
 * Slider moves are debounced, so a test advances the fake clock or sends the release signal.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/domain/plot_scene.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/fence_section_view.h"
#include "features/configurator/presentation/plot_card.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/site_visits/domain/plot_limits.h"
#include "features/site_visits/domain/visit_checklist.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/qtest_configurator.h"
#include "support/qtest_json.h"
#include "support/widget_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using site_visits::PlotLimits;
using site_visits::VisitChecklist;

namespace tst_plot_fence {

using OptText = std::optional<QString>;
using OptLimits = std::optional<PlotLimits>;
} // namespace tst_plot_fence
// The macro specialises a Qt template, which must happen in the global namespace and before the
// type is first used in a column, so the namespace is closed after the aliases and opened again
// below.
Q_DECLARE_METATYPE(tst_plot_fence::OptLimits)
namespace tst_plot_fence {

namespace {

// The head side is fixed at north, so the rows differ in size alone; fenceAndPlotJson() expects
// that side in the scene's JSON.
PlotSize plotOf(double width, double length)
{
    return {width, length, lapidor::HeadSide::north};
}

// The tests lean on these values: the id f1 is expected in the fence spec, the code and price in
// the section's subtitle, and a price of 100 makes a total 100 times the running metres at 40 cm.
CatalogItem fenceModel(const QString &group, double price = 100)
{
    CatalogItem item;
    item.id = u"f1"_s;
    item.code = u"ОГ-1"_s;
    item.group = group;
    item.name = u"Ограда гранитная"_s;
    item.uom = u"м.п."_s;
    item.basePrice = price;
    return item;
}

// Passing {} as maxHeight means that no height limit is known.
PlotLimits limitsOf(int width, int length, std::optional<int> maxHeight, bool lawn,
    bool insideFence = false)
{
    // PlotLimits is filled by position, and its third member is insideFence, which comes last
    // among this helper's parameters. Reordering the struct's members would shift these values.
    return {width, length, insideFence, maxHeight, lawn};
}

// Holds for a perimeter of 1600 on the single plot only, since both the derived sides 303×497 and
// the plot's 140×230 are written into the text.
const QString overPlot1600 = u"Ограда 303×497 см больше участка 140×230 см — за границы участка "
                             u"ограду не ставят (Правила МЖКХ №17, п. 26)."_s;
// Carries no height, because on a lawn the ban applies to a fence of any height.
const QString lawnFence = u"На газонном кладбище ограды не ставят (Правила МЖКХ №17, пп. 2, 17) — "
                          u"уберите ограду или проверьте тип кладбища."_s;

// Takes the height as the message shows it, in whole centimetres: a fence of 40.4 cm is expected
// as fenceRuleText(40).
QString fenceRuleText(int height)
{
    return u"Ограда %1 см выше 40 см (Правила МЖКХ №17, п. 26)."_s.arg(height);
}

// Both numbers are whole centimetres, so for a height of 180.4 against a limit of 180 the expected
// text shows 180 twice.
QString heightRuleText(int height, int limit)
{
    return u"Высота %1 см выше предела кладбища %2 см (по выезду) — проверьте правила кладбища."_s
        .arg(height)
        .arg(limit);
}

} // namespace

// Qt Test runs the private slots one by one and pairs a slot with the one of the same name ending
// in _data, which supplies its rows. The members above the slots are shared by the tests and set
// afresh in init().
class TestPlotFence : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeClock> m_clock;
    // Filled completely in makeContainer() before it is handed to the container, which receives it
    // as a pointer to const.
    std::shared_ptr<FeatureEntries> m_entries;
    // Declared after the clock and the entries, so it is destroyed before them.
    std::unique_ptr<ProviderContainer> m_container;

    // What the fake visit picker was shown and what it answers.
    QList<DoneSiteVisit> m_visits;
    // Index into m_visits; empty means that the picker is closed without a choice. The fake
    // returns the visit at this index even if a reason was given against it, so a test has to pick
    // a selectable one.
    std::optional<int> m_pickIndex;
    // One text per visit, in the order of m_visits: the reason against the visit if there is one,
    // otherwise its size.
    QStringList m_subtitles;
    // Kept beside m_subtitles because a reason and a size are both plain text there; an empty
    // entry here marks a visit that can be chosen.
    QList<OptText> m_reasons;

    // Without a picker pickDoneVisit stays unset, and PlotCard then makes no visit button, as
    // plotCardChoices() checks. m_clock must be set before the call: the override copies the
    // pointer, so a clock assigned to m_clock later would not reach this container.
    void makeContainer(bool withVisitPicker)
    {
        m_entries = std::make_shared<FeatureEntries>();
        if (withVisitPicker) {
            // Plays the visit picker. It awaits nothing and asks the card's callbacks about the
            // visits before it looks at m_pickIndex, so even a picker closed without a choice
            // leaves its records.
            m_entries->pickDoneVisit = [this](QWidget *, ProviderContainer &,
                                           std::function<QString(const DoneSiteVisit &)> subtitle,
                                           std::function<OptText(const DoneSiteVisit &)> reason)
                -> QCoro::Task<std::optional<DoneSiteVisit>> {
                for (const DoneSiteVisit &visit : m_visits) {
                    // The reason is asked first, and a visit that has one is not passed to
                    // subtitle(), which would have no size to show for it.
                    const OptText why = reason(visit);
                    m_reasons.append(why);
                    m_subtitles.append(why ? *why : subtitle(visit));
                }
                if (!m_pickIndex)
                    co_return std::nullopt;
                // at() needs an index inside m_visits, so a test that sets m_pickIndex must fill
                // the list first.
                co_return m_visits.at(*m_pickIndex);
            };
        }
        // The pointers are converted to the types the overrides are given, Clock and const
        // FeatureEntries, while m_clock keeps the FakeClock type. Both point to the same clock, so
        // advancing m_clock moves the time for the widgets too.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(m_entries)),
        });
    }

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so picker records
    // do not leak from one row to the next. The clock is made first because makeContainer() copies
    // its pointer.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_visits.clear();
        m_pickIndex.reset();
        m_subtitles.clear();
        m_reasons.clear();
        makeContainer(true);
    }

    // Runs after the test's slot has returned, when the local models and views built on the
    // container are already gone.
    void cleanup() { m_container.reset(); }

    // ---- The fence estimate ----

    void fenceFromPerimeter_data()
    {
        // Values have to be streamed in exactly the column's type, hence 600.0 for a double here
        // and OptText(...) or OptLimits(...) further down: Qt Test compares the types at run time
        // and converts nothing.
        QTest::addColumn<PlotSize>("plot");
        QTest::addColumn<double>("perimeter");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("outerWidth");
        QTest::addColumn<double>("outerLength");
        QTest::addColumn<double>("gate");
        QTest::addColumn<double>("runMeters");
        QTest::addColumn<double>("heightFactor");
        QTest::addColumn<QString>("description");

        // 140 × 600 / 740 is 113.5: the half goes up.
        QTest::newRow("single plot, 600") << plotOf(140, 230) << 600.0 << 40.0 << 114.0 << 186.0
                                          << 60.0 << 5.4 << 1.0
                                          << u"114×186 см, калитка 60 см, 5.4 м.п., выс 40 см"_s;
        // Half of 1600 is 800; 800 × 140 / 370 = 302.7 and 800 × 230 / 370 = 497.3 give 303×497.
        // The run is 1600 − 60 = 1540 cm, or 15.4 m, and the height factor is 60 / 40 = 1.5.
        QTest::newRow("single plot, 1600, height 60")
            << plotOf(140, 230) << 1600.0 << 60.0 << 303.0 << 497.0 << 60.0 << 15.4 << 1.5
            << u"303×497 см, калитка 60 см, 15.4 м.п., выс 60 см"_s;
        // The gate can't be wider than the foot side. That side is 210 × 20 / 420 = 10 cm, so the
        // gate shrinks from 60 to 10, and 420 − 10 = 410 cm makes a run of 4.1 m.
        QTest::newRow("foot narrower than the gate")
            << plotOf(20, 400) << 420.0 << 40.0 << 10.0 << 200.0 << 10.0 << 4.1 << 1.0
            << u"10×200 см, калитка 10 см, 4.1 м.п., выс 40 см"_s;
        // A 0×0 plot has no proportions and would lead to a division by zero, so the perimeter is
        // split into four equal sides: 600 / 4 = 150.
        QTest::newRow("0×0 plot: a square")
            << plotOf(0, 0) << 600.0 << 40.0 << 150.0 << 150.0 << 60.0 << 5.4 << 1.0
            << u"150×150 см, калитка 60 см, 5.4 м.п., выс 40 см"_s;
        // 605 / 4 = 151.25 becomes 151, and the run is taken from the rounded sides: 4 × 151 − 60
        // = 544 cm, or 5.4 m. Taken from the raw perimeter it would be 545 cm, a half tenth that
        // goes up to 5.5.
        QTest::newRow("sides in whole centimetres") << plotOf(100, 100) << 605.0 << 40.0 << 151.0
                                                    << 151.0 << 60.0 << 5.4 << 1.0
                                                    << u"151×151 см, калитка 60 см, 5.4 м.п., выс 40 см"_s;
        // 315 cm: the half tenth goes up (3.15 in binary is a hair below).
        QTest::newRow("run ends in a half tenth")
            << plotOf(10, 100) << 330.0 << 40.0 << 15.0 << 150.0 << 15.0 << 3.2 << 1.0
            << u"15×150 см, калитка 15 см, 3.2 м.п., выс 40 см"_s;
        // NaN counts as no fence, just like the negative perimeter below: sides, gate and run are
        // 0, and the description says that there is no gate. The height of 0 is estimated as 40
        // cm, which gives a factor of 1.0.
        QTest::newRow("no perimeter, no height")
            << plotOf(140, 230) << std::numeric_limits<double>::quiet_NaN() << 0.0 << 0.0 << 0.0
            << 0.0 << 0.0 << 1.0 << u"0×0 см, калитка нет, 0.0 м.п., выс 40 см"_s;
        QTest::newRow("negative perimeter") << plotOf(140, 230) << -600.0 << 40.0 << 0.0 << 0.0
                                            << 0.0 << 0.0 << 1.0
                                            << u"0×0 см, калитка нет, 0.0 м.п., выс 40 см"_s;
    }

    void fenceFromPerimeter()
    {
        QFETCH(PlotSize, plot);
        QFETCH(double, perimeter);
        QFETCH(double, height);
        const FenceSpec spec = FenceSpec::fromLegacyPerimeter(plot, u"f1"_s, perimeter, height);
        QTEST(spec.outerWidthCm, "outerWidth");
        QTEST(spec.outerLengthCm, "outerLength");
        QTEST(spec.gateOpeningCm(), "gate");
        // The spec keeps the height as it was entered, even 0; the fallback to 40 cm belongs to
        // fenceEstimate().
        QCOMPARE(spec.heightCm, height);
        const FenceEstimate estimate = fenceEstimate(spec, u"fences-granite"_s);
        QTEST(estimate.runMeters, "runMeters");
        QTEST(estimate.heightFactor, "heightFactor");
        QTEST(estimate.description, "description");
        // Works are present exactly when there are running metres, so an empty fence adds no row
        // with a zero quantity.
        QCOMPARE(estimate.works.isEmpty(), estimate.runMeters == 0);
    }

    void fenceWorks_data()
    {
        // The group selects the work's code. Forged and metal fences also get a painting row over
        // the same run; with no model the code is the one of those two groups, but the painting
        // row is left out.
        QTest::addColumn<OptText>("group");
        QTest::addColumn<double>("gateWidth");
        QTest::addColumn<QList<FenceWork>>("works");

        // The note shows the sum behind the quantity, built from the rounded sides: 2 × (114 +
        // 186) = 600, less the gate of 60, is 540 cm or 5.4 m.
        const QString note = u"114×186 см, периметр 600 − калитка 60 = 5.4 м.п."_s;
        const FenceWork paint { u"BLG-38"_s, 5.4, false, u"покраска, 5.4 м.п."_s };
        QTest::newRow("granite") << OptText(u"fences-granite"_s) << 60.0
                                 << QList<FenceWork> { { u"BLG-23"_s, 5.4, true, note } };
        QTest::newRow("stainless") << OptText(u"fences-stainless"_s) << 60.0
                                   << QList<FenceWork> { { u"BLG-24"_s, 5.4, true, note } };
        QTest::newRow("forged") << OptText(u"fences-forged"_s) << 60.0
                                << QList<FenceWork> { { u"BLG-29"_s, 5.4, true, note }, paint };
        QTest::newRow("metal") << OptText(u"fences-metal"_s) << 60.0
                               << QList<FenceWork> { { u"BLG-29"_s, 5.4, true, note }, paint };
        QTest::newRow("no model") << OptText() << 60.0
                                  << QList<FenceWork> { { u"BLG-29"_s, 5.4, true, note } };
        // Without a gate the full 600 cm is run, so the quantity is 6.0, and the note changes its
        // wording instead of subtracting 0.
        QTest::newRow("no gate") << OptText(u"fences-granite"_s) << 0.0
                                 << QList<FenceWork> { { u"BLG-23"_s, 6.0, true,
                                        u"114×186 см, периметр без калитки 6.0 м.п."_s } };
    }

    void fenceWorks()
    {
        QFETCH(OptText, group);
        QFETCH(double, gateWidth);
        FenceSpec spec = FenceSpec::fromLegacyPerimeter(plotOf(140, 230), std::nullopt, 600, 40);
        // Overrides the gate after the spec is built, since fromLegacyPerimeter() takes no gate
        // width; the row without a gate passes only if the estimate reads the width from the spec.
        spec.gateWidthCm = gateWidth;
        QTEST(fenceEstimate(spec, group).works, "works");
    }

    void overPlotError_data()
    {
        QTest::addColumn<PlotSize>("plot");
        QTest::addColumn<double>("perimeter");
        QTest::addColumn<OptText>("error");

        QTest::newRow("fits") << plotOf(140, 230) << 600.0 << OptText();
        // 740 is 2 × (140 + 230), so the derived sides equal the plot's own. A fence right on the
        // boundary is allowed; the error starts beyond it.
        QTest::newRow("exactly the plot") << plotOf(140, 230) << 740.0 << OptText();
        QTest::newRow("1600 on the single plot") << plotOf(140, 230) << 1600.0 << OptText(overPlot1600);
    }

    void overPlotError()
    {
        QFETCH(PlotSize, plot);
        QFETCH(double, perimeter);
        QTEST(FenceSpec::fromLegacyPerimeter(plot, std::nullopt, perimeter, 40).overPlotError(plot),
            "error");
    }

    // The constants are written as such whatever the record holds; no id, no key.
    void fenceAndPlotJson()
    {
        FenceSpec spec = FenceSpec::fromLegacyPerimeter(plotOf(140, 230), std::nullopt, 600, 55);
        // The switch, the gate width and the gate side get values that differ from the ones
        // expected in the JSON, so writing the record's own fields would fail the comparison. The
        // height of 55 is not a constant and must come through.
        spec.enabled = false;
        spec.gateWidthCm = 30;
        spec.gateSide = GateSide::head;
        // The whole text is compared, so the order of the keys and the form of the numbers count
        // as well: sides and height are written as decimals such as 114.0, the gate width as the
        // integer 60.
        QCOMPARE(spec.toJson().dump(),
            R"({"enabled":true,"outerWidthCm":114.0,"outerLengthCm":186.0,"heightCm":55.0,"gateSide":"foot","gateWidthCm":60})");
        spec.catalogItemId = u"f1"_s;
        QCOMPARE(spec.toJson().dump(),
            R"({"enabled":true,"catalogItemId":"f1","outerWidthCm":114.0,"outerLengthCm":186.0,"heightCm":55.0,"gateSide":"foot","gateWidthCm":60})");

        // The scene embeds the fence's JSON unchanged, so the expected text is put together from
        // spec.toJson() and only the plot part is spelled out.
        const PlotScene scene { plotOf(140, 230), spec };
        QCOMPARE(scene.toJson().dump(),
            R"({"version":1,"plot":{"widthCm":140.0,"lengthCm":230.0,"headSide":"north"},"fence":)"
                + spec.toJson().dump() + "}");
    }

    // The model prices one running metre of a 40 cm fence; the price grows with the height.
    void fenceTotalOfTheDesign_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("expected");

        // The untouched state has the single plot and a perimeter that gives 5.4 m, so 100 × 5.4 =
        // 540 at 40 cm; in the next row the factor 60 / 40 = 1.5 raises it to 810.
        QTest::newRow("height 40") << true << true << 40.0 << 100 * 5.4;
        QTest::newRow("height 60") << true << true << 60.0 << 100 * 5.4 * 1.5;
        QTest::newRow("switched off") << false << true << 60.0 << 0.0;
        QTest::newRow("no model") << true << false << 60.0 << 0.0;
    }

    void fenceTotalOfTheDesign()
    {
        QFETCH(bool, on);
        QFETCH(bool, withModel);
        QFETCH(double, height);
        ConfiguratorState state;
        // With the monument and the works switched off, the fence is the one part left in total(),
        // which lets the check below equate total() with fenceTotal().
        state.sections.monumentOn = false;
        state.sections.worksOn = false;
        state.sections.fenceOn = on;
        if (withModel)
            chooseFenceModel(state, fenceModel(u"fences-granite"_s));
        setFenceHeight(state, height);
        QTEST(fenceTotal(state), "expected");
        QCOMPARE(total(state), fenceTotal(state));
        // Switching the section off takes away the price but not the choice: the spec still names
        // the model in the switched-off row.
        QCOMPARE(fenceSpec(state).catalogItemId, withModel ? OptText(u"f1"_s) : OptText());
    }

    // ---- Plot limits from a visit's checklist ----

    void plotLimitsFromChecklists_data()
    {
        QTest::addColumn<Json>("checklist");
        QTest::addColumn<OptLimits>("limits");
        QTest::addColumn<QString>("label");

        // Describes a 200×250 plot with a fence measuring 150×190 inside. A null argument leaves
        // the demolition key out, so fenced(nullptr) stands for a question that was not answered.
        const auto fenced = [](Json demolition) {
            Json c { { "plotWidthCm", 200 }, { "plotLengthCm", 250 }, { "fenceExists", true },
                { "fenceInnerWidthCm", 150 }, { "fenceInnerLengthCm", 190 } };
            if (!demolition.is_null())
                c["demolition"] = demolition;
            return c;
        };
        // Both plot sizes must be present and above zero. If either fails, there are no limits at
        // all instead of half-filled ones.
        QTest::newRow("no width") << Json { { "plotLengthCm", 250 } } << OptLimits() << QString();
        QTest::newRow("length 0") << Json { { "plotWidthCm", 200 }, { "plotLengthCm", 0 } }
                                  << OptLimits() << QString();
        QTest::newRow("not an object") << Json::array() << OptLimits() << QString();
        // A fence that stays narrows the usable plot to its inner size. Only full demolition gives
        // the whole plot back; an unanswered question is treated like NONE, so the fence is taken
        // as staying.
        QTest::newRow("inside the fence") << fenced("NONE") << OptLimits(limitsOf(150, 190, {}, false, true))
                                          << u"150×190 см, внутри ограды"_s;
        QTest::newRow("fence demolished in full")
            << fenced("FULL") << OptLimits(limitsOf(200, 250, {}, false)) << u"200×250 см"_s;
        QTest::newRow("demolition unanswered") << fenced(nullptr)
                                               << OptLimits(limitsOf(150, 190, {}, false, true))
                                               << u"150×190 см, внутри ограды"_s;
        // One inner size is not enough to narrow the plot: the whole 200×250 is used, and
        // insideFence stays false although the fence exists.
        Json noInner = fenced("NONE");
        noInner.erase("fenceInnerWidthCm");
        QTest::newRow("inner width missing") << noInner << OptLimits(limitsOf(200, 250, {}, false))
                                             << u"200×250 см"_s;
        // Inner sizes are capped at the plot's own, 220 to 200 and 260 to 250. The limits still
        // count as inside the fence, because a partial demolition leaves it standing.
        Json wider = fenced("PARTIAL");
        wider["fenceInnerWidthCm"] = 220;
        wider["fenceInnerLengthCm"] = 260;
        QTest::newRow("inner fence larger than the plot")
            << wider << OptLimits(limitsOf(200, 250, {}, false, true)) << u"200×250 см, внутри ограды"_s;
        // The flag must be a JSON boolean; the text form is read as no fence, so the inner sizes
        // are ignored.
        Json textFlag = fenced("NONE");
        textFlag["fenceExists"] = "true";
        QTest::newRow("fence flag as text") << textFlag << OptLimits(limitsOf(200, 250, {}, false))
                                            << u"200×250 см"_s;

        // The width of 350.7 is expected as 350, so it is cut, not rounded to 351. The maxHeightCm
        // key is written in all these rows, as null by default; the limit then follows from the
        // type: 100 for a lawn, 180 for a regular cemetery, none otherwise.
        const auto cemetery = [](const char *type, Json maxHeight = nullptr) {
            Json c { { "plotWidthCm", 350.7 }, { "plotLengthCm", 260 } };
            if (type)
                c["cemeteryType"] = type;
            c["maxHeightCm"] = maxHeight;
            return c;
        };
        QTest::newRow("lawn") << cemetery("LAWN") << OptLimits(limitsOf(350, 260, 100, true))
                              << u"350×260 см"_s;
        QTest::newRow("regular") << cemetery("REGULAR") << OptLimits(limitsOf(350, 260, 180, false))
                                 << u"350×260 см"_s;
        QTest::newRow("unknown") << cemetery("UNKNOWN") << OptLimits(limitsOf(350, 260, {}, false))
                                 << u"350×260 см"_s;
        QTest::newRow("unanswered") << cemetery(nullptr) << OptLimits(limitsOf(350, 260, {}, false))
                                    << u"350×260 см"_s;
        // A recorded height goes before the type's own, 150 instead of 100, while the plot still
        // counts as a lawn for the fence ban.
        QTest::newRow("lawn with a recorded limit")
            << cemetery("LAWN", 150) << OptLimits(limitsOf(350, 260, 150, true)) << u"350×260 см"_s;
        // FULL is an answer about demolition, so as a cemetery type it is not recognised. The
        // negative height is not taken as a limit either, which leaves the plot with its sizes
        // alone.
        QTest::newRow("a code of another type") << cemetery("FULL", -5)
                                                << OptLimits(limitsOf(350, 260, {}, false))
                                                << u"350×260 см"_s;
    }

    void plotLimitsFromChecklists()
    {
        QFETCH(Json, checklist);
        QFETCH(OptLimits, limits);
        const OptLimits read = site_visits::plotLimitsFromChecklist(VisitChecklist::fromMap(checklist));
        QCOMPARE(read, limits);
        // The label holds the size and the remark about the fence but no height limit;
        // plotVisitText() adds the limit and the date.
        QTEST(read ? read->label() : QString(), "label");
    }

    // The checklist's wire form: dependent answers only when they apply, sets in declaration
    // order, everything else as read.
    void checklistWireForm_data()
    {
        QTest::addColumn<Json>("input");
        QTest::addColumn<Json>("written"); // the keys to compare

        // The inner sizes depend on fenceExists, so with a false answer they are written as null
        // even though the input holds numbers.
        QTest::newRow("inner sizes without a fence")
            << Json { { "fenceExists", false }, { "fenceInnerLengthCm", 300 }, { "fenceInnerWidthCm", 200 } }
            << Json { { "fenceExists", false }, { "fenceInnerLengthCm", nullptr }, { "fenceInnerWidthCm", nullptr } };
        // The unknown code is dropped and the two known ones change places. A plain text where
        // obstacles expects a list becomes null. The condition survives because there are items it
        // can describe.
        QTest::newRow("sets in declaration order")
            << Json { { "existingItems", { "FENCE", "TEMP_CROSS", "NOPE" } }, { "obstacles", "TREES" },
                   { "existingCondition", "GOOD" } }
            << Json { { "existingItems", { "TEMP_CROSS", "FENCE" } }, { "obstacles", nullptr },
                   { "existingCondition", "GOOD" } };
        // An empty list is an answer of its own and stays an empty list, but with nothing on the
        // plot the condition no longer applies and turns into null.
        QTest::newRow("bare plot") << Json { { "existingItems", Json::array() }, { "existingCondition", "GOOD" } }
                                   << Json { { "existingItems", Json::array() }, { "existingCondition", nullptr } };
        QTest::newRow("no demolition")
            << Json { { "demolition", "NONE" }, { "demolitionWeightKg", 500 }, { "wasteRemoval", true } }
            << Json { { "demolition", "NONE" }, { "demolitionWeightKg", nullptr }, { "wasteRemoval", nullptr } };
        // A slope of 0 is an answer and is kept, while a note made of spaces becomes null. The
        // carry distance stays as long as the vehicle does not reach the plot, which the next row
        // covers.
        QTest::newRow("carry distance")
            << Json { { "carryDistanceM", 30 }, { "slopePercent", 0 }, { "surveyorNote", "  " } }
            << Json { { "carryDistanceM", 30 }, { "slopePercent", 0.0 }, { "surveyorNote", nullptr } };
        QTest::newRow("to the plot") << Json { { "vehicleAccess", "TO_PLOT" }, { "carryDistanceM", 30 }, { "headSide", "N" } }
                                     << Json { { "vehicleAccess", "TO_PLOT" }, { "carryDistanceM", nullptr }, { "headSide", "N" } };
    }

    void checklistWireForm()
    {
        QFETCH(Json, input);
        QFETCH(Json, written);
        const Json map = VisitChecklist::fromMap(input).toMap();
        // The same 27 keys are written for all rows, with null for what was not answered. A field
        // added to the checklist has to change this count.
        QCOMPARE(map.size(), size_t(27));
        QCOMPARE(map.begin().key(), std::string("cemeteryType"));
        for (auto it = written.begin(); it != written.end(); ++it)
            QCOMPARE(map.at(it.key()), it.value());
        // Reading the written form and writing it again must change nothing; otherwise a checklist
        // would alter just by being loaded and saved.
        QCOMPARE(VisitChecklist::fromMap(map).toMap(), map);
    }

    void warnings_data()
    {
        QTest::addColumn<OptLimits>("limits");
        QTest::addColumn<double>("height");
        QTest::addColumn<OptText>("heightWarning");
        QTest::addColumn<OptText>("fenceWarning");

        const OptLimits regular = limitsOf(200, 250, 180, false);
        const OptLimits lawn = limitsOf(200, 250, 100, true);
        const OptLimits noLimit = limitsOf(200, 250, {}, false);
        QTest::newRow("no visit, 40") << OptLimits() << 40.0 << OptText() << OptText();
        // The exact height is compared but the message rounds it: 40.4 is over the limit, yet the
        // text says 40 cm. The row with 180.4 does the same for the cemetery's limit.
        QTest::newRow("no visit, 40.4") << OptLimits() << 40.4 << OptText() << OptText(fenceRuleText(40));
        QTest::newRow("no visit, 41") << OptLimits() << 41.0 << OptText() << OptText(fenceRuleText(41));
        QTest::newRow("regular, at the limit") << regular << 180.0 << OptText() << OptText(fenceRuleText(180));
        QTest::newRow("regular, 180.4") << regular << 180.4 << OptText(heightRuleText(180, 180))
                                        << OptText(fenceRuleText(180));
        // On a lawn the height plays no part in the fence warning: it appears even at 0, and at
        // 115 it takes the place of the 40 cm rule, so the two texts are not combined.
        QTest::newRow("lawn, fence 0") << lawn << 0.0 << OptText() << OptText(lawnFence);
        QTest::newRow("lawn, 115") << lawn << 115.0 << OptText(heightRuleText(115, 100)) << OptText(lawnFence);
        QTest::newRow("no height limit") << noLimit << 900.0 << OptText() << OptText(fenceRuleText(900));
    }

    void warnings()
    {
        QFETCH(OptLimits, limits);
        QFETCH(double, height);
        // heightWarning() works on actual limits, not on an optional, so in the rows without a
        // visit its column is not checked. fenceWarning() accepts the empty optional, because the
        // 40 cm rule holds without a visit too.
        if (limits)
            QTEST(site_visits::heightWarning(*limits, height), "heightWarning");
        QTEST(site_visits::fenceWarning(limits, height), "fenceWarning");
    }

    // ---- The plot of the design ----

    void plotOfTheDesign()
    {
        ConfiguratorState state;
        QCOMPARE(state.plot.plotType, PlotType::single);
        QCOMPARE(plotTypeEntryText(PlotType::single), u"Одноместный — 140×230 см"_s);
        QCOMPARE(plotTypeEntryText(PlotType::custom), u"Индивидуальный"_s);
        QCOMPARE(plotSize(state), plotOf(140, 230));
        QVERIFY(!plotExceeded(state));

        // The number of persons selects a ready-made plot type, here three persons and 300×230.
        applyPersonCount(state, 3);
        QCOMPARE(state.plot.plotType, PlotType::triple);
        QCOMPARE(plotSize(state), plotOf(300, 230));

        // A custom plot is no longer tied to the number of persons: going back to one person
        // leaves 250×230 in place instead of returning to the single plot's 140×230.
        choosePlotType(state, PlotType::custom);
        setPlotWidth(state, 250);
        applyPersonCount(state, 1);
        QCOMPARE(state.plot.plotType, PlotType::custom);
        QCOMPARE(plotSize(state), plotOf(250, 230));
    }

    void exceededPlot_data()
    {
        QTest::addColumn<std::function<void(ConfiguratorState &)>>("change");
        QTest::addColumn<QString>("text");

        const QString single = u"Габариты выходят за участок 140×230 см."_s;
        // Wrapping the lambda lets the compiler deduce std::function<void(ConfiguratorState &)>,
        // the column's exact type; a bare lambda has a type of its own and would not match.
        QTest::newRow("defaults fit") << std::function([](ConfiguratorState &) {}) << QString();
        // The fence takes part with its derived sides, 303×497 against 140×230, and only while its
        // section is on, as the next row shows.
        QTest::newRow("fence of 1600") << std::function([](ConfiguratorState &s) {
            s.sections.fenceOn = true;
            s.fence.fencePerimeterCm = 1600;
        }) << single;
        QTest::newRow("fence of 1600, section off") << std::function([](ConfiguratorState &s) {
            s.fence.fencePerimeterCm = 1600;
        }) << QString();
        QTest::newRow("stela 200 wide") << std::function([](ConfiguratorState &s) {
            s.monument.stelaWidthCm = 200;
        }) << single;
        QTest::newRow("stela 200 wide, monument off") << std::function([](ConfiguratorState &s) {
            s.monument.stelaWidthCm = 200;
            s.sections.monumentOn = false;
        }) << QString();
        QTest::newRow("pedestal 240 deep") << std::function([](ConfiguratorState &s) {
            s.monument.tumbaDepthCm = 240;
        }) << single;
        // The type of the bed decides which parts are measured: with the default the plate is left
        // out, the closed type in the next row brings it in, and with a plate only the bed's
        // length is ignored.
        QTest::newRow("open bed: the plate does not count") << std::function([](ConfiguratorState &s) {
            s.monument.plateLengthCm = 300;
        }) << QString();
        QTest::newRow("closed bed: the plate counts") << std::function([](ConfiguratorState &s) {
            s.monument.cvetnikType = u"закрытый"_s;
            s.monument.plateLengthCm = 300;
        }) << single;
        QTest::newRow("plate only: the bed does not count") << std::function([](ConfiguratorState &s) {
            s.monument.cvetnikType = u"плита"_s;
            s.monument.cvetnikLengthCm = 300;
        }) << QString();
        // The other sizes stay at their defaults, which fit the single plot but not a width of
        // 50.4. The text names the current plot, rounded to 50.
        QTest::newRow("custom plot narrower than the stela") << std::function([](ConfiguratorState &s) {
            choosePlotType(s, PlotType::custom);
            setPlotWidth(s, 50.4);
        }) << u"Габариты выходят за участок 50×230 см."_s;
    }

    void exceededPlot()
    {
        QFETCH(std::function<void(ConfiguratorState &)>, change);
        ConfiguratorState state;
        change(state);
        QTEST(plotExceededText(state), "text");
    }

    // A visit's size never is cut by the sliders; its limits outlive a later plot choice.
    void plotTakenFromAVisit()
    {
        ConfiguratorState state;
        takePlotFromVisit(state, limitsOf(700, 120, 100, true), u"05.03.2026"_s);
        QCOMPARE(state.plot.plotType, PlotType::custom);
        QCOMPARE(plotSize(state), plotOf(700, 120));
        // The usual ranges are 100 to 600 for the width and 150 to 400 for the length. A visit's
        // size outside them moves the nearer end: 700 raises the upper width, 120 lowers the lower
        // length.
        QCOMPARE(plotWidthRange(state).min, 100.0);
        QCOMPARE(plotWidthRange(state).max, 700.0);
        QCOMPARE(plotLengthRange(state).min, 120.0);
        QCOMPARE(plotLengthRange(state).max, 400.0);
        QCOMPARE(plotVisitText(state), u"По выезду 05.03.2026: 700×120 см, высота до 100 см"_s);
        // The untouched monument is 115 cm high, above the visit's limit of 100.
        QCOMPARE(plotHeightWarningText(state), heightRuleText(115, 100));

        choosePlotType(state, PlotType::twin);
        QCOMPARE(plotVisitText(state), u"По выезду 05.03.2026: 700×120 см, высота до 100 см"_s);
        // The fence section is off in this state, yet the text is returned: fenceWarningText()
        // does not depend on the switch. plotHeightWarningText() does depend on the monument's, as
        // the last check shows.
        QCOMPARE(fenceWarningText(state), lawnFence);
        state.sections.monumentOn = false;
        QCOMPARE(plotHeightWarningText(state), QString());
    }

    // ---- The views ----

    void plotCardTakesAVisit_data()
    {
        QTest::addColumn<Json>("checklist");
        QTest::addColumn<double>("widthMin");
        QTest::addColumn<double>("widthMax");
        QTest::addColumn<double>("lengthMin");
        QTest::addColumn<double>("lengthMax");
        QTest::addColumn<QString>("visitText");
        QTest::addColumn<QString>("heightWarning");

        QTest::newRow("350×260, no fence")
            << Json { { "plotWidthCm", 350 }, { "plotLengthCm", 260 }, { "cemeteryType", "REGULAR" } }
            << 100.0 << 600.0 << 150.0 << 400.0 << u"По выезду 05.03.2026: 350×260 см, высота до 180 см"_s
            << QString();
        // The size inside the fence is the one that counts: 650, not the plot's 720, becomes the
        // upper end of the width, and 120 the lower end of the length.
        QTest::newRow("inside a fence on a lawn, widened")
            << Json { { "plotWidthCm", 720 }, { "plotLengthCm", 250 }, { "fenceExists", true },
                   { "fenceInnerWidthCm", 650 }, { "fenceInnerLengthCm", 120 }, { "cemeteryType", "LAWN" } }
            << 100.0 << 650.0 << 120.0 << 400.0
            << u"По выезду 05.03.2026: 650×120 см, внутри ограды, высота до 100 см"_s
            << heightRuleText(115, 100);
    }

    void plotCardTakesAVisit()
    {
        QFETCH(Json, checklist);
        // The second visit records a cemetery type but no sizes, so it yields no limits and must
        // be refused with a reason.
        m_visits = { DoneSiteVisit { DateTime::local(2026, 3, 5, 10), u"Иванова"_s, checklist },
            DoneSiteVisit { DateTime::local(2026, 2, 1, 9), u"Петров"_s, Json { { "cemeteryType", "LAWN" } } } };
        m_pickIndex = 0;
        ConfiguratorModel model(*m_container);
        PlotCard card(*m_container, model);
        // The test makes this connection itself; the controls and labels checked below are read
        // after the refresh that a state change sets off.
        QObject::connect(&model, &ConfiguratorModel::changed, &card, &PlotCard::refresh);
        card.resize(480, 600);
        card.show();
        // isVisible() is false for a child as long as its window is hidden, so the visibility
        // checks below mean something only once the card is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        auto *type = requireChild<QComboBox>(&card, u"plot-type"_s);
        QCOMPARE(type->currentText(), u"Одноместный — 140×230 см"_s);
        QVERIFY(!card.widthSlider()->isVisible());
        QVERIFY(!requireChild<QLabel>(&card, u"plot-visit-text"_s)->isVisible());

        QTest::mouseClick(requireChild<QPushButton>(&card, u"plot-from-visit"_s), Qt::LeftButton);
        // The choice travels through a coroutine, so the test waits for the limits to reach the
        // state before it looks at the card.
        QVERIFY(waitUntil([&] { return model.state().plot.plotLimits.has_value(); }));
        // The visit without sizes is offered disabled, with the reason in place of its size.
        QCOMPARE(m_reasons, (QList<OptText> { OptText(), OptText(u"Размеры участка в выезде не записаны"_s) }));
        QCOMPARE(m_subtitles.at(1), u"Размеры участка в выезде не записаны"_s);

        QCOMPARE(type->currentText(), u"Индивидуальный"_s);
        QVERIFY(card.widthSlider()->isVisible());
        QTEST(card.widthSlider()->minimum(), "widthMin");
        QTEST(card.widthSlider()->maximum(), "widthMax");
        QTEST(card.lengthSlider()->minimum(), "lengthMin");
        QTEST(card.lengthSlider()->maximum(), "lengthMax");
        // A QSlider clamps its value to its range, so a width of 650 would end up at 600 if the
        // range were not widened before the value is set.
        QCOMPARE(card.widthSlider()->shownValue(), double(model.state().plot.plotLimits->widthCm));
        QCOMPARE(card.lengthSlider()->shownValue(), double(model.state().plot.plotLimits->lengthCm));
        // The size offered in the picker and the limits stored in the state must come from the
        // same reading of the checklist.
        QCOMPARE(m_subtitles.at(0), model.state().plot.plotLimits->label());
        QTEST(requireChild<QLabel>(&card, u"plot-visit-text"_s)->text(), "visitText");
        QFETCH(QString, heightWarning);
        auto *warning = requireChild<QLabel>(&card, u"plot-height-warning"_s);
        // The label is emptied as well as hidden when there is no warning, so an old text can't
        // linger behind it.
        QCOMPARE(warning->isVisible(), !heightWarning.isEmpty());
        QCOMPARE(warning->text(), heightWarning);
    }

    // The program's own picker over the server's visits: a visit without sizes is offered
    // disabled, the one with sizes sets the plot.
    void applicationPickerTakesAVisitsPlot()
    {
        FakeBackend server;
        // Builds a finished visit as the server sends it; the tests below rely on the id, which
        // becomes part of the name of the picker's tile.
        const auto visit = [](const char *id, const char *at, Json checklist) {
            return Json { { "id", id }, { "contactName", "Иванова" }, { "surveyor", "Олег" },
                { "plannedAt", at }, { "durationMin", 60 }, { "status", "DONE" },
                { "statusLog", Json::array() }, { "checklist", std::move(checklist) } };
        };
        server.on(u"GET"_s, u"/api/site-visits"_s,
            FakeReply::json(Json { { "items",
                Json::array({ visit("V1", "2026-03-05T10:00:00.000",
                                  Json { { "plotWidthCm", 350 }, { "plotLengthCm", 260 },
                                      { "cemeteryType", "REGULAR" } }),
                    visit("V2", "2026-03-01T10:00:00.000", Json::object()) }) } }));
        // Set before the container is built, because the override and the backend client both copy
        // the pointer. The time lies a few days after the two visits.
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 10, 12));
        auto secrets = std::make_shared<FakeSecureStore>();
        secrets->set(storagekeys::backendAccessToken, u"token-1"_s);
        // Takes the place of the container from init(): the default feature entries bring the
        // program's own picker, and the backend client sends its requests to the local fake
        // server.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(u"ADMIN"_s)); }),
            backendApiClientProvider.overrideWithValue(
                std::make_shared<BackendApiClient>(server.baseUrl(), secrets, m_clock)),
            featureEntriesProvider.overrideWithValue(defaultFeatureEntries()),
        });
        {
            // The inner scope ends the card and the model before the container they are built on
            // is reset below.
            ConfiguratorModel model(*m_container);
            PlotCard card(*m_container, model);
            QObject::connect(&model, &ConfiguratorModel::changed, &card, &PlotCard::refresh);
            card.resize(480, 700);
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            QTest::mouseClick(
                requireChild<QPushButton>(&card, u"plot-from-visit"_s), Qt::LeftButton);
            // The tile exists only after the server's reply has been handled, so the condition
            // looks for it again and again and stores it in sized once found. findChild() searches
            // all descendants, so the picker may sit at any depth below the card.
            ListTile *sized = nullptr;
            QVERIFY(waitUntil(
                [&] { return (sized = card.findChild<ListTile *>(u"done-visit-V1"_s)); }));
            auto *unsized = requireChild<ListTile>(&card, u"done-visit-V2"_s);
            QCOMPARE(sized->subtitle(), u"350×260 см"_s);
            QCOMPARE(unsized->subtitle(), u"Размеры участка в выезде не записаны"_s);
            // The visit stays in the list with its reason, but its tile can't be clicked.
            QVERIFY(!unsized->isEnabled());
            QTest::mouseClick(sized, Qt::LeftButton);
            QVERIFY(waitUntil([&] { return model.state().plot.plotLimits.has_value(); }));
            QCOMPARE(model.state().plot.plotLimits->widthCm, 350);
            QCOMPARE(requireChild<QLabel>(&card, u"plot-visit-text"_s)->text(),
                u"По выезду 05.03.2026: 350×260 см, высота до 180 см"_s);
        }
        // Not left to cleanup(), because the server is a local of this test: the backend client
        // held by the container has to go while the server still exists.
        m_container.reset();
    }

    // Without the site visits there is no button; closing the picker changes nothing; the
    // drop-down and the sliders change the plot.
    void plotCardChoices()
    {
        ConfiguratorModel model(*m_container);
        PlotCard card(*m_container, model);
        QObject::connect(&model, &ConfiguratorModel::changed, &card, &PlotCard::refresh);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        card.fromVisitButton()->click(); // the picker is closed without a choice
        QCOMPARE(model.state().plot.plotType, PlotType::single);

        auto *type = requireChild<QComboBox>(&card, u"plot-type"_s);
        type->setFocus();
        // A key press changes the entry and emits activated() just as a user's choice does. The
        // entry after the single plot is the one for two.
        QTest::keyClick(type, Qt::Key_Down);
        QCOMPARE(model.state().plot.plotType, PlotType::twin);
        // The plot type also follows changes made outside the card: four persons select the family
        // plot, and one person goes back to the single plot. This works because the type is not
        // custom yet.
        model.update([](ConfiguratorState &s) { applyPersonCount(s, 4); });
        QCOMPARE(type->currentText(), u"Семейный — 400×230 см"_s);
        model.update([](ConfiguratorState &s) { applyPersonCount(s, 1); });
        QCOMPARE(type->currentText(), u"Одноместный — 140×230 см"_s);

        // setCurrentIndex() does not emit activated(), which Qt keeps for choices by the user, so
        // the test sends it by hand. The index is taken from the enum, so the entries must stand
        // in the order of PlotType.
        type->setCurrentIndex(int(PlotType::custom));
        Q_EMIT type->activated(int(PlotType::custom));
        QVERIFY(card.widthSlider()->isVisible());
        QSlider *width = card.widthSlider()->slider();
        // One slider position is one centimetre, and the custom plot starts from the single plot's
        // width: 140 + 10 = 150.
        width->setValue(width->value() + 10);
        // The new width reaches the model only after the debounce time. Moving the fake clock lets
        // that time pass without waiting.
        m_clock->advance(DimSlider::debounceWait);
        QCOMPARE(model.state().plot.plotWidthCm, 150.0);
        QVERIFY(!requireChild<QWidget>(&card, u"plot-exceeded"_s)->isVisible());
        // 200 cm is wider than the plot's 150. The width comes in through the model, so this also
        // shows that the warning follows changes made elsewhere.
        model.update([](ConfiguratorState &s) { s.monument.stelaWidthCm = 200; });
        QVERIFY(requireChild<QWidget>(&card, u"plot-exceeded"_s)->isVisible());
        QCOMPARE(requireChild<QLabel>(&card, u"plot-exceeded-text"_s)->text(),
            u"Габариты выходят за участок 150×230 см."_s);

        makeContainer(false);
        ConfiguratorModel bare(*m_container);
        PlotCard withoutVisits(*m_container, bare);
        // The accessor returns null and the lookup by name finds nothing, so the button is not
        // merely hidden.
        QCOMPARE(withoutVisits.fromVisitButton(), nullptr);
        QCOMPARE(withoutVisits.findChild<QPushButton *>(u"plot-from-visit"_s), nullptr);
    }

    void fenceSectionWarnings_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<OptLimits>("limits");
        QTest::addColumn<int>("heightPosition"); // 20..80 cm in steps of 1
        QTest::addColumn<QString>("warning");

        // The scale starts at 20 cm, so position 20 is 20 + 20 = 40 cm, the greatest height
        // without a warning; position 21 is 41 cm.
        QTest::newRow("40") << true << OptLimits() << 20 << QString();
        QTest::newRow("41") << true << OptLimits() << 21 << fenceRuleText(41);
        QTest::newRow("lawn at 40") << true << OptLimits(limitsOf(300, 300, 100, true)) << 20 << lawnFence;
        // Without a model the height slider is hidden, so this row gets its 41 cm through the
        // state, and −1 tells the test to leave the slider alone.
        QTest::newRow("41 without a model") << false << OptLimits() << -1 << fenceRuleText(41);
    }

    void fenceSectionWarnings()
    {
        QFETCH(bool, withModel);
        QFETCH(OptLimits, limits);
        QFETCH(int, heightPosition);
        ConfiguratorModel model(*m_container);
        model.update([&](ConfiguratorState &s) {
            s.sections.fenceOn = true;
            // Sets the limits directly and not through takePlotFromVisit(), so the plot keeps its
            // type and size and only the lawn rule comes into play.
            s.plot.plotLimits = limits;
            if (withModel)
                chooseFenceModel(s, fenceModel(u"fences-forged"_s));
            else
                setFenceHeight(s, 41);
        });
        FenceSectionView view(*m_container, model);
        QObject::connect(&model, &ConfiguratorModel::changed, &view, &FenceSectionView::refresh);
        view.resize(480, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The two controls exclude each other: the button for choosing is shown until there is a
        // model, the height slider once there is one.
        QCOMPARE(requireChild<QPushButton>(&view, u"fence-choose"_s)->isVisible(), !withModel);
        QCOMPARE(view.heightSlider()->isVisible(), withModel);
        if (heightPosition >= 0) {
            view.heightSlider()->slider()->setValue(heightPosition);
            m_clock->advance(DimSlider::debounceWait);
        }
        QFETCH(QString, warning);
        auto *shown = requireChild<QLabel>(&view, u"fence-warning"_s);
        QCOMPARE(shown->isVisible(), !warning.isEmpty());
        QCOMPARE(shown->text(), warning);
    }

    // The estimate and the price follow the perimeter; a fence beyond the plot says so.
    void fenceSectionEstimate()
    {
        ConfiguratorModel model(*m_container);
        model.update([](ConfiguratorState &s) {
            s.sections.fenceOn = true;
            chooseFenceModel(s, fenceModel(u"fences-granite"_s));
        });
        FenceSectionView view(*m_container, model);
        QObject::connect(&model, &ConfiguratorModel::changed, &view, &FenceSectionView::refresh);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(requireChild<QLabel>(&view, u"fence-subtitle"_s)->text(), u"ОГ-1 · 100 BYN/м.п."_s);
        // 5.4 m × 100 = 540; at 40 cm the height factor is 1 and leaves the price as it is.
        QCOMPARE(requireChild<QLabel>(&view, u"fence-sizes-label"_s)->text(), u"Размеры — 540 BYN"_s);
        QCOMPARE(requireChild<QLabel>(&view, u"fence-estimate-label"_s)->text(),
            u"114×186 см, калитка 60 см, 5.4 м.п., выс 40 см"_s);
        QVERIFY(!requireChild<QLabel>(&view, u"fence-over-plot"_s)->isVisible());

        QSlider *perimeter = view.perimeterSlider()->slider();
        perimeter->setValue(perimeter->maximum());
        // Releasing the slider commits the value at once, so the clock is not advanced here.
        // setValue() alone does not emit this signal.
        Q_EMIT perimeter->sliderReleased();
        QCOMPARE(model.state().fence.fencePerimeterCm, 1600.0);
        QCOMPARE(requireChild<QLabel>(&view, u"fence-over-plot"_s)->text(), overPlot1600);
        QVERIFY(requireChild<QLabel>(&view, u"fence-over-plot"_s)->isVisible());
        // A fence beyond the plot is still priced: (1600 − 60) / 100 × 100 = 1540. The message
        // informs and does not stop the estimate.
        QCOMPARE(requireChild<QLabel>(&view, u"fence-sizes-label"_s)->text(), u"Размеры — 1540 BYN"_s);
    }

    // The fence section follows the monument; the plot card stands before the rates; the fence
    // prices into the screen's total.
    void screenPlacesTheSections()
    {
        // The catalogue lists are overridden with empty ones, so the screen gets them without a
        // backend. The container is declared before the router and the screen and therefore
        // outlives both.
        ProviderContainer container(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(m_entries)),
            configuratorModelsProvider.overrideWithValue(QList<CatalogItem> {}),
            medallionPricesProvider.overrideWithValue(MedallionPriceList {}),
            blgWorksProvider.overrideWithValue(BlgWorkList {}),
            stelaContoursProvider.overrideWithValue(QMap<QString, Json> {}),
            stelaFormsProvider.overrideWithValue(QMap<QString, Json> {}),
            decorAssetsProvider.overrideWithValue(QSet<QString> {}),
        });
        AppRouter router(container, std::make_shared<ScreenRegistry>());
        CatalogConfiguratorScreen screen(container, router, std::nullopt);
        screen.resize(800, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The sections are looked up only after this call, which completes the building of the
        // screen.
        screen.finishBuild();

        // mapTo() brings the positions into the screen's coordinates, so widgets with different
        // parents can be compared. The names are listed in the expected order from top to bottom,
        // and sorted positions prove it.
        QList<int> tops;
        for (const QString &name : { u"section-monument"_s, u"section-fence"_s, u"plot-card"_s, u"rates-card"_s })
            tops.append(requireChild<QWidget>(&screen, name)->mapTo(&screen, QPoint()).y());
        QVERIFY2(std::is_sorted(tops.begin(), tops.end()), qPrintable(QDebug::toString(tops)));

        auto *fence = requireChild<BigSection>(&screen, u"section-fence"_s);
        QVERIFY(!fence->isOn());
        QVERIFY(!requireChild<QWidget>(&screen, u"fence-section"_s)->isVisible());
        fence->checkBox()->click();
        QVERIFY(screen.model()->state().sections.fenceOn);
        QVERIFY(requireChild<QWidget>(&screen, u"fence-choose"_s)->isVisible());
        // Taken with the section on but no model chosen, when the fence adds 0. The difference
        // afterwards is therefore the model's 540 alone.
        const double before = total(screen.model()->state());
        screen.model()->update([](ConfiguratorState &s) { chooseFenceModel(s, fenceModel(u"fences-granite"_s)); });
        QCOMPARE(fence->totalText(), u"540 BYN"_s);
        QCOMPARE(total(screen.model()->state()), before + 540);
    }
};

// The class has Q_OBJECT in a .cpp file, so the code moc generates for it has to be included after
// the class. The include stands outside the namespace because that code refers to the class by its
// qualified name.
LAPIDOR_TEST_MAIN(TestPlotFence)
} // namespace tst_plot_fence
#include "tst_plot_fence.moc"
