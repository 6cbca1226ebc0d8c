#include "support/test_failure.h"

#include <QTest>

namespace lapidor::test {

TestFailure::~TestFailure() = default;

void failTest(const QString &message, std::source_location where)
{
    const QByteArray text = message.toUtf8();
    QTest::qFail(text.constData(), where.file_name(), int(where.line()));
    throw TestFailure(text.toStdString());
}

} // namespace lapidor::test
