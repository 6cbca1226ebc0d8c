/*
 * Shows how the leads of a chosen period moved through the funnel stages, to an owner only. A role
 * change, a period chip and showing the card all lead to follow, which works out the date range
 * and subscribes to its provider only if the range differs from m_range. Values then reach
 * showValue, which rebuilds everything under m_content, while the title and chips stay in place.
 */
#include "features/leads/presentation/lead_cohort_card.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/chip.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/lead_forecast_providers.h"
#include "features/leads/presentation/lead_forecast_card.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

// The last part is left out when wonOverallPercent has no value, so a missing share is not shown
// as zero. With 40 leads and 12 lost, the text then ends after "проиграно: 12".
QString cohortSummaryText(const LeadCohortFunnel &funnel)
{
    QString text = QStringLiteral("Пришло обращений: ") + QString::number(funnel.cohortTotal)
        + QStringLiteral(" · проиграно: ") + QString::number(funnel.lostCount);
    if (const std::optional<double> won = wonOverallPercent(funnel))
        text += QStringLiteral(" · заказ: ") + displayDecimal(*won, 1) + QStringLiteral(" %");
    return text;
}

LeadCohortCard::LeadCohortCard(ProviderContainer &container, QWidget *parent)
    : Card(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("lead-cohort-card"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(leadCardLine(QStringLiteral("Воронка по когорте"),
        QStringLiteral("lead-cohort-title"), this, &ColorScheme::onSurface, 16, QFont::Medium));

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (CohortPeriod period : allCohortPeriods()) {
        auto *chip = new Chip(cohortPeriodLabel(period), Chip::Kind::Choice, this);
        // Any period other than days30 takes the days90 name, so a third period would need a case
        // of its own to keep the names unique.
        chip->setObjectName(period == CohortPeriod::days30
                ? QStringLiteral("cohort-period-days30")
                : QStringLiteral("cohort-period-days90"));
        chip->setCheckable(true);
        chip->setChecked(period == m_period);
        group->addButton(chip);
        connect(chip, &Chip::clicked, this, [this, period] { setPeriod(period); });
        chipRow->addWidget(chip);
        // The chips follow the order of allCohortPeriods, and setPeriod relies on it to pair them
        // by index.
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    layout->addLayout(chipRow);

    auto *content = new QWidget(this);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(4);
    layout->addWidget(content);

    observe(this, m_container, isOwnerProvider, [this](bool owner) {
        // The role is stored first because setVisible and follow both read it. With the old value
        // still in place, a card due to appear for an owner would be kept hidden.
        m_owner = owner;
        showToHeadOnly(this, owner);
        follow();
    });
}

// Calls to show the card pass through here as well, so code that shows it without knowing the role
// cannot reveal it to anyone but an owner.
void LeadCohortCard::setVisible(bool visible)
{
    Card::setVisible(visible && m_owner);
}

// Pressing the chip already chosen keeps the rows as long as the range is the same, since follow
// then returns early.
void LeadCohortCard::setPeriod(CohortPeriod period)
{
    m_period = period;
    const QList<CohortPeriod> periods = allCohortPeriods();
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(periods[i] == period);
    follow();
}

void LeadCohortCard::showEvent(QShowEvent *event)
{
    Card::showEvent(event);
    follow(); // a new day since the last look is another range
}

void LeadCohortCard::follow()
{
    if (!m_owner) {
        // Letting the subscription go stops further values, and the range is forgotten with it. If
        // m_range stayed, a user who became owner again on the same day would match it below and
        // be left with an empty card.
        m_subscription = {};
        m_range.reset();
        discardLaidOutWidgets(m_content);
        return;
    }
    const auto range = cohortPeriodRange(m_period, m_clock->now());
    // An unset m_range equals no range, so the first call for an owner goes through. Later calls
    // with the same range keep the subscription and the rows, which makes follow cheap to call on
    // every show.
    if (m_range == range)
        return;
    m_range = range;
    // Cleared at once, so that figures for 30 days do not stand under the 90-day chip until the
    // new value arrives.
    discardLaidOutWidgets(m_content);
    // The new range is followed before the old one is let go.
    QPointer<LeadCohortCard> self(this);
    // The assignment releases the former subscription only after listen has returned. The callback
    // holds the card through a QPointer, so a value that comes after the card is gone is dropped.
    m_subscription = m_container.listen(
        leadCohortFunnelProvider(range),
        [self](const AsyncValue<LeadCohortFunnel> &value) {
            if (self)
                self->showValue(value);
        },
        true);
}

// One of the three branches runs for a value: data, error or loading. The content is emptied
// first, because each branch only adds widgets and repeated values would otherwise pile up.
void LeadCohortCard::showValue(const AsyncValue<LeadCohortFunnel> &value)
{
    discardLaidOutWidgets(m_content);
    QWidget *host = m_content->parentWidget();
    value.when(
        [this, host](const LeadCohortFunnel &funnel) {
            // An empty cohort gets a single line instead of a column of zero stages.
            if (funnel.cohortTotal == 0) {
                m_content->addWidget(leadCardLine(QStringLiteral("За период обращений не пришло."),
                    QStringLiteral("lead-cohort-empty"), host));
                return;
            }
            m_content->addWidget(leadCardLine(
                cohortSummaryText(funnel), QStringLiteral("lead-cohort-summary"), host));
            for (const CohortStageRow &stage : funnel.stages) {
                // The stage code makes the row's name unique, and its three labels extend that
                // name with "-label", "-reached" and "-conv".
                const QString name
                    = QStringLiteral("lead-cohort-row-") + leadStageCode(stage.stage);
                auto *row = new QWidget(host);
                row->setObjectName(name);
                auto *rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(12);
                rowLayout->addWidget(
                    leadCardLine(leadStageLabel(stage.stage), name + QStringLiteral("-label"), row),
                    1);
                auto *reached = leadCardLine(
                    QString::number(stage.reached), name + QStringLiteral("-reached"), row);
                reached->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                rowLayout->addWidget(reached);
                // The share is rounded to a whole number, with halves going away from zero: 62.5
                // gives "← 63 %". A stage without a share gets an empty text, not a zero.
                const QString conv = stage.convFromPrev ? QStringLiteral("← ")
                        + QString::number(qint64(std::round(*stage.convFromPrev)))
                        + QStringLiteral(" %")
                                                        : QString();
                auto *convLabel = leadCardLine(
                    conv, name + QStringLiteral("-conv"), row, &ColorScheme::onSurfaceVariant, 12);
                convLabel->setWordWrap(false);
                convLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // The width is fixed, and the label is added even when empty, so the reached
                // numbers line up from row to row.
                convLabel->setFixedWidth(64);
                rowLayout->addWidget(convLabel);
                m_content->addWidget(row);
            }
            m_content->addWidget(leadCardLine(
                QStringLiteral("Этап засчитан, если обращение на нём было или дальше по "
                               "журналу."),
                QStringLiteral("lead-cohort-note"), host, &ColorScheme::onSurfaceVariant, 12));
        },
        [this, host](const std::exception_ptr &error) {
            // Rows from an earlier value were discarded on entry, so a failure stands alone and
            // not beside old figures.
            m_content->addWidget(leadCardLine(
                QStringLiteral("Воронка по когорте недоступна: ") + userErrorText(error),
                QStringLiteral("lead-cohort-error"), host, &ColorScheme::error));
        },
        [this, host] {
            m_content->addWidget(
                leadCardProgressStrip(QStringLiteral("lead-cohort-loading"), host));
        });
}

} // namespace lapidor
