#pragma once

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

} // namespace lapidor::test
