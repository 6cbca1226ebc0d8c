/*
 * Records each job before deciding its outcome, so failed jobs are listed too; a failure message
 * outranks the result.
 */
#include "support/fake_print_service.h"

#include "core/platform/platform_error.h"

namespace lapidor::test {

QCoro::Task<bool> FakePrintService::printPdf(QByteArray pdf, QString jobName)
{
    m_jobs.append(Job { std::move(pdf), std::move(jobName) });
    if (m_failure)
        throw PlatformError(*m_failure);
    co_return bool(m_result);
}

} // namespace lapidor::test
