/*
 * Converts catalogue items into services and new services into catalogue items, and gives these
 * records their JSON, text, equality and hash. Reading runs from the item through the attribute
 * readers, which log and drop values of the wrong type, to itemToService, which fills gaps from
 * the item's tags, code and unit. Writing runs through serviceToCatalogItem, which stores the
 * service's own facts under the attribute keys that the readers look up. Category and price type
 * stay plain text in the records, and two constant tables supply names and labels for the known
 * values.
 */
#include "features/services/domain/service_records.h"

#include "core/utils/shown_text.h"

#include "core/utils/unit_labels.h"
#include "features/catalog/domain/catalog_record_fields.h"

#include <QLoggingCategory>

#include <cmath>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

// Enabled from warning level up by default, so the mapping warnings below appear without a logging
// rule.
Q_LOGGING_CATEGORY(lcServiceRecords, "lapidor.services.records", QtWarningMsg)

using catalog::detail::combineHash;
using catalog::detail::fieldHash;
using catalog::detail::fieldText;
using catalog::detail::writeField;

struct CategoryRow
{
    ServiceCategory value;
    const char *name;
    const char *label;
};

// Rows must stand in the order of the enum, because categoryRowOf uses the enum value as the
// index: photoCeramics is 2 and so must be the third row. A new category needs its row at the
// matching place, otherwise names and labels shift to the wrong category.
const CategoryRow categoryRows[] = {
    { ServiceCategory::installation, "installation", "Установка" },
    { ServiceCategory::engraving, "engraving", "Гравировка" },
    { ServiceCategory::photoCeramics, "photoCeramics", "Фотокерамика" },
    { ServiceCategory::landscaping, "landscaping", "Благоустройство" },
    { ServiceCategory::restoration, "restoration", "Реставрация" },
    { ServiceCategory::delivery, "delivery", "Доставка" },
    { ServiceCategory::care, "care", "Уход" },
};

struct PriceTypeRow
{
    PriceType value;
    const char *name;
    const char *label;
    const char *suffix;
};

// Same rule as for the categories: row order equals enum order, since priceTypeRowOf indexes by
// value. The suffix is empty, not null, for a type that adds nothing after the price.
const PriceTypeRow priceTypeRows[] = {
    { PriceType::fixed, "fixed", "Фиксированная", "" },
    { PriceType::hourly, "hourly", "Почасовая", "/ч" },
    { PriceType::perUnit, "perUnit", "За единицу", "/ед." },
};

const CategoryRow &categoryRowOf(ServiceCategory category)
{
    // No bounds check is made, so the argument must be one of the declared enumerators. Text from
    // outside has to go through serviceCategoryFromName first, which searches the rows instead of
    // indexing.
    return categoryRows[static_cast<int>(category)];
}

const PriceTypeRow &priceTypeRowOf(PriceType type)
{
    return priceTypeRows[static_cast<int>(type)];
}

// Two NaN are equal here whatever their bits, and 0.0 equals -0.0.
bool sameServiceReal(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameServiceReal(const std::optional<double> &a, const std::optional<double> &b)
{
    // A missing value equals only another missing value, so none and 0.0 stay different.
    if (!a || !b)
        return !a && !b;
    return sameServiceReal(*a, *b);
}

size_t serviceRealHash(double value)
{
    // Every NaN gets one constant because sameServiceReal treats them all as equal, and equal
    // records must have equal hashes. Changing one of the two functions means changing the other.
    if (std::isnan(value))
        return size_t(0x4e614e);
    return catalog::detail::realHash(value); // already folds -0.0 into 0.0
}

size_t serviceRealHash(const std::optional<double> &value)
{
    // A missing value gets a fixed hash of its own, so two records that both lack the duration
    // still hash alike.
    return value ? serviceRealHash(*value) : size_t(0x6e6f6e65);
}

QString namedServiceField(const char *name, const QString &value)
{
    return QLatin1String(name) + QLatin1String(": ") + value;
}

QString serviceRecordText(const char *name, const QStringList &fields)
{
    return QLatin1String(name) + QLatin1Char('(') + fields.join(QLatin1String(", "))
        + QLatin1Char(')');
}

void warnUnexpectedType(
    const char *key, const QString &itemId, const char *expected, const Json &value)
{
    // The message is put together as one string and streamed with noquote, so it is logged without
    // added quotation marks or escapes.
    qCWarning(lcServiceRecords).noquote()
        << u"service-repo: unexpected attribute type at attributes."_s + QLatin1String(key)
            + u" (item="_s + itemId + u", expected="_s + QLatin1String(expected) + u", got="_s
            + jsonTypeName(value) + u")"_s;
}

// The result points into attributes, so it may be used only while that object lives and stays
// unchanged. A null pointer covers a missing key, a stored null and attributes that are not an
// object; the readers turn it into none without a warning.
const Json *attributeValue(const Json &attributes, const char *key)
{
    // The attributes can be any JSON value, such as an array; anything but an object counts as
    // having no keys.
    if (!attributes.is_object())
        return nullptr;
    const auto it = attributes.find(key);
    if (it == attributes.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

QString serviceCategoryName(ServiceCategory category)
{
    return QLatin1String(categoryRowOf(category).name);
}

QString serviceCategoryLabel(ServiceCategory category)
{
    // Labels hold Cyrillic text in UTF-8 and need fromUtf8; the wire names are plain ASCII, so
    // Latin-1 is enough for them.
    return QString::fromUtf8(categoryRowOf(category).label);
}

QString toString(ServiceCategory category)
{
    return u"ServiceCategory."_s + serviceCategoryName(category);
}

std::optional<ServiceCategory> serviceCategoryFromName(const QString &name)
{
    for (const CategoryRow &row : categoryRows) {
        if (name == QLatin1String(row.name))
            return row.value;
    }
    return std::nullopt;
}

QString serviceCategoryLabelOf(const QString &categoryText)
{
    const auto category = serviceCategoryFromName(categoryText);
    // Text that names no category is shown as it is, so an item with its own category wording
    // still has a label.
    return category ? serviceCategoryLabel(*category) : categoryText;
}

QString priceTypeName(PriceType type)
{
    return QLatin1String(priceTypeRowOf(type).name);
}

QString priceTypeLabel(PriceType type)
{
    return QString::fromUtf8(priceTypeRowOf(type).label);
}

QString priceTypeSuffix(PriceType type)
{
    return QString::fromUtf8(priceTypeRowOf(type).suffix);
}

QString toString(PriceType type)
{
    return u"PriceType."_s + priceTypeName(type);
}

std::optional<PriceType> priceTypeFromName(const QString &name)
{
    for (const PriceTypeRow &row : priceTypeRows) {
        if (name == QLatin1String(row.name))
            return row.value;
    }
    return std::nullopt;
}

QString priceTypeLabelOf(const QString &priceTypeText)
{
    const auto type = priceTypeFromName(priceTypeText);
    return type ? priceTypeLabel(*type) : priceTypeText;
}

QString priceTypeSuffixOf(const QString &priceTypeText)
{
    const auto type = priceTypeFromName(priceTypeText);
    // Unlike the label, unknown text is not passed through: it would otherwise be printed straight
    // after the price.
    return type ? priceTypeSuffix(*type) : QString();
}

// ---- CatalogService ----

QString servicePriceSuffix(const CatalogService &service)
{
    // Trimmed so that a unit made only of spaces counts as missing and a per-unit price falls back
    // to "/ед.".
    const QString unit = service.unit.trimmed();
    // An unknown price type gives none here, which is not equal to perUnit, so it reaches the last
    // line and gets no suffix. A fixed or hourly price ignores the unit: hourly with the unit
    // "pcs" still gives "/ч".
    if (priceTypeFromName(service.priceType) == PriceType::perUnit && !unit.isEmpty())
        return QLatin1Char('/') + unitLabel(unit);
    return priceTypeSuffixOf(service.priceType);
}

Json CatalogService::toJson() const
{
    // The fields are listed by hand here, in toString, in the equality and in qHash. A field added
    // to the record has to be added to all four.
    return Json { { "id", writeField(id) }, { "code", writeField(code) },
        { "name", writeField(name) }, { "description", writeField(description) },
        { "category", writeField(category) }, { "price", writeField(price) },
        { "priceType", writeField(priceType) }, { "unit", writeField(unit) },
        { "duration", writeField(duration) },
        { "linkedProductGroups", writeField(linkedProductGroups) },
        { "images", writeField(images) }, { "tags", writeField(tags) },
        { "active", writeField(active) }, { "deleted", writeField(deleted) },
        { "createdAt", writeField(createdAt) }, { "updatedAt", writeField(updatedAt) } };
}

QString CatalogService::toString() const
{
    return serviceRecordText("CatalogService",
        { namedServiceField("id", fieldText(id)), namedServiceField("code", fieldText(code)),
            namedServiceField("name", fieldText(name)),
            namedServiceField("description", fieldText(description)),
            namedServiceField("category", fieldText(category)),
            namedServiceField("price", fieldText(price)),
            namedServiceField("priceType", fieldText(priceType)),
            namedServiceField("unit", fieldText(unit)),
            namedServiceField("duration", fieldText(duration)),
            namedServiceField("linkedProductGroups", fieldText(linkedProductGroups)),
            namedServiceField("images", fieldText(images)),
            namedServiceField("tags", fieldText(tags)),
            namedServiceField("active", fieldText(active)),
            namedServiceField("deleted", fieldText(deleted)),
            namedServiceField("createdAt", fieldText(createdAt)),
            namedServiceField("updatedAt", fieldText(updatedAt)) });
}

bool operator==(const CatalogService &a, const CatalogService &b)
{
    // Price and duration go through sameServiceReal because a plain == would make a record with a
    // NaN price differ from its own copy.
    return a.id == b.id && a.code == b.code && a.name == b.name && a.description == b.description
        && a.category == b.category && sameServiceReal(a.price, b.price)
        && a.priceType == b.priceType && a.unit == b.unit && sameServiceReal(a.duration, b.duration)
        && a.linkedProductGroups == b.linkedProductGroups && a.images == b.images
        && a.tags == b.tags && a.active == b.active && a.deleted == b.deleted
        && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt;
}

size_t qHash(const CatalogService &s, size_t seed)
{
    // The type name goes in first, so that a service and another record type with similar fields
    // start from different values.
    size_t h = combineHash(seed, ::qHash(QLatin1String("CatalogService")));
    // Takes the same fields as the equality, with serviceRealHash for the two reals. A field
    // hashed in a way that tells apart what the equality calls equal would break lookups in hashed
    // containers.
    for (size_t part :
        { fieldHash(s.id), fieldHash(s.code), fieldHash(s.name), fieldHash(s.description),
            fieldHash(s.category), serviceRealHash(s.price), fieldHash(s.priceType),
            fieldHash(s.unit), serviceRealHash(s.duration), fieldHash(s.linkedProductGroups),
            fieldHash(s.images), fieldHash(s.tags), fieldHash(s.active), fieldHash(s.deleted),
            fieldHash(s.createdAt), fieldHash(s.updatedAt) })
        h = combineHash(h, part);
    return h;
}

// ---- CreateCatalogServiceDto ----

Json CreateCatalogServiceDto::toJson() const
{
    // The keys match those of CatalogService without id, deleted and the two timestamps, which a
    // new service's input does not have.
    return Json { { "code", writeField(code) }, { "name", writeField(name) },
        { "description", writeField(description) }, { "category", writeField(category) },
        { "price", writeField(price) }, { "priceType", writeField(priceType) },
        { "unit", writeField(unit) }, { "duration", writeField(duration) },
        { "linkedProductGroups", writeField(linkedProductGroups) },
        { "images", writeField(images) }, { "tags", writeField(tags) },
        { "active", writeField(active) } };
}

QString CreateCatalogServiceDto::toString() const
{
    return serviceRecordText("CreateCatalogServiceDto",
        { namedServiceField("code", fieldText(code)), namedServiceField("name", fieldText(name)),
            namedServiceField("description", fieldText(description)),
            namedServiceField("category", fieldText(category)),
            namedServiceField("price", fieldText(price)),
            namedServiceField("priceType", fieldText(priceType)),
            namedServiceField("unit", fieldText(unit)),
            namedServiceField("duration", fieldText(duration)),
            namedServiceField("linkedProductGroups", fieldText(linkedProductGroups)),
            namedServiceField("images", fieldText(images)),
            namedServiceField("tags", fieldText(tags)),
            namedServiceField("active", fieldText(active)) });
}

bool operator==(const CreateCatalogServiceDto &a, const CreateCatalogServiceDto &b)
{
    // Follows the same rules for reals as CatalogService, so a NaN price or duration does not make
    // equal inputs differ.
    return a.code == b.code && a.name == b.name && a.description == b.description
        && a.category == b.category && sameServiceReal(a.price, b.price)
        && a.priceType == b.priceType && a.unit == b.unit && sameServiceReal(a.duration, b.duration)
        && a.linkedProductGroups == b.linkedProductGroups && a.images == b.images
        && a.tags == b.tags && a.active == b.active;
}

size_t qHash(const CreateCatalogServiceDto &d, size_t seed)
{
    size_t h = combineHash(seed, ::qHash(QLatin1String("CreateCatalogServiceDto")));
    // Must cover no field that the equality leaves out, and must use serviceRealHash wherever the
    // equality uses sameServiceReal.
    for (size_t part : { fieldHash(d.code), fieldHash(d.name), fieldHash(d.description),
             fieldHash(d.category), serviceRealHash(d.price), fieldHash(d.priceType),
             fieldHash(d.unit), serviceRealHash(d.duration), fieldHash(d.linkedProductGroups),
             fieldHash(d.images), fieldHash(d.tags), fieldHash(d.active) })
        h = combineHash(h, part);
    return h;
}

// ---- ServiceFilters ----

ServiceFilters ServiceFilters::copyWith(std::function<std::optional<QString>()> categoryOrNull,
    std::function<std::optional<QString>()> searchOrNull,
    std::function<std::optional<bool>()> activeOrNull) const
{
    ServiceFilters next = *this;
    // The test is whether a function was given, not what it returns. With the category "care", a
    // function returning none clears it, while leaving the argument out keeps "care".
    if (categoryOrNull)
        next.category = categoryOrNull();
    if (searchOrNull)
        next.search = searchOrNull();
    if (activeOrNull)
        next.active = activeOrNull();
    return next;
}

QString ServiceFilters::toString() const
{
    return serviceRecordText("ServiceFilters",
        { namedServiceField("category", fieldText(category)),
            namedServiceField("search", fieldText(search)),
            namedServiceField("active", active ? fieldText(*active) : QStringLiteral("null")) });
}

bool operator<(const ServiceFilters &a, const ServiceFilters &b)
{
    // Compares category, then search, then active. None sorts before any value and false before
    // true, so a filter without a category comes before one with "care". The same three fields
    // decide equality, so two filters of which neither is less are equal and act as one key.
    return std::tie(a.category, a.search, a.active) < std::tie(b.category, b.search, b.active);
}

size_t qHash(const ServiceFilters &f, size_t seed)
{
    size_t h = combineHash(seed, fieldHash(f.category));
    h = combineHash(h, fieldHash(f.search));
    // None is hashed apart from true and false, as it stands for a third choice: active and
    // inactive services together.
    return combineHash(h, f.active ? fieldHash(*f.active) : size_t(0x6e6f6e65));
}

// ---- Mappings ----

std::optional<QString> readString(const Json &attributes, const char *key, const QString &itemId)
{
    const Json *value = attributeValue(attributes, key);
    if (!value)
        return std::nullopt;
    // Only the type is checked. Text that names no known category or price type passes and is kept
    // by itemToService.
    if (value->is_string())
        return shownMember(key, asString(*value));
    warnUnexpectedType(key, itemId, "String", *value);
    return std::nullopt;
}

std::optional<double> readNum(const Json &attributes, const QString &itemId)
{
    const Json *value = attributeValue(attributes, service_attr::duration);
    if (!value)
        return std::nullopt;
    // A number written as text, such as "2", is not converted: it is logged and read as none.
    if (value->is_number())
        return asNum(*value);
    warnUnexpectedType(service_attr::duration, itemId, "num", *value);
    return std::nullopt;
}

std::optional<Json> readList(const Json &attributes, const QString &itemId)
{
    const Json *value = attributeValue(attributes, service_attr::linkedProductGroups);
    if (!value)
        return std::nullopt;
    // Returns a copy of the whole array, so it does not depend on the attributes staying alive.
    // The entries are not checked here; itemToService filters them.
    if (value->is_array())
        return *value;
    warnUnexpectedType(service_attr::linkedProductGroups, itemId, "List", *value);
    return std::nullopt;
}

QString fallbackCategory(const CatalogItem &item)
{
    // Tags come before the code: an item coded "BLG-1" with the tag "delivery" is a delivery, not
    // landscaping. With several matching tags the first one decides.
    for (const QString &tag : item.tags) {
        if (serviceCategoryFromName(tag))
            return tag;
    }
    if (item.code.toUpper().startsWith(u"BLG"_s))
        return serviceCategoryName(ServiceCategory::landscaping);
    return serviceCategoryName(ServiceCategory::installation);
}

CatalogService itemToService(const CatalogItem &item)
{
    // An item without attributes is read as an empty object, so every reader gives none and the
    // fallbacks below apply without warnings.
    const Json attributes = item.attributes.value_or(Json::object());
    const auto category = readString(attributes, service_attr::category, item.id);
    const auto priceType = readString(attributes, service_attr::priceType, item.id);
    const auto duration = readNum(attributes, item.id);

    QStringList groups;
    if (const auto list = readList(attributes, item.id)) {
        // Entries that are not strings are skipped one by one, so a single bad entry does not cost
        // the item its other groups.
        for (const Json &entry : *list) {
            if (entry.is_string())
                groups << asString(entry);
        }
        // Logged once per item rather than per entry. For ["a", 5, "b"] the total is 3, two groups
        // are kept and the dropped count is 1.
        const qsizetype dropped = qsizetype(list->size()) - groups.size();
        if (dropped > 0) {
            qCWarning(lcServiceRecords).noquote()
                << u"service-repo: schema drift in attributes.linkedProductGroups (item=%1, total=%2, dropped=%3)"_s
                       .arg(item.id)
                       .arg(list->size())
                       .arg(dropped);
        }
    }

    CatalogService service;
    service.id = item.id;
    service.code = item.code;
    service.name = item.name;
    service.description = item.description;
    // The fallback is used only when the reader gave none. A stored category outside the known
    // list is kept as it is.
    service.category = category ? *category : fallbackCategory(item);
    // Tests for presence, not for a value above zero, so a priceFrom of 0 wins over the base
    // price. calculatorProductPrice makes the same choice for products.
    service.price = item.priceFrom ? *item.priceFrom : item.basePrice;
    // Without a stored price type only the unit is used to infer one: "hour" gives hourly, and
    // everything else, "sqm" included, gives fixed. perUnit is never inferred and has to be
    // stored.
    service.priceType = priceType      ? *priceType
        : item.uom == serviceUnitHours ? priceTypeName(PriceType::hourly)
                                       : priceTypeName(PriceType::fixed);
    service.unit = item.uom;
    service.duration = duration;
    service.linkedProductGroups = groups;
    service.images = item.images;
    service.tags = item.tags;
    service.active = item.active;
    // The mapping sets this for every item and does not derive it from the item's data.
    service.deleted = false;
    service.createdAt = item.createdAt;
    service.updatedAt = item.updatedAt;
    return service;
}

Json serviceAttributes(const std::optional<QString> &category,
    const std::optional<double> &duration, const QStringList &linkedProductGroups,
    const std::optional<QString> &priceType)
{
    Json attributes = Json::object();
    attributes[service_attr::isService] = true;
    // A value that is none leaves its key out instead of writing null. The readers treat both the
    // same way, so a service without a duration reads back without one.
    if (category)
        attributes[service_attr::category] = *category;
    if (priceType)
        attributes[service_attr::priceType] = *priceType;
    if (duration)
        attributes[service_attr::duration] = *duration;
    attributes[service_attr::linkedProductGroups] = writeField(linkedProductGroups);
    return attributes;
}

QString safeUom(const QString &unit)
{
    // The match is exact and case-sensitive, so "Hour" becomes "pcs". The price type is not
    // adjusted along with it, since serviceToCatalogItem stores that separately.
    return serviceUnitCodes.contains(unit) ? unit : serviceUnitPieces;
}

CreateCatalogItemDto serviceToCatalogItem(const CreateCatalogServiceDto &service)
{
    CreateCatalogItemDto item;
    item.code = service.code;
    item.group = QLatin1String(serviceGroupSlug);
    item.name = service.name;
    item.description = service.description;
    item.uom = safeUom(service.unit);
    // The price goes into basePrice, which itemToService reads back as long as the item has no
    // priceFrom.
    item.basePrice = service.price;
    // The step, the VAT rate, the stock flag and the empty component list are the same for every
    // service created here; the input has no fields for them.
    item.minStep = 1.0;
    item.vatRate = 21.0;
    item.images = service.images;
    item.tags = service.tags;
    item.active = service.active;
    // Category and price type are plain strings in the input, so they always arrive as present
    // values and both keys are written. Only the duration can be left out.
    item.attributes = serviceAttributes(
        service.category, service.duration, service.linkedProductGroups, service.priceType);
    item.inStock = false;
    item.components = {};
    return item;
}

} // namespace lapidor
