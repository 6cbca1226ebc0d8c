#pragma once

// Every test program ends only when no task of the program is left running: after the last
// test, the event loop runs until the tasks finish; a task still running then fails the
// program, named. Included into every test program (the test support's precompiled header),
// so that each QTEST_*_MAIN makes the check; a main of its own calls checkNoTaskLeft.

#include "support/wait_limits.h"

#include <QtTest/qtest.h>

#include <QStringList>

#include <chrono>

namespace lapidor::test {

// Long enough for replies and database work of the last test to end on a loaded machine; only
// spent when something is still running.
inline constexpr std::chrono::milliseconds noTaskLeftLimit { hangLimitMs };

// Runs the event loop until no task is left (at most `limit`); the names of those still running,
// none when every task has ended.
QStringList tasksLeftAfterWaiting(std::chrono::milliseconds limit = noTaskLeftLimit);

// The check itself, for a main of its own: ends the program as failed, naming the tasks, when
// some are still running after the wait.
void checkNoTaskLeft();

// Makes the check when it goes out of scope.
class NoTaskLeft
{
public:
    NoTaskLeft() = default;
    ~NoTaskLeft() { checkNoTaskLeft(); }
    NoTaskLeft(const NoTaskLeft &) = delete;
    NoTaskLeft &operator=(const NoTaskLeft &) = delete;
};

} // namespace lapidor::test

// The wrapper of QTEST_*_MAIN sets the source path right after it has made the test object
// (and the application before it): the check declared there runs when qExec has returned, with
// both still alive.
#undef QTEST_SET_MAIN_SOURCE_PATH
#ifdef QT_TESTCASE_BUILDDIR
#define QTEST_SET_MAIN_SOURCE_PATH                                                                 \
    QTest::setMainSourcePath(__FILE__, QT_TESTCASE_BUILDDIR);                                      \
    const ::lapidor::test::NoTaskLeft lapidorNoTaskLeft;
#else
#define QTEST_SET_MAIN_SOURCE_PATH                                                                 \
    QTest::setMainSourcePath(__FILE__);                                                            \
    const ::lapidor::test::NoTaskLeft lapidorNoTaskLeft;
#endif
