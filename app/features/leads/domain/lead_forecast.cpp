/*
 * Sums up open leads by stage for a sales forecast and supplies the choices for its filters.
 * buildLeadForecast makes one row per open stage that has matching leads, and the totals of
 * LeadForecast are added up from those rows on each call, so they follow the filter the rows were
 * built with. forecastOwners and forecastSources offer only values met among open leads. The rest
 * turns cohort periods into date ranges and works out the won percentage.
 */
#include "features/leads/domain/lead_forecast.h"

#include "core/utils/money_text.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <type_traits>

namespace lapidor {

// Written out by hand in funnel order; it has to stay in step with the stage codes and with
// isClosedLeadStage when a stage is added.
const QStringList kOpenLeadStageCodes { QStringLiteral("INQUIRY"), QStringLiteral("CONTACTED"),
    QStringLiteral("QUALIFIED"), QStringLiteral("SITE_SURVEY"), QStringLiteral("DESIGN"),
    QStringLiteral("DEFERRED") };

// None lifts the owner filter, while an empty string selects leads without an owner. The original
// filter stays unchanged.
LeadForecastFilter LeadForecastFilter::withOwner(std::optional<QString> ownerId) const
{
    LeadForecastFilter copy = *this;
    copy.owner = std::move(ownerId);
    return copy;
}

LeadForecastFilter LeadForecastFilter::withSource(std::optional<LeadSource> leadSource) const
{
    LeadForecastFilter copy = *this;
    copy.source = leadSource;
    return copy;
}

namespace {

template <typename Field> auto sumOfRows(const QList<LeadForecastRow> &rows, Field field)
{
    // The sum takes the type of the chosen field, so kopeck amounts are added in their own type
    // and not in int. The member access yields a reference type, which has to be stripped first.
    std::remove_cvref_t<decltype(LeadForecastRow {}.*field)> sum = 0;
    for (const LeadForecastRow &row : rows)
        sum += row.*field;
    return sum;
}

} // namespace

int LeadForecast::openCount() const
{
    return sumOfRows(rows, &LeadForecastRow::count);
}

int LeadForecast::withoutBudget() const
{
    return sumOfRows(rows, &LeadForecastRow::withoutBudget);
}

qint64 LeadForecast::budgetKopecks() const
{
    return sumOfRows(rows, &LeadForecastRow::budgetKopecks);
}

qint64 LeadForecast::weightedKopecks() const
{
    return sumOfRows(rows, &LeadForecastRow::weightedKopecks);
}

LeadForecast buildLeadForecast(const QList<Lead> &leads, const LeadForecastFilter &filter)
{
    LeadForecast forecast;
    // Stages form the outer loop so that rows come out in funnel order whatever the order of the
    // leads.
    for (LeadStage stage : allLeadStages()) {
        if (isClosedLeadStage(stage))
            continue;
        LeadForecastRow row;
        row.stage = stage;
        for (const Lead &lead : leads) {
            if (lead.stage != stage)
                continue;
            // A lead with no owner compares as an empty string and so matches the "Без
            // ответственного" option of forecastOwners, whose id is empty.
            if (filter.owner && lead.ownerId.value_or(QString()) != *filter.owner)
                continue;
            if (filter.source && lead.source != *filter.source)
                continue;
            ++row.count;
            // Only a missing budget counts here; a budget of 0 is a known amount.
            if (!lead.budgetKopecks)
                ++row.withoutBudget;
            row.budgetKopecks += lead.budgetKopecks.value_or(0);
            row.weightedKopecks += lead.weightedKopecks();
        }
        if (row.count > 0)
            forecast.rows.append(row);
    }
    return forecast;
}

QList<LeadSource> forecastSources(const QList<Lead> &leads)
{
    QList<LeadSource> sources;
    // Going over the table rather than the leads gives a fixed order without duplicates.
    for (LeadSource source : allLeadSources()) {
        const bool met = std::any_of(leads.begin(), leads.end(), [source](const Lead &lead) {
            return !isClosedLeadStage(lead.stage) && lead.source == source;
        });
        if (met)
            sources.append(source);
    }
    return sources;
}

QList<ForecastOwnerOption> forecastOwners(const QList<Lead> &leads)
{
    QList<ForecastOwnerOption> owners;
    QHash<QString, bool> seen;
    bool withoutOwner = false;
    for (const Lead &lead : leads) {
        if (isClosedLeadStage(lead.stage))
            continue;
        const QString key = lead.ownerId.value_or(QString());
        // A missing owner id and an empty one both lead to the single option without an owner.
        if (key.isEmpty()) {
            withoutOwner = true;
            continue;
        }
        if (seen.contains(key))
            continue; // the first name read for an owner holds
        seen.insert(key, true);
        const QString name = lead.ownerName.value_or(QString()).trimmed();
        // A blank name is replaced by the id, so the option always has something to show.
        owners.append({ key, name.isEmpty() ? key : name });
    }
    // Plain code-unit order, as the names are.
    std::stable_sort(owners.begin(), owners.end(),
        [](const ForecastOwnerOption &a, const ForecastOwnerOption &b) { return a.name < b.name; });
    // Added after the sort so that it stays last whatever the names are.
    if (withoutOwner)
        owners.append({ QString(), QStringLiteral("Без ответственного") });
    return owners;
}

QString leadBynText(qint64 kopecks)
{
    // Converting before the division keeps the fraction: 12345 kopecks become 123.45, not 123.
    return formatMoneyExact(double(kopecks) / 100.0);
}

QList<CohortPeriod> allCohortPeriods()
{
    return { CohortPeriod::days30, CohortPeriod::days90 };
}

QString cohortPeriodLabel(CohortPeriod period)
{
    return period == CohortPeriod::days30 ? QStringLiteral("30 дней") : QStringLiteral("90 дней");
}

int cohortPeriodDays(CohortPeriod period)
{
    return period == CohortPeriod::days30 ? 30 : 90;
}

// The range covers whole local days, today included. For days30 on 30 March it runs from 1 March
// 00:00 to 31 March 00:00, since 29 days back plus today make 30. Working with calendar dates
// keeps both ends at midnight across a clock change.
std::pair<DateTime, DateTime> cohortPeriodRange(CohortPeriod period, const DateTime &now)
{
    const DateTime local = now.toLocal();
    const QDate today(local.year(), local.month(), local.day());
    const QDate first = today.addDays(-(cohortPeriodDays(period) - 1));
    const QDate tomorrow = today.addDays(1);
    return { DateTime::local(first.year(), first.month(), first.day()),
        DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day()) };
}

std::optional<double> wonOverallPercent(const LeadCohortFunnel &funnel)
{
    // An empty cohort has no percentage, which differs from 0 percent, and the test also avoids
    // dividing by zero.
    if (funnel.cohortTotal == 0 || funnel.stages.isEmpty())
        return std::nullopt;
    // The last stage in the list is taken as the won one, so order matters: 5 reached out of a
    // cohort of 20 gives 25.
    return double(funnel.stages.last().reached) * 100.0 / double(funnel.cohortTotal);
}

} // namespace lapidor
