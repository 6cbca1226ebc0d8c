#pragma once

#include "core/utils/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lapidor {

// Helpers of the local datasources that read cached JSON rows.

// Whether the cached record is a tombstone ("deleted" true): reads count it as absent.
bool isMarkedDeleted(const Json &json);

// Whether the member is a text equal to wanted.
bool jsonTextEquals(const Json &json, const char *key, const std::string &wanted);

// The member as the compact cache JSON writes it ("key":"value"), for
// AppDatabase::getCachedEntitiesMatchingJson.
QString cachedJsonMemberFragment(const char *key, const QString &value);

// The cached row's JSON object; none when its text is not JSON or not an object.
std::optional<Json> parseCachedObject(std::string_view text);

// Why a list skips a cached row that does not read as a Record, as its warning ends: " (not a
// JSON object)" or ": " and the reader's fault (which names the key, never the value).
template <typename Record> QString cachedRowFault(std::string_view text)
{
    try {
        const Json json = jsonParse(QByteArrayView(text.data(), qsizetype(text.size())));
        if (!json.is_object())
            return QStringLiteral(" (not a JSON object)");
        Record::fromJson(json);
        return QStringLiteral(": unreadable");
    } catch (const std::exception &error) {
        return QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
}

} // namespace lapidor
