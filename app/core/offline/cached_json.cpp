/*
 * Reads cached JSON leniently and builds search text for it: a missing member, a wrong type or
 * unparsable text gives false or none instead of an exception.
 */
#include "core/offline/cached_json.h"

namespace lapidor {

bool isMarkedDeleted(const Json &json)
{
    const auto it = json.find("deleted");
    return it != json.end() && it->is_boolean() && it->get<bool>();
}

bool jsonTextEquals(const Json &json, const char *key, const std::string &wanted)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() && it->get_ref<const Json::string_t &>() == wanted;
}

QString cachedJsonMemberFragment(const char *key, const QString &value)
{
    // The value goes through the JSON writer so that its escapes match the stored text: a"b
    // becomes "key":"a\"b".
    return QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":")
        + jsonDumpString(Json(value.toStdString()));
}

std::optional<Json> parseCachedObject(std::string_view text)
{
    try {
        Json json = jsonParse(QByteArrayView(text.data(), qsizetype(text.size())));
        if (json.is_object())
            return json;
    } catch (const std::exception &) {
        // not JSON
    }
    return std::nullopt;
}

} // namespace lapidor
