#pragma once

#include "features/shifts/data/work_time_store.h"
#include "features/shifts/domain/timesheet.h"
#include "features/shifts/presentation/shift_page_parts.h"

#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ReloadFailureBanner;
struct ListLoadView;

class PageHeader;
class ProviderContainer;
class StateView;
class ThemedLabel;
class XlsxExportAction;

// "Табель сотрудников", the owner's month of the whole staff: a line per employee with days,
// the marks that call for attention, the worked time and the approval. Approves a month,
// exports it as XLSX, opens one employee's shifts (the line, or any staff member through the
// picker) and the payroll. Nothing is cached. Each load takes a ticket and only the
// latest one shows, so an answer for the month left behind never lands under another month's
// key; approval and export act on the month shown. The workbook is built and written on a
// worker thread, a ring in place of the export button meanwhile. A page without a route.
//
// Object names: "timesheet-screen", "ts-export" ("ts-export-busy" while it runs),
// "ts-pick-staff", "ts-payroll", "ts-refresh", "ts-prev", "ts-month", "ts-next", "ts-loading",
// "ts-retry", "ts-empty", "ts-list", the lines "ts-row-<user id>" with "ts-approve-<user id>"
// or "ts-approved-<user id>"; the approval question "ts-approve-dialog"; the picker
// "ts-staff-dialog" with "ts-staff-<user id>".
class TimesheetScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TimesheetScreen(ProviderContainer &container, QWidget *parent = nullptr);

    // The month shown, "YYYY-MM".
    QString monthKeyShown() const;

Q_SIGNALS:
    void backRequested();

private:
    void load();
    void shift(int months);
    void render();
    void showMonth();
    ListLoadView loadView() const;
    QWidget *row(const TimesheetRow &row);
    void start(QCoro::Task<void> task, const char *what);
    QCoro::Task<void> loadTask();
    QCoro::Task<void> approve(TimesheetRow row, QString ym);
    QCoro::Task<void> openPerson(QString userId, QString userName);
    QCoro::Task<void> pickStaff();
    void exportSheet();
    void openPayroll();

    ProviderContainer &m_container;
    int m_year;
    int m_month;
    // The rows and approvals of the month they were loaded for; none while loading.
    std::optional<QList<TimesheetRow>> m_rows;
    QString m_rowsKey;
    QHash<QString, WorkTimeApproval> m_approvals;
    LatestLoad m_loads;

    PageHeader *m_header;
    XlsxExportAction *m_export;
    ThemedLabel *m_monthLabel;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_empty;
    StateView *m_failedPage;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
};

} // namespace lapidor
