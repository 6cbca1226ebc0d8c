#pragma once

// QCOMPARE on a Json value prints the value's text when it fails. Without this, QTest's
// generic toString tries every QDebug operator<< against Json's implicit conversions: seconds
// of compile time in every test program that compares Json. Part of the tests' precompiled
// header, so every test sees it before its first QCOMPARE.

#include "core/utils/json.h"

#include <QtTest/QTest>

namespace QTest {

template<>
inline char *toString(const lapidor::Json &value)
{
    return qstrdup(lapidor::jsonDump(value).constData());
}

} // namespace QTest
