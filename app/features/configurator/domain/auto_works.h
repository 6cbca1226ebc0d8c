#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>

namespace lapidor {

struct ConfiguratorState;

// A work the design needs, priced from the works price list.
struct AutoWork
{
    CatalogItem item;
    double qty = 0; // in the item's unit; the user's override when one is set
    bool defaultOn = false; // a main work counts unless switched off, an optional one once switched on
    QString note; // what it was derived from ("стела 100×60×8 см")
};

// The works of the current design in their fixed order: the stela, the plate, the vases or
// balls, the fence, the optional mounting works, then the landscaping estimate's. Empty without
// a price list; a code missing from the list or a quantity not above 0 yields no work.
QList<AutoWork> autoWorks(const ConfiguratorState &state);

// Whether a work counts: a main one while not switched off, an optional one once switched on.
bool workEnabled(const ConfiguratorState &state, const QString &code, bool defaultOn);
void setWorkEnabled(ConfiguratorState &state, const QString &code, bool defaultOn, bool on);
// Minus stores max(q − 1, 0.5), plus q + 1, as the work's override; reset drops the override.
void workQtyMinus(ConfiguratorState &state, const AutoWork &work);
void workQtyPlus(ConfiguratorState &state, const AutoWork &work);
void resetWorkQty(ConfiguratorState &state, const QString &code);

// Drops every quantity override and forgets the switches of works no longer derived. Called in
// the same change as every edit that changes which works the design needs.
void resetWorksOverrides(ConfiguratorState &state);

// The works that count, priced; 0 while the section is off.
double worksTotal(const ConfiguratorState &state);

// The texts of a work's row.
// "стела 100×60×8 см · 1 шт × 150 BYN"; an unpriced work ends after its unit, and the row
// adds workUnpricedNote in warning type.
QString workSubtitle(const AutoWork &work);
QString workUnpricedNote(); // "цена не задана в каталоге"
QString workAmountText(const ConfiguratorState &state, const AutoWork &work); // "— цены нет" or money
bool workUnpriced(const AutoWork &work);

// The notices and notes of the section.
QString priceLoadErrorText();
QString blgWorksTruncatedText();
QString worksEmptyText(const ConfiguratorState &state);
QString worksHintText();
QString workResetTooltip(); // "Количество как по комплексу"

} // namespace lapidor
