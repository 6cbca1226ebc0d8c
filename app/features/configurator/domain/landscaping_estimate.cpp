/*
 * Works out which landscaping works a plot needs and in what quantities, and keeps the separate
 * list of catalogue items the user adds by hand. landscapingEst reduces the design state to a
 * specification (plot, fence, monument footprint, choices), and landscapingEstimate shrinks the
 * outer rectangle by walls and borders to get the areas and runs that feed each work. Works are
 * added switched on when chosen and switched off when merely offered. Changing the choice resets
 * the user's changes to the works. The hand-added lines are priced on their own by landscapeTotal,
 * which does not include the estimated works.
 */
#include "features/configurator/domain/landscaping_estimate.h"

#include "core/utils/numbers.h"
#include "core/utils/unit_labels.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/monument_pricing.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// Lengths that make no sense (negative, non-finite) count as nothing.
double lsPositive(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

double lsOneDecimal(double value)
{
    return roundTo(value, 1);
}

// A measured number in a note: shortest form, at least one decimal (2.5, 7.0).
QString lsNumberText(double value)
{
    return formatDouble(value);
}

// The width one border takes from each side of the inner rectangle; the caller subtracts it twice
// per dimension. All three besser finishes take the same 19 cm.
double lsBorderWidthCm(LsBorder border)
{
    switch (border) {
    case LsBorder::none:
        return 0;
    case LsBorder::curb:
        return 8;
    case LsBorder::besser:
    case LsBorder::besserGround:
    case LsBorder::besserPolished:
        return 19;
    }
    // Reached only by a value outside the enumerators, which then takes no room.
    return 0;
}

// The wall thickness per side, by catalogue group. A missing group compares unequal to both names
// and so gets 3 cm, like every group not listed.
double lsWallCm(const std::optional<QString> &group)
{
    if (group == QStringLiteral("fences-granite"))
        return 8;
    if (group == QStringLiteral("fences-stainless"))
        return 10;
    return 3;
}

template<typename E>
QString lsLabelAt(const QStringList &labels, E value)
{
    // The enum's numeric value is the position in the label list, so each list must keep the order
    // of its enum. A value beyond the list gives an empty label instead of reading past its end.
    const auto index = static_cast<qsizetype>(value);
    return index >= 0 && index < labels.size() ? labels[index] : QString();
}

} // namespace

const QStringList &lsFoundationLabels()
{
    static const QStringList labels {
        QStringLiteral("нет"),
        QStringLiteral("лента (BLG-02)"),
        QStringLiteral("ж/б балки (BLG-03)"),
        QStringLiteral("ж/б плита 0,20 м (BLG-04)"),
        QStringLiteral("ж/б плита 0,40 м (BLG-05)"),
    };
    return labels;
}

const QStringList &lsBorderLabels()
{
    // The border codes in landscapingEstimate are indexed by the same enum, so a change of order
    // here has to be made there too.
    static const QStringList labels {
        QStringLiteral("нет"),
        QStringLiteral("бессер-блок обычный (BLG-06)"),
        QStringLiteral("бессер-блок шлифованный (BLG-07)"),
        QStringLiteral("бессер-блок полированный (BLG-08)"),
        QStringLiteral("тротуарный борт (BLG-09)"),
    };
    return labels;
}

const QStringList &lsBaseLabels()
{
    static const QStringList labels {
        QStringLiteral("нет"),
        QStringLiteral("стяжка (BLG-10/11/12)"),
        QStringLiteral("геотекстиль + песок (BLG-36)"),
        QStringLiteral("геотекстиль + щебень (BLG-37)"),
    };
    return labels;
}

const QStringList &lsCoverLabels()
{
    static const QStringList labels {
        QStringLiteral("нет"),
        QStringLiteral("тротуарная плитка со стяжкой (BLG-13)"),
        QStringLiteral("грес 30×30 (BLG-14)"),
        QStringLiteral("керамогранит 60×60 (BLG-15)"),
        QStringLiteral("гранитные плиты (BLG-16)"),
        QStringLiteral("плитка без материала (BLG-17)"),
        QStringLiteral("декоративный щебень (BLG-40 + мешки BLG-28)"),
        QStringLiteral("искусственный газон (BLG-35)"),
    };
    return labels;
}

QString lsLabel(LsFoundation value)
{
    return lsLabelAt(lsFoundationLabels(), value);
}

QString lsLabel(LsBorder value)
{
    return lsLabelAt(lsBorderLabels(), value);
}

QString lsLabel(LsBase value)
{
    return lsLabelAt(lsBaseLabels(), value);
}

QString lsLabel(LsCover value)
{
    return lsLabelAt(lsCoverLabels(), value);
}

LandscapingChoice LandscapingChoice::copyWith(const LandscapingChoiceChange &change) const
{
    LandscapingChoice next = *this;
    // An unset entry of the change keeps this object's value; a set one replaces it, even when it
    // is zero or "none".
    next.foundation = change.foundation.value_or(foundation);
    next.beams = change.beams.value_or(beams);
    next.border = change.border.value_or(border);
    next.base = change.base.value_or(base);
    next.screedCm = change.screedCm.value_or(screedCm);
    next.cover = change.cover.value_or(cover);
    next.benches = change.benches.value_or(benches);
    next.tables = change.tables.value_or(tables);
    // The copy gets a 4 cm gravel layer whatever this object held.
    next.gravelCm = 4;
    return next;
}

LandscapingEstimate landscapingEstimate(const LandscapingSpec &spec)
{
    const LandscapingChoice &choice = spec.choice;
    const double plotWidth = lsPositive(spec.plot.widthCm);
    const double plotLength = lsPositive(spec.plot.lengthCm);

    // The outer rectangle: the fence when it has a size, else the plot without walls.
    const bool fenced
        = spec.fence && spec.fence->outerWidthCm > 0 && spec.fence->outerLengthCm > 0;
    // Worked example used below: a 114×186 fence with 3 cm walls leaves 108×180 inside, and a curb
    // of 8 cm on each side leaves 92×164 to cover.
    const double c = fenced ? lsPositive(spec.fence->outerWidthCm) : plotWidth;
    const double d = fenced ? lsPositive(spec.fence->outerLengthCm) : plotLength;
    const double wall = fenced ? lsWallCm(spec.fenceGroup) : 0.0;
    const double f = std::max(0.0, c - 2 * wall);
    const double g = std::max(0.0, d - 2 * wall);
    const double border = lsBorderWidthCm(choice.border);
    const double l = std::max(0.0, f - 2 * border);
    const double m = std::max(0.0, g - 2 * border);
    const double monumentWidth = lsPositive(spec.monumentWidthCm);
    const double monumentLength = lsPositive(spec.monumentLengthCm);
    // The monument is cut to the inner rectangle, so one larger than the plot leaves no area to
    // cover instead of a negative one.
    const double footprint = std::min(monumentWidth, l) * std::min(monumentLength, m);

    // With a 60×100 monument the example gives (15088 − 6000) / 10000 = 0.9088, rounded to 0.9 m².
    // Quantities and notes both use the rounded figure.
    const double coverArea = lsOneDecimal(std::max(0.0, l * m - footprint) / 10000);
    // Measured inside the walls but without deducting border or monument, because the slabs are
    // counted over that whole rectangle: 108×180 gives 1.9 m².
    const double innerArea = lsOneDecimal(f * g / 10000);
    QString areaText = (fenced ? QStringLiteral("внутри ограды ") : QStringLiteral("по участку "))
        + plotCmText(l) + u'×' + plotCmText(m);
    // A footprint above 0 means both monument measures are positive and finite, so they can be
    // printed as given.
    if (footprint > 0) {
        areaText += QStringLiteral(" − памятник ") + plotCmText(spec.monumentWidthCm) + u'×'
            + plotCmText(spec.monumentLengthCm);
    }
    areaText += QStringLiteral(" = ") + lsNumberText(coverArea) + QStringLiteral(" м²");
    // The border is measured along the outer rectangle, the fence if there is one: (114 + 186) × 2
    // / 100 = 6.0 m.
    const double borderRun = lsOneDecimal((c + d) * 2 / 100);
    // The strip foundation follows the plot itself, even when a fence sets the other measures.
    const double plotRun = lsOneDecimal((plotWidth + plotLength) * 2 / 100);

    LandscapingEstimate estimate;
    estimate.coverAreaM2 = coverArea;
    QList<LandscapeWork> &works = estimate.works;
    // Drops a work whose quantity is zero, negative or not finite, so the branches below need no
    // checks of their own. The order of the calls is the order of the works in the estimate.
    const auto add = [&works](const QString &code, double qty, bool on, const QString &note) {
        if (std::isfinite(qty) && qty > 0)
            works.append(LandscapeWork { code, qty, on, note });
    };

    switch (choice.foundation) {
    case LsFoundation::slab40:
        add(QStringLiteral("BLG-05"), innerArea, true,
            QStringLiteral("ж/б плита 0,40 м, ") + lsNumberText(innerArea) + QStringLiteral(" м²"));
        break;
    case LsFoundation::slab20:
        add(QStringLiteral("BLG-04"), innerArea, true,
            QStringLiteral("ж/б плита 0,20 м, ") + lsNumberText(innerArea) + QStringLiteral(" м²"));
        break;
    case LsFoundation::beams:
        // With a beam count of 0 the work is dropped, although beams are chosen.
        add(QStringLiteral("BLG-03"), choice.beams, true,
            QStringLiteral("ж/б балки, ") + QString::number(choice.beams) + QStringLiteral(" шт"));
        break;
    case LsFoundation::strip:
    case LsFoundation::none:
        // Without a foundation the strip is still listed, switched off, so that it can be turned
        // on.
        add(QStringLiteral("BLG-02"), plotRun, choice.foundation == LsFoundation::strip,
            QStringLiteral("лента по периметру участка"));
        break;
    }

    // Indexed by the numeric value of LsBorder; the empty first entry stands for "none" and keeps
    // the others in step with the enum.
    static const QStringList borderCodes {
        QString(), QStringLiteral("BLG-06"), QStringLiteral("BLG-07"), QStringLiteral("BLG-08"),
        QStringLiteral("BLG-09"),
    };
    if (choice.border != LsBorder::none) {
        add(borderCodes.value(static_cast<int>(choice.border)), borderRun, true,
            (fenced ? QStringLiteral("по ограде ") : QStringLiteral("по участку ")) + plotCmText(c)
                + u'×' + plotCmText(d) + QStringLiteral(", ") + lsNumberText(borderRun)
                + QStringLiteral(" м.п."));
    }

    const QString sandNote = QStringLiteral("геотекстиль + песок, ") + areaText;
    const QString gravelBaseNote = QStringLiteral("геотекстиль под щебень, ") + areaText;
    switch (choice.base) {
    case LsBase::geoGravel:
        add(QStringLiteral("BLG-37"), coverArea, true, gravelBaseNote);
        break;
    case LsBase::geoSand:
        add(QStringLiteral("BLG-36"), coverArea, true, sandNote);
        break;
    case LsBase::screed: {
        const double thickness = lsPositive(choice.screedCm);
        // Both limits are inclusive: 5 cm is BLG-10, 8 cm is BLG-11 and 8.5 cm is BLG-12. A
        // negative or non-finite thickness counts as 0 and so gives BLG-10.
        const QString code = thickness <= 5 ? QStringLiteral("BLG-10")
            : thickness <= 8                ? QStringLiteral("BLG-11")
                                            : QStringLiteral("BLG-12");
        // The paving tile's work already lays its own screed.
        const bool tiled = choice.cover == LsCover::pavingTile;
        // Under paving tile the screed stays in the list but switched off, and the note says why;
        // switched on, it would be charged a second time.
        add(code, coverArea, !tiled,
            QStringLiteral("стяжка ") + plotCmText(thickness) + QStringLiteral(" см, ") + areaText
                + (tiled ? QStringLiteral("; в BLG-13 стяжка уже есть") : QString()));
        break;
    }
    case LsBase::none:
        // With no base chosen, both geotextile variants are offered, switched off.
        add(QStringLiteral("BLG-36"), coverArea, false, sandNote);
        add(QStringLiteral("BLG-37"), coverArea, false, gravelBaseNote);
        break;
    }

    // Appended directly and not through add, so this offer is present in every estimate, even for
    // a plot without a size.
    works.append(LandscapeWork { QStringLiteral("BLG-34"), 1, false,
        QStringLiteral("подсыпка 15 см, если участок ниже соседних") });

    switch (choice.cover) {
    case LsCover::lawn: {
        // Strips 2 m wide across the inner width, each as long as the inner length; the
        // 1e-9 keeps an exact result from rounding up once more.
        const double strips = std::ceil(l / 200 - 1e-9);
        // Rounds up to a tenth of a metre: one strip over 164 cm is 1.64, so 1.7 m, while an exact
        // 3.0 stays 3.0. The monument's footprint is not deducted, since the strips span the whole
        // inner rectangle. A width of 0 gives no strips, and add then drops the work.
        const double metres = std::ceil(strips * m / 100 * 10 - 1e-9) / 10;
        add(QStringLiteral("BLG-35"), metres, true,
            QStringLiteral("газон: ") + QString::number(qint64(strips)) + QStringLiteral(" полос")
                + (strips == 1 ? u'а' : u'ы') + QStringLiteral(" по ") + lsNumberText(lsOneDecimal(m / 100))
                + QStringLiteral(" м = ") + lsNumberText(metres) + QStringLiteral(" м.п."));
        break;
    }
    case LsCover::gravel: {
        // The layer at 1500 kg per m³, in bags of 20 kg.
        const double bags = std::ceil(coverArea * choice.gravelCm / 100 * 1500 / 20 - 1e-9);
        // Gravel yields two works: the laying by area and the material by bags.
        add(QStringLiteral("BLG-40"), coverArea, true, QStringLiteral("щебень, ") + areaText);
        add(QStringLiteral("BLG-28"), bags, true,
            QStringLiteral("щебень слоем ") + plotCmText(choice.gravelCm) + QStringLiteral(" см на ")
                + lsNumberText(coverArea) + QStringLiteral(" м², мешки 20 кг"));
        break;
    }
    case LsCover::tile:
        add(QStringLiteral("BLG-17"), coverArea, true, QStringLiteral("плитка без материала, ") + areaText);
        break;
    case LsCover::granite:
        add(QStringLiteral("BLG-16"), coverArea, true, QStringLiteral("гранитные плиты, ") + areaText);
        break;
    case LsCover::porcelain:
        add(QStringLiteral("BLG-15"), coverArea, true, QStringLiteral("керамогранит 60×60, ") + areaText);
        break;
    case LsCover::gres:
        add(QStringLiteral("BLG-14"), coverArea, true, QStringLiteral("грес 30×30, ") + areaText);
        break;
    case LsCover::pavingTile:
        add(QStringLiteral("BLG-13"), coverArea, true, QStringLiteral("тротуарная плитка, ") + areaText);
        break;
    case LsCover::none:
        // Only the laying is offered here; the bags are added just when gravel is the chosen
        // cover.
        add(QStringLiteral("BLG-40"), coverArea, false, QStringLiteral("щебень, ") + areaText);
        break;
    }

    if (choice.benches > 0) {
        add(QStringLiteral("BLG-30"), choice.benches, true,
            QStringLiteral("скамейка, ") + QString::number(choice.benches) + QStringLiteral(" шт"));
    }
    if (choice.tables > 0) {
        add(QStringLiteral("BLG-31"), choice.tables, true,
            QStringLiteral("стол, ") + QString::number(choice.tables) + QStringLiteral(" шт"));
    }
    return estimate;
}

LandscapingEstimate landscapingEst(const ConfiguratorState &state)
{
    const MonumentState &mon = state.monument;
    // A monument that is switched off keeps 0×0, which deducts nothing from the cover.
    double width = 0;
    double length = 0;
    if (state.sections.monumentOn) {
        width = mon.stelaWidthCm;
        if (mon.tumbaOn)
            width = std::max(width, mon.tumbaWidthCm);
        // Widths overlap, so the largest counts; lengths follow one another, so they add up. A
        // 60×20 pedestal with a 50×100 flower bed takes 60×120. Without a pedestal the stela's
        // thickness is the starting length.
        length = mon.tumbaOn ? mon.tumbaDepthCm : mon.stelaThicknessCm;
        if (mon.cvetnikOn) {
            // For this type the plate's measures replace those of the flower bed; the two are
            // never added together.
            const bool plateOnly = mon.cvetnikType == QStringLiteral("плита");
            width = std::max(width, plateOnly ? mon.plateWidthCm : mon.cvetnikWidthCm);
            length += plateOnly ? mon.plateLengthCm : mon.cvetnikLengthCm;
        }
    }

    LandscapingSpec spec;
    spec.plot = plotSize(state);
    // The limit of 500 cm applies only to this copy of the plot size; fenceSpec reads the plot
    // from the state itself.
    spec.plot.widthCm = std::clamp(lsPositive(spec.plot.widthCm), 0.0, 500.0);
    spec.plot.lengthCm = std::clamp(lsPositive(spec.plot.lengthCm), 0.0, 500.0);
    const std::optional<CatalogItem> &fenceModel = state.fence.fenceModel;
    if (state.sections.fenceOn && fenceModel)
        spec.fence = fenceSpec(state);
    // Passed even when the fence section is off; the wall thickness is used only if a fence with a
    // size is set as well.
    if (fenceModel)
        spec.fenceGroup = fenceModel->group;
    spec.monumentWidthCm = width;
    spec.monumentLengthCm = length;
    spec.choice = state.landscape.landscaping;
    return landscapingEstimate(spec);
}

void setLandscapingChoice(ConfiguratorState &state, const LandscapingChoice &choice)
{
    state.landscape.landscaping = choice;
    // The new choice can bring other works and quantities, so changes made to the earlier ones are
    // dropped.
    resetWorksOverrides(state);
}

double LandscapeLine::total() const
{
    return catalogUnitPrice(item) * qty;
}

bool canAddLandscapeLine(const CatalogItem &item)
{
    // An item without an id or without a price above 0 is refused, so a line cannot enter the list
    // with a zero price.
    return !item.id.isEmpty() && catalogUnitPrice(item) > 0;
}

bool addLandscapeLine(ConfiguratorState &state, const CatalogItem &item)
{
    if (!canAddLandscapeLine(item))
        return false;
    // Adding the same item again appends a second line; quantities are not merged.
    state.landscape.landscapeLines.append(LandscapeLine { item, 1 });
    return true;
}

void landscapeLineMinus(ConfiguratorState &state, int index)
{
    QList<LandscapeLine> &lines = state.landscape.landscapeLines;
    if (index < 0 || index >= lines.size())
        return;
    double &qty = lines[index].qty;
    // Stops at 1: 3 becomes 2, then 1, and stays there. Taking a line away is left to
    // removeLandscapeLine.
    qty = qty > 1 ? qty - 1 : 1;
}

void landscapeLinePlus(ConfiguratorState &state, int index)
{
    QList<LandscapeLine> &lines = state.landscape.landscapeLines;
    if (index >= 0 && index < lines.size())
        lines[index].qty += 1;
}

void removeLandscapeLine(ConfiguratorState &state, int index)
{
    QList<LandscapeLine> &lines = state.landscape.landscapeLines;
    // The lines after the removed one move up by one, so indexes a caller still holds for them no
    // longer fit.
    if (index >= 0 && index < lines.size())
        lines.removeAt(index);
}

QString landscapeLineSubtitle(const ConfiguratorState &state, int index)
{
    const QList<LandscapeLine> &lines = state.landscape.landscapeLines;
    // An index out of range gives an empty text, where the changing functions above do nothing.
    if (index < 0 || index >= lines.size())
        return {};
    const LandscapeLine &line = lines[index];
    return quantityText(line.qty) + u' ' + unitLabel(line.item.uom) + QStringLiteral(" × ")
        + money(catalogUnitPrice(line.item));
}

double landscapeTotal(const ConfiguratorState &state)
{
    if (!state.sections.landscapingOn)
        return 0.0;
    double sum = 0.0;
    // Sums only the lines added by hand, at unit price times quantity; an empty list gives 0.
    for (const LandscapeLine &line : state.landscape.landscapeLines)
        sum += line.total();
    return sum;
}

QString quantityText(double qty)
{
    if (!std::isfinite(qty))
        return QStringLiteral("0");
    // The clamp keeps a huge quantity within what can be turned into an integer below. Rounding
    // comes before the whole-number test, so 2.04 is written "2" and not "2.0", while 2.5 stays
    // "2.5".
    const double rounded = roundTo(std::clamp(qty, -1e15, 1e15), 1);
    if (rounded == std::floor(rounded))
        return QString::number(roundToInt(rounded));
    return QString::number(rounded, 'f', 1);
}

} // namespace lapidor
