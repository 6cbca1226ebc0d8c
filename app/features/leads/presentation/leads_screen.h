#pragma once

#include "core/state/async_value.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class ReloadFailureBanner;

class Chip;
class Clock;
class LazyColumn;
class LeadsKanban;
class LeadRow;
class LeadSlaMark;
class PageHeader;
class ProviderContainer;
class StateView;
class ThemedLabel;

// "Воронка обращений": the organisation's recent leads as a list grouped by stage or as a
// board, a new lead handed out by the rotation, and a sheet per lead with everything that can
// be done with it. Every write ends by reading the leads again. A page without a route, always
// opened without parameters; Russian texts only.
//
// Object names: "leads-screen", "leads-view" (list/board switch), "leads-rotation",
// "leads-refresh" (F5 too), "leads-state" (loading and failure), "leads-list", "leads-board",
// the chips "leads-chip-urgent", "leads-chip-open", "leads-chip-closed", "leads-empty", the
// group heads (LeadGroupHeader), the rows (LeadRow), "leads-new"; the sheet "lead-sheet" with
// the rows of LeadSheet.
class LeadsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LeadsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~LeadsScreen() override;

    bool showsClosed() const { return m_showClosed; }
    bool isUrgentOnly() const { return m_urgentOnly; }
    bool isBoardMode() const { return m_boardMode; }
    void setBoardMode(bool board);
    const LeadSlaSettings &slaSettings() const { return m_slaSettings; }

    // The rows made so far, top to bottom.
    QList<LeadRow *> rows() const;
    QPushButton *newLeadButton() const { return m_new; }
    // The board once board mode has been on, else null.
    LeadsKanban *board() const;
    StateView *stateView() const { return m_state; }

    // Opens the lead's sheet and runs what it gives back.
    void openLead(const Lead &lead);
    // Moves the lead to the stage, asking first what the stage needs (a reason, a date).
    void moveLead(const Lead &lead, LeadStage stage);

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showLeads(const AsyncValue<QList<Lead>> &value);
    void rebuild();
    void showList(const QList<Lead> &leads, const DateTime &now);
    void showBoard(const QList<Lead> &leads);
    void pickChip(bool closed, bool urgent);
    void start(QCoro::Task<void> task, QString what);
    void toast(const QString &text);
    void openOrder(const QString &orderId);
    void openRotation();

    QCoro::Task<void> runSheet(Lead lead);
    QCoro::Task<void> move(Lead lead, LeadStage stage);
    QCoro::Task<void> assign(
        Lead lead, std::optional<QString> ownerId, std::optional<QString> ownerName);
    QCoro::Task<void> transfer(Lead lead);
    QCoro::Task<void> toOrder(Lead lead);
    QCoro::Task<void> create();
    QCoro::Task<QString> distribute(QString leadId);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    bool m_showClosed = false;
    bool m_urgentOnly = false;
    bool m_boardMode = false;
    LeadSlaSettings m_slaSettings;
    std::optional<QList<Lead>> m_loaded;

    PageHeader *m_header;
    QToolButton *m_view;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailure;
    LazyColumn *m_list;
    QWidget *m_boardHost;
    QPointer<LeadsKanban> m_board;
    QPushButton *m_new;
};

} // namespace lapidor
