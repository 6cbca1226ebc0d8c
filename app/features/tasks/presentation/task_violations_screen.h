#pragma once

#include "core/state/async_value.h"
#include "features/tasks/domain/installation.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_violations.h"
#include "features/tasks/presentation/task_violations_providers.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace lapidor {

class Chip;
class ExpansionCard;
class PageHeader;
class ProviderContainer;
class StateView;
class ThemedLabel;

// The managers' report of missed deadlines ("Нарушения сроков") for a chosen period: per
// assignee, then the installation calendar's events. The report is recomputed from the data
// at hand whenever the period or a loaded value changes, without asking the server again.
// A page without a route; it asks to be closed by backRequested.
//
// Object names: "task-violations-screen", "violations-state" (loading and the task list's
// failure), "violations-list", "violations-period-<thisMonth|lastMonth|last30>" (the chips),
// "violations-note", "violations-warning", "violations-empty", "violations-<name>" (an
// assignee's tile), "violations-installations" (the calendar's tile),
// "violations-installations-error".
class TaskViolationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TaskViolationsScreen(ProviderContainer &container, QWidget *parent = nullptr);

    ViolationsPeriod period() const { return m_period; }
    void setPeriod(ViolationsPeriod period);

Q_SIGNALS:
    void backRequested();

private:
    void showReport();
    void fillReport(const QList<Task> &tasks);
    QWidget *assigneeTile(const AssigneeViolations &group);
    QWidget *installationsTile(const InstallationViolations &report);
    void keepExpanded(ExpansionCard *card, const QString &key);

    ProviderContainer &m_container;
    ViolationsPeriod m_period = ViolationsPeriod::thisMonth;
    std::optional<AsyncValue<QList<Task>>> m_tasks;
    std::optional<AsyncValue<CancelledOrders>> m_cancelled;
    std::optional<AsyncValue<InstallationsListResult>> m_installations;
    QSet<QString> m_expanded; // tiles the user opened, by object name

    PageHeader *m_header;
    StateView *m_state;
    QScrollArea *m_scroll;
    QList<Chip *> m_chips;
    ThemedLabel *m_warning;
    QWidget *m_groups; // rebuilt with the report
    QVBoxLayout *m_groupsLayout;
};

} // namespace lapidor
