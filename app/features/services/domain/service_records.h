#pragma once

// Services are catalogue items of the group "services"; their own facts (category, price type,
// duration, linked product groups) live in the item's attributes. These records are the
// service view of such items, and the mappings between the two live here too.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace lapidor {

// The catalogue group that holds the services.
inline constexpr char serviceGroupSlug[] = "services";

enum class ServiceCategory {
    installation,
    engraving,
    photoCeramics,
    landscaping,
    restoration,
    delivery,
    care
};
inline constexpr std::array<ServiceCategory, 7> allServiceCategories {
    ServiceCategory::installation, ServiceCategory::engraving, ServiceCategory::photoCeramics,
    ServiceCategory::landscaping, ServiceCategory::restoration, ServiceCategory::delivery,
    ServiceCategory::care
};

// The wire value ("photoCeramics"), the Russian label ("Фотокерамика"), the text form
// ("ServiceCategory.photoCeramics").
QString serviceCategoryName(ServiceCategory category);
QString serviceCategoryLabel(ServiceCategory category);
QString toString(ServiceCategory category);
// Exact, case-sensitive match of a wire value.
std::optional<ServiceCategory> serviceCategoryFromName(const QString &name);
// The label of a wire value, or the text itself when it names no category.
QString serviceCategoryLabelOf(const QString &categoryText);

enum class PriceType { fixed, hourly, perUnit };
inline constexpr std::array<PriceType, 3> allPriceTypes { PriceType::fixed, PriceType::hourly,
    PriceType::perUnit };

QString priceTypeName(PriceType type);
QString priceTypeLabel(PriceType type);
// What follows a price: "" for fixed, "/ч" hourly, "/ед." per unit.
QString priceTypeSuffix(PriceType type);
QString toString(PriceType type);
std::optional<PriceType> priceTypeFromName(const QString &name);
// The label of a wire value, or the text itself.
QString priceTypeLabelOf(const QString &priceTypeText);
// The suffix of a wire value; "" for any other text.
QString priceTypeSuffixOf(const QString &priceTypeText);

// The unit codes a service written here carries; items written elsewhere may hold any text.
inline const QString serviceUnitPieces = QStringLiteral("pcs");
inline const QString serviceUnitSquareMetres = QStringLiteral("sqm");
inline const QString serviceUnitRunningMetres = QStringLiteral("mtr");
inline const QString serviceUnitHours = QStringLiteral("hour");
inline const QStringList serviceUnitCodes { serviceUnitPieces, serviceUnitSquareMetres,
    serviceUnitRunningMetres, serviceUnitHours };

// Attribute keys of a catalogue item that carry service data.
namespace service_attr {
inline constexpr char isService[] = "isService";
inline constexpr char category[] = "serviceCategory";
inline constexpr char priceType[] = "priceType";
inline constexpr char duration[] = "duration";
inline constexpr char linkedProductGroups[] = "linkedProductGroups";
} // namespace service_attr

// A service as every screen sees it. Equality compares every field in order: reals by value
// with two NaN equal (so 0.0 equals -0.0), date-times by instant and UTC flag, lists in order.
struct CatalogService
{
    QString id;
    QString code;
    QString name;
    std::optional<QString> description;
    QString category; // a ServiceCategory wire value or any other text, kept as stored
    double price = 0.0; // BYN
    QString priceType; // a PriceType wire value or any other text
    QString unit; // the item's uom as stored
    std::optional<double> duration; // hours
    QStringList linkedProductGroups;
    QStringList images;
    QStringList tags;
    bool active = true;
    bool deleted = false;
    DateTime createdAt;
    DateTime updatedAt;

    // Written only: a service is always read from its catalogue item.
    Json toJson() const;
    // "CatalogService(id: s1, code: ..., updatedAt: ...)"
    QString toString() const;

    friend bool operator==(const CatalogService &a, const CatalogService &b);
};

size_t qHash(const CatalogService &service, size_t seed = 0);

// What follows the service's price: the price type's suffix, except that a price per unit names
// the service's own unit when it has one ("/пог. м" rather than "/ед.").
QString servicePriceSuffix(const CatalogService &service);

// The input of a new service.
struct CreateCatalogServiceDto
{
    QString code;
    QString name;
    std::optional<QString> description; // none when the form's description is empty
    QString category;
    double price = 0.0;
    QString priceType;
    QString unit;
    std::optional<double> duration;
    QStringList linkedProductGroups;
    QStringList images;
    QStringList tags;
    bool active = true;

    Json toJson() const;
    QString toString() const;

    friend bool operator==(const CreateCatalogServiceDto &a, const CreateCatalogServiceDto &b);
};

size_t qHash(const CreateCatalogServiceDto &dto, size_t seed = 0);

// The filters of the service list, and the key of the per-filter service lists.
struct ServiceFilters
{
    std::optional<QString> category; // a ServiceCategory wire value; none = every category
    std::optional<QString> search; // prefix; none = no search
    std::optional<bool> active = true; // true = active only; none = active and inactive

    // Each given function yields its field's new value, which may be none; a field without
    // one keeps its value.
    ServiceFilters copyWith(std::function<std::optional<QString>()> categoryOrNull = {},
        std::function<std::optional<QString>()> searchOrNull = {},
        std::function<std::optional<bool>()> activeOrNull = {}) const;

    QString toString() const;

    friend bool operator==(const ServiceFilters &, const ServiceFilters &) = default;
    // Any total order, for the keys of provider families.
    friend bool operator<(const ServiceFilters &a, const ServiceFilters &b);
};

size_t qHash(const ServiceFilters &filters, size_t seed = 0);

// ---- Mappings between catalogue items and services ----

// Never fails: malformed service attributes are logged and replaced by fallbacks.
CatalogService itemToService(const CatalogItem &item);
// The category of an item whose attributes carry none: its first tag that is a category wire
// value, else "landscaping" for codes beginning "BLG" in any case, else "installation".
QString fallbackCategory(const CatalogItem &item);
// The service attributes that create and update write, in this key order: isService,
// serviceCategory, priceType and duration when given, linkedProductGroups always.
Json serviceAttributes(const std::optional<QString> &category,
    const std::optional<double> &duration, const QStringList &linkedProductGroups,
    const std::optional<QString> &priceType);
// One of the four unit codes; any other text (the empty one too) becomes "pcs".
QString safeUom(const QString &unit);
// The catalogue item that creating the service writes.
CreateCatalogItemDto serviceToCatalogItem(const CreateCatalogServiceDto &service);

// Attribute readers: a missing key or null gives none; a value of another type gives none and
// logs a warning naming the item.
std::optional<QString> readString(const Json &attributes, const char *key, const QString &itemId);
std::optional<double> readNum(const Json &attributes, const QString &itemId); // "duration"
std::optional<Json> readList(
    const Json &attributes, const QString &itemId); // "linkedProductGroups"

} // namespace lapidor
