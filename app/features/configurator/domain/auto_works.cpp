/*
 * Derives the works a design needs by passing candidates through a collector that drops what the
 * price list lacks, then switches, prices and words them. The derived list is not stored:
 * autoWorks rebuilds it from the state on each call. The user's choices sit beside it in
 * state.works, keyed by work code, as worksOff, worksAdded and workQty. The quantities it returns
 * already carry the override, but whether a work counts must be asked of workEnabled separately.
 * After the design changes, resetWorksOverrides brings those choices back in step with the derived
 * list.
 */
#include "features/configurator/domain/auto_works.h"

#include "core/utils/numbers.h"
#include "core/utils/unit_labels.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/plot_scene.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Collects the candidates through the price list and the user's overrides.
class AutoWorkCollector
{
public:
    // Holds the state by reference, so the state must outlive the collector; autoWorks keeps it as
    // a local for one call.
    explicit AutoWorkCollector(const ConfiguratorState &state)
        : m_state(state)
    {
    }

    void add(const QString &code, double qty, bool defaultOn, const QString &note)
    {
        // A quantity that is NaN or infinite becomes 0 and is then dropped below like any other
        // missing work.
        const double derived = std::isfinite(qty) ? qty : 0.0;
        const auto found = m_state.catalog.blgWorks.constFind(code);
        // An override never brings back a work whose derived quantity is gone.
        if (found == m_state.catalog.blgWorks.cend() || derived <= 0)
            return;
        // The override replaces the derived quantity and does not scale it: with 12 derived and 10
        // stored the work shows 10, and still 10 when the design later derives 15, until the
        // override is dropped.
        const double shown = m_state.works.workQty.value(code, derived);
        m_works.append(AutoWork { *found, shown, defaultOn, note });
    }

    // Moves the list out of the collector, so it is called once, after the last add.
    QList<AutoWork> take() { return std::move(m_works); }

private:
    const ConfiguratorState &m_state;
    QList<AutoWork> m_works;
};

} // namespace

QList<AutoWork> autoWorks(const ConfiguratorState &state)
{
    // Each candidate would be dropped without a price list, so the estimates below need not run.
    if (state.catalog.blgWorks.isEmpty())
        return {};
    AutoWorkCollector works(state);
    const MonumentState &mon = state.monument;
    const bool monumentOn = state.sections.monumentOn;

    if (monumentOn) {
        const double height = mon.stelaHeightCm;
        const double thickness = mon.stelaThicknessCm;
        const QString dims = plotCmText(height) + u'×' + plotCmText(mon.stelaWidthCm) + u'×'
            + plotCmText(thickness) + QStringLiteral(" см");
        if (state.persons.personCount < 2) {
            QString code;
            // Height and thickness in centimetres pick the code for a single stela: 100×5 gives
            // BLG-18, 120×5 and 100×8 give BLG-19, 120×8 and 100×10 give BLG-20. The bounds
            // themselves (100, 5, 8) belong to the lighter class.
            if (height <= 100 && thickness <= 5)
                code = QStringLiteral("BLG-18");
            else if (thickness > 5 && (height > 100 || thickness > 8))
                code = QStringLiteral("BLG-20");
            else
                code = QStringLiteral("BLG-19");
            works.add(code, 1, true, QStringLiteral("стела ") + dims);
        } else {
            // For two or more persons height plays no part; only a thickness above 5 cm moves the
            // work to the dearer-sized code BLG-22.
            works.add(thickness > 5 ? QStringLiteral("BLG-22") : QStringLiteral("BLG-21"), 1, true,
                QStringLiteral("двойной, стела ") + dims);
        }

        if (mon.cvetnikOn && mon.cvetnikType != QStringLiteral("открытый") && mon.plateWidthCm > 0
            && mon.plateLengthCm > 0) {
            const int plates = showPlate2(state) ? 2 : 1;
            // A plate cover of "part" matters only for the closed type; left over under another
            // type it is ignored.
            const bool partial = mon.cvetnikType == QStringLiteral("закрытый")
                && mon.plateCover == QStringLiteral("part");
            // The partial cover is tested before thickness, so a partial plate 8 cm thick is
            // BLG-25, while a full one is BLG-27.
            const QString code = partial  ? QStringLiteral("BLG-25")
                : mon.plateThicknessCm > 5 ? QStringLiteral("BLG-27")
                                           : QStringLiteral("BLG-26");
            const QString note = (partial ? QStringLiteral("полунадгробная") : QStringLiteral("плита"))
                + u' ' + plotCmText(mon.plateThicknessCm) + QStringLiteral(" см")
                + (plates > 1 ? QStringLiteral(", две") : QString());
            works.add(code, plates, true, note);
        }

        // Stands outside the plate condition, so vases or balls are derived for an open flower bed
        // too. The quantity is a fixed pair.
        if (mon.cvetnikOn && mon.cvetnikAccessory != QStringLiteral("none")) {
            works.add(QStringLiteral("BLG-39"), 2, true,
                mon.cvetnikAccessory == QStringLiteral("balls") ? QStringLiteral("шары, 2 шт")
                                                                : QStringLiteral("вазы, 2 шт"));
        }
    }

    const std::optional<CatalogItem> &fenceModel = state.fence.fenceModel;
    if (state.sections.fenceOn && fenceModel) {
        // The model's group goes into the estimate, which is why the fence works need a chosen
        // model as well as the section switched on.
        const FenceEstimate fence
            = fenceEstimate(fenceSpec(state), std::optional<QString>(fenceModel->group));
        for (const FenceWork &work : fence.works)
            works.add(work.code, work.qty, work.defaultOn, work.note);
    }

    // Kept apart from the first monument block so that these optional works come after the fence
    // in the fixed order.
    if (monumentOn) {
        works.add(QStringLiteral("BLG-32"), 1, false, QStringLiteral("монтаж на ж/б балки"));
        works.add(QStringLiteral("BLG-33"), 1, false, QStringLiteral("переустановка на ж/б балки"));
    }
    // Offered with the monument section off as well, and not counted until the user switches it
    // on.
    works.add(QStringLiteral("BLG-01"), 1, false, QStringLiteral("если есть старый памятник"));
    // Derived whether or not the section "Благоустройство" is on: that one holds the manual lines.
    for (const LandscapeWork &work : landscapingEst(state).works)
        works.add(work.code, work.qty, work.defaultOn, work.note);
    return works.take();
}

bool workEnabled(const ConfiguratorState &state, const QString &code, bool defaultOn)
{
    // Each set records only departures from the default, so a work the user never touched needs no
    // entry.
    return defaultOn ? !state.works.worksOff.contains(code) : state.works.worksAdded.contains(code);
}

void setWorkEnabled(ConfiguratorState &state, const QString &code, bool defaultOn, bool on)
{
    // Changes just the set that workEnabled reads for this flag, so both must be given the derived
    // work's own defaultOn.
    if (defaultOn) {
        if (on)
            state.works.worksOff.remove(code);
        else
            state.works.worksOff.insert(code);
    } else if (on) {
        state.works.worksAdded.insert(code);
    } else {
        state.works.worksAdded.remove(code);
    }
}

void workQtyMinus(ConfiguratorState &state, const AutoWork &work)
{
    // Steps from the shown quantity, override included: 3 becomes 2, 1 becomes 0.5, and 0.5 stays
    // there. Minus therefore never reaches 0; leaving a work out is done with its switch.
    state.works.workQty.insert(work.item.code, std::max(work.qty - 1, 0.5));
}

void workQtyPlus(ConfiguratorState &state, const AutoWork &work)
{
    state.works.workQty.insert(work.item.code, work.qty + 1);
}

void resetWorkQty(ConfiguratorState &state, const QString &code)
{
    state.works.workQty.remove(code);
}

void resetWorksOverrides(ConfiguratorState &state)
{
    state.works.workQty.clear();
    // With no price list autoWorks returns nothing, and intersecting with an empty set would wipe
    // every switch. Returning here keeps the switches until a list is present.
    if (state.catalog.blgWorks.isEmpty())
        return;
    QSet<QString> derived;
    for (const AutoWork &work : autoWorks(state))
        derived.insert(work.item.code);
    // Switches of works still derived survive, so a work the user turned off stays off when an
    // unrelated size changes.
    state.works.worksOff.intersect(derived);
    state.works.worksAdded.intersect(derived);
}

double worksTotal(const ConfiguratorState &state)
{
    if (!state.sections.worksOn)
        return 0.0;
    double sum = 0.0;
    for (const AutoWork &work : autoWorks(state)) {
        // Optional works are in the list as well, so the switch has to be checked before adding.
        if (workEnabled(state, work.item.code, work.defaultOn))
            sum += catalogUnitPrice(work.item) * work.qty;
    }
    return sum;
}

bool workUnpriced(const AutoWork &work)
{
    // Written as a negated comparison so that a NaN price counts as unpriced too.
    return !(catalogUnitPrice(work.item) > 0);
}

QString workSubtitle(const AutoWork &work)
{
    QString text = work.note + QStringLiteral(" · ") + quantityText(work.qty) + u' '
        + unitLabel(work.item.uom);
    if (!workUnpriced(work))
        text += QStringLiteral(" × ") + money(catalogUnitPrice(work.item));
    return text;
}

QString workUnpricedNote()
{
    return QStringLiteral("цена не задана в каталоге");
}

QString workAmountText(const ConfiguratorState &state, const AutoWork &work)
{
    // Tested before the switch, so an unpriced work shows the missing price even while it is
    // switched off, not a zero sum.
    if (workUnpriced(work))
        return QStringLiteral("— цены нет");
    if (!workEnabled(state, work.item.code, work.defaultOn))
        return money(0);
    return money(catalogUnitPrice(work.item) * work.qty);
}

QString priceLoadErrorText()
{
    return QStringLiteral("Не удалось загрузить прайс работ (BLG-*) из каталога. Показанные суммы "
                          "могут быть неполными — обновите каталог или задайте цену вручную.");
}

QString blgWorksTruncatedText()
{
    return QStringLiteral("Прайс работ загружен не полностью (каталог услуг больше одной страницы). "
                          "Часть позиций BLG-* могла не попасть в авто-смету — сверьте состав работ "
                          "и при необходимости добавьте вручную.");
}

QString worksEmptyText(const ConfiguratorState &state)
{
    // A failed load is told apart from a list that arrived without such works, because only the
    // first calls for filling in the amounts by hand.
    if (state.catalog.blgWorksFailed) {
        return QStringLiteral("Прайс работ не подгружен из каталога — авто-смета недоступна. "
                              "Установку/доставку заполните вручную ниже.");
    }
    return QStringLiteral("Прайс работ (BLG-*) не найден в каталоге услуг.");
}

QString worksHintText()
{
    return QStringLiteral("Работы подобраны по комплексу из прайса благоустройства. Основные "
                          "включены; опциональные (фундамент, отсыпка) включай по месту. Поле "
                          "«Установка» ниже — для нестандартных случаев.");
}

QString workResetTooltip()
{
    return QStringLiteral("Количество как по комплексу");
}

} // namespace lapidor
