/*
 * Records each address before deciding the outcome, so failed launches are listed; failure
 * outranks the result.
 */
#include "support/fake_url_launcher.h"

#include "core/platform/platform_error.h"

namespace lapidor::test {

QCoro::Task<bool> FakeUrlLauncher::launch(QUrl url)
{
    m_launched.append(url);
    if (m_failure)
        throw PlatformError(*m_failure);
    co_return bool(m_result);
}

} // namespace lapidor::test
