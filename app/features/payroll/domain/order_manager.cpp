/*
 * Reads from a server answer which manager an order is credited to. orderManagerFromAnswer takes
 * "id" and "name" when "source" is exactly "lead"; any other source, or none, goes to
 * assignedManagerFromMap, which reads different keys. A lead's manager is kept even with an empty
 * id, an assigned one is not.
 */
#include "features/payroll/domain/order_manager.h"

#include "features/payroll/domain/payroll_records.h"

namespace lapidor {

QString toString(OrderManagerSource source)
{
    return source == OrderManagerSource::lead ? QStringLiteral("OrderManagerSource.lead")
                                              : QStringLiteral("OrderManagerSource.assigned");
}

std::optional<OrderManager> assignedManagerFromMap(
    const Json &manager, std::optional<DateTime> setAt)
{
    const QString id = jsonOptString(manager, "managerId").value_or(QString());
    const QString name = saneText(jsonOptString(manager, "managerName").value_or(QString()));
    const QString setBy = saneText(jsonOptString(manager, "setByName").value_or(QString()));
    // Tested after the names are read, so a mistyped name throws even when the id is missing.
    if (id.isEmpty())
        return std::nullopt;
    return OrderManager { id, name, OrderManagerSource::assigned, setBy, setAt };
}

std::optional<OrderManager> orderManagerFromAnswer(const Json &answer)
{
    const auto manager = answer.find("manager");
    if (manager == answer.end() || !manager->is_object())
        return std::nullopt;
    const auto source = manager->find("source");
    if (source != manager->end() && source->is_string() && asString(*source) == u"lead")
        return OrderManager { jsonOptString(*manager, "id").value_or(QString()),
            saneText(jsonOptString(*manager, "name").value_or(QString())), OrderManagerSource::lead,
            QString(), std::nullopt };
    // A missing or non-text "setAt" only leaves the time empty; the manager is still returned.
    return assignedManagerFromMap(*manager, payrollDateOf(*manager, "setAt"));
}

} // namespace lapidor
