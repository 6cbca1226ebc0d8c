/*
 * Records a failure with QTest at the caller's line, then either throws so that the stack unwinds
 * or ends the process on the spot.
 */
#include "support/test_failure.h"

#include "core/async/task_registry.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace lapidor::test {

TestFailure::~TestFailure() = default;

void failTest(const QString &message, std::source_location where)
{
    const QByteArray text = message.toUtf8();
    QTest::qFail(text.constData(), where.file_name(), int(where.line()));
    throw TestFailure(text.toStdString());
}

void failTestAndExit(const QString &message, std::source_location where)
{
    const QByteArray text = message.toUtf8();
    QTest::qFail(text.constData(), where.file_name(), int(where.line()));
    const QStringList left = runningTasks();
    if (!left.isEmpty())
        std::fprintf(stderr, "Tasks still running: %s\n", qPrintable(left.join(u", ")));
    // _Exit runs no destructors and need not flush stdio, so the report could be lost without
    // these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace lapidor::test
