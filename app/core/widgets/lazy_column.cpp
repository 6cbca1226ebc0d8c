#include "core/widgets/lazy_column.h"

#include "core/widgets/content_width.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// What the paced columns together spend making items in one turn of the event loop. Their
// layout and painting in the same turn cost several times that.
constexpr qint64 pacedTurnNs = 1'000'000;
QElapsedTimer pacedTurn; // since the first paced item of the turn
bool pacedTurnOpen = false;

// Whether this turn's share is not spent yet; the first item of a turn always has room.
bool pacedTurnHasRoom()
{
    if (!pacedTurnOpen) {
        pacedTurnOpen = true;
        pacedTurn.start();
        // Posted now, so it runs before the columns' next steps.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { pacedTurnOpen = false; });
        return true;
    }
    return pacedTurn.nsecsElapsed() < pacedTurnNs;
}

} // namespace

LazyColumn::LazyColumn(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyColumn::buildAhead);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyColumn::buildAhead);
    setContent(nullptr, 0, {});
}

void LazyColumn::setContent(QWidget *leading, int count, ItemFactory factory)
{
    m_factory = std::move(factory);
    m_count = count;
    m_built = 0;
    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(m_sideMargin, 16, m_sideMargin, 24);
    m_layout->setSpacing(m_spacing);
    if (leading)
        m_layout->addWidget(leading);
    // Rows keep their height when the list is shorter than the view: the room goes below.
    m_layout->addStretch(1);
    auto *outer = contentColumn(m_column, ContentWidth::Text);
    outer->setAutoFillBackground(false);
    setWidget(outer); // deletes the former content
    buildAhead();
}

void LazyColumn::setSideMargin(int margin)
{
    m_sideMargin = margin;
    if (m_layout)
        m_layout->setContentsMargins(margin, 16, margin, 24);
}

void LazyColumn::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    buildAhead();
}

void LazyColumn::buildAhead()
{
    if (m_built >= m_count)
        return;
    if (m_paced) {
        if (!m_pacedPending && wantsMore()) {
            m_pacedPending = true;
            QTimer::singleShot(0, this, &LazyColumn::buildPaced);
        }
        return;
    }
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() > 0) {
        // The new batch changes the range once laid out, which asks again.
        if (bar->maximum() - bar->value() < aheadDistance)
            buildBatch();
        return;
    }
    // Everything fits so far: no range change will come, so fill the view now.
    do
        buildBatch();
    while (
        m_built < m_count && m_column->sizeHint().height() < viewport()->height() + aheadDistance);
}

void LazyColumn::buildBatch()
{
    const int end = std::min(m_count, m_built + batchSize);
    while (m_built < end)
        buildItem();
}

void LazyColumn::buildItem()
{
    if (QWidget *item = m_factory(m_built)) {
        m_layout->insertWidget(m_layout->count() - 1, item); // above the closing stretch
        // Shown now rather than after the event the layout would post, so that it counts in
        // the size hint read next.
        item->show();
    }
    ++m_built;
}

bool LazyColumn::wantsMore() const
{
    return m_built < m_count
        && m_column->sizeHint().height()
        < verticalScrollBar()->value() + viewport()->height() + aheadDistance;
}

bool LazyColumn::atBuiltEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return m_built < m_count && bar->maximum() > 0 && bar->value() >= bar->maximum();
}

void LazyColumn::buildPaced()
{
    m_pacedPending = false;
    // Scrolled to the end of what is made: the user waits for the next cards, so a batch is made
    // at once, as in an unpaced column, rather than a card a turn while the gap shows.
    if (atBuiltEnd())
        buildBatch();
    while (wantsMore() && pacedTurnHasRoom())
        buildItem();
    buildAhead(); // the next step, when more is wanted
}

} // namespace lapidor
