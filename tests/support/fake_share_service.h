#pragma once

#include "core/platform/share_service.h"

#include <QStringList>

#include <optional>

namespace lapidor::test {

// ShareService that records the shared files and answers as told.
class FakeShareService : public ShareService
{
public:
    bool canShare() const override { return m_canShare; }
    QCoro::Task<bool> shareFile(QString filePath) override;

    void setCanShare(bool can) { m_canShare = can; }
    // False: the user cancelled.
    void setResult(bool shared) { m_result = shared; }
    // With a message, shares fail with PlatformError; none ends that.
    void setFailure(std::optional<QString> message) { m_failure = std::move(message); }

    QStringList sharedFiles() const { return m_shared; }

private:
    QStringList m_shared;
    bool m_canShare = true;
    bool m_result = true;
    std::optional<QString> m_failure;
};

} // namespace lapidor::test
