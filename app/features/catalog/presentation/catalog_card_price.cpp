#include "features/catalog/presentation/catalog_card_price.h"

#include "features/catalog/domain/catalog_price.h"

namespace lapidor {

QString formatCardPrice(std::optional<double> priceFrom, bool priceUnknown, double basePrice)
{
    const QString onRequest = QStringLiteral("Цена по запросу");
    if (priceUnknown)
        return onRequest;
    if (priceFrom && *priceFrom > 0)
        return QStringLiteral("от ") + formatPrice(*priceFrom) + QStringLiteral(" BYN");
    if (basePrice > 0)
        return formatPrice(basePrice) + QStringLiteral(" BYN");
    return onRequest;
}

} // namespace lapidor
