/*
 * Draws one task as a column of labels and reports a press on it. The constructor copies the task
 * and lays out the rows once, leaving out those without a value; new data therefore needs a new
 * card. Afterwards only the busy state changes, through setBusy, and the press handler reads it at
 * the moment of the press.
 */
#include "features/tasks/presentation/kanban_task_card.h"

#include "core/utils/display_text.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/themed_label.h"
#include "features/tasks/presentation/kanban_rules.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Absent text gives an empty string, and present text is trimmed first, so the constructor can
// skip a row on one isEmpty check.
QString kanbanCardText(const std::optional<QString> &text)
{
    return text ? displayText(text->trimmed()) : QString();
}

// A 14 px icon in the muted colour before a text that wraps (a card grows rather than cut a
// process's or a person's name).
QHBoxLayout *kanbanCardIconRow(
    const QString &icon, const QString &text, const QString &name, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new MutedIcon(icon, 14, parent), 0, Qt::AlignTop);
    auto *label = new WrappedLabel(&ColorScheme::onSurfaceVariant, 13, parent);
    label->setObjectName(name);
    label->setFullText(text);
    row->addWidget(label, 1);
    return row;
}

// Serves two uses: the busy strip, 2 px high, and the progress bar, 4 px high. The caller sets the
// range.
QProgressBar *kanbanThinBar(int height, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    return bar;
}

} // namespace

// The busy strip is created in the initialiser list, and setBusy must not run before that. The
// flag is passed in so that a card built while its task is locked starts out busy.
KanbanTaskCard::KanbanTaskCard(const Task &task, bool busy, QWidget *parent)
    : PressableCard(parent)
    , m_task(task)
    , m_busyStrip(kanbanThinBar(2, this))
{
    setObjectName(QStringLiteral("kanban-card-") + task.id);
    setContentsMargins(12, 10, 12, 12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_busyStrip->setObjectName(QStringLiteral("kanban-card-busy"));
    // A range from 0 to 0 makes the bar run without showing a value.
    m_busyStrip->setRange(0, 0);
    column->addWidget(m_busyStrip);

    const QString number = kanbanCardText(task.orderNumber);
    auto *title = new WrappedLabel(&ColorScheme::onSurface, 14, this, QFont::Bold);
    title->setObjectName(QStringLiteral("kanban-card-number"));
    // The title row stays even without a number, with a dash in its place, so a card has a heading
    // and an accessible name.
    title->setFullText(number.isEmpty() ? QStringLiteral("—") : number);
    column->addWidget(title);
    setAccessibleName(title->fullText());

    const QString customer = kanbanCardText(task.customerName);
    if (!customer.isEmpty()) {
        auto *label = new WrappedLabel(&ColorScheme::onSurfaceVariant, 12, this);
        label->setObjectName(QStringLiteral("kanban-card-customer"));
        label->setFullText(customer);
        column->addWidget(label);
    }
    const QString process = kanbanCardText(task.processName);
    if (!process.isEmpty()) {
        column->addLayout(kanbanCardIconRow(
            QStringLiteral("construction"), process, QStringLiteral("kanban-card-process"), this));
    }
    const QString assignee = kanbanCardText(task.assigneeName);
    if (!assignee.isEmpty()) {
        column->addLayout(kanbanCardIconRow(
            QStringLiteral("person"), assignee, QStringLiteral("kanban-card-assignee"), this));
    }
    if (task.plannedDate) {
        auto *planned = new ThemedLabel(
            kanbanPlannedDateText(*task.plannedDate), &ColorScheme::onSurfaceVariant, 13, this);
        planned->setObjectName(QStringLiteral("kanban-card-planned"));
        column->addWidget(planned);
    }
    // The bar appears strictly between 0 and 100: a task not started or already finished shows
    // none.
    if (task.progress > 0 && task.progress < 100) {
        auto *progress = kanbanThinBar(4, this);
        progress->setObjectName(QStringLiteral("kanban-card-progress"));
        progress->setRange(0, 1000);
        // Tenths of a percent on the 0 to 1000 scale, cut and not rounded: 37.56 gives 375, and
        // 99.99 gives 999, so an unfinished task does not fill the bar.
        progress->setValue(int(task.progress * 10));
        column->addSpacing(4);
        column->addWidget(progress);
    }

    // Comes after the rows are built and sets the strip and the cursor together.
    setBusy(busy);
    // The task goes out by reference to the card's own copy, so a receiver that needs it later has
    // to copy it.
    connect(this, &PressableCard::activated, this, [this] {
        if (!m_busy)
            Q_EMIT actionsRequested(m_task);
    });
}

// Presses are not blocked here; the handler in the constructor checks the flag. The strip leaves
// the layout when hidden, so the card grows slightly while busy.
void KanbanTaskCard::setBusy(bool busy)
{
    m_busy = busy;
    m_busyStrip->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

} // namespace lapidor
