/*
 * Records each path before deciding the outcome, so failed shares are listed too; failure outranks
 * the result.
 */
#include "support/fake_share_service.h"

#include "core/platform/platform_error.h"

namespace lapidor::test {

QCoro::Task<bool> FakeShareService::shareFile(QString filePath)
{
    m_shared.append(filePath);
    if (m_failure)
        throw PlatformError(*m_failure);
    co_return bool(m_result);
}

} // namespace lapidor::test
