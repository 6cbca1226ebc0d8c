/*
 * Turns a finished design into order lines, or into a text telling the user what still has to be
 * filled in. planHandOver leads: it checks the landscaping lines, then dates, models and prices
 * through validateForOutput, then the engraving price, and stops at the first refusal. Only after
 * that does configuratorPositions build the lines. The builder adds the stela and engraving lines
 * whatever their price, so it relies on those checks having run on the same state.
 */
#include "features/configurator/domain/configurator_output.h"

#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/person_dates.h"
#include "features/configurator/domain/persons.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/engraving_signs.h"

#include <cmath>

namespace lapidor {

namespace {

// Starts with a space because it is joined directly to a subject such as "У модели стелы" or a
// list of work codes.
const QString outputNoPriceTail = QStringLiteral(" нет цены в каталоге — укажите стоимость вручную");

// A size in a position's name: whole centimetres, halves away from zero.
QString outputCm(double value)
{
    return QString::number(roundToInt(value));
}

// The catalogue's cost price of an item; a value that is not a finite number of at least 0 is
// left out, since the orders would refuse the whole line for it.
std::optional<double> outputCostPrice(const CatalogItem &item)
{
    if (!item.attributes || !item.attributes->is_object())
        return std::nullopt;
    const auto found = item.attributes->find("costPrice");
    // A cost price stored as text counts as absent; it is not parsed.
    if (found == item.attributes->end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// A catalogue line at the catalogue's price (landscaping, works).
AddOrderItemDto catalogOutputLine(const CatalogItem &item, double quantity)
{
    // No customPrice is set here, unlike in configuredCatalogLine: the price is the catalogue's
    // own.
    AddOrderItemDto line;
    line.catalogItemId = item.id;
    line.quantity = quantity;
    line.code = item.code;
    line.name = item.name;
    line.uom = item.uom.isEmpty() ? QStringLiteral("pcs") : item.uom;
    line.unitPrice = catalogUnitPrice(item);
    return line;
}

// A line with no catalogue item behind it: the key "tumba" gives the id "custom:cfg-tumba". The
// quantity is 1, so the unit price is the whole price of the part.
AddOrderItemDto freeOutputLine(const QString &key, const QString &code, const QString &name, double price)
{
    AddOrderItemDto line;
    line.catalogItemId = QStringLiteral("custom:cfg-") + key;
    line.quantity = 1;
    line.code = code;
    line.name = name;
    line.uom = QStringLiteral("pcs");
    line.unitPrice = price;
    return line;
}

// A catalogue line priced by the design: the configured price and the name go along, so the
// order's sum is the one shown and the sizes reach the line.
AddOrderItemDto configuredCatalogLine(const CatalogItem &item, const QString &name, double quantity, double unitPrice)
{
    AddOrderItemDto line;
    line.catalogItemId = item.id;
    line.quantity = quantity;
    // The configured price goes in twice, as customPrice and as unitPrice, and the name likewise
    // as notes and name; the two of each pair must stay equal.
    line.customPrice = unitPrice;
    line.notes = name;
    line.code = item.code;
    line.name = name;
    line.uom = item.uom.isEmpty() ? QStringLiteral("pcs") : item.uom;
    line.unitPrice = unitPrice;
    line.costPrice = outputCostPrice(item);
    return line;
}

std::optional<QString> datesRefusal(const ConfiguratorState &state, QDate today)
{
    // Only the first personCount persons are checked, so faulty dates left on a person no longer
    // shown do not block the order.
    for (int i = 0; i < state.persons.personCount; ++i) {
        const MonumentPerson *person = personAt(state, i);
        if (!person)
            continue;
        // Each date must be valid by itself before the two are compared with each other and with
        // today.
        if (dateFieldError(person->born) || dateFieldError(person->died))
            return QStringLiteral("Проверьте даты: формат дд.мм.гггг, дата должна существовать");
        // Persons are numbered from 1 for the user, so index 0 reads "Человек 1".
        if (const std::optional<QString> pair = datePairError(person->born, person->died, today))
            return QStringLiteral("Человек %1: ").arg(i + 1) + *pair;
    }
    return std::nullopt;
}

} // namespace

QStringList worksWithoutPrice(const ConfiguratorState &state)
{
    QStringList codes;
    if (!state.sections.worksOn)
        return codes;
    // Uses the same switch test as configuratorPositions, so each code named here is one that
    // would otherwise become a line without a price. A NaN price fails the comparison and is
    // listed too.
    for (const AutoWork &work : autoWorks(state))
        if (workEnabled(state, work.item.code, work.defaultOn) && !(catalogUnitPrice(work.item) > 0))
            codes.append(work.item.code);
    return codes;
}

std::optional<QString> validateForOutput(const ConfiguratorState &state, QDate today)
{
    if (state.sections.monumentOn) {
        if (std::optional<QString> dates = datesRefusal(state, today))
            return dates;
        // The model is tested before the price, so that a missing model gets its own message and
        // not the one about a missing price.
        if (!state.model)
            return QStringLiteral("Заполните обязательные поля: выберите модель стелы");
        if (!(stelaPrice(state) > 0))
            return QStringLiteral("У модели стелы") + outputNoPriceTail;
    }
    if (state.sections.fenceOn) {
        if (!state.fence.fenceModel)
            return QStringLiteral("Заполните обязательные поля: выберите модель ограды");
        if (!(fenceTotal(state) > 0))
            return QStringLiteral("У модели ограды") + outputNoPriceTail;
    }
    const QStringList unpriced = worksWithoutPrice(state);
    // All unpriced works are named in one message, and the added ending offers a second way out:
    // switching them off.
    if (!unpriced.isEmpty())
        return QStringLiteral("У работы ") + unpriced.join(QStringLiteral(", ")) + outputNoPriceTail
            + QStringLiteral(" или снимите галочку");
    return std::nullopt;
}

QString engravingSummary(const ConfiguratorState &state)
{
    QStringList parts;
    // One portrait reads "портрет" and three read "портреты ×3"; with none, the text starts with
    // the persons' lines.
    const int portraits = shownPortraitCount(state);
    if (portraits == 1)
        parts.append(QStringLiteral("портрет"));
    else if (portraits > 1)
        parts.append(QStringLiteral("портреты ×%1").arg(portraits));
    parts.append(shownPersonsLines(state));
    return parts.join(QStringLiteral(", "));
}

EngravingSigns configuratorLineSigns(const ConfiguratorState &state)
{
    // Counts up to three elements: the front decor, the back decor and the back picture.
    int elements = 0;
    if (state.engraving.decorType != QStringLiteral("none"))
        ++elements;
    if (state.back.backDecor != QStringLiteral("none"))
        ++elements;
    if (!state.back.backImageBytes.isEmpty())
        ++elements;
    // Portraits enter the count only in the "engrave" mode.
    const int portraits
        = state.engraving.portraitMode == QStringLiteral("engrave") ? shownPortraitCount(state) : 0;
    QStringList texts;
    // With metal letters the persons' lines and the epitaph are not engraved and are left out; the
    // back and plate texts are counted either way.
    if (!metalLetters(state)) {
        texts.append(shownPersonsLines(state));
        texts.append(state.engraving.epitaph);
    }
    texts.append(backLines(state));
    texts.append(state.monument.plateText);
    // The second plate's text may remain in the state while that plate is not shown, so it is
    // counted only when it is.
    if (showPlate2(state))
        texts.append(state.monument.plate2Text);
    return configuratorEngravingSigns(elements, portraits, texts, state.engraving.portraitSize);
}

QList<AddOrderItemDto> configuratorPositions(const ConfiguratorState &state)
{
    QList<AddOrderItemDto> lines;
    const MonumentState &m = state.monument;
    // The stand, flower bed and engraving lines are nested here, so without a chosen stela model
    // none of them is added.
    if (state.sections.monumentOn && state.model) {
        const CatalogItem &model = *state.model;
        const QString name = QStringLiteral("Стела: ") + model.name + QStringLiteral(" (")
            + outputCm(m.stelaWidthCm) + u'×' + outputCm(m.stelaHeightCm) + u'×'
            + outputCm(m.stelaThicknessCm) + QStringLiteral(" см)");
        lines.append(configuredCatalogLine(model, name, 1, stelaPrice(state)));
        const double tumba = tumbaPrice(state);
        // The part must be both switched on and priced; one that comes to 0 is left out and not
        // sent as a free line.
        if (m.tumbaOn && tumba > 0)
            lines.append(freeOutputLine(QStringLiteral("tumba"), QStringLiteral("ТУМБА"),
                QStringLiteral("Тумба ") + outputCm(m.tumbaWidthCm) + u'×' + outputCm(m.tumbaHeightCm)
                    + u'×' + outputCm(m.tumbaDepthCm) + QStringLiteral(" см"),
                tumba));
        const double cvetnik = cvetnikPrice(state);
        if (m.cvetnikOn && cvetnik > 0)
            lines.append(freeOutputLine(QStringLiteral("cvetnik"), QStringLiteral("ЦВЕТНИК"),
                QStringLiteral("Цветник ") + m.cvetnikType + u' ' + outputCm(m.cvetnikWidthCm) + u'×'
                    + outputCm(m.cvetnikLengthCm) + QStringLiteral(" см"),
                cvetnik));
        if (hasEngraving(state)) {
            AddOrderItemDto engraving = freeOutputLine(QStringLiteral("engraving"),
                QStringLiteral("ГРАВ"), QStringLiteral("Гравировка: ") + engravingSummary(state),
                engravingTotal(state));
            // The counts of portraits, letters and elements go on the engraving line alone, next
            // to its total price.
            const EngravingSigns signs = configuratorLineSigns(state);
            engraving.engravingPortraits = signs.engravingPortraits;
            engraving.engravingLetters = signs.engravingLetters;
            engraving.engravingElements = signs.engravingElements;
            lines.append(engraving);
        }
    }
    if (state.sections.fenceOn && state.fence.fenceModel && fenceTotal(state) > 0) {
        const CatalogItem &model = *state.fence.fenceModel;
        const FenceEstimate estimate = fenceEstimate(state);
        // Sold by the running metre, with the height factor in the unit price: 10 m at 100 with a
        // factor of 1.2 gives quantity 10 at 120, 1200 in all.
        lines.append(configuredCatalogLine(model,
            QStringLiteral("Ограда: ") + model.name + QStringLiteral(" (") + estimate.description + u')',
            estimate.runMeters, catalogUnitPrice(model) * estimate.heightFactor));
    }
    if (state.sections.landscapingOn)
        for (const LandscapeLine &line : state.landscape.landscapeLines)
            lines.append(catalogOutputLine(line.item, line.qty));
    // Quantities already include the user's overrides, so the lines match the rows shown and
    // worksTotal.
    if (state.sections.worksOn)
        for (const AutoWork &work : autoWorks(state))
            if (workEnabled(state, work.item.code, work.defaultOn))
                lines.append(catalogOutputLine(work.item, work.qty));
    // Installation and delivery are tested by price alone, outside the section switches above, so
    // an order may consist of just these two.
    const double install = installPrice(state);
    if (install > 0)
        lines.append(freeOutputLine(
            QStringLiteral("install"), QStringLiteral("УСТАНОВКА"), QStringLiteral("Установка"), install));
    const double delivery = deliveryPrice(state);
    if (delivery > 0)
        lines.append(freeOutputLine(
            QStringLiteral("delivery"), QStringLiteral("ДОСТАВКА"), QStringLiteral("Доставка"), delivery));
    return lines;
}

HandOverPlan planHandOver(const ConfiguratorState &state, QDate today)
{
    HandOverPlan plan;
    // Checked here because validateForOutput does not look at landscaping: a section switched on
    // but empty would otherwise add nothing without a word.
    if (state.sections.landscapingOn && state.landscape.landscapeLines.isEmpty()) {
        plan.refusal = QStringLiteral("Добавьте хотя бы одну позицию благоустройства или выключите опцию");
        return plan;
    }
    if (std::optional<QString> refusal = validateForOutput(state, today)) {
        plan.refusal = refusal;
        return plan;
    }
    if (state.sections.monumentOn && hasEngraving(state)) {
        if (!(engravingTotal(state) > 0)) {
            // The state is const here, so a change to its error flag is handed back in the plan:
            // true to raise it, false to lower one still raised, and left unset when nothing has
            // to change.
            plan.engravingPriceError = true;
            plan.refusal = QStringLiteral("Укажите стоимость гравировки");
            return plan;
        }
        if (state.engraving.engravingPriceError)
            plan.engravingPriceError = false;
    }
    plan.positions = configuratorPositions(state);
    // Reached, for example, with all sections off and neither installation nor delivery priced,
    // since validation has nothing to refuse then.
    if (plan.positions.isEmpty())
        plan.refusal = QStringLiteral("Не удалось добавить в заказ: нет позиций");
    return plan;
}

} // namespace lapidor
