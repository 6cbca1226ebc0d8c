#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace lapidor::site_visits::detail {

// One value of a coded enumeration with its wire code and Russian label. Each type keeps one
// table in declaration order, which is also the order in which codes are looked up.
template <typename T> struct CodedChoice
{
    T value;
    QStringView code;
    QStringView label;
};

template <typename T>
const CodedChoice<T> &codedChoiceOf(std::span<const CodedChoice<T>> table, T value)
{
    for (const CodedChoice<T> &choice : table) {
        if (choice.value == value)
            return choice;
    }
    return table.front(); // every value has its row
}

// The first value whose code is the text exactly.
template <typename T>
std::optional<T> codedChoiceFromCode(std::span<const CodedChoice<T>> table, QStringView code)
{
    for (const CodedChoice<T> &choice : table) {
        if (choice.code == code)
            return choice.value;
    }
    return std::nullopt;
}

// The same for a JSON value: anything but a text is no code.
template <typename T>
std::optional<T> codedChoiceFromJson(std::span<const CodedChoice<T>> table, const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return codedChoiceFromCode(table, QString::fromStdString(value.get<std::string>()));
}

// A text value trimmed and cut to a sane length; a non-text, or a text blank after trimming, is
// none.
inline std::optional<QString> trimmedTextOf(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = saneText(QString::fromStdString(value.get<std::string>()).trimmed());
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The member of an object under the key, or null when it is missing.
inline const Json &memberOf(const Json &object, const char *key)
{
    static const Json absent;
    if (!object.is_object())
        return absent;
    const auto found = object.find(key);
    return found == object.end() ? absent : *found;
}

} // namespace lapidor::site_visits::detail
