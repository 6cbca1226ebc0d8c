#pragma once

#include "support/wait_limits.h"

#include <QString>

#include <source_location>
#include <stdexcept>

namespace lapidor::test {

// Thrown by helpers that cannot go on (a child that is not there, a task that never ends).
// The failure is reported to QTest first, at the caller's line; the exception then stops
// the test program.
class TestFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    ~TestFailure() override;
};

[[noreturn]] void failTest(
    const QString &message, std::source_location where = std::source_location::current());

// For a wait that hit the hang limit: reports the failure at the caller's line, names the tasks
// still running and ends the program at once. What it waited for cannot be unwound, and a
// program left to go on would hang or abort later without saying why.
[[noreturn]] void failTestAndExit(
    const QString &message, std::source_location where = std::source_location::current());

} // namespace lapidor::test
