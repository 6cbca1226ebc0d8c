#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// What kind of position a favourite points at. The wire value is the enumerator's name.
enum class FavoriteItemType { product, service, bundle };

QString favoriteItemTypeWireValue(FavoriteItemType type);
// None for a value that is not one of the three names.
std::optional<FavoriteItemType> favoriteItemTypeFromWire(const QString &value);
// "FavoriteItemType.product"
QString toString(FavoriteItemType type);

// One entry of a user's favourites as the server keeps it.
struct Favorite
{
    QString id;
    QString userId;
    QString itemId;
    FavoriteItemType itemType = FavoriteItemType::product;
    QString itemName; // the position's name when it was added
    std::optional<QString> itemImage; // URL of the position's first image
    DateTime addedAt;

    // FormatException when a required key is missing or mistyped, the item type is unknown
    // or the date cannot be read.
    static Favorite fromJson(const Json &json);
    // The seven keys in field order; no image is written as null.
    Json toJson() const;
    // "Favorite(id: ..., userId: ..., ..., addedAt: ...)"
    QString toString() const;

    bool operator==(const Favorite &) const = default;
};

size_t qHash(const Favorite &favorite, size_t seed = 0) noexcept;

} // namespace lapidor
