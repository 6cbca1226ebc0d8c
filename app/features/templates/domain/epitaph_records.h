#pragma once

// The epitaph library's values: epitaphs and categories stay the server's JSON objects, read
// through the accessors below.

#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <exception>

namespace lapidor {

// One list answer: the epitaph objects in the server's order.
struct EpitaphListResult
{
    QList<Json> items;

    bool operator==(const EpitaphListResult &) const = default;
};

// The epitaph's "text"; empty when missing or not a text.
QString epitaphText(const Json &epitaph);
// The epitaph's "category"; empty when missing or not a text.
QString epitaphCategory(const Json &epitaph);

// {"name": c, "slug": c, "category": c, "count": n}.
Json epitaphCategoryObject(const QString &category, qint64 count);
// A category object's "category" and "count".
QString epitaphCategoryName(const Json &category);
qint64 epitaphCategoryCount(const Json &category);

// The library has no data source to read from.
class EpitaphTenantMissingException : public std::exception
{
public:
    const char *what() const noexcept override;
    QString toString() const;
};

} // namespace lapidor
