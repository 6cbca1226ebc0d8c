#pragma once

#include "core/utils/display_text.h"
#include "core/utils/errors.h"
#include "core/utils/numbers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <concepts>
#include <optional>
#include <string_view>

namespace lapidor {

// JSON value of the wire and stored formats: keeps key order, and integers apart from reals.
using Json = nlohmann::ordered_json;

// ---- Typed reads ----
// Integer and real are different types here: 3 is an integer, 3.0 a real. A read of the wrong
// type throws TypeError naming the key and both types. An integer too large for qint64
// (above 2^63 - 1) only reads as a number (jsonNum / asNum).

// Whole values, for list elements and top-level documents.
QString asString(const Json &value);
qint64 asInt(const Json &value); // integer only: 3.0 is a type error
double asDouble(const Json &value); // real only: 3 is a type error
double asNum(const Json &value); // integer or real, as a double
bool asBool(const Json &value);
const Json &asObject(const Json &value);
const Json &asList(const Json &value);

// Keys of an object (the first argument must be an object, else TypeError).
// jsonX: the key must be present and not null. jsonOptX: missing or null gives none;
// a value of another type is still a TypeError.
QString jsonString(const Json &object, std::string_view key);
std::optional<QString> jsonOptString(const Json &object, std::string_view key);
qint64 jsonInt(const Json &object, std::string_view key);
std::optional<qint64> jsonOptInt(const Json &object, std::string_view key);
double jsonDouble(const Json &object, std::string_view key);
std::optional<double> jsonOptDouble(const Json &object, std::string_view key);
double jsonNum(const Json &object, std::string_view key);
std::optional<double> jsonOptNum(const Json &object, std::string_view key);
bool jsonBool(const Json &object, std::string_view key);
std::optional<bool> jsonOptBool(const Json &object, std::string_view key);
// Lenient: true only for a literal true under the key; a missing key, any other value or a
// value that is no object gives false.
bool jsonIsTrue(const Json &object, std::string_view key);
const Json &jsonObject(const Json &object, std::string_view key);
const Json *jsonOptObject(const Json &object, std::string_view key); // nullptr for none
// The member when it is a non-empty text; none when missing, of another type or empty
// (lenient: never a type error). Also none when object is not an object.
std::optional<QString> jsonNonEmptyText(const Json &object, std::string_view key);
const Json &jsonList(const Json &object, std::string_view key);
const Json *jsonOptList(const Json &object, std::string_view key); // nullptr for none

// The name of a value's type in error messages: "null", "boolean", "integer", "real",
// "string", "list" or "object".
QString jsonTypeName(const Json &value);

// ---- Writing ----
// QString and std::optional<T> convert to Json directly (see the serializers below), so
// `Json{{"name", name}, {"notes", optionalNotes}}` works. toJson is the explicit form; inside a
// class that has its own toJson() member, the member hides it: write Json(text) there.
inline Json toJson(const QString &text)
{
    return Json(text.toStdString());
}
inline Json toJson(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json(nullptr);
}

// Compact UTF-8 text (no spaces, non-ASCII characters not escaped, keys in insertion order).
// Reals are written with formatDouble (shortest round-trip, ".0" for whole values), integers as
// integers. JSON has no NaN or infinity: like the JSON library, non-finite reals are written as
// null rather than failing the whole document.
QByteArray jsonDump(const Json &value);
QString jsonDumpString(const Json &value);
std::string jsonDumpUtf8(const Json &value);

// The deepest nesting of lists and objects that jsonParse accepts by default. Copying,
// comparing and writing a value recurse once per level, so a deeper document from outside
// could overflow the stack.
inline constexpr int jsonMaxDepth = 512;

// Parses JSON text (UTF-8). Malformed text throws FormatException naming only the byte
// position: the text itself may hold secrets and must not reach a log. A document nested
// deeper than maxDepth levels is refused with FormatException while it is read, before any
// part of it is copied.
Json jsonParse(QByteArrayView text, int maxDepth = jsonMaxDepth);

// The room a byte array keeps after its text and its terminating zero (reserved, of any value)
// so that jsonParse reads it where it is: otherwise a large text is copied once more first.
inline constexpr qsizetype jsonReadRoom = 64;

namespace detail {
Json jsonParseInPlace(const QByteArray &text, int maxDepth);
} // namespace detail

// jsonParse of a byte array, read where it is when it has jsonReadRoom after its text.
template <class Text>
    requires std::same_as<Text, QByteArray>
Json jsonParse(const Text &text, int maxDepth = jsonMaxDepth)
{
    return detail::jsonParseInPlace(text, maxDepth);
}

} // namespace lapidor

NLOHMANN_JSON_NAMESPACE_BEGIN

// Writing only: reads go through the typed functions above, which report the key.
template <> struct adl_serializer<QString>
{
    template <typename BasicJsonType> static void to_json(BasicJsonType &json, const QString &text)
    {
        json = text.toStdString();
    }
};

// An absent optional is written as null.
template <typename T> struct adl_serializer<std::optional<T>>
{
    template <typename BasicJsonType>
    static void to_json(BasicJsonType &json, const std::optional<T> &value)
    {
        if (value)
            json = *value;
        else
            json = nullptr;
    }
};

NLOHMANN_JSON_NAMESPACE_END
