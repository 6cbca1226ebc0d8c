/*
 * Shows missed deadlines for the chosen period as expandable tiles, first by assignee, then for
 * the installation calendar. The constructor builds the widgets and then observes three providers:
 * tasks, cancelled orders and installations. Each callback stores its latest value in a member and
 * calls showReport, which picks loading, error or report from the task value alone. fillReport
 * then computes the groups from the stored values and makes the tiles anew. A change of period
 * takes the same path from showReport on. Since tiles do not survive a rebuild, the open ones are
 * remembered in m_expanded.
 */
#include "features/tasks/presentation/task_violations_screen.h"

#include "core/providers/locale_provider.h"
#include "core/state/consumer.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/task_form_screen.h"
#include "l10n/s.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

// The constructor makes one chip per entry in this order, and setPeriod pairs m_chips[i] with
// violationsPeriods[i], so the two lists must keep the same order and length.
constexpr ViolationsPeriod violationsPeriods[]
    = { ViolationsPeriod::thisMonth, ViolationsPeriod::lastMonth, ViolationsPeriod::last30 };

// The ending of a chip's object name, kept apart from its displayed label. last30 leaves the
// switch by break, so the final return serves it and the function has a value on every path.
QString periodKey(ViolationsPeriod period)
{
    switch (period) {
    case ViolationsPeriod::thisMonth:
        return QStringLiteral("thisMonth");
    case ViolationsPeriod::lastMonth:
        return QStringLiteral("lastMonth");
    case ViolationsPeriod::last30:
        break;
    }
    return QStringLiteral("last30");
}

// As in periodKey, the last case breaks out to the final return: movedAfterDeadline gets "update".
QString kindIcon(TaskViolationKind kind)
{
    switch (kind) {
    case TaskViolationKind::overdueOpen:
        return QStringLiteral("warning");
    case TaskViolationKind::lateDone:
        return QStringLiteral("schedule");
    case TaskViolationKind::movedAfterDeadline:
        break;
    }
    return QStringLiteral("update");
}

// A missing number, an empty one and one made only of spaces all read "без заказа"; " 123 " reads
// "123".
QString orderNumberOrNone(const std::optional<QString> &number)
{
    const QString trimmed = number.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("без заказа") : trimmed;
}

// Three days with the reason "нет стекла" give the kind's label followed by ", +3 дн. — нет
// стекла"; without a reason the text ends after "дн.".
QString violationSubtitle(TaskViolationKind kind, int days, const std::optional<QString> &reason)
{
    QString text = displayLabel(kind) + QStringLiteral(", +") + QString::number(days)
        + QStringLiteral(" дн.");
    if (reason && !reason->isEmpty())
        text += QStringLiteral(" — ") + *reason;
    return text;
}

// The number of violations is shown even when it is zero; the day, unplanned and reschedule counts
// appear only above zero, to keep the line short.
QString assigneeSubtitle(const AssigneeViolations &group)
{
    QStringList parts { QStringLiteral("нарушений ") + QString::number(group.violations.size()) };
    if (group.daysLate() > 0)
        parts += QStringLiteral("дней опоздания ") + QString::number(group.daysLate());
    // The condition tests whether there is a share, not its size: no share leaves the part out,
    // while a share of 0 still reads "в срок 0%". A share of 0.666 becomes 66.6 and is rounded to
    // 67%.
    if (const std::optional<double> share = group.onTimeShare())
        parts += QStringLiteral("в срок ") + QString::number(qint64(std::round(*share * 100)))
            + QLatin1Char('%');
    if (group.unplanned > 0)
        parts += QStringLiteral("без срока ") + QString::number(group.unplanned);
    if (group.reschedules > 0)
        parts += QStringLiteral("переносов ") + QString::number(group.reschedules);
    return parts.join(QStringLiteral(" · "));
}

// Two violations, five days late and no reschedules read "нарушений 2 · дней опоздания 5".
QString installationsSubtitle(const InstallationViolations &report)
{
    QStringList parts { QStringLiteral("нарушений ") + QString::number(report.violations.size()) };
    if (report.daysLate() > 0)
        parts += QStringLiteral("дней опоздания ") + QString::number(report.daysLate());
    if (report.reschedules > 0)
        parts += QStringLiteral("переносов ") + QString::number(report.reschedules);
    return parts.join(QStringLiteral(" · "));
}

ListTile *violationRow(
    const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new ListTile(title, parent);
    row->setLeadingIcon(icon);
    row->setSubtitle(subtitle);
    row->setToolTip(subtitle); // a long reason is cut on the row
    return row;
}

// The rows of a tile's body, made when the tile first opens.
QWidget *rowsBody(const std::function<void(QWidget *, QVBoxLayout *)> &fill)
{
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // fill runs before rowsBody returns, so the callers' inner lambdas may capture their data by
    // reference.
    fill(body, rows);
    return body;
}

} // namespace

TaskViolationsScreen::TaskViolationsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_header(new PageHeader(QStringLiteral("Нарушения сроков"), true, this))
    , m_state(new StateView(this))
{
    setObjectName(QStringLiteral("task-violations-screen"));
    connect(m_header, &PageHeader::backRequested, this, &TaskViolationsScreen::backRequested);
    m_state->setObjectName(QStringLiteral("violations-state"));
    // Only the tasks are asked for again, because this state view reports only their failure; the
    // cancelled orders are recomputed when the tasks change.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(violationsTasksProvider); });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("violations-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const ViolationsPeriod period : violationsPeriods) {
        auto *chip = new Chip(displayLabel(period), Chip::Kind::Choice, content);
        chip->setObjectName(QStringLiteral("violations-period-") + periodKey(period));
        chip->setChecked(period == m_period);
        // period is captured by value, since the loop variable is gone by the time the chip is
        // clicked.
        connect(chip, &Chip::clicked, this, [this, period] { setPeriod(period); });
        chipRow->addWidget(chip);
        m_chips += chip;
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    auto *note = new ThemedLabel(QStringLiteral("Опоздания — по завершённым за период; просрочки — "
                                                "на сегодня. Этапы отменённых заказов в просрочки "
                                                "не входят."),
        &ColorScheme::onSurfaceVariant, 12, content);
    note->setObjectName(QStringLiteral("violations-note"));
    note->setWordWrap(true);
    column->addWidget(note);
    // Made empty; fillReport sets its text and visibility at each rebuild.
    m_warning = new ThemedLabel(QString(), &ColorScheme::error, 12, content);
    m_warning->setObjectName(QStringLiteral("violations-warning"));
    m_warning->setWordWrap(true);
    column->addWidget(m_warning);

    // The tiles have a widget and layout of their own, so that fillReport can empty m_groupsLayout
    // without touching the chips, the note or the warning above.
    m_groups = new QWidget(content);
    m_groupsLayout = new QVBoxLayout(m_groups);
    m_groupsLayout->setContentsMargins(0, 0, 0, 0);
    m_groupsLayout->setSpacing(8);
    column->addWidget(m_groups);
    column->addStretch(1);

    m_scroll = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("violations-scroll"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // The state view and the scroll area have the same stretch, and showReport shows one of them
    // at a time, so the visible one fills the page under the header.
    layout->addWidget(m_state, 1);
    layout->addWidget(m_scroll, 1);

    // The observers come last because a callback may run at once, and showReport uses m_scroll,
    // m_warning and m_groupsLayout. m_tasks is observed first; the other two values only refine a
    // report that already has tasks.
    observe(
        this, m_container, violationsTasksProvider, [this](const AsyncValue<QList<Task>> &value) {
            m_tasks = value;
            showReport();
        });
    observe(this, m_container, violationsCancelledOrdersProvider,
        [this](const AsyncValue<CancelledOrders> &value) {
            m_cancelled = value;
            showReport();
        });
    observe(this, m_container, installationsProvider,
        [this](const AsyncValue<InstallationsListResult> &value) {
            m_installations = value;
            showReport();
        });
}

// Sets every chip, not just the clicked one, so exactly one stays checked, also when the period is
// changed from code. The stored values are then counted again.
void TaskViolationsScreen::setPeriod(ViolationsPeriod period)
{
    m_period = period;
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(violationsPeriods[i] == period);
    showReport();
}

void TaskViolationsScreen::showReport()
{
    if (!m_tasks)
        return; // the first value comes while the screen is being made
    // The error is tested before the value, so a failed load hides the report even if an earlier
    // list is still held. A value that is merely being reloaded passes both tests, and the report
    // stays on screen.
    if (m_tasks->hasError()) {
        m_scroll->hide();
        m_state->showError(QStringLiteral("Задачи не загрузились"), failureReason(m_tasks->error()));
        m_state->setVisible(true);
        return;
    }
    if (!m_tasks->hasValue()) {
        m_scroll->hide();
        m_state->showLoading();
        m_state->setVisible(true);
        return;
    }
    m_state->hide();
    fillReport(m_tasks->value());
    m_scroll->show();
}

void TaskViolationsScreen::fillReport(const QList<Task> &tasks)
{
    // The clock is read once per rebuild, and this one moment serves the period and both builders,
    // so they agree on what today is even if midnight passes meanwhile.
    const DateTime now = m_container.read(violationsClockProvider)();
    const auto [firstDay, lastDay] = violationsPeriodRange(m_period, now);

    // True only for a settled answer. The set below is looser: it also accepts a value that is
    // being reloaded, so known cancelled orders stay filtered out while the warning is shown.
    const bool cancelledKnown = m_cancelled && m_cancelled->hasValue() && !m_cancelled->hasError()
        && !m_cancelled->isLoading();
    QSet<QString> cancelledIds;
    if (m_cancelled && !m_cancelled->hasError() && m_cancelled->hasValue())
        cancelledIds = m_cancelled->value().cancelled;
    // The second branch may read m_cancelled because cancelledKnown has already established that
    // it holds a value. With two unread orders the line begins "Не прочитано заказов: 2".
    if (!cancelledKnown)
        m_warning->setText(
            QStringLiteral("Статусы заказов загружаются — просрочки отменённых пока видны."));
    else if (const int unread = m_cancelled->value().unread; unread > 0)
        m_warning->setText(QStringLiteral("Не прочитано заказов: ") + QString::number(unread)
            + QStringLiteral(" — их просрочки видны, даже если заказ отменён."));
    else
        m_warning->clear();
    // An empty label is hidden so that it takes no room or spacing in the column.
    m_warning->setVisible(!m_warning->text().isEmpty());

    // now and the list stand in a different order here than in buildInstallationViolations below.
    // firstDay, now and lastDay share one type, so swapping them would still compile.
    const QList<AssigneeViolations> groups
        = buildTaskViolations(firstDay, now, tasks, lastDay, cancelledIds);

    // The tiles are made anew; the ones the user opened stay open.
    discardLaidOutWidgets(m_groupsLayout);
    // This speaks only of assignees; the calendar's tile or its error row can still follow.
    if (groups.isEmpty()) {
        auto *empty = new ThemedLabel(QStringLiteral("Этапов с плановой датой нет."),
            &ColorScheme::onSurfaceVariant, 14, m_groups);
        empty->setObjectName(QStringLiteral("violations-empty"));
        empty->setAlignment(Qt::AlignCenter);
        m_groupsLayout->addWidget(empty);
    }
    for (const AssigneeViolations &group : groups)
        m_groupsLayout->addWidget(assigneeTile(group));

    // A calendar failure costs one row and leaves the assignees' tiles in place. While there is no
    // calendar value yet, neither the row nor the tile is added.
    if (m_installations && m_installations->hasError()) {
        auto *row = new ListTile(QStringLiteral("Монтажи календаря не прочитаны"), m_groups);
        row->setObjectName(QStringLiteral("violations-installations-error"));
        row->setLeadingIcon(QStringLiteral("cloud_off"));
        m_groupsLayout->addWidget(row);
    } else if (const InstallationsListResult *list
        = m_installations ? m_installations->valueOrNull() : nullptr) {
        const InstallationViolations report
            = buildInstallationViolations(firstDay, list->items, now, lastDay);
        // Reschedules alone are enough for a tile: with no violations and two reschedules it reads
        // "нарушений 0 · переносов 2".
        if (!report.violations.isEmpty() || report.reschedules > 0)
            m_groupsLayout->addWidget(installationsTile(report));
    }
}

QWidget *TaskViolationsScreen::assigneeTile(const AssigneeViolations &group)
{
    // The card runs its builder when it is first opened, after fillReport's groups are gone, so
    // the lambda keeps its own copy of the list instead of a reference to group.
    const QList<TaskViolation> violations = group.violations;
    // The type reads as its label, never as the wire value.
    const S *s = m_container.read(sProvider);
    auto *card = new ExpansionCard(group.name, assigneeSubtitle(group), [violations, s] {
        return rowsBody([&violations, &s](QWidget *body, QVBoxLayout *rows) {
            for (const TaskViolation &violation : violations) {
                const Task &task = violation.task;
                // A missing or empty process name falls back to the type's label.
                // *task.processName is read only in the other branch, where it is known to hold
                // text.
                const QString process = task.processName.value_or(QString()).isEmpty()
                    ? taskTypeLabel(*s, task.type)
                    : *task.processName;
                rows->addWidget(violationRow(kindIcon(violation.kind),
                    orderNumberOrNone(task.orderNumber) + QStringLiteral(" · ") + process,
                    violationSubtitle(violation.kind, violation.days, violation.reason), body));
            }
        });
    });
    card->setParent(m_groups);
    // The key comes from the name, not the position, so a tile is recognised after a rebuild that
    // reorders the groups. The call comes last because it may open the card at once.
    keepExpanded(card, QStringLiteral("violations-") + group.name);
    return card;
}

QWidget *TaskViolationsScreen::installationsTile(const InstallationViolations &report)
{
    // Copied for the same reason as in assigneeTile: the rows are built later than this call.
    const QList<InstallationViolation> violations = report.violations;
    auto *card = new ExpansionCard(
        QStringLiteral("Монтажи календаря"), installationsSubtitle(report), [violations] {
            return rowsBody([&violations](QWidget *body, QVBoxLayout *rows) {
                for (const InstallationViolation &violation : violations) {
                    const Installation &event = violation.installation;
                    // Only two icons are used here: overdueOpen gets the warning, and each other
                    // kind gets "update", unlike kindIcon, which also tells lateDone apart.
                    rows->addWidget(violationRow(violation.kind == TaskViolationKind::overdueOpen
                            ? QStringLiteral("warning")
                            : QStringLiteral("update"),
                        orderNumberOrNone(event.orderNumber) + QStringLiteral(" · ")
                            + displayLabel(installationTypeFromValue(event.type)),
                        violationSubtitle(violation.kind, violation.days, violation.reason), body));
                }
            });
        });
    card->setParent(m_groups);
    keepExpanded(card, QStringLiteral("violations-installations"));
    return card;
}

// Restores a tile's open state and follows its later changes. Nothing here drops a key when its
// tile is discarded, so an assignee opened in one period and absent from the next is open again on
// return.
void TaskViolationsScreen::keepExpanded(ExpansionCard *expansion, const QString &key)
{
    expansion->setObjectName(key);
    if (m_expanded.contains(key))
        expansion->setExpanded(true);
    // Connected after the state is restored, so the handler hears only later changes. key is
    // copied because the handler outlives this call.
    connect(expansion, &ExpansionCard::expandedChanged, this, [this, key](bool expanded) {
        if (expanded)
            m_expanded.insert(key);
        else
            m_expanded.remove(key);
    });
}

} // namespace lapidor
