#pragma once

#include "features/tasks/domain/tasks_repository.h"
#include "features/tasks/presentation/kanban_rules.h"

#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QString>

class QGridLayout;
class QVBoxLayout;

namespace lapidor {

class KanbanColumn;
class LazyColumn;

// The board's columns side by side. Wider than 900 px they share the width equally; at 900 or
// less each is 300 px wide and the row scrolls sideways. Each column makes its cards only as
// they come into view, so a board of thousands costs what a screenful does.
//
// Object name "kanban-board"; its columns are "kanban-column-<KEY>".
class KanbanBoardPanel : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int sharedWidthAbove = 900;
    static constexpr int narrowColumnWidth = 300;
    // The screen's floating "Новая задача" over the board's bottom right: each column leaves
    // room under its last card for it.
    static constexpr int fabHeight = 56;
    static constexpr int fabMargin = 16;

    explicit KanbanBoardPanel(QWidget *parent = nullptr);

    // Shows the buckets; the columns already shown are kept when the same ones stay.
    void setBuckets(const KanbanBoard &buckets);
    // Marks the task's cards busy or free, those made later too.
    void setBusy(const QString &taskId, bool busy);

    QList<KanbanColumn *> columns() const { return m_columns; }

Q_SIGNALS:
    void actionsRequested(const Task &task);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeColumns();

    QWidget *m_row;
    QList<KanbanColumn *> m_columns;
    QSet<QString> m_busy;
};

// One column: a header tinted in the column's colour with its icon, title and task count, and
// the column's cards below it in a list that scrolls up and down. Where a title has no room
// beside the icon and the count, it goes under them, so that it reads whole.
//
// Object names: "kanban-column-title", "kanban-column-count", "kanban-column-list".
class KanbanColumn : public QWidget
{
    Q_OBJECT

public:
    // busy: the ids of the busy tasks, read as each card is made; it outlives the column.
    KanbanColumn(
        const KanbanColumnSpec &spec, const QSet<QString> *busy, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    // Whether the title's widest word fits beside the icon and the count at that width.
    bool titleFitsBeside(int width) const;
    // Takes the width, the insets that go with it, and the header's shape.
    void fit(int width, bool stacked);
    bool headerStacked() const { return m_stacked; }
    // Replaces the cards.
    void setTasks(QList<Task> tasks);
    int taskCount() const { return int(m_tasks.size()); }
    LazyColumn *list() const { return m_list; }

Q_SIGNALS:
    void actionsRequested(const Task &task);

private:
    static constexpr int wideInset = 16;
    static constexpr int narrowInset = 8;
    static constexpr int headerSpacing = 8;
    static int insetFor(int width);
    void placeHeader(bool stacked);

    QString m_key;
    const QSet<QString> *m_busy;
    QList<Task> m_tasks;
    QWidget *m_header;
    QGridLayout *m_headerGrid;
    QVBoxLayout *m_headerInset;
    QWidget *m_icon;
    QWidget *m_title;
    QWidget *m_count;
    LazyColumn *m_list;
    bool m_stacked = false;
};

} // namespace lapidor
