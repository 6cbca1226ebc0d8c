/*
 * Offers the stela forms as a grid of square outlines in a bottom sheet and yields the entry of
 * the one clicked. Heights follow from widths: the grid derives its cell side from its width, and
 * the sheet body adds the title and caps the sum by the window's height, after which the grid
 * scrolls. Cells report clicks, arrow steps and focus as signals, which the body turns into a
 * pick, a focus move and scrolling. open() closes the sheet on a pick, and pick() builds on it to
 * make the outcome awaitable.
 */
#include "features/configurator/presentation/form_catalog_sheet.h"

#include "core/async/shared_future.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/themed_label.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace lapidor {

namespace {

constexpr int cellPadding = 6;
constexpr int cellRadius = 8;
constexpr int leastCell = 40;
// The title in the medium title style: 16 px from the sides, 14 above and 6 below.
constexpr int titleSide = 16;
constexpr int titleAbove = 14;
constexpr int titleBelow = 6;
// The part of the window the body may fill: the sheet's own share (0.9) less its handle and
// margins, with some to spare, so that only the grid scrolls.
constexpr double heightShare = 0.9;
constexpr int sheetChrome = 80;

// The grid of cells, six a row, square, laid out by its own width.
class FormGrid final : public QWidget
{
public:
    using QWidget::QWidget;

    // Holds the same cells in the same order as the sheet's m_cells. step() counts in that list,
    // so the order has to match for the arrows to fit the rows on screen.
    QList<FormCatalogCell *> cells;

    // Takes the padding and the gaps between columns off the width and divides the rest, rounding
    // down. With six columns, 364 px of room gives 60 and leaves 4 px over at the right; 200 px
    // gives 33, which is raised to leastCell.
    static int side(int width)
    {
        const int room = width - 2 * FormCatalogSheet::padding
            - (FormCatalogSheet::columns - 1) * FormCatalogSheet::gap;
        return std::max(leastCell, room / FormCatalogSheet::columns);
    }
    // Rounds the row count up: with six columns, 12 cells make 2 rows and 13 make 3. No cells make
    // 0 rows, which returns early because the gap term would otherwise count minus one gap.
    static int heightFor(int width, int count)
    {
        const int rows = (count + FormCatalogSheet::columns - 1) / FormCatalogSheet::columns;
        if (rows == 0)
            return 2 * FormCatalogSheet::padding;
        return 2 * FormCatalogSheet::padding + rows * side(width)
            + (rows - 1) * FormCatalogSheet::gap;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(width, int(cells.size())); }
    QSize sizeHint() const override { return { 6 * 60, heightFor(6 * 60, int(cells.size())) }; }
    // At width 0 the side falls back to leastCell, so this is the height of the full grid with its
    // smallest cells.
    QSize minimumSizeHint() const override { return { 0, heightFor(0, int(cells.size())) }; }

protected:
    // There is no layout: the cells are placed by index, 8 landing in row 1, column 2 of six. The
    // side must come from side(), as in heightFor(), or the rows would not fit the height asked
    // for.
    void resizeEvent(QResizeEvent *) override
    {
        const int s = side(width());
        for (int i = 0; i < cells.size(); ++i) {
            const int row = i / FormCatalogSheet::columns;
            const int column = i % FormCatalogSheet::columns;
            cells[i]->setGeometry(FormCatalogSheet::padding + column * (s + FormCatalogSheet::gap),
                FormCatalogSheet::padding + row * (s + FormCatalogSheet::gap), s, s);
        }
    }
};

} // namespace

FormCatalogCell::FormCatalogCell(const StelaFormChoice &form, QWidget *parent)
    : QAbstractButton(parent)
    , m_entry(form.entry)
{
    setObjectName(QStringLiteral("form-") + form.name);
    setAccessibleName(form.name);
    setToolTip(form.name);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setProperty("kitShapeRadius", cellRadius);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize FormCatalogCell::sizeHint() const
{
    return { 60, 60 };
}

QSize FormCatalogCell::minimumSizeHint() const
{
    return { leastCell, leastCell };
}

void FormCatalogCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    // The half pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cellRadius, cellRadius);
    // The outline's stone grey needs a light ground: in the dark theme the inverse surface.
    const bool darkTheme = c.surface.lightnessF() < 0.5;
    painter.fillPath(shape, darkTheme ? c.inverseSurface : kit::withAlpha(c.onSurface, 0.04));
    if (isDown() || underMouse())
        painter.fillPath(
            shape, kit::withAlpha(c.onSurface, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
    if (hasFocus())
        painter.fillPath(shape, kit::withAlpha(c.primary, kit::focusOpacity));
    painter.setPen(QPen(hasFocus() ? c.primary : c.outlineVariant, 1));
    painter.drawPath(shape);
    paintStelaContour(painter, m_entry,
        QRectF(rect()).adjusted(cellPadding, cellPadding, -cellPadding, -cellPadding));
}

// A cell does not know its neighbours, so an arrow only reports an index offset, one cell sideways
// or one row up or down, and FormCatalogSheet::step() moves the focus.
void FormCatalogCell::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Left:
        Q_EMIT stepRequested(-1);
        return;
    case Qt::Key_Right:
        Q_EMIT stepRequested(1);
        return;
    case Qt::Key_Up:
        Q_EMIT stepRequested(-FormCatalogSheet::columns);
        return;
    case Qt::Key_Down:
        Q_EMIT stepRequested(FormCatalogSheet::columns);
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

// Reports focus however it was gained, by Tab, arrow or click, so the sheet can scroll the cell
// into view.
void FormCatalogCell::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    Q_EMIT focused();
}

FormCatalogSheet::FormCatalogSheet(const QList<StelaFormChoice> &forms, QWidget *parent)
    : QWidget(parent)
    , m_title(new ThemedLabel(
          QStringLiteral("Каталог форм стелы"), &ColorScheme::onSurface, 16, this, QFont::Medium))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("form-catalog-sheet"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title->setObjectName(QStringLiteral("form-catalog-title"));
    m_title->setWordWrap(true);

    auto *grid = new FormGrid;
    m_grid = grid;
    // The scroll area asks the policy, not the widget, whether its height follows its width.
    QSizePolicy gridPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    gridPolicy.setHeightForWidth(true);
    m_grid->setSizePolicy(gridPolicy);
    for (const StelaFormChoice &form : forms) {
        auto *cell = new FormCatalogCell(form, m_grid);
        grid->cells.append(cell);
        m_cells.append(cell);
        connect(
            cell, &QAbstractButton::clicked, this, [this, cell] { Q_EMIT picked(cell->entry()); });
        connect(
            cell, &FormCatalogCell::stepRequested, this, [this, cell](int by) { step(cell, by); });
        connect(cell, &FormCatalogCell::focused, this,
            [this, cell] { m_scroll->ensureWidgetVisible(cell, 0, padding); });
    }
    m_scroll->setObjectName(QStringLiteral("form-catalog-grid"));
    // Lets the scroll area resize the grid to the viewport, which is what runs
    // FormGrid::resizeEvent() and lays the cells out anew.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_grid);
    // Has to come after setWidget(), which switches the widget's background filling on.
    m_grid->setAutoFillBackground(false); // the sheet paints the ground
    m_scroll->viewport()->setAutoFillBackground(false);
}

// The wrapped title's height with its margins; a 20 px line gives 14 + 20 + 6 = 40. The lower
// bound of 1 keeps the width valid when the sheet is asked about width 0.
int FormCatalogSheet::titleHeight(int width) const
{
    return titleAbove + m_title->heightForWidth(std::max(1, width - 2 * titleSide)) + titleBelow;
}

int FormCatalogSheet::gridHeight(int width) const
{
    return FormGrid::heightFor(width, int(m_cells.size()));
}

// Takes the natural height unless the window is too low for it. A window 800 px high leaves 720 -
// 80 = 640, so a natural height of 900 becomes 640 and one of 500 stays. While the body is not yet
// inside another window there is nothing to measure against and no cap applies.
int FormCatalogSheet::heightForWidth(int width) const
{
    const int natural = titleHeight(width) + gridHeight(width);
    const QWidget *top = window();
    if (!top || top == this)
        return natural;
    const int room = int(top->height() * heightShare) - sheetChrome;
    // At least the title and one row, however low the window.
    const int least = titleHeight(width) + 2 * padding + FormGrid::side(width);
    return std::min(natural, std::max(room, least));
}

QSize FormCatalogSheet::sizeHint() const
{
    const int width = 6 * 80;
    return { width, heightForWidth(width) };
}

QSize FormCatalogSheet::minimumSizeHint() const
{
    return { 0, titleHeight(6 * 60) + 2 * padding + leastCell };
}

// Takes the margins back out of titleHeight() for the label and gives the rest to the scroll area,
// so both must use the same constants.
void FormCatalogSheet::resizeEvent(QResizeEvent *)
{
    const int title = titleHeight(width());
    m_title->setGeometry(titleSide, titleAbove, std::max(1, width() - 2 * titleSide),
        title - titleAbove - titleBelow);
    m_scroll->setGeometry(0, title, width(), std::max(0, height() - title));
}

// The window is known for certain only once the body is shown, so the filter is installed here.
// Showing it again does not double the filter, since Qt moves one already installed.
void FormCatalogSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window of another height gives the grid another share of it.
    window()->installEventFilter(this);
    // Hints worked out before the body was in its window lack the height cap, so the layout is
    // told to ask again.
    updateGeometry();
}

bool FormCatalogSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// A step past either end leaves the focus where it is: of 13 cells, 11 + 6 = 17 is ignored. Left
// and Right run on across rows, so 6 - 1 = 5 goes to the end of the row above.
void FormCatalogSheet::step(FormCatalogCell *from, int by)
{
    const int at = int(m_cells.indexOf(from)) + by;
    if (at >= 0 && at < m_cells.size())
        m_cells[at]->setFocus(Qt::TabFocusReason); // shows the focus ring
}

BottomSheet *FormCatalogSheet::open(QWidget *anchor, const QList<StelaFormChoice> &forms)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("form-catalog"));
    sheet->setAccessibleName(QStringLiteral("Каталог форм стелы"));
    auto *body = new FormCatalogSheet(forms);
    sheet->setContent(body);
    QPointer<BottomSheet> guard(sheet);
    connect(body, &FormCatalogSheet::picked, sheet, [guard] {
        if (guard)
            guard->close();
    });
    sheet->open();
    return sheet;
}

QCoro::Task<std::optional<Json>> FormCatalogSheet::pick(
    QWidget *anchor, QList<StelaFormChoice> forms)
{
    BottomSheet *sheet = open(anchor, forms);
    // The cast holds because open() sets a FormCatalogSheet as the content; changing that there
    // breaks this line.
    auto *body = static_cast<FormCatalogSheet *>(sheet->content());
    auto chosen = std::make_shared<std::optional<Json>>();
    // Runs after open's close, but before the queued answer below reads the choice.
    connect(
        body, &FormCatalogSheet::picked, sheet, [chosen](const Json &entry) { *chosen = entry; });
    Completer<std::optional<Json>> answer;
    // Read after the sheet's own close has run; it also finishes when its window goes.
    connect(sheet, &BottomSheet::finished, qApp, [chosen, answer]() mutable {
        // Queued on qApp, not on the sheet, so that the call survives the sheet's destruction.
        // Without a pick chosen still has no value, and the caller gets nullopt.
        QMetaObject::invokeMethod(
            qApp, [chosen, answer]() mutable { answer.complete(*chosen); }, Qt::QueuedConnection);
    });
    co_return co_await answer.future();
}

} // namespace lapidor
