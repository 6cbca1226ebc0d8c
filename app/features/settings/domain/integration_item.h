#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>

namespace lapidor {

// What the server says about one integration key: where its value comes from, never the value.
struct IntegrationItem
{
    QString name;
    // "db": stored for the organisation; "env": the server's own configuration; else not set.
    QString source = QStringLiteral("none");

    bool operator==(const IntegrationItem &) const = default;
};

// The "items" of a report; anything that is not a list gives no items, non-objects are skipped.
QList<IntegrationItem> integrationItemsFromReport(const Json &report);

} // namespace lapidor
