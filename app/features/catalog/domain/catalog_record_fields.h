#pragma once

// Field-level pieces shared by the catalogue records: JSON reading and writing by field type,
// value equality, hashing and text form. Kept in one place so that the item and its creation
// payload, which share 24 fields, cannot drift apart.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>
#include <string_view>

namespace lapidor::catalog::detail {

// Whether a JSON key must be present. Optional fields read a missing or null key as none;
// fields with a default keep the default the record was built with.
enum class Presence { Required, Defaulted };

// ---- Value equality ----
// Reals are equal by value or when they are the same bits, so a NaN equals the same NaN.
bool sameReal(double a, double b);
bool sameReal(const std::optional<double> &a, const std::optional<double> &b);
// Deep: lists in order, objects entry by entry whatever their key order, numbers by value
// (the integer 3 equals the real 3.0).
bool sameJson(const Json &a, const Json &b);
bool sameJson(const std::optional<Json> &a, const std::optional<Json> &b);
template <typename T> bool sameField(const T &a, const T &b)
{
    return a == b;
}
inline bool sameField(double a, double b)
{
    return sameReal(a, b);
}
inline bool sameField(const std::optional<double> &a, const std::optional<double> &b)
{
    return sameReal(a, b);
}
inline bool sameField(const std::optional<Json> &a, const std::optional<Json> &b)
{
    return sameJson(a, b);
}

// ---- Hashing, consistent with the equality above ----
size_t combineHash(size_t seed, size_t value);
size_t realHash(double value);
size_t jsonHash(const Json &value);
size_t fieldHash(const QString &value);
size_t fieldHash(const std::optional<QString> &value);
size_t fieldHash(double value);
size_t fieldHash(const std::optional<double> &value);
size_t fieldHash(bool value);
size_t fieldHash(qint64 value);
size_t fieldHash(const std::optional<qint64> &value);
size_t fieldHash(const QStringList &value);
size_t fieldHash(const std::optional<QStringList> &value);
size_t fieldHash(const std::optional<Json> &value);
size_t fieldHash(const DateTime &value);

// ---- Text form: none is "null", lists "[a, b]", maps "{key: value}", texts unquoted ----
QString jsonText(const Json &value);
QString fieldText(const QString &value);
QString fieldText(const std::optional<QString> &value);
QString fieldText(double value);
QString fieldText(const std::optional<double> &value);
QString fieldText(bool value);
QString fieldText(qint64 value);
QString fieldText(const std::optional<qint64> &value);
QString fieldText(const QStringList &value);
QString fieldText(const std::optional<QStringList> &value);
QString fieldText(const std::optional<Json> &value);
QString fieldText(const DateTime &value);

// ---- JSON reading by field type (TypeError on a missing required key or a wrong type) ----
// A defaulted text keeps its default when the key is missing or null.
void readField(const Json &object, std::string_view key, Presence presence, QString &field);
void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<QString> &field);
void readField(const Json &object, std::string_view key, Presence presence, double &field);
void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<double> &field);
void readField(const Json &object, std::string_view key, Presence presence, bool &field);
// Integers: a real is truncated toward zero.
void readField(const Json &object, std::string_view key, Presence presence, qint64 &field);
void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<qint64> &field);
// A list of texts; missing or null keeps the default (empty).
void readField(const Json &object, std::string_view key, Presence presence, QStringList &field);
// A list of texts, or none for a missing or null key.
void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<QStringList> &field);
// A JSON object or none.
void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<Json> &field);
// ISO-8601 text; FormatException when it does not read as a date-time.
void readField(const Json &object, std::string_view key, Presence presence, DateTime &field);

// ---- JSON writing: none as null, reals as reals (1.0 stays 1.0) ----
Json writeField(const QString &value);
Json writeField(const std::optional<QString> &value);
Json writeField(double value);
Json writeField(const std::optional<double> &value);
Json writeField(bool value);
Json writeField(qint64 value);
Json writeField(const std::optional<qint64> &value);
Json writeField(const QStringList &value);
Json writeField(const std::optional<QStringList> &value);
Json writeField(const std::optional<Json> &value);
Json writeField(const DateTime &value);

// ---- Nested records: fields holding another record, or a list of them ----
// A record type with its own JSON reader and writer, text form and hash.
template <typename Record>
concept NestedRecord = requires(const Json &json, const Record &record)
{
    {
        Record::fromJson(json)
        } -> std::same_as<Record>;
    {
        record.toJson()
        } -> std::same_as<Json>;
    {
        record.toString()
        } -> std::same_as<QString>;
    {
        qHash(record)
        } -> std::convertible_to<size_t>;
};

template <NestedRecord Record> size_t fieldHash(const std::optional<Record> &value)
{
    return value ? size_t(qHash(*value)) : size_t(0x6e6f6e65);
}

template <NestedRecord Record> size_t fieldHash(const QList<Record> &records)
{
    size_t hash = size_t(records.size());
    for (const Record &record : records)
        hash = combineHash(hash, qHash(record));
    return hash;
}

template <NestedRecord Record> QString fieldText(const std::optional<Record> &value)
{
    return value ? value->toString() : QStringLiteral("null");
}

template <NestedRecord Record> QString fieldText(const QList<Record> &records)
{
    QStringList parts;
    parts.reserve(records.size());
    for (const Record &record : records)
        parts += record.toString();
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

// A JSON object read by the record's reader, or none for a missing or null key.
template <NestedRecord Record>
void readField(const Json &object, std::string_view key, Presence, std::optional<Record> &field)
{
    if (const Json *value = jsonOptObject(object, key))
        field = Record::fromJson(*value);
    else
        field.reset();
}

// Missing or null: empty unless required. Each entry is read by the record's reader.
template <NestedRecord Record>
void readField(const Json &object, std::string_view key, Presence presence, QList<Record> &field)
{
    const Json *list
        = presence == Presence::Required ? &jsonList(object, key) : jsonOptList(object, key);
    QList<Record> records;
    if (list) {
        records.reserve(qsizetype(list->size()));
        for (const Json &element : *list)
            records += Record::fromJson(element);
    }
    field = std::move(records);
}

template <NestedRecord Record> Json writeField(const std::optional<Record> &value)
{
    return value ? value->toJson() : Json(nullptr);
}

template <NestedRecord Record> Json writeField(const QList<Record> &records)
{
    Json list = Json::array();
    for (const Record &record : records)
        list.push_back(record.toJson());
    return list;
}

// The paging fields that follow the entries of a list page, in order.
template <typename Visit, typename... Pages> void forEachPagingField(Visit &&visit, Pages &...pages)
{
    using enum Presence;
    visit("page", Required, pages.page...);
    visit("pageSize", Required, pages.pageSize...);
    visit("total", Required, pages.total...);
    visit("pages", Required, pages.pages...);
}

// The 24 fields that an item and its creation payload share, in declared order. `visit` is
// called with the JSON key, the key's presence rule and that field of each record given.
template <typename Visit, typename... Records>
void forEachSharedItemField(Visit &&visit, Records &...records)
{
    using enum Presence;
    visit("code", Required, records.code...);
    visit("group", Required, records.group...);
    visit("name", Required, records.name...);
    visit("description", Defaulted, records.description...);
    visit("uom", Required, records.uom...);
    visit("basePrice", Required, records.basePrice...);
    visit("minStep", Defaulted, records.minStep...);
    visit("vatRate", Defaulted, records.vatRate...);
    visit("images", Defaulted, records.images...);
    visit("tags", Defaulted, records.tags...);
    visit("active", Defaulted, records.active...);
    visit("attributes", Defaulted, records.attributes...);
    visit("material", Defaulted, records.material...);
    visit("stoneName", Defaulted, records.stoneName...);
    visit("stoneColor", Defaulted, records.stoneColor...);
    visit("dimensions", Defaulted, records.dimensions...);
    visit("weight", Defaulted, records.weight...);
    visit("productionDays", Defaulted, records.productionDays...);
    visit("warrantyYears", Defaulted, records.warrantyYears...);
    visit("inStock", Defaulted, records.inStock...);
    visit("components", Defaulted, records.components...);
    visit("priceFrom", Defaulted, records.priceFrom...);
    visit("priceTo", Defaulted, records.priceTo...);
    visit("productFamily", Defaulted, records.productFamily...);
}

// Generic record operations over a field visitor `fields(visit, records...)`.
template <typename Record, typename Fields>
bool recordsEqual(const Record &a, const Record &b, Fields fields)
{
    bool equal = true;
    fields([&](const char *, Presence, const auto &x,
               const auto &y) { equal = equal && sameField(x, y); },
        a, b);
    return equal;
}

template <typename Record, typename Fields>
size_t recordHash(const Record &record, size_t seed, Fields fields)
{
    fields([&](const char *, Presence, const auto &x) { seed = combineHash(seed, fieldHash(x)); },
        record);
    return seed;
}

// "Kind(name: value, name: value)"
template <typename Record, typename Fields>
QString recordText(const char *kind, const Record &record, Fields fields)
{
    QString text = QLatin1String(kind) + QLatin1Char('(');
    bool first = true;
    fields(
        [&](const char *name, Presence, const auto &x) {
            if (!first)
                text += QLatin1String(", ");
            first = false;
            text += QLatin1String(name) + QLatin1String(": ") + fieldText(x);
        },
        record);
    return text + QLatin1Char(')');
}

template <typename Record, typename Fields> Record recordFromJson(const Json &json, Fields fields)
{
    asObject(json);
    Record record;
    fields([&](const char *name, Presence presence,
               auto &field) { readField(json, name, presence, field); },
        record);
    return record;
}

template <typename Record, typename Fields> Json recordToJson(const Record &record, Fields fields)
{
    Json json = Json::object();
    fields([&](const char *name, Presence, const auto &x) { json[name] = writeField(x); }, record);
    return json;
}

} // namespace lapidor::catalog::detail
