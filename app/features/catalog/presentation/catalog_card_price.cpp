/*
 * Chooses a card's price text, the first usable source winning.
 */
#include "features/catalog/presentation/catalog_card_price.h"
#include "core/utils/money_text.h"

#include "features/catalog/domain/catalog_price.h"

namespace lapidor {

QString formatCardPrice(std::optional<double> priceFrom, bool priceUnknown, double basePrice)
{
    const QString onRequest = QStringLiteral("Цена по запросу");
    if (priceUnknown)
        return onRequest;
    if (priceFrom && *priceFrom > 0)
        return QStringLiteral("от ") + formatMoneyWhole(*priceFrom);
    // A priceFrom of 0 also lands here: with a basePrice of 1250 it shows 1250 without the prefix.
    if (basePrice > 0)
        return formatMoneyWhole(basePrice);
    return onRequest;
}

} // namespace lapidor
