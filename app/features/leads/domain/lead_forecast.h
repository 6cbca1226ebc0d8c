#pragma once

// The dashboard's view of the funnel: open budgets per stage weighed by the stage's chance,
// with filters by manager and source, and the cohort period of the funnel card.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/leads_store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace lapidor {

// The codes of the stages a lead is still open in, in funnel order.
extern const QStringList kOpenLeadStageCodes;

struct LeadForecastFilter
{
    // A manager's user id; the empty text selects the leads without an owner.
    std::optional<QString> owner;
    std::optional<LeadSource> source;

    friend bool operator==(const LeadForecastFilter &, const LeadForecastFilter &) = default;

    LeadForecastFilter withOwner(std::optional<QString> ownerId) const;
    LeadForecastFilter withSource(std::optional<LeadSource> leadSource) const;
    bool isSet() const { return owner || source; }
};

struct LeadForecastRow
{
    LeadStage stage = LeadStage::inquiry;
    int count = 0;
    int withoutBudget = 0;
    qint64 budgetKopecks = 0;
    qint64 weightedKopecks = 0; // the sum of the leads' own rounded weights

    friend bool operator==(const LeadForecastRow &, const LeadForecastRow &) = default;
};

struct LeadForecast
{
    QList<LeadForecastRow> rows; // in funnel order, stages without leads left out

    int openCount() const;
    int withoutBudget() const;
    qint64 budgetKopecks() const;
    qint64 weightedKopecks() const;
    bool isEmpty() const { return rows.isEmpty(); }
};

struct ForecastOwnerOption
{
    QString id; // empty: the leads without an owner
    QString name;

    friend bool operator==(const ForecastOwnerOption &, const ForecastOwnerOption &) = default;
};

LeadForecast buildLeadForecast(const QList<Lead> &leads, const LeadForecastFilter &filter);
// The sources met among the open leads, in the fixed source order.
QList<LeadSource> forecastSources(const QList<Lead> &leads);
// The owners of the open leads by name, "Без ответственного" last when some lead has none.
QList<ForecastOwnerOption> forecastOwners(const QList<Lead> &leads);

// Kopecks as roubles with two decimals: "12 345,67 BYN", a no-break space between digit groups
// and a decimal comma whatever the system's locale.
QString leadBynText(qint64 kopecks);

enum class CohortPeriod { days30, days90 };

QList<CohortPeriod> allCohortPeriods();
QString cohortPeriodLabel(CohortPeriod period); // "30 дней", "90 дней"
int cohortPeriodDays(CohortPeriod period);
// From the local midnight (days − 1) days before today up to the local midnight that starts
// tomorrow.
std::pair<DateTime, DateTime> cohortPeriodRange(CohortPeriod period, const DateTime &now);

// The share of the cohort that reached the last stage, in percent; none for an empty cohort or
// one without stage rows.
std::optional<double> wonOverallPercent(const LeadCohortFunnel &funnel);

} // namespace lapidor
