/*
 * Converts a favourite between JSON and the domain struct, and gives it text and hash forms.
 * Reading is strict: the first bad member throws, so no half-filled favourite is returned. The
 * wire names stand in one switch that writing, reading and the text form share.
 */
#include "features/favorites/domain/favorite.h"

#include "core/utils/shown_text.h"

#include <QHashFunctions>

namespace lapidor {

namespace {

// Rejects a member that is absent, null or not a string; an empty string passes this check. The
// text goes through shownMember before it is returned.
QString requiredText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw FormatException(
            QStringLiteral("Favorite: \"%1\" must be a text").arg(QLatin1String(key)));
    return shownMember(key, QString::fromStdString(it->get<std::string>()));
}

} // namespace

QString favoriteItemTypeWireValue(FavoriteItemType type)
{
    switch (type) {
    case FavoriteItemType::product:
        return QStringLiteral("product");
    case FavoriteItemType::service:
        return QStringLiteral("service");
    case FavoriteItemType::bundle:
        return QStringLiteral("bundle");
    }
    return QStringLiteral("product");
}

std::optional<FavoriteItemType> favoriteItemTypeFromWire(const QString &value)
{
    // Compares with the names the writer uses, case included, so "Product" finds nothing. A new
    // enumerator has to join this list as well as the switch, or its value is written but not read
    // back.
    for (const FavoriteItemType type :
        { FavoriteItemType::product, FavoriteItemType::service, FavoriteItemType::bundle }) {
        if (favoriteItemTypeWireValue(type) == value)
            return type;
    }
    return std::nullopt;
}

QString toString(FavoriteItemType type)
{
    return QStringLiteral("FavoriteItemType.") + favoriteItemTypeWireValue(type);
}

Favorite Favorite::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("Favorite: not a JSON object"));
    Favorite favorite;
    favorite.id = requiredText(json, "id");
    favorite.userId = requiredText(json, "userId");
    favorite.itemId = requiredText(json, "itemId");
    const QString type = requiredText(json, "itemType");
    const auto itemType = favoriteItemTypeFromWire(type);
    if (!itemType)
        throw FormatException(QStringLiteral("Favorite: unknown item type \"%1\"").arg(type));
    favorite.itemType = *itemType;
    favorite.itemName = requiredText(json, "itemName");
    const auto image = json.find("itemImage");
    // An absent image and a null one both leave itemImage without a value; any other non-string is
    // an error. Unlike the required texts, the image does not pass through shownMember.
    if (image != json.end() && !image->is_null()) {
        if (!image->is_string())
            throw FormatException(QStringLiteral("Favorite: \"itemImage\" must be a text or null"));
        favorite.itemImage = QString::fromStdString(image->get<std::string>());
    }
    favorite.addedAt = DateTime::parse(requiredText(json, "addedAt"));
    return favorite;
}

Json Favorite::toJson() const
{
    return Json { { "id", id }, { "userId", userId }, { "itemId", itemId },
        { "itemType", favoriteItemTypeWireValue(itemType) }, { "itemName", itemName },
        { "itemImage", itemImage }, { "addedAt", addedAt.toIso8601() } };
}

QString Favorite::toString() const
{
    // The arg() overload with several texts fills the places in one pass, so an item name that
    // contains "%1" is not expanded again.
    return QStringLiteral("Favorite(id: %1, userId: %2, itemId: %3, itemType: %4, itemName: %5, "
                          "itemImage: %6, addedAt: %7)")
        .arg(id, userId, itemId, lapidor::toString(itemType), itemName,
            itemImage.value_or(QStringLiteral("null")), addedAt.toIso8601());
}

size_t qHash(const Favorite &favorite, size_t seed) noexcept
{
    // The image counts twice, as presence and as text, because no image and an empty image compare
    // unequal but would give the same text.
    return qHashMulti(seed, favorite.id, favorite.userId, favorite.itemId, int(favorite.itemType),
        favorite.itemName, favorite.itemImage.has_value(), favorite.itemImage.value_or(QString()),
        favorite.addedAt);
}

} // namespace lapidor
