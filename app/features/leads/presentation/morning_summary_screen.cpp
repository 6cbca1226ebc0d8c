/*
 * Builds the morning page from watched leads, tasks, answer-time settings and the current day's
 * review marks. Their observers store the new value and call render, which computes the summary
 * anew, refills the parts around the debt card and hands the card its inputs. A new day goes
 * through follow, which subscribes to that day's marks and renders again. Resolving a row runs a
 * detached coroutine that shows the dialog, stores the mark and invalidates marks and debt, which
 * leads back to render.
 */
#include "features/leads/presentation/morning_summary_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/widgets/content_width.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/data/morning_review_providers.h"
#include "features/leads/data/review_resolution.h"
#include "features/leads/presentation/lead_stats_screen.h"
#include "features/leads/presentation/leads_screen.h"
#include "features/leads/presentation/morning_resolve_dialog.h"
#include "features/leads/presentation/morning_review_debt_card.h"
#include "features/leads/presentation/morning_row.h"
#include "features/leads/presentation/morning_summary_providers.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace lapidor {

namespace {

// A cap on the rows drawn per block, not on what is counted: with 10 overdue leads the heading
// says 10, seven rows follow and the last line says 3 more.
constexpr int summaryShownRows = 7;
// How long the dialog waits for a mark to be stored; one still pending after that is followed by
// the callback in resolve.
constexpr std::chrono::seconds morningResolveLimit { 4 };

QString morningDayTime(const DateTime &time)
{
    return displayDayMonth(time) + QLatin1Char(' ') + displayClockTime(time);
}

QString morningOwner(const Lead &lead)
{
    return lead.ownerName.value_or(QStringLiteral("без ответственного"));
}

// Rounds to whole percent with halves away from zero, so 66.5 gives 67 and 66.4 gives 66. No value
// gives a dash, which keeps an unknown rate apart from a real 0 %.
QString morningPercent(const std::optional<double> &value)
{
    if (!value)
        return QStringLiteral("—");
    return QString::number(qint64(std::round(*value))) + QStringLiteral(" %");
}

QString yesterdayLine(const ManagerStats &team)
{
    return QStringLiteral("Новых ") + QString::number(team.received) + QStringLiteral(" · в заказ ")
        + QString::number(team.won) + QStringLiteral(" · проиграно ") + QString::number(team.lost())
        + QStringLiteral(" · ответ в срок ") + morningPercent(team.inTimeRate());
}

QString managerLine(const ManagerStats &row)
{
    QString text = row.name + QStringLiteral(": новых ") + QString::number(row.received)
        + QStringLiteral(", в заказ ") + QString::number(row.won) + QStringLiteral(", проиграно ")
        + QString::number(row.lost());
    // The late answers are the entries of touchMinutes beyond those in time: 5 entries with 3 in
    // time add a late count of 2, while 5 with 5 add nothing to the line.
    const auto touches = int(row.touchMinutes.size());
    if (row.inTime < touches)
        text += QStringLiteral(", ответ не в срок ") + QString::number(touches - row.inTime);
    return text;
}

QString progressLine(const ReviewProgress &progress)
{
    return QStringLiteral("Разобрано ") + QString::number(progress.resolved)
        + QStringLiteral(" из ") + QString::number(progress.total)
        + QStringLiteral(" · не разобрано ") + QString::number(progress.openShare().value_or(0))
        + QStringLiteral(" %");
}

QString markText(const ReviewMark &mark)
{
    QString text = QStringLiteral("Разобрано: ") + reviewActionLabel(mark.action)
        + QStringLiteral(" — ") + mark.byName + QStringLiteral(", ") + morningDayTime(mark.at);
    if (!mark.note.isEmpty())
        text += QStringLiteral(" · ") + mark.note;
    return text;
}

ThemedLabel *summaryLine(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::onSurface, int pixelSize = 14,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, role, pixelSize, parent, weight);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setContentsMargins(16, 4, 16, 4);
    return label;
}

ThemedLabel *summaryHeading(const QString &text, const QString &name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::primary)
{
    ThemedLabel *label = summaryLine(text, name, parent, role, 14, QFont::Medium);
    label->setContentsMargins(16, 12, 16, 4);
    return label;
}

} // namespace

// Lays the page out once and then starts observing. The widgets come first because the observers
// call render, which touches the state view, the scroll area and the debt card.
MorningSummaryScreen::MorningSummaryScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Утренняя сводка"), true, this))
    , m_state(new StateView(this))
{
    setObjectName(QStringLiteral("morning-summary-screen"));
    connect(m_header, &PageHeader::backRequested, this, &MorningSummaryScreen::backRequested);
    QToolButton *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("morning-refresh"), m_header);
    connect(refreshButton, &QToolButton::clicked, this, &MorningSummaryScreen::refresh);
    m_header->addAction(refreshButton);
    // Pulling the page down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &MorningSummaryScreen::refresh);

    m_state->setObjectName(QStringLiteral("morning-state"));
    // The state view shows an error for the leads alone, so a retry reads just the leads again.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(leadsProvider); });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("morning-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(4);
    // The top and bottom parts are emptied and refilled when the page renders. The debt card
    // between them is built once and gets new inputs instead.
    m_top = new QWidget(content);
    m_topLayout = new QVBoxLayout(m_top);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(4);
    column->addWidget(m_top);
    // The card hands back the day of the row picked, which can differ from the page's day;
    // startResolve keeps the two apart.
    m_debtCard = new MorningReviewDebtCard(
        m_container,
        [this](QString day, ReviewKind kind, QString ref, QString title) {
            startResolve(std::move(day), kind, std::move(ref), std::move(title));
        },
        content);
    m_debtCard->setContentsMargins(16, 8, 16, 8);
    column->addWidget(m_debtCard);
    m_bottom = new QWidget(content);
    m_bottomLayout = new QVBoxLayout(m_bottom);
    m_bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_bottomLayout->setSpacing(4);
    column->addWidget(m_bottom);
    column->addStretch(1);

    m_scroll = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("morning-scroll"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_state, 1);
    layout->addWidget(m_scroll, 1);
    // The scroll area and the state view take turns: the loading view stays until render has what
    // it needs to fill the rows.
    m_scroll->hide();
    m_state->showLoading();

    observe(this, m_container, leadsProvider, [this](const AsyncValue<QList<Lead>> &value) {
        m_leads = value;
        render();
    });
    observe(this, m_container, morningTasksProvider,
        [this](const AsyncValue<std::optional<QList<Task>>> &value) {
            m_tasks = value;
            render();
        });
    observe(this, m_container, leadSlaSettingsProvider,
        [this](const AsyncValue<LeadSlaSettings> &value) {
            m_settings = value;
            render();
        });
    // The clock function passed in is not kept: render reads the provider itself, so this just
    // triggers a rebuild.
    observe(this, m_container, morningClockProvider,
        [this](const std::function<DateTime()> &) { render(); });
}

// Moves the page to another day and subscribes to its marks. The day is set before listening
// because the callback runs at once and calls render; with the old day still in place render would
// call follow again and not stop.
void MorningSummaryScreen::follow(const QString &day)
{
    m_day = day;
    // Marks of the day before must not appear on the new day's rows; empty marks make render show
    // the loading view until the new ones arrive.
    m_marks.reset();
    QPointer<MorningSummaryScreen> guard(this);
    m_marksSubscription = m_container.listen(
        morningReviewProvider(day),
        [guard](const AsyncValue<std::optional<ReviewMarks>> &value) {
            if (!guard)
                return;
            guard->m_marks = value;
            guard->render();
        },
        true);
}

void MorningSummaryScreen::refresh()
{
    m_container.invalidate(leadsProvider);
    m_container.invalidate(morningTasksProvider);
    // Before the first render has set a day there are no day-bound marks or debt to read again.
    if (m_day.isEmpty())
        return;
    m_container.invalidate(morningReviewProvider(m_day));
    m_container.invalidate(morningReviewDebtProvider(m_day));
}

// Brings the page in line with the stored values. The early returns also guard the code below
// them: past the waiting check the leads, tasks and marks fields are set and can be dereferenced.
void MorningSummaryScreen::render()
{
    const DateTime now = m_container.read(morningClockProvider)();
    const QString today = reviewDay(now);
    // The day starts empty, so the first render comes through here too. A page left open overnight
    // changes its day at the next render, not by a timer of its own.
    if (today != m_day) {
        follow(today); // calls back at once
        return;
    }
    // A value being read again keeps the one before on screen.
    const auto waiting
        = [](const auto &value) { return !value || (!value->hasValue() && !value->hasError()); };
    if (!m_leads)
        return;
    // A failure of the leads takes the whole page, since the summary is built from them. With a
    // new read under way the error is not shown.
    if (m_leads->hasError() && !m_leads->isLoading()) {
        m_scroll->hide();
        m_state->showError(
            QStringLiteral("Обращения не загрузились: ") + userErrorText(m_leads->error()));
        m_state->setVisible(true);
        return;
    }
    // An error counts as an answer here, so failed tasks or marks do not hold the page back, they
    // just leave it with less to show. The settings are not waited for: defaults serve until they
    // arrive.
    if (waiting(m_leads) || waiting(m_tasks) || waiting(m_marks)) {
        m_scroll->hide();
        m_state->showLoading();
        m_state->setVisible(true);
        return;
    }
    m_state->hide();

    const QList<Lead> leads = m_leads->hasValue() ? m_leads->value() : QList<Lead>();
    const LeadSlaSettings settings = m_settings && m_settings->hasValue() && !m_settings->hasError()
        ? m_settings->value()
        : LeadSlaSettings {};
    const std::optional<QList<Task>> tasks
        = m_tasks->hasValue() && !m_tasks->hasError() ? m_tasks->value() : std::nullopt;
    const std::optional<ReviewMarks> marks
        = m_marks->hasValue() && !m_marks->hasError() ? m_marks->value() : std::nullopt;
    const MorningSummary summary = buildMorningSummary(leads, now, settings, tasks);

    QStringList keys;
    for (const ReviewRow &row : reviewRows(summary))
        keys.append(reviewKey(m_day, row.kind, row.ref));

    fillTop(summary, marks);
    m_debtCard->setInputs(m_day, keys, leads);
    fillBottom(summary, marks);
    m_scroll->show();
}

void MorningSummaryScreen::fillTop(
    const MorningSummary &summary, const std::optional<ReviewMarks> &marks)
{
    // The rows of the last render go first, or the new ones would be added below them. Keep no
    // pointer to a row between renders.
    discardLaidOutWidgets(m_topLayout);
    m_topLayout->addWidget(
        summaryHeading(QStringLiteral("Вчера, ") + displayDayMonth(summary.yesterday),
            QStringLiteral("morning-yesterday-heading"), m_top));
    m_topLayout->addWidget(
        summaryLine(yesterdayLine(summary.stats.team), QStringLiteral("morning-yesterday"), m_top));
    for (const ManagerStats &row : summary.stats.managers)
        m_topLayout->addWidget(summaryLine(managerLine(row), QStringLiteral("morning-manager"),
            m_top, &ColorScheme::onSurfaceVariant));
    // With unread marks the number of review rows serves as the total, so the notice about them
    // appears when there are rows to resolve and is left out on an empty morning.
    const ReviewProgress progress = marks ? reviewProgress(summary, *marks, m_day)
                                          : ReviewProgress { int(reviewRows(summary).size()), 0 };
    if (progress.total > 0)
        m_topLayout->addWidget(
            summaryLine(marks ? progressLine(progress)
                              : QStringLiteral("Отметки разбора не прочитались — "
                                               "строки без них."),
                QStringLiteral("morning-review-progress"), m_top, &ColorScheme::onSurface, 14,
                QFont::Medium));
}

void MorningSummaryScreen::fillBottom(
    const MorningSummary &summary, const std::optional<ReviewMarks> &marks)
{
    discardLaidOutWidgets(m_bottomLayout);
    if (summary.isQuiet())
        m_bottomLayout->addWidget(summaryLine(
            QStringLiteral("Разбирать нечего."), QStringLiteral("morning-quiet"), m_bottom));

    if (!summary.slaOverdue.isEmpty()) {
        m_bottomLayout->addWidget(summaryHeading(QStringLiteral("Без ответа после срока · ")
                + QString::number(summary.slaOverdue.size()),
            QStringLiteral("morning-overdue-heading"), m_bottom, &ColorScheme::error));
        for (qsizetype i = 0; i < qMin<qsizetype>(summary.slaOverdue.size(), summaryShownRows);
             ++i) {
            const Lead &lead = summary.slaOverdue[i];
            m_bottomLayout->addWidget(leadRow(lead,
                QStringLiteral("пришло ") + morningDayTime(lead.receivedAt) + QStringLiteral(" · ")
                    + morningOwner(lead),
                ReviewKind::unanswered, marks));
        }
        if (summary.slaOverdue.size() > summaryShownRows)
            m_bottomLayout->addWidget(summaryLine(QStringLiteral("…и ещё ")
                    + QString::number(summary.slaOverdue.size() - summaryShownRows),
                QStringLiteral("morning-overdue-more"), m_bottom, &ColorScheme::onSurfaceVariant));
    }

    if (!summary.deferredDue.isEmpty()) {
        m_bottomLayout->addWidget(summaryHeading(QStringLiteral("Пора вернуться к отложенным · ")
                + QString::number(summary.deferredDue.size()),
            QStringLiteral("morning-deferred-heading"), m_bottom));
        for (qsizetype i = 0; i < qMin<qsizetype>(summary.deferredDue.size(), summaryShownRows);
             ++i) {
            // The date is read without a check, which relies on deferredDue holding leads with
            // deferredUntil set.
            const Lead &lead = summary.deferredDue[i];
            m_bottomLayout->addWidget(leadRow(lead,
                QStringLiteral("вернуться ") + displayDayMonth(*lead.deferredUntil)
                    + QStringLiteral(" · ") + morningOwner(lead),
                ReviewKind::deferred, marks));
        }
    }

    // This heading is there on a quiet morning too, and an empty block below it says why: tasks
    // unread, or none overdue.
    m_bottomLayout->addWidget(summaryHeading(QStringLiteral("Просроченные этапы заказов"),
        QStringLiteral("morning-stages-heading"), m_bottom));
    if (!summary.hasTasks) {
        m_bottomLayout->addWidget(
            summaryLine(QStringLiteral("Задачи не прочитались — блок неполный."),
                QStringLiteral("morning-tasks-unread"), m_bottom, &ColorScheme::onSurfaceVariant));
    } else if (summary.stageRows.isEmpty()) {
        m_bottomLayout->addWidget(summaryLine(QStringLiteral("Нет."),
            QStringLiteral("morning-stages-none"), m_bottom, &ColorScheme::onSurfaceVariant));
    } else {
        for (qsizetype i = 0; i < qMin<qsizetype>(summary.stageRows.size(), summaryShownRows);
             ++i) {
            const MorningStageRow &row = summary.stageRows[i];
            QWidget *stage = markRow(row.name,
                QStringLiteral("просрочено этапов ") + QString::number(row.count)
                    + QStringLiteral(", всего дней опоздания ") + QString::number(row.daysLate),
                ReviewKind::stages, stagesRef(row.name), marks, false);
            stage->setObjectName(QStringLiteral("morning-stages-") + row.name);
            m_bottomLayout->addWidget(stage);
        }
    }

    QPushButton *stats
        = iconTextButton(QStringLiteral("Статистика менеджеров"), QStringLiteral("insert_chart"),
            QStringLiteral("morning-stats"), QStringLiteral("text"), m_bottom);
    connect(stats, &QPushButton::clicked, this, &MorningSummaryScreen::openStats);
    m_bottomLayout->addSpacing(8);
    m_bottomLayout->addWidget(stats, 0, Qt::AlignLeft);
}

QWidget *MorningSummaryScreen::leadRow(
    const Lead &lead, const QString &text, ReviewKind kind, const std::optional<ReviewMarks> &marks)
{
    QWidget *row = markRow(lead.contactName, text, kind, lead.id, marks, true);
    row->setObjectName(QStringLiteral("morning-row-") + lead.id);
    return row;
}

// Makes a row whose end element tells its state: a tick when marked, a resolve button when the
// marks are read but have none for it. With unread marks a tappable row gets a chevron and the
// others nothing.
QWidget *MorningSummaryScreen::markRow(const QString &title, const QString &text, ReviewKind kind,
    const QString &ref, const std::optional<ReviewMarks> &marks, bool tappable)
{
    const QString key = reviewKey(m_day, kind, ref);
    const std::optional<ReviewMark> mark
        = marks && marks->contains(key) ? std::optional(marks->value(key)) : std::nullopt;
    auto *row
        = new MorningRow(title, mark ? text + QLatin1Char('\n') + markText(*mark) : text, m_bottom);
    row->setTappable(tappable);
    if (tappable)
        connect(row, &MorningRow::activated, this, &MorningSummaryScreen::openLeads);
    if (mark) {
        auto *done = new ToneIcon(
            QStringLiteral("check_circle"), 24, [] { return kit::positiveColor(); }, row);
        done->setObjectName(QStringLiteral("morning-marked"));
        done->setToolTip(QStringLiteral("Разобрано"));
        row->setTrailing(done);
    } else if (marks) {
        QToolButton *resolve = iconButton(QStringLiteral("playlist_add_check"),
            QStringLiteral("Разобрать"), QStringLiteral("morning-resolve"), row);
        // Kind, ref and title are copied because the references may be dead by the time of the
        // click, while the page's day is read at the click.
        connect(resolve, &QToolButton::clicked, this,
            [this, kind, ref, title] { startResolve(m_day, kind, ref, title); });
        row->setTrailing(resolve);
    } else if (tappable) {
        auto *chevron = new MutedIcon(QStringLiteral("chevron_right"), 24, row);
        chevron->setObjectName(QStringLiteral("morning-chevron"));
        row->setTrailing(chevron);
    }
    return row;
}

void MorningSummaryScreen::openLeads()
{
    auto *screen = new LeadsScreen(m_container);
    connect(screen, &LeadsScreen::backRequested, screen, &QWidget::close);
    // Coming back, the summary reads the leads again.
    connect(screen, &LeadsScreen::backRequested, this,
        [this] { m_container.invalidate(leadsProvider); });
    openPageOver(this, screen);
}

void MorningSummaryScreen::openStats()
{
    auto *screen = new LeadStatsScreen(m_container);
    connect(screen, &LeadStatsScreen::backRequested, screen, &QWidget::close);
    openPageOver(this, screen);
}

// Two days travel on: the page's day names the data to reload, the row's day goes into the mark.
// They can differ for a row of the debt card. Values are passed because the coroutine outlives
// this call.
void MorningSummaryScreen::startResolve(QString rowDay, ReviewKind kind, QString ref, QString title)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(resolve(m_day, std::move(rowDay), kind, std::move(ref), std::move(title)),
        QStringLiteral("morning review resolve"));
}

// The page can be destroyed while the dialog is awaited, so what is needed afterwards is taken
// from members before the co_await. The container is held by plain pointer and must outlive the
// coroutine.
QCoro::Task<void> MorningSummaryScreen::resolve(
    QString today, QString rowDay, ReviewKind kind, QString ref, QString title)
{
    ProviderContainer *container = &m_container;
    const std::shared_ptr<MorningReviewStore> store = container->read(morningReviewStoreProvider);
    const AuthState session = container->read(authProvider);
    // Without a store or a signed-in user the dialog does not open: the mark needs the user's id
    // and name.
    if (!store || !session.user)
        co_return;
    const QPointer<MorningSummaryScreen> self(this);
    // Where a late outcome is told when this page has gone by then.
    const QPointer<QWidget> window(this->window());
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    // Reloads by the page's day even for an older row, since the debt is read under today's key.
    // Holding copies instead of the page lets it run after the page is gone.
    const auto reload = [container, today] {
        container->invalidate(morningReviewProvider(today));
        container->invalidate(morningReviewDebtProvider(today));
    };
    // A mark that outran the limit is reported once it ends: a failure is not left as saved.
    const QPointer<MorningSummaryScreen> late(this);
    // Reloads in either outcome and shows a message on failure only. It goes to the page, or to
    // its former window if the page is gone, or nowhere if both are.
    LateResolution settled = [late, window, clock, reload](std::exception_ptr failure) {
        reload();
        QWidget *host = late ? static_cast<QWidget *>(late.data()) : window.data();
        if (failure && host)
            SnackBar::show(host, QStringLiteral("Не сохранено: ") + userErrorText(failure), *clock);
    };
    // The mark takes its time from this function when it is sent, not when the dialog was opened.
    const auto markClock = container->read(morningClockProvider);
    // Shared between the sending coroutine, which sets it, and the message below, which reads it.
    // It starts as false, the same as a mark still under way.
    auto inTime = std::make_shared<bool>(false);
    // The dialog sends the mark and stays open with the note while that fails.
    const std::optional<ReviewChoice> choice = co_await showReviewResolveDialog(this, title,
        [=, user = *session.user](ReviewChoice choice) -> QCoro::Task<void> {
            // Built anew for each attempt, so a retry after a failure carries the current note and
            // time. The row's day is used here, not the page's.
            const ReviewMark mark { rowDay, kind, ref, choice.action, choice.note, user.id,
                user.fullName, markClock() };
            // The state goes in as parameters, which a coroutine copies into its own frame.
            // Captures would stay in the lambda object, and that temporary is destroyed while the
            // coroutine may still be suspended.
            return [](std::shared_ptr<MorningReviewStore> store, ReviewMark mark,
                       std::shared_ptr<Clock> clock, LateResolution settled,
                       std::shared_ptr<bool> inTime) -> QCoro::Task<void> {
                *inTime = co_await resolveReviewMarkWithin(store, mark, clock,
                    std::chrono::duration_cast<Milliseconds>(morningResolveLimit), std::move(settled));
            }(store, mark, clock, settled, inTime);
        });
    if (!choice || !self)
        co_return;
    // A mark stored within four seconds is told as done with its action. Past the limit the text
    // says it goes out once there is a connection, and settled reports a later failure.
    if (self)
        SnackBar::show(self,
            *inTime ? QStringLiteral("Разобрано: ") + reviewActionLabel(choice->action)
                   : QStringLiteral("Разобрано — уйдёт при связи"),
            *clock);
    reload();
}

} // namespace lapidor
