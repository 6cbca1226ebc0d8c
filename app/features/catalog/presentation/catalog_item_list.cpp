/*
 * Shows the catalogue in a scroll area that keeps widgets for the rows near the viewport and
 * reuses them as it scrolls. Changes of filters, view mode or load state arrive from providers and
 * end in relayout, which sets the scroll range from measure and calls placeChildren; that
 * positions the header, footer and panels and lets realise hand items to widgets. Scrolling enters
 * twice: scrollContentsBy places the children, onScroll saves the offset and asks for more items
 * near the end. m_placing keeps these paths from re-entering each other. Keyboard focus is stepped
 * by item index, since items far from the viewport have no widget.
 */
#include "features/catalog/presentation/catalog_item_list.h"

#include "core/async/detached.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_error_text.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_list_header.h"
#include "features/catalog/presentation/catalog_list_tile.h"
#include "features/catalog/presentation/catalog_navigation.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/quick_preview_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

const QString moreText = QStringLiteral("Показать ещё 20");
const QString loadMoreFailedText = QStringLiteral("Не удалось загрузить ещё товары");
// The placeholders stand in two columns at any width, so this makes six rows; measure halves it,
// which needs an even number.
constexpr int skeletonCount = 12;
// Clear of the catalogue's floating buttons (compare over add, 56 px each, 12 apart).
constexpr int footerGap = floatingButtonRoom(56 + 12 + 56, 16);

QLabel *listIconLabel(const QString &icon, int size, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(materialIcon(icon, size, color).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Takes the viewport width less the side margins. The limits themselves belong to the smaller
// count: 600 gives 2 columns and 601 gives 3, 1024 gives 3 and 1025 gives 4.
int CatalogItemList::columnsForWidth(int gridWidth)
{
    if (gridWidth > 1024)
        return 4;
    if (gridWidth > 600)
        return 3;
    return 2;
}

// The header, footer and both message panels are children of the viewport, so they share its
// coordinates with the cards and are clipped by it. The subscriptions come at the end, when the
// widgets their callbacks use exist.
CatalogItemList::CatalogItemList(ProviderContainer &container, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_header(new CatalogListHeader(viewport()))
    , m_footer(new QWidget(viewport()))
    , m_more(new BusyButton(m_footer))
    , m_shown(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 13, m_footer))
    , m_empty(new QWidget(viewport()))
    , m_error(new QWidget(viewport()))
    , m_errorLabel(new ThemedLabel(QString(), &ColorScheme::onSurface, 14, m_error))
    , m_retry(new QPushButton(QStringLiteral("Повторить"), m_error))
{
    setObjectName(QStringLiteral("catalog-item-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);

    // Footer: the button while more pages exist, then how many are shown.
    m_more->setObjectName(QStringLiteral("catalog-load-more"));
    m_more->setProperty("kitFullWidthButtons", true);
    m_more->setLabel(moreText);
    m_more->setProperty("variant", QStringLiteral("outlined"));
    m_shown->setObjectName(QStringLiteral("catalog-shown"));
    m_shown->setAlignment(Qt::AlignCenter);
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(sideSpace, 0, sideSpace, footerGap);
    footer->setSpacing(8);
    footer->addWidget(m_more);
    footer->addWidget(m_shown);
    // The button and onScroll share runLoadMore, whose flag lets one request run at a time.
    connect(m_more, &QPushButton::clicked, this,
        [this] { launchDetached(runLoadMore(), QStringLiteral("catalogue load more")); });

    // Nothing found.
    auto *empty = new QVBoxLayout(m_empty);
    empty->addStretch();
    empty->addWidget(listIconLabel(QStringLiteral("search_off"), 64, kit::colors().onSurfaceVariant, m_empty));
    auto *emptyText = new ThemedLabel(QStringLiteral("Ничего не найдено"),
        &ColorScheme::onSurfaceVariant, 16, m_empty);
    emptyText->setObjectName(QStringLiteral("catalog-nothing-found"));
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    empty->addStretch();

    // A failed list.
    m_errorLabel->setObjectName(QStringLiteral("catalog-error"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // At most four lines.
    m_errorLabel->setMaximumHeight(m_errorLabel->fontMetrics().lineSpacing() * 4 + 2);
    m_retry->setObjectName(QStringLiteral("catalog-retry"));
    m_retry->setProperty("variant", QStringLiteral("filled"));
    auto *error = new QVBoxLayout(m_error);
    error->setContentsMargins(24, 24, 24, 24);
    error->setSpacing(16);
    error->addStretch();
    error->addWidget(listIconLabel(QStringLiteral("error_outline"), 64, kit::colors().error, m_error));
    error->addWidget(m_errorLabel);
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    error->addStretch();
    // Nothing is changed on screen here: the renewed provider reports through the subscription,
    // and showValue replaces the error panel.
    connect(m_retry, &QPushButton::clicked, this,
        [this] { m_container.invalidate(catalogLoadMoreProvider); });

    // The header's choice goes to the provider and returns through the subscription below as
    // setFilters, so the provider stays the one source of the filters. The view mode takes the
    // same round trip.
    connect(m_header, &CatalogListHeader::filtersChosen, this, [this](const CatalogFilters &f) {
        m_container.read(catalogFiltersProvider.notifier())->setState(f);
    });
    connect(m_header, &CatalogListHeader::viewModeChosen, this, [this](CatalogViewMode mode) {
        m_container.read(catalogViewModeProvider.notifier())->setState(mode);
    });

    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 acts while the focus is in the list or one of its children, not in the whole window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget *, QWidget *now) { focusChanged(now); });

    // Read before the subscriptions are made, because their callbacks lead to relayout, which uses
    // this offset.
    m_initialOffset = m_container.read(catalogScrollOffsetProvider);

    observe(this, m_container, catalogFiltersProvider,
        [this](const CatalogFilters &filters) { m_header->setFilters(filters); relayout(); });
    observe(this, m_container, catalogViewModeProvider, [this](CatalogViewMode mode) {
        m_mode = mode;
        m_header->setViewMode(mode);
        relayout();
    });
    observe(this, m_container, catalogLoadMoreProvider,
        [this](const AsyncValue<CatalogLoadMoreState> &value) { showValue(value); });
}

CatalogItemList::~CatalogItemList()
{
    // Destroying the child widgets can still move the focus, and without this the handler could
    // run on a partly destroyed list.
    disconnect(qApp, nullptr, this, nullptr);
    // What the user scrolled to last is kept even when the timer had not fired yet.
    m_persistTimer.cancel();
    flushScrollOffset();
}

void CatalogItemList::showValue(const AsyncValue<CatalogLoadMoreState> &value)
{
    // Loading is asked first, so a full reload shows the placeholders even if the value still
    // carries older data. Fetching a further page is flagged inside the state by isLoadingMore and
    // leaves the items on screen.
    if (value.isLoading()) {
        m_view = View::Loading;
        m_state.reset();
    } else if (value.hasError()) {
        m_view = View::Error;
        m_state.reset();
        m_errorLabel->setText(
            QStringLiteral("Ошибка: ") + shortErrorText(userErrorText(value.error())));
    } else {
        m_state = value.value();
        m_view = m_state->items.isEmpty() ? View::Empty : View::Items;
        m_header->setTotal(m_state->total);
        // Hiding the button makes the footer lower, which the relayout at the end takes into
        // account.
        m_more->setVisible(m_state->hasMore);
        m_more->setState(m_state->isLoadingMore, true);
        m_shown->setText(QStringLiteral("Показано ") + QString::number(m_state->items.size())
            + QStringLiteral(" из ≈") + QString::number(m_state->total));
    }
    relayout();
}

// Works out the sizes for the current view, mode and viewport without moving anything. Positions
// are content coordinates, counted from the top of the whole list, so callers subtract the scroll
// value. Fields a view does not need keep their defaults.
CatalogItemList::Geometry CatalogItemList::measure() const
{
    Geometry g;
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int gridWidth = qMax(0, width - 2 * sideSpace);
    switch (m_view) {
    case View::Loading: {
        g.cellWidth = (gridWidth - spacing) / 2;
        g.cellHeight = qRound(g.cellWidth / aspectRatio);
        g.rowStride = g.cellHeight + spacing;
        g.gridTop = sideSpace;
        g.rows = skeletonCount / 2;
        // The stride includes the gap below a row, so one gap is taken off after the last row.
        g.contentHeight = g.gridTop + g.rows * g.rowStride - spacing + sideSpace;
        return g;
    }
    case View::Error:
        g.contentHeight = height;
        return g;
    case View::Empty:
    case View::Items:
        break;
    }
    g.headerHeight = m_header->heightForWidth(width);
    // A widget whose height does not depend on its width answers -1, and its size hint is used
    // instead. The footer below is treated the same way.
    if (g.headerHeight < 0)
        g.headerHeight = m_header->sizeHint().height();
    g.gridTop = g.headerHeight + 8;
    if (m_view == View::Empty) {
        // The message gets at least 200 px under the header. With a grid top of 400, a viewport of
        // 500 gives 600 and a scroll range of 100, while a viewport of 800 stays at 800 without
        // scrolling.
        g.contentHeight = qMax(height, g.gridTop + 200);
        return g;
    }
    const qsizetype count = m_state ? m_state->items.size() : 0;
    int gridHeight = 0;
    if (m_mode == CatalogViewMode::grid) {
        const int columns = columnsForWidth(gridWidth);
        // Keeps the cell at least 1 px wide when the viewport is too narrow for the gaps, as it
        // may be before the list has its real size.
        g.cellWidth = qMax(1, (gridWidth - spacing * (columns - 1)) / columns);
        g.cellHeight = qRound(g.cellWidth / aspectRatio);
        g.rowStride = g.cellHeight + spacing;
        // Rounds up to whole rows: 23 items in 4 columns take (23 + 3) / 4 = 6 rows, and no items
        // take none.
        g.rows = int((count + columns - 1) / columns);
        gridHeight = g.rows > 0 ? g.rows * g.rowStride - spacing : 0;
    } else {
        g.cellWidth = width;
        g.cellHeight = CatalogListTile::rowHeight;
        g.rowStride = g.cellHeight;
        g.rows = int(count);
        gridHeight = g.rows * g.rowStride;
    }
    int footerHeight = m_footer->heightForWidth(width);
    if (footerHeight < 0)
        footerHeight = m_footer->sizeHint().height();
    g.contentHeight = g.gridTop + gridHeight + sideSpace + footerHeight;
    return g;
}

// The result is in content coordinates. In the grid it depends on m_columns, so relayout must have
// run since the last change of width or mode. With 3 columns, index 7 lands in column 1 of row 2,
// both counted from 0.
QRect CatalogItemList::itemRect(const Geometry &g, int index) const
{
    if (m_mode == CatalogViewMode::list)
        return QRect(0, g.gridTop + index * g.rowStride, g.cellWidth, g.cellHeight);
    const int column = index % m_columns;
    const int row = index / m_columns;
    return QRect(sideSpace + column * (g.cellWidth + spacing), g.gridTop + row * g.rowStride,
        g.cellWidth, g.cellHeight);
}

void CatalogItemList::relayout()
{
    if (m_placing)
        return;
    // Must follow the same rule as measure, since itemRect and realise combine this count with the
    // geometry from there.
    m_columns = m_mode == CatalogViewMode::grid
        ? columnsForWidth(qMax(0, viewport()->width() - 2 * sideSpace))
        : 1;
    const Geometry g = measure();
    // A shorter range can clamp the scroll value and send out its signals. With the flag set,
    // placeChildren and onScroll ignore them, so a position moved by the layout is not saved as
    // one the user chose.
    m_placing = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, g.contentHeight - viewport()->height()));
    m_placing = false;
    // Done once, and not before there are items and the list is on screen. The bar clamps the
    // value to its range, so an offset beyond the loaded items ends at the bottom. The flag is set
    // before the bar moves, because the scroll signals may start a load that leads back here.
    if (m_view == View::Items && !m_initialOffsetApplied && isVisible()) {
        // The list comes back where the user left it, once it has its size.
        m_initialOffsetApplied = true;
        bar->setValue(qRound(m_initialOffset));
    }
    placeChildren();
    viewport()->update();
}

void CatalogItemList::placeChildren()
{
    if (m_placing)
        return;
    // Showing and hiding widgets below can move the focus; while this is set, focusChanged does
    // not scroll in response.
    m_placing = true;
    const Geometry g = measure();
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width();
    const bool listed = m_view == View::Items || m_view == View::Empty;
    m_header->setVisible(listed);
    m_footer->setVisible(m_view == View::Items);
    m_empty->setVisible(m_view == View::Empty);
    m_error->setVisible(m_view == View::Error);
    if (listed)
        m_header->setGeometry(0, -scroll, width, g.headerHeight);
    if (m_view == View::Empty)
        m_empty->setGeometry(0, g.gridTop - scroll, width, g.contentHeight - g.gridTop);
    // The error panel covers the viewport and does not scroll: measure makes its content exactly
    // as high as the viewport.
    if (m_view == View::Error)
        m_error->setGeometry(viewport()->rect());
    if (m_view == View::Items) {
        const int gridHeight = m_mode == CatalogViewMode::grid
            ? (g.rows > 0 ? g.rows * g.rowStride - spacing : 0)
            : g.rows * g.rowStride;
        // Built from the same terms as contentHeight in measure, so what remains below this point
        // is the footer's own height.
        const int footerTop = g.gridTop + gridHeight + sideSpace;
        m_footer->setGeometry(0, footerTop - scroll, width, g.contentHeight - footerTop);
    }
    realise(g);
    m_placing = false;
}

// Gives widgets to the items near the viewport in three steps: find the index range, put widgets
// that are no longer needed among the spares, then take or create one for each index and place it.
// Releasing first lets the last step reuse what has just scrolled out.
void CatalogItemList::realise(const Geometry &g)
{
    const bool grid = m_mode == CatalogViewMode::grid;
    const qsizetype count = m_view == View::Items && m_state ? m_state->items.size() : 0;
    int first = 0;
    int last = -1;
    if (count > 0 && g.rowStride > 0) {
        const int scroll = verticalScrollBar()->value();
        // With a stride of 100, a grid top of 200, a scroll value of 1000 and a viewport of 600,
        // top is 800 and bottom 1400. That gives rows 7 to 15 with the buffer, if there are that
        // many, and in 3 columns the indices 21 to 47. While the header is in view top is
        // negative, and the first row is held at 0.
        const int top = scroll - g.gridTop;
        const int bottom = top + viewport()->height();
        // One row of buffer on either side.
        const int firstRow = qMax(0, int(std::floor(double(top) / g.rowStride)) - 1);
        const int lastRow = qMin(g.rows - 1, int(std::floor(double(bottom) / g.rowStride)) + 1);
        const int perRow = grid ? m_columns : 1;
        first = firstRow * perRow;
        last = int(qMin<qsizetype>(count - 1, qsizetype(lastRow + 1) * perRow - 1));
    }
    // The focused item stays, so scrolling with the wheel does not take focus away.
    int focused = -1;
    // A card also counts as focused when one of its buttons has the focus; a list row is matched
    // by itself.
    if (QWidget *f = QApplication::focusWidget(); f && viewport()->isAncestorOf(f)) {
        for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
            if (it.value() == f || it.value()->isAncestorOf(f))
                focused = it.key();
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (it.value() == f)
                focused = it.key();
    }
    // After a change of mode the widgets of the other mode are all released, the focused one
    // included. The check against count releases those past the end of a list that has become
    // shorter.
    const auto needed = [&](int index, bool ofGrid) {
        return ofGrid == grid && index < count && ((index >= first && index <= last) || index == focused);
    };
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (needed(it.key(), true)) {
            ++it;
            continue;
        }
        // Hidden and kept for takeCard rather than deleted, so scrolling does not keep building
        // cards.
        it.value()->hide();
        m_spareCards.append(it.value());
        it = m_cards.erase(it);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (needed(it.key(), false)) {
            ++it;
            continue;
        }
        it.value()->hide();
        m_spareRows.append(it.value());
        it = m_rows.erase(it);
    }
    if (count == 0)
        return;
    const int scroll = verticalScrollBar()->value();
    QList<int> indices;
    for (int i = first; i <= last; ++i)
        indices.append(i);
    // The focused item may lie outside the range. It is placed as well, so its geometry keeps
    // following the scroll position.
    if (focused >= 0 && (focused < first || focused > last) && focused < count)
        indices.append(focused);
    for (const int index : indices) {
        const CatalogItem &item = m_state->items.at(index);
        QWidget *widget = nullptr;
        if (grid) {
            CatalogItemCard *card = m_cards.value(index);
            if (!card) {
                card = takeCard();
                m_cards.insert(index, card);
            }
            // Skips the work when the widget already shows this item, as after a small scroll
            // step. An item whose data changed under the same index differs here and is set again.
            if (!(card->item() == item))
                card->setItem(item);
            widget = card;
        } else {
            CatalogListTile *row = m_rows.value(index);
            if (!row) {
                row = takeRow();
                m_rows.insert(index, row);
            }
            if (!(row->item() == item))
                row->setItem(item);
            widget = row;
        }
        widget->setGeometry(itemRect(g, index).translated(0, -scroll));
        widget->show();
    }
}

// The signals are connected once, when the card is created. They carry the id or the item of the
// moment, so the connections stay right when the card is reused for another item.
CatalogItemCard *CatalogItemList::takeCard()
{
    if (!m_spareCards.isEmpty())
        return m_spareCards.takeLast();
    auto *card = new CatalogItemCard(m_container, viewport());
    connect(card, &CatalogItemCard::openRequested, this, [this](const QString &id) {
        Q_EMIT itemOpened(id);
        openCatalogItemPage(m_container, id);
    });
    connect(card, &CatalogItemCard::previewRequested, this,
        [this](const CatalogItem &item) { openPreview(item); });
    return card;
}

CatalogListTile *CatalogItemList::takeRow()
{
    if (!m_spareRows.isEmpty())
        return m_spareRows.takeLast();
    auto *row = new CatalogListTile(m_container, viewport());
    connect(row, &CatalogListTile::openRequested, this, [this](const QString &id) {
        Q_EMIT itemOpened(id);
        openCatalogItemPage(m_container, id);
    });
    connect(row, &CatalogListTile::previewRequested, this,
        [this](const CatalogItem &item) { openPreview(item); });
    return row;
}

void CatalogItemList::openPreview(const CatalogItem &item)
{
    launchDetached(QuickPreviewDialog::show(m_container, item, this), QStringLiteral("quick preview"));
}

// Sorted by index, so the cards come in reading order. Buffer rows and a focused card outside the
// viewport have widgets too, but are left out here.
QList<CatalogItemCard *> CatalogItemList::visibleCards() const
{
    QList<int> keys = m_cards.keys();
    std::sort(keys.begin(), keys.end());
    QList<CatalogItemCard *> cards;
    for (const int key : keys)
        if (m_cards.value(key)->geometry().intersects(viewport()->rect()))
            cards.append(m_cards.value(key));
    return cards;
}

QList<CatalogListTile *> CatalogItemList::visibleRows() const
{
    QList<int> keys = m_rows.keys();
    std::sort(keys.begin(), keys.end());
    QList<CatalogListTile *> rows;
    for (const int key : keys)
        if (m_rows.value(key)->geometry().intersects(viewport()->rect()))
            rows.append(m_rows.value(key));
    return rows;
}

// Counts the spares as well, so it shows how many item widgets exist, not how many are in use.
int CatalogItemList::widgetCount() const
{
    return int(m_cards.size() + m_rows.size() + m_spareCards.size() + m_spareRows.size());
}

QString CatalogItemList::footerText() const
{
    return m_shown->text();
}

QString CatalogItemList::errorText() const
{
    return m_errorLabel->text();
}

void CatalogItemList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The remembered offset waits until the list is visible, so showing it has to lay it out once
// more.
void CatalogItemList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    relayout();
}

// The deltas are not needed: the children are placed anew from the bar's value. The base version
// is not called.
void CatalogItemList::scrollContentsBy(int, int)
{
    placeChildren();
    viewport()->update();
}

// Paints just the loading placeholders; in the other views the child widgets make up the content.
void CatalogItemList::paintEvent(QPaintEvent *)
{
    if (m_view != View::Loading)
        return;
    // Placeholder cards while the first batch loads.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme &c = kit::colors();
    const QColor block = kit::blend(c.surface, c.onSurface, 0.10);
    const QColor bar = kit::blend(c.surface, c.onSurface, 0.07);
    const Geometry g = measure();
    const int scroll = verticalScrollBar()->value();
    for (int i = 0; i < skeletonCount; ++i) {
        const QRect cell(sideSpace + (i % 2) * (g.cellWidth + spacing),
            g.gridTop + (i / 2) * g.rowStride - scroll, g.cellWidth, g.cellHeight);
        painter.setBrush(kit::blend(c.surface, c.onSurface, 0.03));
        painter.drawRoundedRect(cell, 12, 12);
        // The same 60% share that a real card gives its picture, so the placeholder resembles what
        // replaces it.
        const QRect picture(cell.left(), cell.top(), cell.width(), qRound(cell.height() * 0.6));
        painter.setBrush(block);
        painter.drawRoundedRect(picture, 12, 12);
        const int x = cell.left() + 10;
        int y = picture.bottom() + 12;
        // Three bars stand for the lines of text: in a cell 220 px wide they measure 200, 120 and
        // 80. Each is 12 high in steps of 20, which leaves 8 px between them.
        const int widths[] = { cell.width() - 20, (cell.width() - 20) * 3 / 5,
            (cell.width() - 20) * 2 / 5 };
        for (const int w : widths) {
            painter.setBrush(bar);
            painter.drawRoundedRect(QRect(x, y, w, 12), 4, 4);
            y += 20;
        }
    }
}

// ---- Keyboard focus over reused widgets ----

QList<QWidget *> CatalogItemList::focusOrder() const
{
    // Lists the controls in the order seen on screen: the header's chips and mode buttons, the
    // items by index with each card before its buttons, then the button for more. Items without a
    // widget are missing, so the ends of the item part need not be the ends of the list.
    QList<QWidget *> order;
    const auto add = [&order](QWidget *w) {
        // isVisibleTo leaves out controls hidden within the window, such as an order button that
        // was switched off, without requiring the window itself to be on screen.
        if (w && w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            order.append(w);
    };
    if (m_view == View::Error)
        add(m_retry);
    if (m_view == View::Items || m_view == View::Empty) {
        for (QWidget *chip : m_header->chips())
            add(chip);
        add(m_header->gridButton());
        add(m_header->listButton());
    }
    if (m_view != View::Items)
        return order;
    QList<int> keys = m_mode == CatalogViewMode::grid ? m_cards.keys() : m_rows.keys();
    std::sort(keys.begin(), keys.end());
    for (const int key : keys) {
        if (m_mode == CatalogViewMode::grid) {
            CatalogItemCard *card = m_cards.value(key);
            add(card);
            add(card->favoriteButton());
            add(card->orderButton());
            add(card->compareButton());
        } else {
            add(m_rows.value(key));
        }
    }
    add(m_more);
    return order;
}

bool CatalogItemList::focusNextPrevChild(bool next)
{
    // With the focus outside the viewport there is no item to step from, so Qt's own focus chain
    // decides.
    QWidget *current = QApplication::focusWidget();
    if (!current || !viewport()->isAncestorOf(current))
        return QAbstractScrollArea::focusNextPrevChild(next);
    const qsizetype count = m_view == View::Items && m_state ? m_state->items.size() : 0;
    // The item that holds the focus, and whether the focus is on its first or last control.
    int index = -1;
    bool onFirst = false;
    bool onLast = false;
    QList<QWidget *> order = focusOrder();
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        if (it.value() == current || it.value()->isAncestorOf(current))
            index = it.key();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (it.value() == current)
            index = it.key();
    const auto focusablesOf = [&](int i) {
        QList<QWidget *> own;
        for (QWidget *w : order) {
            QWidget *holder = m_mode == CatalogViewMode::grid ? static_cast<QWidget *>(m_cards.value(i))
                                                              : m_rows.value(i);
            if (holder && (w == holder || holder->isAncestorOf(w)))
                own.append(w);
        }
        return own;
    };
    // Tab moves through a card's own controls first. Another item becomes the target just when the
    // focus is on the last of them going forward, or on the first going back.
    if (index >= 0) {
        const QList<QWidget *> own = focusablesOf(index);
        onFirst = !own.isEmpty() && own.first() == current;
        onLast = !own.isEmpty() && own.last() == current;
    }
    const bool lastOfHeader = current == m_header->listButton();
    int target = -1;
    bool toLast = false;
    // Forward, the last control of item 4 leads to item 5, and the header's list button leads to
    // item 0. Backward, an item is entered at its last control, and the button for more leads to
    // the final item.
    if (next && ((onLast && index + 1 < count) || (lastOfHeader && count > 0))) {
        target = lastOfHeader ? 0 : index + 1;
    } else if (!next && onFirst && index > 0) {
        target = index - 1;
        toLast = true;
    } else if (!next && current == m_more && count > 0) {
        target = int(count - 1);
        toLast = true;
    }
    if (target >= 0) {
        ensureIndexVisible(target);
        const QList<QWidget *> own = focusablesOf(target);
        // If the target offers no control, the step along the order below is tried instead.
        if (!own.isEmpty()) {
            (toLast ? own.last() : own.first())
                ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // indexOf gives -1 for a control that is not in the order. That case, and a step past either
    // end, is left to Qt's own focus chain.
    const qsizetype at = order.indexOf(current);
    const qsizetype to = at + (next ? 1 : -1);
    if (at >= 0 && to >= 0 && to < order.size()) {
        order.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Compares content coordinates with the scroll value and moves the bar just far enough, plus one
// gap. An item that is already fully in view does not move it.
void CatalogItemList::ensureIndexVisible(int index)
{
    const Geometry g = measure();
    const QRect rect = itemRect(g, index);
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < bar->value())
        bar->setValue(rect.top() - spacing);
    else if (rect.bottom() > bar->value() + viewport()->height())
        bar->setValue(rect.bottom() - viewport()->height() + spacing);
    placeChildren();
}

void CatalogItemList::focusChanged(QWidget *now)
{
    // The signal comes from the whole application, so focus landing elsewhere is ignored, as are
    // the moves that placing the widgets causes.
    if (!now || !viewport()->isAncestorOf(now) || m_placing)
        return;
    // Keyboard focus brings what it lands on into view.
    const QRect rect(now->mapTo(viewport(), QPoint(0, 0)), now->size());
    // The rectangle is in viewport coordinates, so the overshoot is added to the current value: a
    // control whose top is at -30 takes the bar back by 30 plus the gap.
    QScrollBar *bar = verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top() - spacing);
    else if (rect.bottom() > viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - viewport()->height() + spacing);
}

// ---- Scrolling steps ----

void CatalogItemList::onScroll()
{
    if (m_placing)
        return;
    QScrollBar *bar = verticalScrollBar();
    persistScrollOffsetThrottled(bar->value());
    // Within loadMoreDistance of the end the next page is requested before the user gets there. A
    // list too short to scroll sends no value changes, so there the footer button is the way to
    // more items.
    if (bar->value() < bar->maximum() - loadMoreDistance || m_loadingMore)
        return;
    // The provider is asked for its present state, so that nothing is requested during a reload,
    // after the last page or while a page is already on its way.
    const AsyncValue<CatalogLoadMoreState> value = m_container.read(catalogLoadMoreProvider);
    const CatalogLoadMoreState *state = value.valueOrNull();
    if (state && !value.isLoading() && state->hasMore && !state->isLoadingMore)
        launchDetached(runLoadMore(), QStringLiteral("catalogue load more"));
}

QCoro::Task<void> CatalogItemList::runLoadMore()
{
    // The flag is tested and set before the first suspension, so a scroll step or a click that
    // comes during the request returns at once.
    if (m_loadingMore)
        co_return;
    m_loadingMore = true;
    // The list can be destroyed while the page loads. After the co_await nothing is reached
    // through this until self has been checked; the clock is held here for the same reason.
    QPointer<CatalogItemList> self(this);
    std::shared_ptr<Clock> clock = m_clock;
    // The exception is kept instead of being reported in the handler, so success and failure both
    // pass the check that the list still exists.
    std::exception_ptr failure;
    try {
        auto notifier = m_container.read(catalogLoadMoreProvider.notifier());
        co_await notifier->loadMore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        SnackBar::Options options;
        options.duration = std::chrono::seconds(4);
        SnackBar::show(self->window(), failureNotice(loadMoreFailedText, failure), *clock, options);
    }
    // Cleared after a failure too, so the next scroll step or click can try again.
    self->m_loadingMore = false;
}

void CatalogItemList::persistScrollOffsetThrottled(double offset)
{
    // The newest offset replaces the waiting one, but a running timer is not restarted, so a long
    // scroll is still saved at intervals. Offsets 100, 180 and 260 within one interval lead to a
    // single write of 260.
    m_pendingOffset = offset;
    if (m_persistTimer.isActive())
        return;
    m_persistTimer = m_clock->singleShot(persistInterval, [this] {
        // The handle is a member: the timer never outlives the list.
        flushScrollOffset();
    });
}

void CatalogItemList::flushScrollOffset()
{
    if (!m_pendingOffset)
        return;
    // Taking the value out empties the field, so a second flush, such as the one in the
    // destructor, writes nothing unless the list was scrolled in between.
    const double offset = *std::exchange(m_pendingOffset, std::nullopt);
    // This also runs from the destructor, where an escaping exception would end the program.
    try {
        m_container.read(catalogScrollOffsetProvider.notifier())->setState(offset);
    } catch (...) {
        // Remembering the position is a convenience; a failure changes nothing else.
    }
}

void CatalogItemList::resetScrollAndReload()
{
    // The waiting offset is dropped first; otherwise the timer would write the old position over
    // the 0 stored below.
    m_persistTimer.cancel();
    m_pendingOffset.reset();
    try {
        m_container.read(catalogScrollOffsetProvider.notifier())->setState(0.0);
    } catch (...) {
    }
    QPointer<CatalogItemList> self(this);
    // The bar moves on the next turn of the event loop, after whatever else the caller changes in
    // this one. With the list as context, the call is dropped if the list is destroyed before
    // then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->verticalScrollBar()->setValue(0);
    });
}

// The new items come back through showValue. The meta data and group counts are renewed along with
// them, so that older figures do not stay beside a fresh list.
void CatalogItemList::refresh()
{
    m_container.invalidate(catalogLoadMoreProvider);
    m_container.invalidate(catalogMetaProvider);
    m_container.invalidate(catalogGroupCountsProvider);
}

} // namespace lapidor
