/*
 * Supplies the per-field building blocks that catalogue records share: comparison, hashing,
 * printing, reading from JSON and writing to JSON. Each operation is a set of overloads chosen by
 * the type of the field, so a record can treat all its fields alike. Comparison and hashing form a
 * pair and must change together: whatever sameReal or sameJson calls equal has to hash the same.
 * Reading reports bad input by throwing, while an absent optional value either leaves a plain
 * field as it was or clears a std::optional one.
 */
#include "features/catalog/domain/catalog_record_fields.h"

#include "core/utils/shown_text.h"

#include <QHashFunctions>

#include <cmath>
#include <cstring>
#include <string>

namespace lapidor::catalog::detail {

namespace {

// Distinct hashes for none and for each JSON type, so that null, false and 0 differ.
constexpr size_t noneHash = 0x6e6f6e65;
enum class JsonTag : size_t { Null = 11, Bool, Number, String, List, Object };

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

QString utf8(const Json::string_t &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

bool sameReal(double a, double b)
{
    // The first test makes 0.0 equal to -0.0. The byte comparison makes a NaN equal to a NaN with
    // the same bits, which == never does; without it a record holding one would differ from its
    // own copy.
    return a == b || std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameReal(const std::optional<double> &a, const std::optional<double> &b)
{
    if (!a || !b)
        return !a && !b;
    return sameReal(*a, *b);
}

bool sameJson(const Json &a, const Json &b)
{
    // Numbers are handled before the type check, because 3 and 3.0 have different JSON types but
    // count as equal. A mixed pair is compared as doubles, so a large integer may equal a float it
    // only rounds to.
    if (a.is_number() && b.is_number()) {
        if (a.is_number_integer() && b.is_number_integer())
            return a == b; // exact, also between signed and unsigned
        return sameReal(a.get<double>(), b.get<double>());
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::array: {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!sameJson(a[i], b[i]))
                return false;
        }
        return true;
    }
    case Json::value_t::object: {
        // With equal sizes and unique keys, finding every key of one object in the other proves
        // that the key sets are the same, so the reverse search is not needed.
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !sameJson(it.value(), *other))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

bool sameJson(const std::optional<Json> &a, const std::optional<Json> &b)
{
    if (!a || !b)
        return !a && !b;
    return sameJson(*a, *b);
}

size_t combineHash(size_t seed, size_t value)
{
    // The seed is shifted as well as mixed in, so the result depends on the order of the calls.
    // Fields must be combined in a fixed order.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

size_t realHash(double value)
{
    if (value == 0.0)
        value = 0.0; // -0.0 equals 0.0, so it must hash the same
    // Hashing the bit pattern matches the byte comparison in sameReal, so a NaN also hashes
    // consistently.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return ::qHash(bits);
}

// Must agree with sameJson. Distinct large integers that round to the same double share a hash,
// which costs only a collision, as sameJson still tells them apart.
size_t jsonHash(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return size_t(JsonTag::Null);
    case Json::value_t::boolean:
        return combineHash(size_t(JsonTag::Bool), ::qHash(value.get<bool>()));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // Through the double, so that 3 and 3.0 agree.
        return combineHash(size_t(JsonTag::Number), realHash(value.get<double>()));
    case Json::value_t::string: {
        const auto &text = value.get_ref<const Json::string_t &>();
        return combineHash(
            size_t(JsonTag::String), qHash(QByteArrayView(text.data(), qsizetype(text.size()))));
    }
    case Json::value_t::array: {
        // Elements are folded in one after another, so [1, 2] and [2, 1] are hashed as different
        // sequences. An empty list hashes to the bare tag.
        size_t hash = size_t(JsonTag::List);
        for (const Json &element : value)
            hash = combineHash(hash, jsonHash(element));
        return hash;
    }
    case Json::value_t::object: {
        // A sum, so that the order of the entries does not matter.
        size_t sum = 0;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string &key = it.key();
            const size_t keyHash = qHash(QByteArrayView(key.data(), qsizetype(key.size())));
            // Key and value are combined before the sum, which ties each value to its key: {"a":
            // 1, "b": 2} and {"a": 2, "b": 1} add up different terms.
            sum += combineHash(keyHash, jsonHash(it.value()));
        }
        return combineHash(size_t(JsonTag::Object), sum);
    }
    case Json::value_t::binary:
        // All binary values share the hash 0. Equal ones therefore still agree, and unequal ones
        // are separated by sameJson.
        break;
    }
    return 0;
}

size_t fieldHash(const QString &value)
{
    return ::qHash(value);
}

size_t fieldHash(const std::optional<QString> &value)
{
    return value ? ::qHash(*value) : noneHash;
}

size_t fieldHash(double value)
{
    return realHash(value);
}

size_t fieldHash(const std::optional<double> &value)
{
    return value ? realHash(*value) : noneHash;
}

size_t fieldHash(bool value)
{
    return ::qHash(value);
}

size_t fieldHash(qint64 value)
{
    return ::qHash(value);
}

size_t fieldHash(const std::optional<qint64> &value)
{
    return value ? ::qHash(*value) : noneHash;
}

size_t fieldHash(const QStringList &value)
{
    return qHashRange(value.begin(), value.end());
}

size_t fieldHash(const std::optional<QStringList> &value)
{
    return value ? fieldHash(*value) : noneHash;
}

size_t fieldHash(const std::optional<Json> &value)
{
    return value ? jsonHash(*value) : noneHash;
}

size_t fieldHash(const DateTime &value)
{
    return qHash(value);
}

// Meant for reading, not for parsing back: strings appear without quotes or escapes, so {"a": [1,
// "x"]} becomes {a: [1, x]}, and the string "null" looks the same as a null.
QString jsonText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return formatDouble(value.get<double>());
    case Json::value_t::string:
        return utf8(value.get_ref<const Json::string_t &>());
    case Json::value_t::array: {
        QStringList parts;
        for (const Json &element : value)
            parts += jsonText(element);
        return QLatin1Char('[') + parts.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts += keyText(it.key()) + QLatin1String(": ") + jsonText(it.value());
        return QLatin1Char('{') + parts.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    default:
        return QStringLiteral("null");
    }
}

QString fieldText(const QString &value)
{
    return value;
}

QString fieldText(const std::optional<QString> &value)
{
    // An absent text and the text "null" print alike, so printed records cannot be used to compare
    // values.
    return value ? *value : QStringLiteral("null");
}

QString fieldText(double value)
{
    return formatDouble(value);
}

QString fieldText(const std::optional<double> &value)
{
    return value ? formatDouble(*value) : QStringLiteral("null");
}

QString fieldText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString fieldText(qint64 value)
{
    return QString::number(value);
}

QString fieldText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

QString fieldText(const QStringList &value)
{
    return QLatin1Char('[') + value.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString fieldText(const std::optional<QStringList> &value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}

QString fieldText(const std::optional<Json> &value)
{
    return value ? jsonText(*value) : QStringLiteral("null");
}

QString fieldText(const DateTime &value)
{
    return value.toIso8601();
}

// Texts are cut where a record is read (shownMember): a name of megabytes from the server would
// otherwise be laid out on every paint of every list that shows it.
void readField(const Json &object, std::string_view key, Presence presence, QString &field)
{
    // When an optional key gives no value the field is not touched, so the default set by the
    // record's type stands. The other overloads for plain fields that look at the presence work
    // the same way.
    if (presence == Presence::Required) {
        field = shownMember(key, jsonString(object, key));
    } else if (auto value = jsonOptString(object, key)) {
        field = shownMember(key, *value);
    }
}

void readField(const Json &object, std::string_view key, Presence, std::optional<QString> &field)
{
    // Assigned in every case, so an earlier value does not survive a missing key. The presence is
    // ignored, as the field itself can express absence.
    field = shownMember(key, jsonOptString(object, key));
}

void readField(const Json &object, std::string_view key, Presence presence, double &field)
{
    if (presence == Presence::Required) {
        field = jsonNum(object, key);
    } else if (const auto value = jsonOptNum(object, key)) {
        field = *value;
    }
}

void readField(const Json &object, std::string_view key, Presence, std::optional<double> &field)
{
    field = jsonOptNum(object, key);
}

void readField(const Json &object, std::string_view key, Presence presence, bool &field)
{
    if (presence == Presence::Required) {
        field = jsonBool(object, key);
    } else if (const auto value = jsonOptBool(object, key)) {
        field = *value;
    }
}

void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<qint64> &field)
{
    const Json *value = nullptr;
    // A null counts as missing. The iterator is compared with object.end(), which is valid only as
    // long as asObject returns a reference to the very object it was given.
    if (const auto it = asObject(object).find(key); it != object.end() && !it->is_null())
        value = &*it;
    if (!value) {
        if (presence == Presence::Required)
            jsonInt(object, key); // throws, naming the key
        field.reset();
        return;
    }
    if (!value->is_number_float()) {
        field = jsonInt(object, key); // exact for integers; names the key for other types
        return;
    }
    // A float is accepted and cut towards zero, 7.9 to 7 and -7.9 to -7. The range check has to
    // come before the conversion, since converting a double that does not fit is undefined
    // behaviour. Its negated form also rejects NaN, for which both comparisons are false.
    const double truncated = std::trunc(value->get<double>());
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
    if (!(truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0)) {
        throw TypeError(QStringLiteral("Key \"%1\": number %2 is out of the integer range")
                            .arg(keyText(key), formatDouble(value->get<double>())));
    }
    field = qint64(truncated);
}

void readField(const Json &object, std::string_view key, Presence presence, qint64 &field)
{
    std::optional<qint64> value;
    // Goes through the optional overload for its checks. A missing required key throws there, so
    // an empty value here means an optional key was absent and the field keeps what it had.
    readField(object, key, presence, value);
    if (value)
        field = *value;
}

void readField(const Json &object, std::string_view key, Presence, QStringList &field)
{
    const Json *list = jsonOptList(object, key);
    if (!list)
        return;
    // Collected aside and moved in at the end, so a wrong element in the middle of the list throws
    // without leaving the field half filled.
    QStringList texts;
    texts.reserve(qsizetype(list->size()));
    for (const Json &element : *list) {
        if (!element.is_string()) {
            throw TypeError(QStringLiteral("Key \"%1\": expected a list of strings, found %2")
                                .arg(keyText(key), jsonTypeName(element)));
        }
        texts += utf8(element.get_ref<const Json::string_t &>());
    }
    field = std::move(texts);
}

void readField(
    const Json &object, std::string_view key, Presence presence, std::optional<QStringList> &field)
{
    // Tested first because the plain list overload leaves its target empty both for a missing key
    // and for []. This way a missing key gives none and [] gives an empty list.
    if (!jsonOptList(object, key)) {
        field.reset();
        return;
    }
    QStringList texts;
    readField(object, key, presence, texts);
    field = std::move(texts);
}

void readField(const Json &object, std::string_view key, Presence, std::optional<Json> &field)
{
    // Copies the object, so the field does not depend on the JSON it was read from.
    if (const Json *value = jsonOptObject(object, key))
        field = *value;
    else
        field.reset();
}

void readField(const Json &object, std::string_view key, Presence, DateTime &field)
{
    // The presence has no effect here: the key is read with jsonString, the accessor used for
    // required texts, and there is no fallback date.
    field = DateTime::parse(jsonString(object, key));
}

Json writeField(const QString &value)
{
    return toJson(value);
}

Json writeField(const std::optional<QString> &value)
{
    return toJson(value);
}

Json writeField(double value)
{
    return Json(value);
}

Json writeField(const std::optional<double> &value)
{
    // None is written as an explicit null, so the key can stay in the output. The readers of
    // optional numbers turn it back into none.
    return value ? Json(*value) : Json(nullptr);
}

Json writeField(bool value)
{
    return Json(value);
}

Json writeField(qint64 value)
{
    return Json(value);
}

Json writeField(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json writeField(const QStringList &value)
{
    // Begins as an array so that an empty list is written as [], distinct from the null that
    // stands for an absent one.
    Json list = Json::array();
    for (const QString &text : value)
        list.push_back(toJson(text));
    return list;
}

Json writeField(const std::optional<QStringList> &value)
{
    return value ? writeField(*value) : Json(nullptr);
}

Json writeField(const std::optional<Json> &value)
{
    return value ? *value : Json(nullptr);
}

Json writeField(const DateTime &value)
{
    return toJson(value.toIso8601());
}

} // namespace lapidor::catalog::detail
