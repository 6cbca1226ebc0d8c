/*
 * Shows the lead figures of a chosen period as one team card and a card per manager. The deadline
 * settings, the clock provider and the leads touched since the period's start feed it, and
 * showReport() picks between failure, loading and figures. rebuild() has to run before any figures
 * can appear, because it sets the period's bounds and follows the leads of a new start. The cards
 * are made anew with each report, so no figure is carried over from the last one.
 */
#include "features/leads/presentation/lead_stats_screen.h"

#include "core/state/consumer.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_stats_providers.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// The keys become part of the chips' object names. thisMonth leaves the switch for the last
// return, so every path gives a key.
QString periodKey(StatsPeriod period)
{
    switch (period) {
    case StatsPeriod::week:
        return QStringLiteral("week");
    case StatsPeriod::month30:
        return QStringLiteral("month30");
    case StatsPeriod::thisMonth:
        break;
    }
    return QStringLiteral("thisMonth");
}

// The value is taken as a percentage already, not as a fraction: 66.5 is rounded to "67 %". A
// missing rate shows as a dash, so it cannot be mistaken for zero.
QString pct(const std::optional<double> &value)
{
    if (!value)
        return QStringLiteral("—");
    return QString::number(qint64(std::round(*value))) + QStringLiteral(" %");
}

// 59 gives "59 мин", 120 gives "2 ч" and 135 gives "2 ч 15 мин".
QString minutesText(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" мин");
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" ч");
    return QString::number(hours) + QStringLiteral(" ч ") + QString::number(rest)
        + QStringLiteral(" мин");
}

// Counts are shown even when they are zero; a rate the row cannot give becomes a dash inside its
// brackets.
QString countsLine(const ManagerStats &row)
{
    return QStringLiteral("Пришло ") + QString::number(row.received)
        + QStringLiteral(" · передано ") + QString::number(row.handedOver)
        + QStringLiteral(" · выяснено ") + QString::number(row.qualified) + QStringLiteral(" (")
        + pct(row.qualifiedRate()) + QStringLiteral(") · в заказ ") + QString::number(row.won)
        + QStringLiteral(" (") + pct(row.wonRate()) + QStringLiteral(") · проиграно ")
        + QString::number(row.lost());
}

QString touchLine(const ManagerStats &row)
{
    // The median decides for the whole line: without it the in-time rate is not shown either.
    const std::optional<int> median = row.firstTouchMedian();
    if (!median)
        return QStringLiteral("Первый ответ: нет данных");
    return QStringLiteral("Первый ответ: медиана ") + minutesText(*median)
        + QStringLiteral(", в срок ") + pct(row.inTimeRate());
}

QString reasonsLine(const ManagerStats &row)
{
    // Sorted on a copy, as the row is const. The stable sort keeps reasons with equal counts in
    // the report's order: counts 2, 5, 2 come out as 5 and then the two twos as they stood.
    QList<QPair<LostReason, int>> reasons = row.lostReasons;
    std::stable_sort(reasons.begin(), reasons.end(),
        [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList parts;
    for (const auto &[reason, count] : reasons)
        parts.append(lostReasonLabel(reason) + QLatin1Char(' ') + QString::number(count));
    return QStringLiteral("Причины: ") + parts.join(QStringLiteral(", "));
}

ThemedLabel *cardLine(const QString &text, const QString &name, ThemedLabel::Role role,
    int pixelSize, QWidget *parent, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, pixelSize, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

LeadStatsScreen::LeadStatsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Статистика менеджеров"), true, this))
    , m_state(new StateView(this))
{
    setObjectName(QStringLiteral("lead-stats-screen"));
    connect(m_header, &PageHeader::backRequested, this, &LeadStatsScreen::backRequested);
    m_state->setObjectName(QStringLiteral("lead-stats-state"));
    connect(m_state, &StateView::retryRequested, this, [this] {
        // Until rebuild() has set a start there is nothing to load again; after that only the
        // followed start's leads are invalidated.
        if (m_from)
            m_container.invalidate(leadsTouchedSinceProvider(*m_from));
    });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("lead-stats-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const StatsPeriod period : allStatsPeriods()) {
        auto *chip = new Chip(statsPeriodLabel(period), Chip::Kind::Choice, content);
        chip->setObjectName(QStringLiteral("lead-stats-period-") + periodKey(period));
        chip->setChecked(period == m_period);
        connect(chip, &Chip::clicked, this, [this, period] { setPeriod(period); });
        chipRow->addWidget(chip);
        // Kept in the order of allStatsPeriods(), because setPeriod() matches chips to periods by
        // index.
        m_chips += chip;
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    m_cards = new QWidget(content);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(8);
    column->addWidget(m_cards);

    auto *note = new ThemedLabel(
        QStringLiteral("Событие засчитывается тому, кто вёл обращение в тот момент. Квалификация "
                       "— от взятых в работу, заказ — от квалифицированных. Учтены все обращения, "
                       "менявшиеся с начала периода."),
        &ColorScheme::onSurfaceVariant, 12, content);
    note->setObjectName(QStringLiteral("lead-stats-note"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);

    m_scroll = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("lead-stats-scroll"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_state, 1);
    layout->addWidget(m_scroll, 1);

    // Both observers come after the layout is built, since their callbacks use m_state, m_scroll
    // and m_cardsLayout.
    observe(this, m_container, leadSlaSettingsProvider,
        [this](const AsyncValue<LeadSlaSettings> &value) {
            m_settings = value;
            showReport();
        });
    // The function passed in is ignored because rebuild() reads the provider itself.
    observe(this, m_container, leadStatsClockProvider,
        [this](const std::function<DateTime()> &) { rebuild(); });
}

void LeadStatsScreen::setPeriod(StatsPeriod period)
{
    // Set before rebuild(), which computes the range from it.
    m_period = period;
    // Each chip is set, not just the clicked one, so choosing the current period again still
    // leaves exactly that chip checked.
    const QList<StatsPeriod> periods = allStatsPeriods();
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(periods[i] == period);
    rebuild();
}

void LeadStatsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    rebuild(); // a new day moves the period's start
}

void LeadStatsScreen::rebuild()
{
    const DateTime now = m_container.read(leadStatsClockProvider)();
    const auto [from, to] = statsPeriodRange(m_period, now);
    m_to = to;
    // The leads are followed by their start alone: if another period has the same start, only m_to
    // changes and the leads in hand are used again. An empty m_from differs from any date, so the
    // first call subscribes.
    if (m_from != from) {
        m_from = from;
        // Dropped so that showReport() cannot count the old start's leads in the new period while
        // the new ones are on their way.
        m_leads.reset();
        // The new start's leads are followed before the old ones are let go.
        QPointer<LeadStatsScreen> guard(this);
        m_leadsSubscription = m_container.listen(
            leadsTouchedSinceProvider(from),
            [guard](const AsyncValue<QList<Lead>> &value) {
                // The pointer turns null with the screen's destruction, so a late value is
                // dropped.
                if (!guard)
                    return;
                guard->m_leads = value;
                guard->showReport();
            },
            true);
    }
    // Needed also when the start is unchanged, as the period's end and the current time may have
    // moved.
    showReport();
}

void LeadStatsScreen::showReport()
{
    // An observer may call this before any leads have been delivered; the view is then left as it
    // is.
    if (!m_leads || !m_from)
        return;
    // An error counts only when no load is running, so a retry swaps the failure for the loading
    // view.
    if (m_leads->hasError() && !m_leads->isLoading()) {
        m_scroll->hide();
        m_state->showError(
            QStringLiteral("Обращения не загрузились: ") + userErrorText(m_leads->error()));
        m_state->setVisible(true);
        return;
    }
    // Leads that are being read again count as loading even if an older value is at hand, so
    // outdated figures are not left on show.
    if (!m_leads->hasValue() || m_leads->isLoading()) {
        m_scroll->hide();
        m_state->showLoading();
        m_state->setVisible(true);
        return;
    }
    m_state->hide();

    // Settings not loaded (yet) count as the defaults.
    const LeadSlaSettings settings = m_settings && m_settings->hasValue() && !m_settings->hasError()
        ? m_settings->value()
        : LeadSlaSettings {};
    // Read again here because the settings and leads callbacks come without a rebuild(); m_from
    // and m_to are still those of the last one.
    const DateTime now = m_container.read(leadStatsClockProvider)();
    const LeadStatsReport report = buildLeadStats(m_leads->value(), *m_from, now, settings, m_to);

    // The old cards must go first, since the new ones are appended to the same layout.
    discardLaidOutWidgets(m_cardsLayout);
    m_cardsLayout->addWidget(statsCard(report.team, true));
    for (const ManagerStats &row : report.managers)
        m_cardsLayout->addWidget(statsCard(row, false));
    // The team's card stays even with no managers to list; this line then stands below it.
    if (report.managers.isEmpty()) {
        auto *empty = new ListTile(QStringLiteral("За период событий нет."), m_cards);
        empty->setObjectName(QStringLiteral("lead-stats-empty"));
        m_cardsLayout->addWidget(empty);
    }
    m_scroll->show();
}

// Managers' cards share one object name and differ by their name line. The overdue and reasons
// lines are left out when there is nothing to tell, so a card has three to five lines.
QWidget *LeadStatsScreen::statsCard(const ManagerStats &row, bool team)
{
    auto *card = new Card(m_cards, team ? Card::Look::Filled : Card::Look::Outlined);
    card->setObjectName(
        team ? QStringLiteral("lead-stats-team") : QStringLiteral("lead-stats-manager"));
    auto *lines = new QVBoxLayout(card);
    lines->setContentsMargins(16, 12, 16, 16);
    lines->setSpacing(4);
    lines->addWidget(cardLine(
        row.name, QStringLiteral("stats-name"), &ColorScheme::onSurface, 16, card, QFont::Medium));
    lines->addWidget(cardLine(
        countsLine(row), QStringLiteral("stats-counts"), &ColorScheme::onSurface, 14, card));
    lines->addWidget(cardLine(
        touchLine(row), QStringLiteral("stats-touch"), &ColorScheme::onSurfaceVariant, 14, card));
    if (row.overdueUntouched > 0)
        lines->addWidget(cardLine(
            QStringLiteral("Без ответа после срока: ") + QString::number(row.overdueUntouched),
            QStringLiteral("stats-overdue"), &ColorScheme::error, 14, card));
    if (!row.lostReasons.isEmpty())
        lines->addWidget(cardLine(reasonsLine(row), QStringLiteral("stats-reasons"),
            &ColorScheme::onSurfaceVariant, 14, card));
    return card;
}

} // namespace lapidor
