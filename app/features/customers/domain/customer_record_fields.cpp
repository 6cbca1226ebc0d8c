#include "features/customers/domain/customer_record_fields.h"

#include "core/utils/errors.h"

namespace lapidor {

namespace {

using catalog::detail::combineHash;

constexpr size_t noneHash = 0x6e6f6e65;

template <typename Record> size_t listHash(const QList<Record> &records)
{
    size_t hash = records.size();
    for (const Record &record : records)
        hash = combineHash(hash, qHash(record));
    return hash;
}

template <typename Record> QString listText(const QList<Record> &records)
{
    QStringList parts;
    parts.reserve(records.size());
    for (const Record &record : records)
        parts += record.toString();
    return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
}

template <typename Record>
void readList(
    const Json &object, std::string_view key, FieldPresence presence, QList<Record> &field)
{
    const Json *list = presence == FieldPresence::Required ? &jsonList(object, key)
                                                           : jsonOptList(object, key);
    QList<Record> records;
    if (list) {
        records.reserve(qsizetype(list->size()));
        for (const Json &element : *list)
            records += Record::fromJson(element);
    }
    field = std::move(records);
}

template <typename Record> Json listJson(const QList<Record> &records)
{
    Json list = Json::array();
    for (const Record &record : records)
        list.push_back(record.toJson());
    return list;
}

} // namespace

size_t fieldHash(const std::optional<DateTime> &value)
{
    return value ? qHash(*value) : noneHash;
}

size_t fieldHash(const std::optional<CustomerCount> &value)
{
    return value ? qHash(*value) : noneHash;
}

size_t fieldHash(const QList<Deceased> &value)
{
    return listHash(value);
}

size_t fieldHash(const QList<Customer> &value)
{
    return listHash(value);
}

QString fieldText(const std::optional<DateTime> &value)
{
    return value ? value->toIso8601() : QStringLiteral("null");
}

QString fieldText(const std::optional<CustomerCount> &value)
{
    return value ? value->toString() : QStringLiteral("null");
}

QString fieldText(const QList<Deceased> &value)
{
    return listText(value);
}

QString fieldText(const QList<Customer> &value)
{
    return listText(value);
}

void readField(
    const Json &object, std::string_view key, FieldPresence, std::optional<DateTime> &field)
{
    const std::optional<QString> text = jsonOptString(object, key);
    if (!text) {
        field.reset();
        return;
    }
    field = DateTime::tryParse(*text);
    if (!field) {
        throw FormatException(QStringLiteral("Key \"%1\": not an ISO-8601 date-time")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
}

void readField(
    const Json &object, std::string_view key, FieldPresence, std::optional<CustomerCount> &field)
{
    if (const Json *value = jsonOptObject(object, key))
        field = CustomerCount::fromJson(*value);
    else
        field.reset();
}

void readField(
    const Json &object, std::string_view key, FieldPresence presence, QList<Deceased> &field)
{
    readList(object, key, presence, field);
}

void readField(
    const Json &object, std::string_view key, FieldPresence presence, QList<Customer> &field)
{
    readList(object, key, presence, field);
}

Json writeField(const std::optional<DateTime> &value)
{
    return value ? Json(value->toIso8601()) : Json(nullptr);
}

Json writeField(const std::optional<CustomerCount> &value)
{
    return value ? value->toJson() : Json(nullptr);
}

Json writeField(const QList<Deceased> &value)
{
    return listJson(value);
}

Json writeField(const QList<Customer> &value)
{
    return listJson(value);
}

} // namespace lapidor
