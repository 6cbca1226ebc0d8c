/*
 * Works out the prices of the design from the catalogue model, the sizes and the rates typed in as
 * text. The part prices are added up by monumentTotal, and total adds the other sections and the
 * fees to that. Rate texts are parsed again on each call, so no stored amount can go stale after
 * an edit. Sums keep their fractions until money renders them.
 */
#include "features/configurator/domain/monument_pricing.h"

#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/monument_section.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// 60 × 100 × 8: at the default size the stela costs the catalogue price.
constexpr double pricingDefaultStelaVolume = 48000.0;

// Drops the invalid flag: a wrong entry counts as 0 in the sums, while priceFieldErrorText reports
// it to the user.
double pricingFieldAmount(const QString &text)
{
    return parsePriceField(text).value;
}

} // namespace

PriceFieldReading parsePriceField(const QString &text)
{
    QString normalised = text.trimmed();
    if (normalised.isEmpty())
        return {};
    // Both decimal marks are accepted: "12,5" is read as 12.5.
    normalised.replace(u',', u'.');
    const std::optional<double> value = parseFiniteDecimal(normalised);
    // The upper limit itself is still accepted; a negative amount is an error, not a 0.
    if (!value || *value < 0 || *value > maxPriceFieldAmount)
        return {0.0, true};
    return {*value == 0 ? 0.0 : *value, false}; // "-0" reads as 0
}

QString priceFieldErrorText(const QString &text)
{
    return parsePriceField(text).invalid ? QStringLiteral("Некорректная сумма") : QString();
}

// Pairs each label with a pointer to its text field in RatesState, so one loop can serve all the
// rate fields.
const QList<RateFieldSpec> &rateFieldSpecs()
{
    static const QList<RateFieldSpec> specs{
        {QStringLiteral("Гранит, BYN/м²"), &RatesState::graniteRateText},
        {QStringLiteral("Цветник, BYN/м.п."), &RatesState::cvetnikRateText},
        {QStringLiteral("Установка, BYN"), &RatesState::installPriceText},
        {QStringLiteral("Доставка, BYN"), &RatesState::deliveryPriceText},
    };
    return specs;
}

QString ratesCardTitle()
{
    return QStringLiteral("Ставки и услуги");
}

QString ratesManualNote()
{
    return QStringLiteral("Установка/доставка — вручную (район, кладбище):");
}

// Scales the catalogue price by volume: 60 × 100 × 10 is 60000, which gives 1.25 times the price
// before the granite's factor. Without a model there is no base price, hence 0.
double stelaPrice(const ConfiguratorState &state)
{
    if (!state.model)
        return 0.0;
    const MonumentState &m = state.monument;
    const double volume = (m.stelaWidthCm * m.stelaHeightCm) * m.stelaThicknessCm;
    double price = catalogUnitPrice(*state.model) * volume;
    price = price / pricingDefaultStelaVolume;
    return price * chosenGranite(state).coef;
}

double tumbaPrice(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    if (!m.tumbaOn)
        return 0.0;
    const double area = m.tumbaWidthCm * m.tumbaDepthCm;
    // 0.0001 turns cm² into m²: 60 × 20 cm is 0.12 m², which at a rate of 500 costs 0.12 × 500 ×
    // 1.8 = 108 before the granite's factor.
    return area * 0.0001 * pricingFieldAmount(state.rates.graniteRateText) * 1.8
        * chosenGranite(state).coef;
}

double platePrice(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    if (!m.cvetnikOn || m.cvetnikType == QStringLiteral("открытый"))
        return 0.0;
    const double plates = showPlate2(state) ? 2.0 : 1.0;
    // 5 cm is the base thickness with a factor of 1, and each centimetre shifts it by 0.1: 8 cm
    // gives 1.3, 3 cm gives 0.8.
    const double thicknessFactor = (m.plateThicknessCm - 5) * 0.1 + 1;
    return plates * (m.plateWidthCm * m.plateLengthCm) * 0.0001
        * pricingFieldAmount(state.rates.graniteRateText) * chosenGranite(state).coef * thicknessFactor;
}

// An open bed pays for the border alone, since platePrice gives 0 for it; a slab pays for the
// plate alone. A 60 × 120 cm bed has a border of 180 × 2 × 0.01 = 3.6 m.
double cvetnikPrice(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    if (!m.cvetnikOn)
        return 0.0;
    const double plate = platePrice(state);
    if (m.cvetnikType == QStringLiteral("плита"))
        return plate;
    // The border by the bed's perimeter in metres.
    return plate
        + (m.cvetnikWidthCm + m.cvetnikLengthCm) * 2 * 0.0001 * 100
        * pricingFieldAmount(state.rates.cvetnikRateText) * chosenGranite(state).coef;
}

double monumentTotal(const ConfiguratorState &state)
{
    // The section's switch is tested here and not in stelaPrice, tumbaPrice or cvetnikPrice, so a
    // direct call to those still gives a price while the section is off.
    if (!state.sections.monumentOn)
        return 0.0;
    return stelaPrice(state) + tumbaPrice(state) + cvetnikPrice(state) + engravingTotal(state);
}

double installPrice(const ConfiguratorState &state)
{
    return pricingFieldAmount(state.rates.installPriceText);
}

double deliveryPrice(const ConfiguratorState &state)
{
    return pricingFieldAmount(state.rates.deliveryPriceText);
}

// Installation and delivery are added whichever sections are on.
double total(const ConfiguratorState &state)
{
    return monumentTotal(state) + fenceTotal(state) + landscapeTotal(state) + worksTotal(state)
        + installPrice(state) + deliveryPrice(state);
}

QString money(double amount)
{
    // Amounts come from bounded fields and catalogue prices; keep a stray NaN or a huge catalogue
    // price from failing the rounding.
    const double shown = std::isnan(amount) ? 0.0 : std::clamp(amount, -1e15, 1e15);
    // Shown in whole roubles: 1234.6 gives "1235 BYN".
    return QString::number(roundToInt(shown)) + QStringLiteral(" BYN");
}

// Takes the tax out of a sum that already contains it: 121 − 121 / 1.21 = 21.
double vatIncluded(double total)
{
    return total - total / 1.21;
}

QString totalVatCaption(double total)
{
    return QStringLiteral("Итого (в т.ч. НДС ") + money(vatIncluded(total)) + u')';
}

} // namespace lapidor
