#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class AnalyticsRemoteDatasource;
class ShareService;

// How a CSV export ended; rows counts the data rows of a saved file.
struct DashboardCsvExportResult
{
    enum class Kind { Saved, NoData, Cancelled, SaveFailed };
    Kind kind = Kind::NoData;
    int rows = 0;
    QString savedPath; // where a saved file went
};

// Fetches the period's CSV and hands it to the share service as "analytics-<period>.csv",
// which leaves confirming the save to the caller. A failed fetch propagates; a failed save is
// reported as SaveFailed.
QCoro::Task<DashboardCsvExportResult> exportDashboardCsv(
    std::shared_ptr<AnalyticsRemoteDatasource> datasource, std::shared_ptr<ShareService> share,
    QString period);

// The notice the user gets for a result.
QString dashboardCsvExportMessage(const DashboardCsvExportResult &result);

} // namespace lapidor
