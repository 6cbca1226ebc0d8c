#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/widgets/card.h"
#include "features/leads/domain/lead_forecast.h"
#include "features/leads/domain/leads_store.h"

#include <QList>

#include <memory>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace lapidor {

class Chip;
class ProviderContainer;

// "Воронка по когорте" on the dashboard, for the head only (nothing at all for anyone else):
// how far the leads received in the last 30 or 90 days came, as the server counts it. The
// range is taken anew from the clock whenever the card is shown or its period changes.
//
// Object names: "lead-cohort-card", "cohort-period-days30", "cohort-period-days90",
// "lead-cohort-loading", "lead-cohort-error", "lead-cohort-empty", "lead-cohort-summary",
// "lead-cohort-row-<CODE>" (with "-label", "-reached" and "-conv" labels), "lead-cohort-note".
class LeadCohortCard : public Card
{
    Q_OBJECT

public:
    explicit LeadCohortCard(ProviderContainer &container, QWidget *parent = nullptr);

    CohortPeriod period() const { return m_period; }
    void setPeriod(CohortPeriod period);
    // Shown only while the head is signed in, whoever asks.
    void setVisible(bool visible) override;
    // The range the card follows now.
    std::optional<std::pair<DateTime, DateTime>> range() const { return m_range; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void showValue(const AsyncValue<LeadCohortFunnel> &value);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    bool m_owner = false;
    CohortPeriod m_period = CohortPeriod::days30;
    std::optional<std::pair<DateTime, DateTime>> m_range;
    ProviderSubscription m_subscription;
    QList<Chip *> m_chips;
    QVBoxLayout *m_content;
};

// The cohort's line: "Пришло обращений: 3 · проиграно: 1 · заказ: 33.3 %" (the last part only
// when the last stage's share can be computed).
QString cohortSummaryText(const LeadCohortFunnel &funnel);

} // namespace lapidor
