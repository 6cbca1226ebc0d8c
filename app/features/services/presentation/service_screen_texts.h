#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace lapidor {

struct CatalogService;

// The price as money to the kopeck and what it is per: "150,00 BYN/ч", "32,00 BYN/пог. м".
QString servicePriceText(const CatalogService &service);
// The Material icon of a category wire value; the generic services cog for any other text.
QString serviceCategoryIcon(const QString &categoryText);

// What the service screens say about a failure: a time-out, a session that ran out, a refusal,
// an unavailable server and a missing connection by their own texts; the rest by `other`.
// The technical detail goes to the log.
struct ServiceFailureTexts
{
    QString forbidden; // HTTP 403
    QString other;
    // A time-out; none takes the time-out's own message.
    std::optional<QString> timeout = QStringLiteral("Нет связи с сервером — повторите попытку");
};
QString serviceFailureText(const std::exception_ptr &error, const ServiceFailureTexts &texts);

// The list's failures.
QString serviceListFailureText(const std::exception_ptr &error);
// The card's load failures.
QString serviceLoadFailureText(const std::exception_ptr &error);
// The card's delete failures; a time-out reads its own message.
QString serviceDeleteFailureText(const std::exception_ptr &error);

} // namespace lapidor
