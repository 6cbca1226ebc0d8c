/*
 * Reads the server's integration report leniently: a malformed part costs its own entry or member,
 * not the whole list.
 */
#include "features/settings/domain/integration_item.h"

#include "core/utils/shown_text.h"

namespace lapidor {

namespace {

QString textOr(const Json &object, const char *key, const QString &fallback)
{
    const auto it = object.find(key);
    // A member that is missing or not a string takes the fallback.
    if (it == object.end() || !it->is_string())
        return fallback;
    return shownMember(key, QString::fromStdString(it->get<std::string>()));
}

} // namespace

QList<IntegrationItem> integrationItemsFromReport(const Json &report)
{
    QList<IntegrationItem> items;
    if (!report.is_object())
        return items;
    const auto list = report.find("items");
    if (list == report.end() || !list->is_array())
        return items;
    for (const Json &element : *list) {
        if (!element.is_object())
            continue;
        // For example, {"name": 5} still yields an item, with an empty name and the source "none".
        items.append({ textOr(element, "name", QString()),
            textOr(element, "source", QStringLiteral("none")) });
    }
    return items;
}

} // namespace lapidor
