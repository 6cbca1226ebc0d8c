#pragma once

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"
#include "features/leads/domain/lead_stats.h"

#include <QList>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lapidor {

class Chip;
class PageHeader;
class ProviderContainer;
class StateView;

// "Статистика менеджеров": the figures of the chosen period for the team and per manager,
// computed anew from the leads touched since the period's start at every build. A page
// without a route; it asks to be closed by backRequested.
//
// Object names: "lead-stats-screen", "lead-stats-state" (loading and failure),
// "lead-stats-list", "lead-stats-period-<week|month30|thisMonth>" (the chips),
// "lead-stats-team" (the team's card), "lead-stats-manager" (each manager's card),
// "lead-stats-empty", "lead-stats-note"; inside a card "stats-name", "stats-counts",
// "stats-touch", "stats-overdue", "stats-reasons".
class LeadStatsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LeadStatsScreen(ProviderContainer &container, QWidget *parent = nullptr);

    StatsPeriod period() const { return m_period; }
    void setPeriod(StatsPeriod period);

Q_SIGNALS:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the time, follows the leads of the period's start, and shows the figures.
    void rebuild();
    void showReport();
    QWidget *statsCard(const ManagerStats &row, bool team);

    ProviderContainer &m_container;
    StatsPeriod m_period = StatsPeriod::month30;
    std::optional<DateTime> m_from; // the start whose leads are followed
    DateTime m_to;
    ProviderSubscription m_leadsSubscription;
    std::optional<AsyncValue<QList<Lead>>> m_leads;
    std::optional<AsyncValue<LeadSlaSettings>> m_settings;

    PageHeader *m_header;
    StateView *m_state;
    QScrollArea *m_scroll;
    QList<Chip *> m_chips;
    QWidget *m_cards; // rebuilt with the figures
    QVBoxLayout *m_cardsLayout;
};

} // namespace lapidor
