#pragma once

#include "core/platform/print_service.h"

#include <QList>

#include <optional>

namespace lapidor::test {

// PrintService that records the jobs and answers as told.
class FakePrintService : public PrintService
{
public:
    struct Job
    {
        QByteArray pdf;
        QString name;
    };

    bool canPrint() const override { return m_canPrint; }
    QCoro::Task<bool> printPdf(QByteArray pdf, QString jobName) override;

    void setCanPrint(bool can) { m_canPrint = can; }
    // False: the user cancelled the print dialog.
    void setResult(bool completed) { m_result = completed; }
    // With a message, jobs fail with PlatformError; none ends that.
    void setFailure(std::optional<QString> message) { m_failure = std::move(message); }

    QList<Job> jobs() const { return m_jobs; }

private:
    QList<Job> m_jobs;
    bool m_canPrint = true;
    bool m_result = true;
    std::optional<QString> m_failure;
};

} // namespace lapidor::test
