#pragma once

#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/themed_label.h"
#include "features/leads/data/lead_forecast_providers.h"
#include "features/leads/domain/lead_forecast.h"

#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace lapidor {

class ProviderContainer;

// "Прогноз по обращениям" on the dashboard, for the head only (nothing at all for anyone else):
// the open budgets per stage weighed by each stage's chance, filtered by manager and source. A
// tap outside its controls opens the leads screen over `page`; "Статистика менеджеров" opens
// the statistics there. The filter lives as long as the card.
//
// Object names: "lead-forecast-card", "lead-forecast-loading", "lead-forecast-error",
// "forecast-owner", "forecast-source", "lead-forecast-empty", "lead-forecast-title",
// "lead-forecast-weighted", "lead-forecast-open", "lead-forecast-no-budget",
// "lead-forecast-truncated", "lead-forecast-row-<CODE>" (with "-label" and "-sum" labels),
// "lead-stats".
class LeadForecastCard : public PressableCard
{
    Q_OBJECT

public:
    LeadForecastCard(ProviderContainer &container, QWidget *page, QWidget *parent = nullptr);

    const LeadForecastFilter &filter() const { return m_filter; }
    void setFilter(const LeadForecastFilter &filter);

    // Shown only while the head is signed in, whoever asks.
    void setVisible(bool visible) override;

private:
    void showValue(const AsyncValue<OpenLeads> &value);
    void rebuild();
    QWidget *filters(const QList<Lead> &leads);
    QWidget *body(const LeadForecast &forecast, bool truncated);
    void openLeads();
    void openStats();

    ProviderContainer &m_container;
    QPointer<QWidget> m_page;
    bool m_owner = false;
    LeadForecastFilter m_filter;
    ProviderSubscription m_subscription;
    std::optional<AsyncValue<OpenLeads>> m_value;
    QVBoxLayout *m_content;
};

// A wrapped line of text of the dashboard's lead cards, named for tests.
ThemedLabel *leadCardLine(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::onSurface, int pixelSize = 14,
    QFont::Weight weight = QFont::Normal);

// The 48 px strip with a progress ring in its middle that the dashboard's lead cards show while
// they load.
QWidget *leadCardProgressStrip(const QString &name, QWidget *parent);

// Hides a lead card of the dashboard from anyone but the head, and shows it to him.
void showToHeadOnly(QWidget *card, bool owner);

} // namespace lapidor
