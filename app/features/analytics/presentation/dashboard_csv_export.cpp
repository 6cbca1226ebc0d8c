/*
 * Fetches a period's analytics as CSV text, writes it to a temporary file and lets the share
 * service copy that file to its destination. How far the run got ends up in the result's kind, and
 * a second function turns that kind into the Russian notice. An empty text ends the run before any
 * file is made.
 */
#include "features/analytics/presentation/dashboard_csv_export.h"

#include "core/platform/share_service.h"
#include "features/analytics/data/analytics_remote_datasource.h"
#include "features/analytics/domain/analytics_records.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

namespace lapidor {

namespace {
Q_LOGGING_CATEGORY(lcCsvExport, "lapidor.analytics.export", QtWarningMsg)
}

QCoro::Task<DashboardCsvExportResult> exportDashboardCsv(
    std::shared_ptr<AnalyticsRemoteDatasource> datasource, std::shared_ptr<ShareService> share,
    QString period)
{
    // Outside the try below, so a failed fetch reaches the caller as an exception instead of a
    // result.
    const QString csv = co_await datasource->exportCsv(period);
    if (csv.isEmpty())
        co_return DashboardCsvExportResult { DashboardCsvExportResult::Kind::NoData, 0 };

    // Starts as SaveFailed, so each early return and the catch below report a failed save without
    // setting anything.
    DashboardCsvExportResult result { DashboardCsvExportResult::Kind::SaveFailed,
        csvDataRowCount(csv) };
    // The share service copies the file away; the temporary one goes with this directory.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        qCWarning(lcCsvExport) << "No temporary folder for the export:" << dir.errorString();
        co_return result;
    }
    const QString safePeriod = sanitizeDashboardPeriod(period);
    const QString path = dir.filePath(QStringLiteral("analytics-%1.csv").arg(safePeriod));
    QFile file(path);
    // The flush pushes buffered bytes out, so a write error shows up here and not after the file
    // has been handed over.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.toUtf8()) < 0 || !file.flush()) {
        qCWarning(lcCsvExport) << "Could not write" << path << file.errorString();
        co_return result;
    }
    file.close();
    try {
        // The directory lives in the coroutine's frame, so the file still exists while this await
        // is suspended.
        const std::optional<QString> saved = co_await share->shareFileQuietly(path);
        result.kind = saved ? DashboardCsvExportResult::Kind::Saved
                            : DashboardCsvExportResult::Kind::Cancelled;
        result.savedPath = saved.value_or(QString());
    } catch (const std::exception &e) {
        qCWarning(lcCsvExport) << "Saving the export failed:" << e.what();
    }
    co_return result;
}

QString dashboardCsvExportMessage(const DashboardCsvExportResult &result)
{
    switch (result.kind) {
    case DashboardCsvExportResult::Kind::Saved:
        return QStringLiteral("Экспорт: %1 строк").arg(result.rows);
    case DashboardCsvExportResult::Kind::NoData:
        return QStringLiteral("Нет данных для экспорта");
    case DashboardCsvExportResult::Kind::Cancelled:
        return QStringLiteral("Экспорт отменён");
    case DashboardCsvExportResult::Kind::SaveFailed:
        return QStringLiteral("Не удалось сохранить CSV");
    }
    return QString();
}

} // namespace lapidor
