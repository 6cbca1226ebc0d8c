#pragma once

#include "core/platform/share_service.h"

#include <QStringList>

#include <optional>

namespace lapidor::test {

// ShareService that records the shared files and answers as told.
class FakeShareService : public ShareService
{
public:
    QCoro::Task<bool> shareFile(QString filePath) override;

    // False: the user cancelled.
    void setResult(bool shared) { m_result = shared; }
    // With a message, shares fail with PlatformError; none ends that.
    void setFailure(std::optional<QString> message) { m_failure = std::move(message); }

    QStringList sharedFiles() const { return m_shared; }

private:
    QStringList m_shared;
    bool m_result = true;
    std::optional<QString> m_failure;
};

} // namespace lapidor::test
