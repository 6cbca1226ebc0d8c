/*
 * Teaches the generic record operations to hash, print, read and write an optional date-time, with
 * none standing as null in text and JSON.
 */
#include "features/customers/domain/customer_record_fields.h"

#include "core/utils/errors.h"

namespace lapidor {

namespace {

constexpr size_t noneHash = 0x6e6f6e65;

} // namespace

size_t fieldHash(const std::optional<DateTime> &value)
{
    return value ? qHash(*value) : noneHash;
}

QString fieldText(const std::optional<DateTime> &value)
{
    return value ? value->toIso8601() : QStringLiteral("null");
}

// The presence is ignored, since the field can hold none whatever the list says.
void readField(
    const Json &object, std::string_view key, FieldPresence, std::optional<DateTime> &field)
{
    const std::optional<QString> text = jsonOptString(object, key);
    if (!text) {
        field.reset();
        return;
    }
    // Assigned before the check, so a malformed text leaves the field empty when the exception is
    // thrown.
    field = DateTime::tryParse(*text);
    if (!field) {
        throw FormatException(QStringLiteral("Key \"%1\": not an ISO-8601 date-time")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    }
}

Json writeField(const std::optional<DateTime> &value)
{
    return value ? Json(value->toIso8601()) : Json(nullptr);
}

} // namespace lapidor
