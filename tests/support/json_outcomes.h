#pragma once

#include "core/utils/json.h"
#include "core/utils/json_check.h"

#include <QString>
#include <QStringList>

// What the JSON readers make of a text, written as text so that two readers compare with one
// QCOMPARE and a failure shows both.
namespace lapidor::test {

// A value written out with the type of each number: "u" unsigned, "i" signed, "r" real.
inline QString typed(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::number_unsigned:
        return QStringLiteral("u") + jsonDumpString(value);
    case Json::value_t::number_integer:
        return QStringLiteral("i") + jsonDumpString(value);
    case Json::value_t::number_float:
        return QStringLiteral("r") + jsonDumpString(value);
    case Json::value_t::array: {
        QStringList elements;
        for (const Json &element : value)
            elements += typed(element);
        return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QStringList members;
        for (auto it = value.begin(); it != value.end(); ++it)
            members += jsonDumpString(Json(it.key())) + QLatin1Char(':') + typed(it.value());
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    default:
        return jsonDumpString(value);
    }
}

// The value a parse makes of the text, numbers typed, or the error's words.
inline QString outcome(Json (*parse)(QByteArrayView, int), const QByteArray &text)
{
    try {
        return typed(parse(text, jsonMaxDepth));
    } catch (const FormatException &e) {
        return QStringLiteral("!") + e.message();
    }
}

// What jsonParse makes of a text, read once: the kind of the value and its text member "id"
// (or the error's words), and the whole value as outcome() gives it.
struct ParseOutcome
{
    QString summary;
    QString whole;
};

inline ParseOutcome parseOutcome(const QByteArray &text)
{
    try {
        const Json value = jsonParse(text);
        const auto it = value.is_object() ? value.find("id") : value.end();
        const bool hasText = value.is_object() && it != value.end() && it->is_string();
        return { jsonTypeName(value) + QLatin1Char(' ')
                + (hasText ? QString::fromStdString(it->get<std::string>()) : QStringLiteral("-")),
            typed(value) };
    } catch (const FormatException &e) {
        return { e.message(), QStringLiteral("!") + e.message() };
    }
}

inline QString parsed(const QByteArray &text)
{
    return parseOutcome(text).summary;
}

// The same from the checks that build nothing.
inline QString checked(const QByteArray &text)
{
    try {
        const Json::value_t kind = jsonCheck(text);
        const JsonCheckedMember member = jsonCheckMember(text, "id");
        if (member.kind != kind)
            return QStringLiteral("kinds differ");
        return jsonTypeName(Json(kind)) + QLatin1Char(' ')
            + (member.text ? QString::fromStdString(*member.text) : QStringLiteral("-"));
    } catch (const FormatException &e) {
        return e.message();
    }
}

} // namespace lapidor::test
