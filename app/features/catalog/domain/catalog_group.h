#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// A group (category) of the catalogue.
struct CatalogGroup
{
    QString id;
    QString name;
    std::optional<QString> icon;
    std::optional<QString> description;
    std::optional<QString> parentGroupId;
    std::optional<QString> coverUri;
    qint64 sortOrder = 0;
    bool deleted = false;
    qint64 count = 0; // number of items in the group

    // TypeError when id or name is missing or a key holds a value of the wrong type. A
    // fractional sortOrder is truncated toward zero; count must be an integer.
    static CatalogGroup fromJson(const Json &json);
    // All nine keys in field order, none as null.
    Json toJson() const;
    // "CatalogGroup(id: 1, name: ..., count: 0)"
    QString toString() const;

    friend bool operator==(const CatalogGroup &a, const CatalogGroup &b);
};

size_t qHash(const CatalogGroup &group, size_t seed = 0);

} // namespace lapidor
