/*
 * Reads single values out of lead JSON and writes dates and changed fields back. Text and dates
 * are read leniently, so an unusable value becomes none, while a number outside the range throws.
 * mergeLeadFields works on its own copy of the document, and the caller has to take the result.
 */
#include "features/leads/domain/lead_values.h"

#include <cmath>

namespace lapidor {

std::optional<QString> leadText(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    QString text = saneText(asString(*it).trimmed());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<DateTime> leadDate(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return DateTime::tryParse(asString(*it));
}

std::optional<qint64> leadTruncatedInt(const Json &object, std::string_view key)
{
    const std::optional<double> value = jsonOptNum(object, key);
    if (!value)
        return std::nullopt;
    // 2.9 becomes 2 and -2.9 becomes -2. The range test below is written as a negation so that
    // NaN, which fails every comparison, is refused too; casting it would be undefined.
    const double truncated = std::trunc(*value);
    // 2^63 is exact as a double; everything below it and from -2^63 up fits.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
        throw TypeError(
            QStringLiteral("Key \"%1\": number %2 is out of the integer range")
                .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), formatDouble(*value)));
    }
    return qint64(truncated);
}

Json leadDateJson(const DateTime &time)
{
    return toJson(time.toIso8601());
}

Json leadDateJson(const std::optional<DateTime> &time)
{
    // None is written as an explicit null, so merging it overwrites an earlier date.
    return time ? leadDateJson(*time) : Json(nullptr);
}

Json mergeLeadFields(Json document, const Json &fields)
{
    // Anything but an object is dropped, and the result then holds the given fields alone.
    if (!document.is_object())
        document = Json::object();
    for (const auto &[key, value] : fields.items())
        document[key] = value;
    return document;
}

} // namespace lapidor
