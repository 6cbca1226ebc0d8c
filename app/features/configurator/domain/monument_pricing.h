#pragma once

// The landscaping and works totals and the works reset live with their sections.
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/landscaping_estimate.h"

#include <QList>
#include <QString>

namespace lapidor {

struct ConfiguratorState;
struct RatesState;

// The largest amount a price field takes: the orders' limit.
inline constexpr double maxPriceFieldAmount = 1e12;

// A price field as typed. Only a finite decimal from 0 to maxPriceFieldAmount counts ("," reads
// as "."; white space around it is allowed); an empty field is 0, anything else is 0 and
// invalid, so a negative or infinite entry can never lower or blow up a total.
struct PriceFieldReading
{
    double value = 0.0;
    bool invalid = false;
};
PriceFieldReading parsePriceField(const QString &text);
// "Некорректная сумма" under an invalid field, else empty.
QString priceFieldErrorText(const QString &text);

// One field of the card "Ставки и услуги", in the card's order.
struct RateFieldSpec
{
    QString label;
    QString RatesState::*text;
};
const QList<RateFieldSpec> &rateFieldSpecs();
QString ratesCardTitle(); // "Ставки и услуги"
QString ratesManualNote(); // the note above installation and delivery

// Prices in BYN, VAT included, never rounded.
double stelaPrice(const ConfiguratorState &state);
double tumbaPrice(const ConfiguratorState &state);
double platePrice(const ConfiguratorState &state); // both plates of a pair
double cvetnikPrice(const ConfiguratorState &state); // plate included
double monumentTotal(const ConfiguratorState &state);
double installPrice(const ConfiguratorState &state);
double deliveryPrice(const ConfiguratorState &state);
double total(const ConfiguratorState &state);

// An amount as shown: whole BYN, halves away from zero, no grouping: 1234.5 → "1235 BYN",
// −0.4 → "0 BYN" (never "-0").
QString money(double amount);
// The VAT at 21 % contained in an amount.
double vatIncluded(double total);
// "Итого (в т.ч. НДС 210 BYN)" for a total of 1210.
QString totalVatCaption(double total);

} // namespace lapidor
