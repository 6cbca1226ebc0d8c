#pragma once

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"
#include "features/leads/domain/morning_summary.h"
#include "features/leads/domain/review_marks.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class QScrollArea;

namespace lapidor {

class MorningReviewDebtCard;
class PageHeader;
class ProviderContainer;
class StateView;

// "Утренняя сводка", the head's first page of the day for sales: yesterday's figures, the
// leads past their first answer, the deferred leads due again and the staff with overdue
// production tasks, each row resolvable with a review mark, and the debt of earlier mornings.
// Computed anew from the watched values at every change; a page without a route that asks to
// be closed by backRequested.
//
// Object names: "morning-summary-screen", "morning-refresh", "morning-state" (loading and the
// failure of the leads), "morning-list", "morning-yesterday-heading", "morning-yesterday",
// "morning-manager", "morning-review-progress", "morning-quiet", "morning-overdue-heading",
// "morning-row-<lead id>", "morning-overdue-more", "morning-deferred-heading",
// "morning-stages-heading", "morning-stages-<name>", "morning-tasks-unread",
// "morning-stages-none", "morning-stats"; a row's "morning-resolve" button, its
// "morning-marked" and "morning-chevron" icons.
class MorningSummaryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MorningSummaryScreen(ProviderContainer &container, QWidget *parent = nullptr);

    StateView *stateView() const { return m_state; }
    MorningReviewDebtCard *debtCard() const { return m_debtCard; }
    // Today's day text of the last build.
    QString day() const { return m_day; }

Q_SIGNALS:
    void backRequested();

private:
    void render();
    void follow(const QString &day);
    void refresh();
    void fillTop(const MorningSummary &summary, const std::optional<ReviewMarks> &marks);
    void fillBottom(const MorningSummary &summary, const std::optional<ReviewMarks> &marks);
    QWidget *leadRow(const Lead &lead, const QString &text, ReviewKind kind,
        const std::optional<ReviewMarks> &marks);
    QWidget *markRow(const QString &title, const QString &text, ReviewKind kind, const QString &ref,
        const std::optional<ReviewMarks> &marks, bool tappable);
    void openLeads();
    void openStats();
    void startResolve(QString rowDay, ReviewKind kind, QString ref, QString title);
    QCoro::Task<void> resolve(
        QString today, QString rowDay, ReviewKind kind, QString ref, QString title);

    ProviderContainer &m_container;
    QString m_day;
    std::optional<AsyncValue<QList<Lead>>> m_leads;
    std::optional<AsyncValue<std::optional<QList<Task>>>> m_tasks;
    std::optional<AsyncValue<LeadSlaSettings>> m_settings;
    std::optional<AsyncValue<std::optional<ReviewMarks>>> m_marks;
    ProviderSubscription m_marksSubscription;

    PageHeader *m_header;
    StateView *m_state;
    QScrollArea *m_scroll;
    QWidget *m_top;
    QVBoxLayout *m_topLayout;
    MorningReviewDebtCard *m_debtCard;
    QWidget *m_bottom;
    QVBoxLayout *m_bottomLayout;
};

} // namespace lapidor
