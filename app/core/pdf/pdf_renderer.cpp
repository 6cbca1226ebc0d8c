/*
 * Lays blocks out into slices and paints them down A4 pages into a PDF held in memory. PdfLayouter
 * measures a block for a given width and turns it into slices, each a height and a closure that
 * paints at a point chosen later. PdfFlow chooses those points and starts a new page when a slice
 * does not fit. renderPdf drives both, block by block, and the text is measured against the same
 * writer that receives the painting. Once dev has converted them from points, sizes are in device
 * units.
 */
#include "core/pdf/pdf_blocks.h"
#include "core/pdf/pdf_text.h"
#include "core/utils/display_text.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lapidor::pdf {

namespace {

// Device units per point: the writer works at 720 dpi so that glyph advances keep their
// fractions.
constexpr int pdfResolution = 720;

using PdfPaint = std::function<void(QPainter &, QPointF)>; // top left, device units

// A piece of a block that is never split across pages.
struct PdfSlice
{
    qreal height = 0;
    PdfPaint paint;
};

// A block ready for paging. Its closures hold copies or shared pointers of what they paint, so the
// source block is no longer needed, but the paint device must still exist.
struct PdfLaidBlock
{
    qreal spaceBefore = 0;
    qreal spaceAfter = 0;
    std::vector<PdfSlice> slices;
    std::optional<PdfSlice> head; // before the first slice and again after every page break
};

Qt::Alignment pdfQtAlignment(Align align)
{
    switch (align) {
    case Align::centre:
        return Qt::AlignHCenter;
    case Align::right:
        return Qt::AlignRight;
    case Align::justify:
        return Qt::AlignJustify;
    case Align::left:
        break;
    }
    return Qt::AlignLeft;
}

// Left edge of a box of width used within available: with 500 and 200, centre gives 150 and right
// gives 300. Justify places a box at the left.
qreal pdfAlignedX(Align align, qreal available, qreal used)
{
    switch (align) {
    case Align::centre:
        return (available - used) / 2;
    case Align::right:
        return available - used;
    default:
        return 0;
    }
}

class PdfLayouter
{
public:
    PdfLayouter(QPaintDevice *device, PdfTextStyles &styles)
        : m_device(device)
        , m_styles(styles)
    { }

    // At 720 dpi a point is 10 units, so the default page margin of 32 points becomes 320.
    qreal dev(qreal points) const { return points * pdfResolution / 72.0; }

    PdfLaidBlock lay(const Block &block, qreal width)
    {
        // Overload resolution picks the layOne for the held type, so a type added to the variant
        // needs its own overload before this compiles.
        return std::visit([&](const auto &content) { return layOne(content, width); },
            block.content);
    }

private:
    // Fixed columns take their width; the others share what is left after them and the gaps.
    template <typename Columns>
    std::vector<qreal> columnWidths(const Columns &columns, qreal width, qreal gap) const
    {
        // Gaps count as fixed width. Without the test for no columns, size() - 1 would wrap round
        // to a huge number for a row's vector.
        qreal fixed = columns.empty() ? 0 : gap * qreal(columns.size() - 1);
        qreal flex = 0;
        for (const auto &column : columns) {
            fixed += dev(column.fixedWidth);
            if (column.fixedWidth <= 0)
                flex += column.flex;
        }
        // With a width of 5000, 2000 of it fixed, and flex values 1 and 2, unit is 1000 and the
        // shares are 1000 and 2000. When the fixed columns need more than the width, the flexible
        // ones get 0; the fixed ones are not shrunk.
        const qreal unit = flex > 0 ? std::max<qreal>(0, width - fixed) / flex : 0;
        std::vector<qreal> widths;
        for (const auto &column : columns)
            widths.push_back(column.fixedWidth > 0 ? dev(column.fixedWidth) : column.flex * unit);
        return widths;
    }

    PdfLaidBlock layOne(const Paragraph &paragraph, qreal width)
    {
        PdfLaidBlock laid { dev(paragraph.spaceBefore), dev(paragraph.spaceAfter), {}, {} };
        if (paragraph.runs.isEmpty())
            return laid;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        for (const TextRun &run : paragraph.runs) {
            // Names and addresses come from outside: no invisible character may reorder them.
            const QString shown = displayText(run.text);
            QTextLayout::FormatRange range;
            // Start and length are counted in the shown text, not in run.text, because the shown
            // text is what the layout receives.
            range.start = int(text.size());
            range.length = int(shown.size());
            range.format.setFont(m_styles.font(run.style));
            range.format.setForeground(run.style.colour);
            formats.append(range);
            text += shown;
        }
        // The closures of the lines share this layout, so it lives as long as one of them does.
        auto layout = std::make_shared<QTextLayout>(
            text, m_styles.font(paragraph.runs.first().style), m_device);
        QTextOption option(pdfQtAlignment(paragraph.align));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setFormats(formats);
        layout->beginLayout();
        qreal y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            // The extra spacing falls below the line: a height of 120 with lineSpacing 1.5
            // advances 180.
            const qreal advance = line.height() * paragraph.lineSpacing;
            const int number = line.lineNumber();
            // Drawing a line adds its own position in the layout to the given point, so y is taken
            // off first. A line at y 240 would otherwise land 240 units too low, and could not
            // start at the top of a new page.
            laid.slices.push_back({ advance, [layout, number, y](QPainter &painter, QPointF at) {
                                       layout->lineAt(number).draw(&painter, at - QPointF(0, y));
                                   } });
            y += advance;
        }
        layout->endLayout();
        return laid;
    }

    PdfLaidBlock layOne(const Table &table, qreal width)
    {
        PdfLaidBlock laid { dev(table.spaceBefore), dev(table.spaceAfter), {}, {} };
        auto shape = std::make_shared<PdfTableShape>();
        const std::vector<qreal> widths = columnWidths(table.columns, width, 0);
        qreal x = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            shape->columns.push_back({ x, widths[i], table.columns[qsizetype(i)].align });
            x += widths[i];
        }
        // The sum of the columns, which can differ from the width offered, for instance when the
        // columns are all fixed. Fill and border use this sum.
        shape->width = x;
        shape->border = dev(table.borderWidth);
        shape->borderColour = table.borderColour;
        shape->padding = QMarginsF(dev(table.padding.left()), dev(table.padding.top()),
            dev(table.padding.right()), dev(table.padding.bottom()));
        // Without head cells laid.head stays unset, and PdfFlow then has nothing to repeat after a
        // page break.
        if (!table.head.isEmpty())
            laid.head = tableRow(shape, table.head, table.headStyle, table.headFill);
        laid.slices.reserve(size_t(table.rows.size()));
        // A default-constructed QColor is invalid, which tableRow takes as no fill.
        for (const QStringList &row : table.rows)
            laid.slices.push_back(tableRow(shape, row, table.bodyStyle, QColor()));
        return laid;
    }

    struct PdfTableColumnBox
    {
        qreal x;
        qreal width;
        Align align;
    };

    struct PdfTableShape
    {
        std::vector<PdfTableColumnBox> columns;
        qreal width = 0;
        qreal border = 0;
        QColor borderColour;
        QMarginsF padding;
    };

    // Measures the cells first, since the tallest one decides the height of the row, and leaves
    // the painting to a closure that shares the column geometry with the other rows.
    PdfSlice tableRow(const std::shared_ptr<PdfTableShape> &shape, const QStringList &cells,
        const TextStyle &style, const QColor &fill)
    {
        std::vector<PdfCellText> texts;
        texts.reserve(shape->columns.size());
        qreal textHeight = 0;
        for (size_t i = 0; i < shape->columns.size(); ++i) {
            const PdfTableColumnBox &box = shape->columns[i];
            // A row with too few cells is filled up with empty ones, and cells beyond the last
            // column are left out. So texts has exactly one entry for each column, which the
            // painting loop relies on when it indexes both.
            const QString cell
                = i < size_t(cells.size()) ? displayText(cells[qsizetype(i)]) : QString();
            const qreal inner = box.width - shape->padding.left() - shape->padding.right();
            // The slack is the smaller side padding, so a text that runs over stays inside its
            // cell. With 50 units on both sides, a text up to 50 wider than inner still gets a
            // single line.
            texts.push_back(m_styles.cellText(cell, style, inner, box.align,
                std::min(shape->padding.left(), shape->padding.right())));
            textHeight = std::max(textHeight, texts.back().height);
        }
        const qreal height = textHeight + shape->padding.top() + shape->padding.bottom();
        const QFont font = m_styles.font(style);
        const QColor colour = style.colour;
        return { height,
            [shape, texts = std::move(texts), height, font, colour, fill](
                QPainter &painter, QPointF at) {
                // The fill comes first, as it would otherwise cover the border and the text.
                if (fill.isValid())
                    painter.fillRect(QRectF(at, QSizeF(shape->width, height)), fill);
                painter.setPen(QPen(shape->borderColour, shape->border));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(at, QSizeF(shape->width, height)));
                // Starts at 1 because the rectangle has already drawn the left edge of the first
                // column.
                for (size_t i = 1; i < shape->columns.size(); ++i) {
                    const qreal x = at.x() + shape->columns[i].x;
                    painter.drawLine(QPointF(x, at.y()), QPointF(x, at.y() + height));
                }
                // A one-line cell is drawn with the painter's font and pen, so both are set after
                // the border has used the pen. A wrapped cell brings its own font and colour.
                painter.setFont(font);
                painter.setPen(colour);
                for (size_t i = 0; i < texts.size(); ++i) {
                    const QPointF cellAt(at.x() + shape->columns[i].x + shape->padding.left(),
                        at.y() + shape->padding.top());
                    texts[i].draw(painter, cellAt);
                }
            } };
    }

    PdfLaidBlock layOne(const Image &image, qreal width)
    {
        PdfLaidBlock laid { dev(image.spaceBefore), dev(image.spaceAfter), {}, {} };
        QImage decoded = QImage::fromData(image.png, "PNG");
        if (decoded.isNull())
            throw std::runtime_error("PDF image is not a readable PNG");
        const QSizeF box(dev(image.width), dev(image.height));
        // A picture of 200 by 100 pixels in a box of 1000 by 1000 units becomes 1000 by 500 and
        // starts 250 below the top of the box. The slice below takes the height of the box, not of
        // the picture.
        const QSizeF fitted = QSizeF(decoded.size()).scaled(box, Qt::KeepAspectRatio);
        const QPointF offset(pdfAlignedX(image.align, width, box.width())
                + (box.width() - fitted.width()) / 2,
            (box.height() - fitted.height()) / 2);
        laid.slices.push_back({ box.height(),
            [decoded = std::move(decoded), offset, fitted](QPainter &painter, QPointF at) {
                painter.drawImage(QRectF(at + offset, fitted), decoded);
            } });
        return laid;
    }

    PdfLaidBlock layOne(const Rule &rule, qreal width)
    {
        PdfLaidBlock laid { dev(rule.spaceBefore), dev(rule.spaceAfter), {}, {} };
        const qreal thickness = dev(rule.thickness);
        const QColor colour = rule.colour;
        laid.slices.push_back({ thickness, [=](QPainter &painter, QPointF at) {
                                   painter.fillRect(QRectF(at, QSizeF(width, thickness)), colour);
                               } });
        return laid;
    }

    PdfLaidBlock layOne(const Space &space, qreal)
    {
        // The height is returned as spaceBefore with no slice, so the rule that skips spaceBefore
        // at the top of a page drops the space there. A space that comes first in a row's column
        // is skipped in the same way.
        return { dev(space.height), 0, {}, {} };
    }

    // The whole row becomes one slice, which is what keeps it on one page. Blocks inside it are
    // stacked without paging, so a table in a column shows its head once.
    PdfLaidBlock layOne(const Row &row, qreal width)
    {
        PdfLaidBlock laid { dev(row.spaceBefore), dev(row.spaceAfter), {}, {} };
        const std::vector<qreal> widths = columnWidths(row.columns, width, dev(row.gap));
        // Every column's pieces stacked at their offsets; the row is as tall as its tallest.
        struct Placed
        {
            QPointF offset;
            PdfPaint paint;
        };
        auto placed = std::make_shared<std::vector<Placed>>();
        qreal x = 0;
        qreal height = 0;
        for (size_t i = 0; i < row.columns.size(); ++i) {
            const RowColumn &column = row.columns[i];
            const qreal w = widths[i];
            qreal y = 0;
            bool first = true;
            for (const Block &block : column.blocks) {
                // Goes back through lay, so a column can hold tables, images or further rows, each
                // laid out to the column's width.
                const PdfLaidBlock inner = lay(block, w);
                // The first block's spaceBefore is skipped so that the columns start level at the
                // top of the row.
                if (!first)
                    y += inner.spaceBefore;
                first = false;
                if (inner.head) {
                    placed->push_back({ QPointF(x, y), inner.head->paint });
                    y += inner.head->height;
                }
                for (const PdfSlice &slice : inner.slices) {
                    placed->push_back({ QPointF(x, y), slice.paint });
                    y += slice.height;
                }
                y += inner.spaceAfter;
            }
            // y already includes the last block's spaceAfter, so that space counts towards the
            // height of the row.
            height = std::max(height, y);
            x += w + dev(row.gap);
        }
        laid.slices.push_back({ height, [placed](QPainter &painter, QPointF at) {
                                   for (const Placed &piece : *placed)
                                       piece.paint(painter, at + piece.offset);
                               } });
        return laid;
    }

    QPaintDevice *m_device;
    PdfTextStyles &m_styles;
};

// Places the laid blocks down the pages, painting as it goes.
class PdfFlow
{
public:
    PdfFlow(QPdfWriter &writer, QPainter &painter, QRectF content)
        : m_writer(writer)
        , m_painter(painter)
        , m_content(content)
    { }

    void place(const PdfLaidBlock &block)
    {
        if (!atTop())
            m_y += block.spaceBefore;
        if (block.head) {
            // Head and first row are tested together, so that the head is not left alone at the
            // foot of a page: a head of 200 and a row of 300 need 500 units free.
            const qreal first = block.slices.empty() ? 0 : block.slices.front().height;
            if (!fits(block.head->height + first))
                newPage();
            put(*block.head);
        }
        for (const PdfSlice &slice : block.slices) {
            if (!fits(slice.height)) {
                newPage();
                if (block.head)
                    put(*block.head);
            }
            put(slice);
        }
        // This may carry m_y past the foot of the page; the next slice then fails the fit test and
        // starts a new one.
        m_y += block.spaceAfter;
    }

private:
    // An empty page takes whatever comes first, so an oversized piece does not ask for page after
    // page. The 0.01 in fits absorbs rounding when the pieces add up to exactly the page height.
    bool atTop() const { return m_y <= 0; }
    // A piece taller than a page goes on a page of its own rather than nowhere.
    bool fits(qreal height) const { return atTop() || m_y + height <= m_content.height() + 0.01; }

    void newPage()
    {
        if (!m_writer.newPage())
            throw std::runtime_error("PDF writer could not start a page");
        m_y = 0;
    }

    // m_y counts from the top of the content area, so the margin is added only here.
    void put(const PdfSlice &slice)
    {
        slice.paint(m_painter, QPointF(m_content.left(), m_content.top() + m_y));
        m_y += slice.height;
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    QRectF m_content;
    qreal m_y = 0;
};

} // namespace

QByteArray renderPdf(const std::vector<Block> &blocks, const FontBytes &fonts,
    const PageSetup &page)
{
    // Done before the writer exists, so an unreadable font throws before any output is begun.
    PdfFaces faces = pdfFacesFromBytes(fonts);
    QByteArray bytes;
    {
        // The inner scope ends the painter, the writer and the buffer, in that order, before bytes
        // is examined and returned.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Set before the styles and the layouter are made: font metrics scale with the resolution
        // of the device, and dev relies on the same constant.
        writer.setResolution(pdfResolution);
        writer.setCreator(QStringLiteral("Lapidor"));
        writer.setTitle(page.title);
        // The writer gets no margins of its own, so its width and height cover the whole page;
        // content then takes the margin off each side.
        if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                QMarginsF(), QPageLayout::Point)))
            throw std::runtime_error("PDF writer refused the A4 page");
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("PDF writer could not start");
        PdfTextStyles styles(std::move(faces), &writer);
        PdfLayouter layouter(&writer, styles);
        const qreal margin = layouter.dev(page.margin);
        const QRectF content(margin, margin, writer.width() - 2 * margin,
            writer.height() - 2 * margin);
        PdfFlow flow(writer, painter, content);
        // Each block is painted before the next is laid out, so the slices of only one block are
        // held at a time.
        for (const Block &block : blocks)
            flow.place(layouter.lay(block, content.width()));
        if (!painter.end())
            throw std::runtime_error("PDF writer could not finish");
    }
    if (bytes.isEmpty())
        throw std::runtime_error("PDF writer produced nothing");
    return bytes;
}

} // namespace lapidor::pdf
