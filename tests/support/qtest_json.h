#pragma once

// QCOMPARE on a Json value prints the value's text when it fails. Without this, QTest's
// generic toString tries every QDebug operator<< against Json's implicit conversions: seconds
// of compile time in every test program that compares Json. Part of the tests' precompiled
// header, so every test sees it before its first QCOMPARE.

#include "core/utils/json.h"

#include <QMetaType>
#include <QtTest/QTest>

#include <exception>
#include <functional>
#include <optional>

// A Json column of a data-driven test gives Json a meta type, which asks whether Json can be
// ordered, written to QDebug and to or from QDataStream. Through Json's implicit conversions
// each answer instantiates a large part of the JSON library: seconds in every such program.
// Json is compared with == only.
namespace QTypeTraits {
template<>
struct has_operator_less_than<lapidor::Json> : std::false_type
{ };
template<>
struct has_ostream_operator<QDebug, lapidor::Json> : std::false_type
{ };
template<>
struct has_ostream_operator<QDataStream, lapidor::Json> : std::false_type
{ };
template<>
struct has_istream_operator<QDataStream, lapidor::Json> : std::false_type
{ };
} // namespace QTypeTraits

namespace QTest {

template<>
inline char *toString(const lapidor::Json &value)
{
    return qstrdup(lapidor::jsonDump(value).constData());
}

} // namespace QTest

// Column types that many data-driven tests share, declared once: the test files of a folder
// compile together, where a second declaration would be a redefinition.
Q_DECLARE_METATYPE(lapidor::Json)
Q_DECLARE_METATYPE(std::optional<lapidor::Json>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::function<void(lapidor::Json &)>)
