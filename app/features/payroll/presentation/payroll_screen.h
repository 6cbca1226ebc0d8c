#pragma once

#include "features/payroll/domain/margin_share.h"
#include "features/payroll/domain/payroll_records.h"

#include <QDate>
#include <QSet>
#include <QWidget>

class QHBoxLayout;
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class ReloadFailureBanner;
class XlsxExportAction;

// The payroll sheet of one month: a row per employee with the accrual lines behind its total,
// the month's status, counters of payments that paid no manager, and the actions on the month.
// A page without a route, opened over the timesheet; Russian texts only. It checks no role:
// the server decides what each call may do.
//
// Only the latest load is shown: a slow answer for another month never lands under the month
// on screen, and approval and export take the lines on screen. The workbook is built and
// written on a worker thread, a ring in place of the export button meanwhile. "Утвердить
// ведомость" stands under the scrolling list, so that however long the sheet it is in view.
//
// Object names: "payroll-screen", "payroll-export" ("payroll-export-busy" while it runs),
// "payroll-rates", "payroll-prev", "payroll-month", "payroll-next", the tiles
// "payroll-rates-missing", "payroll-approved", "payroll-no-manager", "payroll-no-margin",
// "payroll-frozen", "payroll-retry", "payroll-loading", "payroll-empty", the rows
// "payroll-<user key>" with their lines "payroll-line-<n>" and switches "piece-<user key>",
// "payroll-approve"; the frozen-shares dialog "payroll-frozen-dialog" with
// "refreeze-<order id>", and "refreeze-confirm".
class PayrollScreen : public QWidget
{
    Q_OBJECT

public:
    explicit PayrollScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~PayrollScreen() override;

    // The second line of an accrual line: what its amount was taken of.
    static QString basis(const Accrual &line);

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString ym() const;
    void render();
    void addTiles();
    void addList();
    void placeApprove();
    QWidget *employeeRow(const PayrollRow &row, bool open);
    QWidget *lineTile(const Accrual &line, QWidget *parent) const;
    void start(QCoro::Task<void> task, QString what);
    void notice(const QString &text);

    void shift(int months);
    QCoro::Task<void> load();
    // Runs a write; a failure shows after the prefix; the month is read again either way.
    QCoro::Task<void> writeThenLoad(QCoro::Task<void> write, QString failurePrefix);
    QCoro::Task<void> setPiece(QString userKey, bool on);
    QCoro::Task<void> editRates();
    QCoro::Task<void> approve();
    QCoro::Task<void> frozenMargins();
    QCoro::Task<bool> confirmRecompute(QString orderNumber, MarginRecompute recompute);
    void exportSheet();

    ProviderContainer &m_container;
    QDate m_month;
    PayrollRates m_rates;
    std::optional<QList<Accrual>> m_lines; // none while loading
    QString m_linesMonth; // the month of m_lines: a reload of it keeps them on screen
    std::optional<PayrollMonth> m_approved;
    int m_unassigned = 0;
    int m_withoutMargin = 0;
    QList<FrozenMarginRow> m_frozen;
    std::exception_ptr m_failure; // of the last load
    quint64 m_generation = 0;
    bool m_shown = false;
    QSet<QString> m_expanded; // rows kept open across reloads

    XlsxExportAction *m_export;
    QLabel *m_monthLabel;
    QVBoxLayout *m_column;
    ReloadFailureBanner *m_reloadFailed;
    QWidget *m_footer;
    QHBoxLayout *m_footerRow;
};

} // namespace lapidor
