#pragma once

#include "core/platform/url_launcher.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor::test {

// UrlLauncher that records every address and answers as told.
class FakeUrlLauncher : public UrlLauncher
{
public:
    QCoro::Task<bool> launch(QUrl url) override;

    void setResult(bool result) { m_result = result; }
    // With a message, launches fail with PlatformError; none ends that.
    void setFailure(std::optional<QString> message) { m_failure = std::move(message); }

    QList<QUrl> launched() const { return m_launched; }

private:
    QList<QUrl> m_launched;
    bool m_result = true;
    std::optional<QString> m_failure;
};

} // namespace lapidor::test
