/*
 * Draws the task buckets as a row of columns, each with a tinted header over a scrolling list of
 * cards. The panel takes the choice of columns and their tasks from the kanban rules, keeps its
 * columns while their keys stay the same, and hands each its tasks, which become cards when the
 * list calls the builder. Width and header shape are settled for the whole board and pushed down
 * into the columns. The busy ids live in the panel, and columns read them through a pointer. A
 * card's request for actions climbs through column and panel by chained signals.
 */
#include "features/tasks/presentation/kanban_board.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/tasks/presentation/kanban_task_card.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

using KanbanTone = QColor (*)();

// A Material icon in the column's colour of the moment.
class KanbanToneIcon final : public QWidget
{
public:
    KanbanToneIcon(const QString &name, int size, KanbanTone tone, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_tone(tone)
    {
        // Sets the width at once, before any layout runs; paintEvent and
        // KanbanColumn::titleFitsBeside both read it.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        materialIcon(m_name, width(), m_tone()).paint(&painter, rect());
    }

private:
    QString m_name;
    KanbanTone m_tone;
};

// The number of tasks on a rounded patch of the column's colour at 30 %.
class KanbanCountBadge final : public QWidget
{
public:
    KanbanCountBadge(KanbanTone tone, QWidget *parent)
        : QWidget(parent)
        , m_tone(tone)
    {
        setObjectName(QStringLiteral("kanban-column-count"));
        setFont(sizedFont(font(), 12, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The size hint depends on the text, so a new count has to tell the layout as well as repaint.
    void setCount(int count)
    {
        m_text = QString::number(count);
        setAccessibleName(m_text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // 8 px of room on either side of the digits, and never under 24 px: a text 7 px wide gives
        // 23 and is raised to 24, one of 21 px gives 37.
        return { std::max(24, fontMetrics().horizontalAdvance(m_text) + 16), 22 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::withAlpha(m_tone(), 0.3));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(kit::colors().onSurface);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    KanbanTone m_tone;
    QString m_text;
};

} // namespace

KanbanBoardPanel::KanbanBoardPanel(QWidget *parent)
    : QScrollArea(parent)
    , m_row(new QWidget)
{
    setObjectName(QStringLiteral("kanban-board"));
    setFrameShape(QFrame::NoFrame);
    // The row fills the viewport but is not squeezed below its minimum width, so the minimum set
    // in placeColumns decides when the board scrolls sideways. Up and down, each column scrolls
    // its own list.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft);
    m_row->setAutoFillBackground(false);
    setWidget(m_row);
    viewport()->setAutoFillBackground(false);
}

void KanbanBoardPanel::setBuckets(const KanbanBoard &buckets)
{
    const QList<KanbanColumnSpec> specs = kanbanVisibleColumns(buckets);
    // Keys are compared place by place, so a change of order counts as a change too. Keeping the
    // columns spares rebuilding their headers and lists on every refresh.
    bool same = specs.size() == m_columns.size();
    for (qsizetype i = 0; same && i < specs.size(); ++i)
        same = specs[i].key == m_columns[i]->key();
    if (!same) {
        qDeleteAll(m_columns);
        m_columns.clear();
        for (const KanbanColumnSpec &spec : specs) {
            auto *column = new KanbanColumn(spec, &m_busy, m_row);
            connect(
                column, &KanbanColumn::actionsRequested, this, &KanbanBoardPanel::actionsRequested);
            m_row->layout()->addWidget(column);
            m_columns.append(column);
        }
        // New columns have no width or insets of their own until fit has run, and a rebuild need
        // not bring a resize event.
        placeColumns();
    }
    for (KanbanColumn *column : std::as_const(m_columns))
        column->setTasks(kanbanTasksForColumn(buckets, column->key()));
}

// The set serves cards still to be made, as the builders look the id up there; the loop serves
// those that exist now, found at any depth under the row.
void KanbanBoardPanel::setBusy(const QString &taskId, bool busy)
{
    if (busy)
        m_busy.insert(taskId);
    else
        m_busy.remove(taskId);
    for (KanbanTaskCard *card : m_row->findChildren<KanbanTaskCard *>()) {
        if (card->task().id == taskId)
            card->setBusy(busy);
    }
}

void KanbanBoardPanel::resizeEvent(QResizeEvent *event)
{
    // Goes first, so that the row's new minimum width is in place when the scroll area fits the
    // row to its viewport.
    placeColumns();
    QScrollArea::resizeEvent(event);
}

// Works in two passes: the first asks every column whether its title fits at its coming width, the
// second applies the widths with the one shape agreed on. Needs at least one column, since the
// width is divided by their number.
void KanbanBoardPanel::placeColumns()
{
    const int count = int(m_columns.size());
    if (count == 0)
        return;
    const int available = width();
    const bool shared = available > sharedWidthAbove;
    // Five columns in 1003 px get 200 each and the last 203, so no strip stays bare at the right
    // edge. At 900 px they get 300 each, and the row is 1500 wide.
    const int each = shared ? available / count : narrowColumnWidth;
    // Shared, the last column takes what the division leaves.
    const auto widthOf
        = [&](int i) { return shared && i == count - 1 ? available - each * (count - 1) : each; };
    // One header shape for the whole board: when a title cannot stand beside its icon and
    // count, every title goes under them.
    bool stacked = false;
    for (int i = 0; i < count; ++i)
        stacked = stacked || !m_columns[i]->titleFitsBeside(widthOf(i));
    for (int i = 0; i < count; ++i)
        m_columns[i]->fit(widthOf(i), stacked);
    m_row->setMinimumWidth(shared ? available : each * count);
}

KanbanColumn::KanbanColumn(const KanbanColumnSpec &spec, const QSet<QString> *busy, QWidget *parent)
    : QWidget(parent)
    , m_key(spec.key)
    , m_busy(busy)
    , m_list(new LazyColumn(this))
{
    setObjectName(QStringLiteral("kanban-column-") + spec.key);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new Card(this);
    header->setTint(spec.color, 0.2);
    m_header = header;
    m_header->setContentsMargins(12, 10, 12, 10);
    m_headerGrid = new QGridLayout(m_header);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->setHorizontalSpacing(headerSpacing);
    m_headerGrid->setVerticalSpacing(6);
    m_icon = new KanbanToneIcon(spec.icon, 20, spec.color, m_header);
    auto *title = new WrappedLabel(&ColorScheme::onSurface, 14, m_header, QFont::Bold);
    title->setObjectName(QStringLiteral("kanban-column-title"));
    title->setFullText(spec.title);
    title->setTone(spec.color);
    m_title = title;
    auto *count = new KanbanCountBadge(spec.color, m_header);
    m_count = count;
    // The first placing of the three parts; all of them have to exist by now.
    placeHeader(false);

    auto *headerBox = new QWidget(this);
    m_headerInset = new QVBoxLayout(headerBox);
    m_headerInset->setContentsMargins(wideInset, 12, wideInset, 0);
    m_headerInset->addWidget(m_header);
    column->addWidget(headerBox);

    m_list->setObjectName(QStringLiteral("kanban-column-list"));
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    count->setCount(0);
}

int KanbanColumn::insetFor(int width)
{
    // Five columns sharing 1000 px are 200 wide and take the 8 px inset; from 240 px on it is 16.
    return width < 240 ? narrowInset : wideInset;
}

bool KanbanColumn::titleFitsBeside(int width) const
{
    const QMargins padding = m_header->contentsMargins();
    // At 300 px with a 24 px badge: 300 - 32 of insets - 24 of padding - 20 of icon - 24 - 16 of
    // spacing leaves 184 for the title. It may wrap between words, so only its widest word has to
    // fit.
    const int beside = width - 2 * insetFor(width) - padding.left() - padding.right()
        - m_icon->width() - m_count->sizeHint().width() - 2 * headerSpacing;
    return static_cast<WrappedLabel *>(m_title)->widestWord() <= beside;
}

void KanbanColumn::fit(int width, bool stacked)
{
    setFixedWidth(width);
    // Narrow shared columns keep the room for their titles and cards, 16 px between columns.
    const int inset = insetFor(width);
    m_headerInset->setContentsMargins(inset, 12, inset, 0);
    m_list->setSideMargin(inset);
    // The grid is laid anew only when the shape changes; a plain resize touches just the width and
    // the insets.
    if (stacked != m_stacked)
        placeHeader(stacked);
}

void KanbanColumn::placeHeader(bool stacked)
{
    m_stacked = stacked;
    // The parts leave the grid before they are added again, as the title's cell and span differ
    // between the two shapes.
    for (QWidget *part : { m_icon, m_title, m_count })
        m_headerGrid->removeWidget(part);
    m_headerGrid->addWidget(m_icon, 0, 0, Qt::AlignVCenter);
    if (stacked) {
        // The icon and the count on top, the title under them across the whole header.
        m_headerGrid->addWidget(m_count, 0, 2, Qt::AlignVCenter);
        m_headerGrid->addWidget(m_title, 1, 0, 1, 3);
    } else {
        m_headerGrid->addWidget(m_title, 0, 1);
        m_headerGrid->addWidget(m_count, 0, 2, Qt::AlignVCenter);
    }
    // The middle column takes the spare width, which keeps the count at the right edge even when
    // the title is in the row below.
    m_headerGrid->setColumnStretch(1, 1);
}

void KanbanColumn::setTasks(QList<Task> tasks)
{
    m_tasks = std::move(tasks);
    static_cast<KanbanCountBadge *>(m_count)->setCount(int(m_tasks.size()));
    // The builder runs later, as cards are called for, so it keeps its own list: its indexes stay
    // matched to the size given here even after m_tasks is replaced. The busy set is captured as a
    // pointer instead, so that each card starts with the state at its making.
    const QList<Task> shown = m_tasks;
    const QSet<QString> *busy = m_busy;
    m_list->setContent(nullptr, int(shown.size()), [this, shown, busy](int index) -> QWidget * {
        const Task &task = shown[index];
        auto *card = new KanbanTaskCard(task, busy->contains(task.id));
        connect(card, &KanbanTaskCard::actionsRequested, this, &KanbanColumn::actionsRequested);
        return card;
    });
    // Scrolled to its end, the last card stands clear of the floating button.
    if (QWidget *content = m_list->widget())
        content->setContentsMargins(0, 0, 0,
            floatingButtonRoom(KanbanBoardPanel::fabHeight, KanbanBoardPanel::fabMargin));
}

} // namespace lapidor
