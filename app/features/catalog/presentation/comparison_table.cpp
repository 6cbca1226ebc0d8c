/*
 * Lays the comparison out as a fixed label column beside an item area that scrolls sideways, both
 * inside one area that scrolls up and down. Labels and values sit in separate layouts, so addRow
 * measures a whole row and gives its cells one common height to keep the two sides level. The rows
 * are built once, in the constructor; later only the height of the item area is fitted, through an
 * event filter. A close button emits the item's id and leaves the table unchanged, since the owner
 * decides what follows.
 */
#include "features/catalog/presentation/comparison_table.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/elided_text.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/section_header.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/presentation/comparison_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Both measuring and painting subtract these paddings; if they disagreed, text would wrap
// differently from the height reserved for it.
constexpr int cellPaddingX = 10;
constexpr int cellPaddingY = 10;
constexpr int pictureSide = 120;
constexpr int closeSide = 32;

QColor tint()
{
    const ColorScheme &c = kit::colors();
    // Falls back to the primary colour when the scheme has no valid container colour. The low
    // alpha lets the background show through.
    return kit::withAlpha(c.primaryContainer.isValid() ? c.primaryContainer : c.primary, 0.3);
}

QScrollArea *plainScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

} // namespace

ComparisonCell::ComparisonCell(const QString &text, Look look, int width, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look)
{
    setObjectName(look == Look::Label ? QStringLiteral("comparison-label")
                                      : QStringLiteral("comparison-value"));
    // The full text, also for a name that is cut when painted.
    setAccessibleName(text);
    setFixedWidth(width);
}

void ComparisonCell::setTinted(bool tinted)
{
    m_tinted = tinted;
    update();
}

// The one source of the font for heightForWidth and paintEvent, so that the measured lines are the
// painted ones.
QFont ComparisonCell::textFont() const
{
    QFont f = font();
    switch (m_look) {
    case Look::Label:
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        break;
    case Look::Name:
    case Look::Price:
        f.setPixelSize(14);
        f.setWeight(QFont::Bold);
        break;
    case Look::Value:
        f.setPixelSize(13);
        break;
    }
    return f;
}

int ComparisonCell::maxLines() const
{
    // Only names are cut; any other text shows whole and makes its row taller.
    return m_look == Look::Name ? 3 : 1000;
}

int ComparisonCell::heightForWidth(int width) const
{
    const QFont f = textFont();
    // An empty text still counts as one line. With a font height of 17, two lines need 2 * 17 + 2
    // * 10 = 54 pixels, and an empty cell 37.
    const qsizetype lines
        = std::max<qsizetype>(1, elidedLines(m_text, f, width - 2 * cellPaddingX, maxLines()).size());
    return int(lines) * QFontMetrics(f).height() + 2 * cellPaddingY;
}

void ComparisonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const ColorScheme &c = kit::colors();
    // The tint is painted first, so the text lies on top of it.
    if (m_tinted)
        painter.fillRect(rect(), tint());
    painter.setPen(m_look == Look::Label ? c.onSurfaceVariant
            : m_look == Look::Price      ? c.primary
                                         : c.onSurface);
    drawElidedText(painter, rect().adjusted(cellPaddingX, cellPaddingY, -cellPaddingX, -cellPaddingY),
        m_text, textFont(), maxLines());
}

ComparisonTable::ComparisonTable(
    ProviderContainer &container, const QList<CatalogItem> &items, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_verticalScroll(plainScrollArea(this))
    , m_labelColumn(new QWidget)
    , m_itemScroll(plainScrollArea(nullptr))
    , m_itemArea(new QWidget)
{
    setObjectName(QStringLiteral("comparison-table"));
    m_verticalScroll->setObjectName(QStringLiteral("comparison-scroll"));
    m_verticalScroll->setWidgetResizable(true);
    // Sideways scrolling belongs to m_itemScroll alone, so the labels stay in view.
    m_verticalScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemScroll->setObjectName(QStringLiteral("comparison-items-scroll"));
    // fitItemScroll makes this area as high as its rows; up and down, the outer area moves labels
    // and values together.
    m_itemScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_itemScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_labelColumn->setObjectName(QStringLiteral("comparison-labels"));
    m_labelColumn->setFixedWidth(labelWidth);
    m_itemArea->setObjectName(QStringLiteral("comparison-items"));
    // Exactly the sum of the columns, which holds because the headers and the value lines have no
    // spacing between their cells.
    m_itemArea->setFixedWidth(columnWidth * int(items.size()));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_verticalScroll);

    auto *body = new QWidget;
    auto *sides = new QHBoxLayout(body);
    sides->setContentsMargins(0, 0, 0, 16);
    sides->setSpacing(0);
    sides->addWidget(m_labelColumn, 0, Qt::AlignTop);
    sides->addWidget(m_itemScroll, 1, Qt::AlignTop);
    sides->addStretch(0);
    // No wider than the columns it holds: the rest of a wide window stays empty.
    m_itemScroll->setMaximumWidth(m_itemArea->maximumWidth());

    auto *labels = new QVBoxLayout(m_labelColumn);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(0);
    auto *itemRows = new QVBoxLayout(m_itemArea);
    itemRows->setContentsMargins(0, 0, 0, 0);
    itemRows->setSpacing(0);

    // Blank space as high as the item headers, so that the first label starts level with the first
    // row of values.
    auto *headerSpace = new QWidget(m_labelColumn);
    headerSpace->setFixedHeight(headerHeight);
    labels->addWidget(headerSpace);
    auto *headers = new QHBoxLayout;
    headers->setSpacing(0);
    for (const CatalogItem &item : items)
        headers->addWidget(buildHeader(container, item, m_itemArea));
    itemRows->addLayout(headers);

    // Name and price are not among the rows of buildRows, so their texts are collected here.
    QStringList names;
    QStringList prices;
    for (const CatalogItem &item : items) {
        names << item.name;
        prices << formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice);
    }
    // Names are not tinted, whether they differ or not.
    addRow(QStringLiteral("Название"), names, ComparisonCell::Look::Name, false, false);
    // A row without a label, made only to borrow differ(). A price difference tints the prices but
    // not their label, while the property rows tint both.
    const bool pricesDiffer = comparison::ComparisonRow { {}, prices }.differ();
    addRow(QStringLiteral("Цена"), prices, ComparisonCell::Look::Price, pricesDiffer, false);
    for (const comparison::ComparisonRow &row : comparison::buildRows(items))
        addRow(row.label, row.values, ComparisonCell::Look::Value, row.differ(), row.differ());
    labels->addStretch(1);
    itemRows->addStretch(1);

    // Only now are all rows in the layout, so its size hint is complete. The scroll area does not
    // resize its widget, so the height has to be set here.
    m_itemArea->setFixedHeight(m_itemArea->sizeHint().height());
    m_itemScroll->setWidget(m_itemArea);
    m_verticalScroll->setWidget(body);
    m_itemScroll->installEventFilter(this);
    // A first fit with the width known so far; the event filter repeats it on each resize.
    fitItemScroll();
}

QWidget *ComparisonTable::buildHeader(
    ProviderContainer &container, const CatalogItem &item, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("comparison-header"));
    header->setProperty("itemId", item.id);
    // The children are placed by hand and there is no layout, so the size has to be fixed.
    header->setFixedSize(columnWidth, headerHeight);

    auto *picture = new NetworkImageView(container, header);
    picture->setObjectName(QStringLiteral("comparison-picture"));
    picture->setFit(NetworkImageView::Fit::Cover);
    picture->setCornerRadius(12);
    // A plain grey square while it loads; the image icon when there is none or it failed.
    picture->setPlaceholders(QStringLiteral("image"), QString(), QStringLiteral("image"), QString(), 40);
    // Centred across the column and 12 pixels above the lower edge: in a column 180 wide, x would
    // be (180 - 120) / 2 = 30.
    picture->setGeometry((columnWidth - pictureSide) / 2, headerHeight - pictureSide - 12,
        pictureSide, pictureSide);
    picture->setSource(item.images.isEmpty() ? QString() : item.images.first());

    QToolButton *close = iconButton(QStringLiteral("close"), QStringLiteral("Убрать из сравнения"),
        QStringLiteral("comparison-remove"), header);
    // All the close buttons share one object name; removeButton tells them apart by this property.
    close->setProperty("itemId", item.id);
    close->setFixedSize(closeSide, closeSide);
    close->setIconSize(QSize(18, 18));
    close->move(columnWidth - closeSide - 4, 4);
    // Copied, because the click comes long after the item reference has ended.
    const QString id = item.id;
    connect(close, &QToolButton::clicked, this, [this, id] { Q_EMIT removeRequested(id); });
    return header;
}

void ComparisonTable::addRow(const QString &label, const QStringList &values,
    ComparisonCell::Look look, bool tinted, bool labelTinted)
{
    // The casts rely on the constructor having given both widgets a QVBoxLayout before the first
    // row is added.
    auto *labels = static_cast<QVBoxLayout *>(m_labelColumn->layout());
    auto *itemRows = static_cast<QVBoxLayout *>(m_itemArea->layout());
    // One divider on each side: a line on one side only would shift all the rows below it.
    labels->addWidget(new Divider(Qt::Horizontal, m_labelColumn));
    itemRows->addWidget(new Divider(Qt::Horizontal, m_itemArea));

    Row row { new ComparisonCell(label, ComparisonCell::Look::Label, labelWidth, m_labelColumn), {} };
    row.label->setTinted(labelTinted);
    // Starts with the label and grows to the tallest value: a label of 37 and values of 37, 71 and
    // 54 make the whole row 71 high.
    int height = row.label->heightForWidth(labelWidth);
    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    for (const QString &value : values) {
        auto *cell = new ComparisonCell(value, look, columnWidth, m_itemArea);
        cell->setTinted(tinted);
        height = std::max(height, cell->heightForWidth(columnWidth));
        line->addWidget(cell);
        // Kept for lookup only; the cells belong to their parent widgets.
        row.values << cell;
    }
    // A second pass, since the common height is known only after the last value has been measured.
    row.label->setFixedHeight(height);
    for (ComparisonCell *cell : row.values)
        cell->setFixedHeight(height);
    labels->addWidget(row.label);
    itemRows->addLayout(line);
    m_rows << row;
}

ComparisonCell *ComparisonTable::labelCell(const QString &label) const
{
    // The first row with this label wins; an unknown label gives null here and an empty list in
    // valueCells.
    for (const Row &row : m_rows) {
        if (row.label->text() == label)
            return row.label;
    }
    return nullptr;
}

QList<ComparisonCell *> ComparisonTable::valueCells(const QString &label) const
{
    for (const Row &row : m_rows) {
        if (row.label->text() == label)
            return row.values;
    }
    return {};
}

QToolButton *ComparisonTable::removeButton(const QString &itemId) const
{
    // The buttons sit inside the headers, not directly in the item area; findChildren searches the
    // deeper levels too.
    for (QToolButton *button : m_itemArea->findChildren<QToolButton *>(QStringLiteral("comparison-remove"))) {
        if (button->property("itemId").toString() == itemId)
            return button;
    }
    return nullptr;
}

bool ComparisonTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_itemScroll && event->type() == QEvent::Resize)
        fitItemScroll();
    // The resize is only observed and still reaches the scroll area.
    return QWidget::eventFilter(watched, event);
}

// As high as the rows, plus the sideways scroll bar while the columns do not fit.
void ComparisonTable::fitItemScroll()
{
    // Columns 540 wide in a view of 500 need the bar: with rows 700 high and a bar of 14, the area
    // becomes 714 high.
    const bool sideways = m_itemArea->width() > m_itemScroll->width();
    const int bar = sideways ? m_itemScroll->horizontalScrollBar()->sizeHint().height() : 0;
    const int height = m_itemArea->height() + bar;
    // setFixedHeight can cause another resize, which leads back here through the event filter; the
    // check ends that loop once the height is right. The minimum is compared too, because the area
    // may happen to have this height without being fixed to it.
    if (m_itemScroll->height() != height || m_itemScroll->minimumHeight() != height)
        m_itemScroll->setFixedHeight(height);
}

} // namespace lapidor
