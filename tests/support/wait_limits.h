#pragma once

// The bound of every wait for an event in the tests. Generous: a loaded machine running the
// sanitizers is many times slower than an idle one, and only a wait for something that never
// happens spends it. Included into every test program (the test support's precompiled header).

#include <QtTest/QtTest>

namespace lapidor::test {

inline constexpr int hangLimitMs = 60000;

} // namespace lapidor::test

// Qt's QTRY_* wait 5 s by default, and after a time-out wait twice as long again only to say
// how much longer would have done. Here they wait up to the hang limit and fail once.
#define LAPIDOR_TRY_LOOP(expr)                                                                     \
    {                                                                                              \
        QTRY_LOOP_IMPL(expr, ::lapidor::test::hangLimitMs, 50)                                     \
    }

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr)                                                                          \
    do {                                                                                           \
        LAPIDOR_TRY_LOOP(expr)                                                                     \
        QVERIFY(expr);                                                                             \
    } while (false)

#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    do {                                                                                           \
        LAPIDOR_TRY_LOOP(expr)                                                                     \
        QVERIFY2(expr, messageExpression);                                                         \
    } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected)                                                               \
    do {                                                                                           \
        LAPIDOR_TRY_LOOP(((expr) == (expected)))                                                   \
        QCOMPARE((expr), expected);                                                                \
    } while (false)
