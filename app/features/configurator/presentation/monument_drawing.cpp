/*
 * Renders the monument's drawing as an A4 PDF in memory: a sketch page with the picture, parts
 * list and prices, then a production page with the facade, the plan, the dimensions, the engraving
 * and the works. DrawingPainter takes points and converts them to the writer's units; DrawingPages
 * moves a cursor, m_y, down the page and starts further pages as needed. Blocks are measured first
 * with draw off, given room by ensureRoom, and only then painted. Unreadable fonts or pictures and
 * writer failures end the rendering with a MonumentDrawingError.
 */
#include "features/configurator/presentation/monument_drawing.h"

#include "core/utils/numbers.h"
#include "features/configurator/domain/monument_drawing_data.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/monument_drawing_geometry.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <memory>

namespace lapidor {

namespace {

using drawing::FacadeLayout;

// The writer works at 720 dpi so that glyph advances keep their fractions; the page is laid
// out in points.
constexpr int drawingDpi = 720;
// Device units per point: 720 / 72 = 10, so a 0.5-point line is 5 units wide.
constexpr double drawingK = drawingDpi / 72.0;
constexpr double drawingPageW = 595.28;
constexpr double drawingPageH = 841.89;
constexpr double drawingMargin = 28;
// 595.28 less two margins of 28 leaves 539.28 points for the content.
constexpr double drawingContentW = drawingPageW - 2 * drawingMargin;
constexpr double drawingBottom = drawingPageH - drawingMargin;

const QColor drawingRuleColour(0xBD, 0xBD, 0xBD);
const QColor drawingFrameColour(0xE0, 0xE0, 0xE0);
const QColor drawingSilhouetteFill(0xEE, 0xEE, 0xEE);
const QColor drawingBlockFill(0xF5, 0xF5, 0xF5);
const QColor drawingLabelColour(0x61, 0x61, 0x61);
const QColor drawingNoteColour(0x75, 0x75, 0x75);
const QColor drawingHeadCellColour(0x42, 0x42, 0x42);
const QColor drawingDimTextColour(0x45, 0x5A, 0x64);
const QColor drawingOutlineColour(0x37, 0x47, 0x4F);
const QColor drawingDimLineColour(0x78, 0x90, 0x9C);
const QColor drawingEpitaphColour(0x60, 0x7D, 0x8B);
const QColor drawingPlateLabelColour(0x54, 0x6E, 0x7A);
const QColor drawingHeadEndColour(0x9E, 0x9E, 0x9E);
const QColor drawingWarningColour(0xC6, 0x28, 0x28);

struct DrawingFaces
{
    QString regular;
    QString bold;
};

// The family of a font given as bytes, registered once per distinct bytes for the program's
// life. Bytes are compared as they are (cheaper than hashing a font for every document).
QString drawingFamilyOf(const QByteArray &bytes, const char *what)
{
    // Registered fonts stay in this list, so rendering many documents with the same bytes adds the
    // font once. A font that fails is not recorded and is tried again on the next call.
    static QList<std::pair<QByteArray, QString>> registered;
    for (const auto &[known, family] : std::as_const(registered)) {
        if (known == bytes)
            return family;
    }
    // Empty bytes take the same path as a font that Qt rejects: no family, hence the exception
    // below.
    const int id = bytes.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw MonumentDrawingError(MonumentDrawingError::Kind::Font, std::string("drawing font unreadable: ") + what);
    registered.append({ bytes, families.first() });
    return families.first();
}

// The painter in points: every coordinate and size is given in points and converted here.
class DrawingPainter
{
public:
    DrawingPainter(QPdfWriter &writer, QPainter &painter, DrawingFaces faces)
        : m_writer(writer)
        , m_painter(painter)
        , m_faces(std::move(faces))
    { }

    QPainter &painter() { return m_painter; }
    static QPointF at(double x, double y) { return { x * drawingK, y * drawingK }; }
    static QRectF box(double x, double y, double w, double h)
    {
        return { x * drawingK, y * drawingK, w * drawingK, h * drawingK };
    }

    const QFont &font(double size, bool bold) { return face(size, bold).font; }
    // Metrics are measured on the writer and come in device units, so they are divided back into
    // points.
    double lineHeight(double size, bool bold) { return face(size, bold).metrics.height() / drawingK; }

    // One line with its top-left corner at (x, y).
    void text(double x, double y, const QString &text, double size, bool bold, const QColor &colour)
    {
        const Face &f = face(size, bold);
        m_painter.setFont(f.font);
        m_painter.setPen(colour);
        // drawText places the baseline, so the ascent is added to turn the given top edge into a
        // baseline.
        m_painter.drawText(QPointF(x * drawingK, y * drawingK + f.metrics.ascent()), text);
    }

    // Text wrapped to the width (at words, or anywhere in a word too long); its height. Drawn
    // only with draw set, so that a block can be measured before its background is painted.
    double paragraph(double x, double y, double width, const QString &text, double size, bool bold,
        const QColor &colour, Qt::Alignment align, bool draw)
    {
        // An empty text still takes up one line, so a row with an empty value keeps its height.
        if (text.isEmpty())
            return lineHeight(size, bold);
        // QTextLayout does not break at a newline character; the line separator makes it start a
        // new line there. The layout is measured on the writer, so the height found without
        // drawing is the height drawn later.
        QTextLayout layout(QString(text).replace(u'\n', QChar::LineSeparator), font(size, bold), &m_writer);
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line width has to be set before the height is read, since it decides which words
            // fall on this line.
            line.setLineWidth(width * drawingK);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        if (draw) {
            m_painter.setPen(colour);
            layout.draw(&m_painter, at(x, y));
        }
        return height / drawingK;
    }

    void line(double x1, double y1, double x2, double y2, double width, const QColor &colour)
    {
        // Flat caps end the line exactly at its points, so dimension lines do not run past the
        // edges they measure.
        m_painter.setPen(QPen(colour, width * drawingK, Qt::SolidLine, Qt::FlatCap));
        m_painter.drawLine(at(x1, y1), at(x2, y2));
    }

    // A filled band across (a rule).
    void band(double x, double y, double w, double h, const QColor &colour)
    {
        m_painter.fillRect(box(x, y, w, h), colour);
    }

    // A rectangle: filled when fill is valid, outlined when stroke is above 0.
    void rect(const QRectF &r, const QColor &fill, double stroke, const QColor &strokeColour)
    {
        const QRectF device(r.x() * drawingK, r.y() * drawingK, r.width() * drawingK, r.height() * drawingK);
        if (fill.isValid())
            m_painter.fillRect(device, fill);
        if (stroke > 0) {
            // Square caps and mitred joins keep the corners of the frame sharp and closed.
            m_painter.setPen(QPen(strokeColour, stroke * drawingK, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawRect(device);
        }
    }

    void roundedFill(double x, double y, double w, double h, double radius, const QColor &colour)
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(colour);
        m_painter.drawRoundedRect(box(x, y, w, h), radius * drawingK, radius * drawingK);
        // The brush is cleared so that a later outline is not filled. The pen stays off, and the
        // methods that draw text or lines set their own.
        m_painter.setBrush(Qt::NoBrush);
    }

    // The picture scaled to fit inside the box, centred.
    void picture(const QImage &image, double x, double y, double w, double h)
    {
        // A 1600×900 picture in a box of 537.28×278 is limited by the height: it becomes about
        // 494.2×278 and starts 21.5 points from the box's left edge.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatio);
        m_painter.drawImage(box(x + (w - fitted.width()) / 2, y + (h - fitted.height()) / 2,
                                fitted.width(), fitted.height()),
            image);
    }

    void newPage()
    {
        if (!m_writer.newPage())
            throw MonumentDrawingError(MonumentDrawingError::Kind::Writer, "PDF writer could not start a page");
    }

private:
    struct Face
    {
        QFont font;
        QFontMetricsF metrics;
    };

    // Returns the font and its metrics for a size and weight, made once per document. The cached
    // entries are never removed, so the reference stays valid while other sizes are added.
    const Face &face(double size, bool bold)
    {
        // The size is keyed in hundredths of a point, 8.5 as 850, which avoids comparing
        // floating-point keys.
        const std::pair<qint64, bool> key { qRound64(size * 100), bold };
        auto it = m_faceCache.find(key);
        if (it == m_faceCache.end()) {
            QFont font(bold ? m_faces.bold : m_faces.regular);
            font.setPointSizeF(size);
            font.setWeight(bold ? QFont::Bold : QFont::Normal);
            // Without hinting, glyph advances are not rounded to whole units, so measured and
            // drawn widths agree at fractional sizes.
            font.setHintingPreference(QFont::PreferNoHinting);
            auto made = std::make_unique<Face>(Face { font, QFontMetricsF(font, &m_writer) });
            it = m_faceCache.emplace(key, std::move(made)).first;
        }
        return *it->second;
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    DrawingFaces m_faces;
    std::map<std::pair<qint64, bool>, std::unique_ptr<Face>> m_faceCache;
};

QImage drawingPictureOf(const QByteArray &bytes, const char *what)
{
    // The format is recognised from the bytes. A null image is treated as an error here, so the
    // pages never get a picture without a size.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        throw MonumentDrawingError(
            MonumentDrawingError::Kind::Picture, std::string("drawing picture unreadable: ") + what);
    return image;
}

using DrawingRows = QList<std::pair<QString, QString>>;

// The rows of the sketch's parts list (Гранит, Форма стелы, sizes, epitaph).
DrawingRows drawingSpecRows(const MonumentDrawingData &d)
{
    using drawing::drawingMm;
    // Granite, shape and stela are listed for every design; the other parts only when they are
    // switched on. Sizes come in centimetres and are printed in millimetres by drawingMm.
    DrawingRows rows;
    rows.append({ QStringLiteral("Гранит"), d.graniteName });
    rows.append({ QStringLiteral("Форма стелы"),
        d.shapeName + drawing::monumentKindSuffix(int(d.personLines.size()), d.isDouble) });
    rows.append({ QStringLiteral("Стела, В×Ш×Т"),
        drawingMm(d.stelaHeightCm) + u'×' + drawingMm(d.stelaWidthCm) + u'×'
            + drawingMm(d.stelaThicknessCm) + QStringLiteral(" мм") });
    if (d.tumbaOn)
        rows.append({ QStringLiteral("Тумба, Ш×В×Г"),
            drawingMm(d.tumbaWidthCm) + u'×' + drawingMm(d.tumbaHeightCm) + u'×'
                + drawingMm(d.tumbaDepthCm) + QStringLiteral(" мм") });
    if (d.cvetnikOn)
        rows.append({ QStringLiteral("Цветник (") + d.cvetnikType + u')',
            drawingMm(d.cvetnikWidthCm) + u'×' + drawingMm(d.cvetnikLengthCm) + QStringLiteral(" мм") });
    if (d.plateOn)
        rows.append({ QStringLiteral("Плита, Ш×Д×Т"),
            drawingMm(d.plateWidthCm) + u'×' + drawingMm(d.plateLengthCm) + u'×'
                + drawingMm(d.plateThicknessCm) + QStringLiteral(" мм") });
    if (!d.epitaph.isEmpty()) {
        QString epitaph = d.epitaph;
        // The pair has to be replaced before the single carriage return, or one line break would
        // count twice. "A\r\nB\rC" ends up as "A / B / C".
        epitaph.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        rows.append({ QStringLiteral("Эпитафия"), epitaph.replace(u'\n', QStringLiteral(" / ")) });
    }
    return rows;
}

// The engraving table's rows after its title.
DrawingRows drawingEngravingRows(const MonumentDrawingData &d)
{
    DrawingRows rows;
    rows.append({ QStringLiteral("Шрифт"), d.fontName });
    rows.append({ QStringLiteral("Исполнение букв"), d.letterStyleName });
    const qsizetype persons = d.personLines.size();
    for (qsizetype i = 0; i < persons; ++i) {
        const QString lines = d.personLines[i].join(QStringLiteral(" · "));
        // Numbers appear only when there are several persons, so a single inscription is printed
        // without "1.".
        rows.append({ QStringLiteral("Текст"),
            persons > 1 ? QString::number(i + 1) + QStringLiteral(". ") + lines : lines });
    }
    if (d.portraits.contains(true)) {
        QString value = QStringLiteral("есть");
        // For several persons the value lists whose portraits are wanted, counted from 1: the
        // flags true, false, true give "1, 3". For one person it just says that there is a
        // portrait.
        if (persons > 1) {
            QStringList numbers;
            for (qsizetype i = 0; i < d.portraits.size(); ++i) {
                if (d.portraits[i])
                    numbers.append(QString::number(i + 1));
            }
            value = numbers.join(QStringLiteral(", "));
        }
        rows.append({ QStringLiteral("Портрет"), value });
    }
    // The word "Нет" is the name of the choice without decor, so it gets no row, like an empty
    // name.
    if (!d.decorName.isEmpty() && d.decorName != QStringLiteral("Нет"))
        rows.append({ QStringLiteral("Декор"), d.decorName });
    if (!d.plateLines.isEmpty())
        rows.append({ QStringLiteral("Надпись на плите"), d.plateLines.join(QStringLiteral(" / ")) });
    return rows;
}

// The share of a part in a whole, or 0 when the whole is 0 or negative, so a bed without a size
// yields parts of zero size instead of a division by zero.
double drawingSafeShare(double part, double whole)
{
    return whole > 0 ? part / whole : 0;
}

// Lays the pages out top to bottom; a part that does not fit above the page's footnote goes
// on to a further page, which gets the same footnote.
class DrawingPages
{
public:
    DrawingPages(DrawingPainter &p, const MonumentDrawingData &d, std::optional<QImage> logo)
        : m_p(p)
        , m_d(d)
        , m_logo(std::move(logo))
    { }

    void sketchPage(const std::optional<QImage> &screenshot);
    void productionPage();

private:
    // The lowest point the content may reach: one footnote line and 6 points of air above the
    // bottom margin.
    double footTop() const { return drawingBottom - m_p.lineHeight(8, false) - 6; }
    void startPage(const QString &title, const QString &footnote, double roomAfterRule);
    void finishPage();
    void ensureRoom(double height);

    void header(const QString &title);
    double kv(double x, double y, double width, const QString &label, const QString &value, bool draw);
    double kvRows(double x, double y, double width, const DrawingRows &rows, bool draw);
    double dimsTable(double x, double y, double width, bool draw);
    void engravingTable();
    void worksTable();
    void priceBlock();
    void facade(double x0, double y0);
    void planView(double x0, double y0);

    DrawingPainter &m_p;
    const MonumentDrawingData &m_d;
    std::optional<QImage> m_logo;
    QString m_footnote;
    double m_y = drawingMargin;
    bool m_firstPage = true;
};

void DrawingPages::startPage(const QString &title, const QString &footnote, double roomAfterRule)
{
    // The writer opens with its first page already started, so a new one is requested only from
    // the second call on.
    if (!m_firstPage)
        m_p.newPage();
    m_firstPage = false;
    // Kept because ensureRoom may have to print the same footnote before it leaves a page.
    m_footnote = footnote;
    m_y = drawingMargin;
    header(title);
    // The page rule: 16 points with a 1-point line in their middle.
    m_p.band(drawingMargin, m_y + 7.5, drawingContentW, 1, drawingRuleColour);
    m_y += 16 + roomAfterRule;
}

void DrawingPages::finishPage()
{
    m_p.paragraph(drawingMargin, drawingBottom - m_p.lineHeight(8, false), drawingContentW, m_footnote,
        8, false, drawingNoteColour, Qt::AlignLeft, true);
}

// Call this before drawing a block of the given height. If the block does not fit, the current
// page gets its footnote and the cursor moves to the top of a new page, which has no header.
void DrawingPages::ensureRoom(double height)
{
    // At the top of a page there is no break even when the block is too tall, because a further
    // page would offer no more room and would only leave an empty one behind.
    if (m_y + height <= footTop() || m_y <= drawingMargin)
        return;
    finishPage();
    m_p.newPage();
    m_y = drawingMargin;
}

// Draws the logo on the left and the right-aligned title, number with date and organisation beside
// it, then moves m_y below the taller of the two.
void DrawingPages::header(const QString &title)
{
    double logoW = 0;
    if (m_logo && m_logo->height() > 0) {
        // The logo is 34 points high and at most 200 wide. One of 600×200 pixels gets 34 · 600 /
        // 200 = 102 points; one of 2000×200 would need 340, so it is held to 200 and shrinks in
        // height inside its box.
        logoW = std::min(200.0, 34.0 * m_logo->width() / m_logo->height());
        m_p.picture(*m_logo, drawingMargin, m_y, logoW, 34);
    }
    const double gap = logoW > 0 ? 12 : 0;
    const double x = drawingMargin + logoW + gap;
    const double width = drawingContentW - logoW - gap;
    double y = m_y;
    y += m_p.paragraph(x, y, width, title, 14, true, Qt::black, Qt::AlignRight, true);
    const QString dated = QStringLiteral("№ ") + m_d.code + QStringLiteral(" · ")
        + m_d.date.toQDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    y += m_p.paragraph(x, y, width, dated, 9, false, drawingLabelColour, Qt::AlignRight, true);
    // Without a name the line is left out, since an empty paragraph would still add a line's
    // height.
    if (!m_d.orgName.isEmpty())
        y += m_p.paragraph(x, y, width, m_d.orgName, 9, false, drawingLabelColour, Qt::AlignRight, true);
    // With a logo the header is at least 34 points high, so the rule drawn next does not cross it.
    m_y = std::max(y, logoW > 0 ? m_y + 34 : y);
}

// One key–value row: the label in 120 points, the value bold beside it, centred vertically.
double DrawingPages::kv(double x, double y, double width, const QString &label, const QString &value, bool draw)
{
    const double labelW = 120;
    // Keeps the value column at 10 points or more, even if the row is narrower than the label
    // column.
    const double valueW = std::max(10.0, width - labelW);
    const double labelH = m_p.paragraph(x, 0, labelW, label, 9, false, drawingLabelColour, Qt::AlignLeft, false);
    const double valueH = m_p.paragraph(x, 0, valueW, value, 9, true, Qt::black, Qt::AlignLeft, false);
    // Both texts can wrap, so the taller one sets the row's height. With a label of 11 points and
    // a value of 22, the label starts (22 - 11) / 2 = 5.5 points lower than the value.
    const double inner = std::max(labelH, valueH);
    if (draw) {
        m_p.paragraph(x, y + 1.5 + (inner - labelH) / 2, labelW, label, 9, false, drawingLabelColour,
            Qt::AlignLeft, true);
        m_p.paragraph(x + labelW, y + 1.5 + (inner - valueH) / 2, valueW, value, 9, true, Qt::black,
            Qt::AlignLeft, true);
    }
    // The 3 points are the 1.5 above the text, used in the offsets, and the same below it.
    return inner + 3;
}

double DrawingPages::kvRows(double x, double y, double width, const DrawingRows &rows, bool draw)
{
    double height = 0;
    for (const auto &[label, value] : rows)
        height += kv(x, y + height, width, label, value, draw);
    return height;
}

// Draws the dimension table, or only measures it, and returns its height. It neither moves m_y nor
// breaks the page, because it stands beside the drawings and the caller works out where both
// columns end.
double DrawingPages::dimsTable(double x, double y, double width, bool draw)
{
    double h = m_p.paragraph(x, y, width, QStringLiteral("Спецификация"), 11, true, Qt::black, Qt::AlignLeft, draw);
    h += 4;
    h += kvRows(x, y + h, width, drawingSpecRows(m_d), draw);
    h += 4;
    // Adding 0.0 turns a rounded -0.0 into plain 0 and leaves other values alone, so a slightly
    // negative bevel cannot carry a minus sign into the text.
    const double bevel = roundHalfAwayFromZero(m_d.bevelMm) + 0.0;
    h += kv(x, y + h, width, QStringLiteral("Фаска"), QString::number(bevel, 'f', 0) + QStringLiteral(" мм"), draw);
    return h;
}

// Draws the prices and the total on one tinted block, which is kept whole on a page.
void DrawingPages::priceBlock()
{
    const double pad = 10;
    const double inner = drawingContentW - 2 * pad;
    const double rowH = m_p.lineHeight(9, false) + 3;
    // The label and the sum of the total line have different sizes, so the taller one sets the
    // line's height and both are centred in it.
    const double totalH = std::max(m_p.lineHeight(12, true), m_p.lineHeight(13, true));
    qsizetype shown = 0;
    // Only lines with an amount above 0 are counted. The drawing loop below uses the same test; if
    // the two differed, the background would not match its rows.
    for (const MonumentPriceLine &line : m_d.prices)
        shown += line.amount > 0;
    // Two paddings, the rows, 10 points for the rule and the total line. Three rows of 14 points
    // and a total of 16 give 20 + 42 + 10 + 16 = 88.
    const double height = 2 * pad + double(shown) * rowH + 10 + totalH;
    ensureRoom(height);
    // The background goes first, since it would cover any text drawn before it.
    m_p.roundedFill(drawingMargin, m_y, drawingContentW, height, 4, drawingBlockFill);
    const double x = drawingMargin + pad;
    double y = m_y + pad;
    for (const MonumentPriceLine &line : m_d.prices) {
        if (!(line.amount > 0))
            continue;
        m_p.text(x, y + 1.5, line.label, 9, false, Qt::black);
        // Set over the same width as the label but aligned right, so label and amount share one
        // line.
        m_p.paragraph(x, y + 1.5, inner, money(line.amount), 9, false, Qt::black, Qt::AlignRight, true);
        y += rowH;
    }
    m_p.band(x, y + 4.5, inner, 1, drawingRuleColour);
    y += 10;
    m_p.text(x, y + (totalH - m_p.lineHeight(12, true)) / 2, QStringLiteral("ИТОГО"), 12, true, Qt::black);
    m_p.paragraph(x, y + (totalH - m_p.lineHeight(13, true)) / 2, inner, money(m_d.total), 13, true,
        Qt::black, Qt::AlignRight, true);
    m_y += height;
}

void DrawingPages::sketchPage(const std::optional<QImage> &screenshot)
{
    startPage(QStringLiteral("Эскиз памятника"),
        QStringLiteral("Эскиз предварительный, требует согласования. Размеры — в мм."), 6);
    if (screenshot) {
        m_p.rect(QRectF(drawingMargin, m_y, drawingContentW, 280), QColor(), 1, drawingFrameColour);
        // One point in from the frame on each side, so the picture does not paint over the frame
        // line.
        m_p.picture(*screenshot, drawingMargin + 1, m_y + 1, drawingContentW - 2, 278);
        m_y += 280;
    }
    m_y += 10;
    for (const auto &[label, value] : drawingSpecRows(m_d)) {
        // The rows are measured and placed one at a time, so a long parts list can run on to a
        // further page between two rows.
        const double h = kv(drawingMargin, m_y, drawingContentW, label, value, false);
        ensureRoom(h);
        m_y += kv(drawingMargin, m_y, drawingContentW, label, value, true);
    }
    m_y += 12;
    priceBlock();
    finishPage();
}

void DrawingPages::engravingTable()
{
    const double pad = 8;
    const double inner = drawingContentW - 2 * pad;
    const DrawingRows rows = drawingEngravingRows(m_d);
    // One function both measures and draws, so the height of the background cannot drift away from
    // the content. The first pass draws nothing, and its y of 0 does not matter.
    const auto lay = [&](double y, bool draw) {
        double h = m_p.paragraph(drawingMargin + pad, y, inner, QStringLiteral("Гравировка"), 11, true,
            Qt::black, Qt::AlignLeft, draw);
        h += 4;
        h += kvRows(drawingMargin + pad, y + h, inner, rows, draw);
        return h;
    };
    const double height = lay(0, false) + 2 * pad;
    // The block is moved to a new page as a whole; its rows are not split between pages.
    ensureRoom(height);
    m_p.roundedFill(drawingMargin, m_y, drawingContentW, height, 4, drawingBlockFill);
    lay(m_y + pad, true);
    m_y += height;
}

// Draws the works as a table that may run over several pages, with the head repeated on each. The
// list must not be empty, because its first row is measured up front; productionPage checks this.
void DrawingPages::worksTable()
{
    const double titleH = m_p.lineHeight(11, true) + 4;
    // The columns share the width in the ratio 5 : 1.4 : 1.6 : 1.6, so one unit is 539.28 / 9.6,
    // about 56.2 points, and the name column gets about 280.9.
    const double unit = drawingContentW / (5 + 1.4 + 1.6 + 1.6);
    const double widths[] = { 5 * unit, 1.4 * unit, 1.6 * unit, 1.6 * unit };
    const Qt::Alignment aligns[] = { Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight };
    // Lays out one table row at m_y and returns its height. Without draw it only measures and
    // leaves m_y where it is; with draw it moves m_y below the row.
    const auto row = [&](const QStringList &cells, bool head, bool draw) {
        double textH = 0;
        for (int c = 0; c < 4; ++c)
            textH = std::max(textH, m_p.paragraph(0, 0, widths[c] - 10, cells[c], 8.5, head, Qt::black, aligns[c], false));
        // The tallest cell sets the height, with 3 points above and below the text. The 10 taken
        // off each column's width are 5 points on either side.
        const double h = textH + 6;
        if (!draw)
            return h;
        if (head)
            m_p.rect(QRectF(drawingMargin, m_y, drawingContentW, h), QColor(0xEE, 0xEE, 0xEE), 0, QColor());
        double x = drawingMargin;
        for (int c = 0; c < 4; ++c) {
            m_p.paragraph(x + 5, m_y + 3, widths[c] - 10, cells[c], 8.5, head,
                head ? drawingHeadCellColour : QColor(Qt::black), aligns[c], true);
            // Each cell draws its own frame at the common row height, so the grid lines meet even
            // where the texts differ in height.
            m_p.rect(QRectF(x, m_y, widths[c], h), QColor(), 0.5, drawingFrameColour);
            x += widths[c];
        }
        m_y += h;
        return h;
    };
    const QStringList head { QStringLiteral("Работа"), QStringLiteral("Кол-во"), QStringLiteral("Цена"),
        QStringLiteral("Сумма") };
    const auto cellsOf = [](const MonumentWorkRow &work) {
        return QStringList { work.name, drawing::workQuantityText(work.quantity, work.uom),
            money(work.unitPrice), money(work.total) };
    };
    const double headH = row(head, true, false);
    // The title, the head and the first row stay together.
    ensureRoom(titleH + headH + row(cellsOf(m_d.works.first()), false, false));
    m_p.paragraph(drawingMargin, m_y, drawingContentW, QStringLiteral("Монтаж и работы"), 11, true,
        Qt::black, Qt::AlignLeft, true);
    m_y += titleH;
    row(head, true, true);
    for (const MonumentWorkRow &work : m_d.works) {
        const QStringList cells = cellsOf(work);
        const double h = row(cells, false, false);
        // The title and head are already above this point, so m_y is past the margin and
        // ensureRoom does start a new page. The head is then drawn again before the row that did
        // not fit.
        if (m_y + h > footTop()) {
            ensureRoom(headH + h);
            row(head, true, true);
        }
        row(cells, false, true);
    }
}

// Draws the stela's front view with its top-left corner at (x0, y0). The layout works in
// coordinates of its own canvas, so each point is shifted by this corner before it is drawn.
void DrawingPages::facade(double x0, double y0)
{
    QPainter &painter = m_p.painter();
    // Saved because of the clip below; without the matching restore everything after the facade
    // would be cut to its box.
    painter.save();
    painter.setClipRect(DrawingPainter::box(x0, y0, FacadeLayout::canvas, FacadeLayout::canvas));
    const FacadeLayout L = drawing::facadeLayout(m_d.stelaWidthCm, m_d.stelaHeightCm);
    const auto pt = [&](double x, double y) { return DrawingPainter::at(x0 + x, y0 + y); };

    // Lines: the silhouette, the portrait frames, the dimension lines.
    const QList<QPointF> outline
        = drawing::stelaSilhouette(drawing::drawingShapeId(m_d.shapeName), m_d.contourPts);
    QPainterPath path;
    for (qsizetype i = 0; i < outline.size(); ++i) {
        const QPointF p = pt(L.xT(outline[i].x()), L.yT(outline[i].y()));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    painter.fillPath(path, drawingSilhouetteFill);
    painter.strokePath(path, QPen(drawingOutlineColour, 1.2 * drawingK, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    // Only the first line goes on the facade. Text with "\r\n" breaks leaves a carriage return at
    // the end of that line, which is removed here.
    QString epitaph = m_d.epitaph.section(u'\n', 0, 0);
    epitaph.remove(u'\r');
    const drawing::FacadeEngraving engraving = drawing::facadeEngraving(
        L, drawing::facadeOutline(L, outline), m_d.personLines, m_d.portraits, epitaph);
    for (const QRectF &frame : engraving.frames)
        m_p.rect(frame.translated(x0, y0), QColor(), 0.6, drawingDimLineColour);
    // The height's dimension line runs 16 points left of the stela, with a 6-point tick across
    // each end. The width's line lies at a fixed 30 points from the top of the canvas.
    const double dimX = L.ox - 16;
    m_p.line(x0 + dimX, y0 + L.yT(0), x0 + dimX, y0 + L.yT(1), 0.5, drawingDimLineColour);
    for (const double y : { L.yT(0), L.yT(1) })
        m_p.line(x0 + dimX - 3, y0 + y, x0 + dimX + 3, y0 + y, 0.5, drawingDimLineColour);
    m_p.line(x0 + L.xT(-0.5), y0 + 30, x0 + L.xT(0.5), y0 + 30, 0.5, drawingDimLineColour);
    for (const double x : { L.xT(-0.5), L.xT(0.5) })
        m_p.line(x0 + x, y0 + 27, x0 + x, y0 + 33, 0.5, drawingDimLineColour);

    // Texts: the sizes.
    const QString height = drawing::drawingMm(m_d.stelaHeightCm);
    // The number ends about 6 points before the line, with 4.4 points reckoned for each digit:
    // "1200" needs 17.6, so with dimX at 40 it starts at 16.4. The lower limit of 0 keeps a long
    // number from starting outside the clip.
    m_p.text(x0 + std::max(0.0, dimX - 6 - double(height.size()) * 4.4), y0 + L.yT(0.5) - 4, height, 8,
        false, drawingDimTextColour);
    m_p.text(x0 + L.xT(0) - 12, y0 + 20, drawing::drawingMm(m_d.stelaWidthCm), 8, false, drawingDimTextColour);
    m_p.text(x0 + L.xT(0.5) + 6, y0 + L.yT(0.5), QStringLiteral("толщ."), 7, false, drawingDimTextColour);
    m_p.text(x0 + L.xT(0.5) + 6, y0 + L.yT(0.5) + m_p.lineHeight(7, false),
        drawing::drawingMm(m_d.stelaThicknessCm) + QStringLiteral(" мм"), 7, false, drawingDimTextColour);

    // The persons' inscriptions, a column each, and the epitaph's first line.
    for (const drawing::FacadeText &text : engraving.texts) {
        const QColor &colour = text.kind == drawing::FacadeText::Kind::Epitaph
            ? drawingEpitaphColour
            : drawingDimTextColour;
        m_p.text(x0 + text.at.x(), y0 + text.at.y(), text.text, text.size, text.bold, colour);
    }
    // Production must not cut an inscription that runs over the stela's edge.
    if (!engraving.fits)
        m_p.text(x0 + 4, y0 + FacadeLayout::canvas - 12,
            QStringLiteral("Текст не помещается в контур стелы"), 7, true, drawingWarningColour);
    painter.restore();
}

// Draws the plot from above: the flower bed to scale, with the plate and the tumba as shares of
// it. The caller draws it only when there is a flower bed.
void DrawingPages::planView(double x0, double y0)
{
    QPainter &painter = m_p.painter();
    painter.save();
    painter.setClipRect(DrawingPainter::box(x0, y0, 250, 150));
    const drawing::PlanBox bed = drawing::planBox(m_d.cvetnikWidthCm, m_d.cvetnikLengthCm);
    const double e = bed.left;
    const double top = drawing::PlanBox::top;
    const double P = bed.width;
    const double Q = bed.height;
    m_p.rect(QRectF(x0 + e, y0 + top, P, Q), QColor(), 1, drawingDimTextColour);
    if (m_d.plateOn) {
        // The plate is scaled by its share of the bed: 60 cm on a bed of 100 cm takes 0.6 of P. It
        // is centred across the width and starts at the bed's top edge, where the label marks the
        // head end.
        const double w = drawingSafeShare(m_d.plateWidthCm, m_d.cvetnikWidthCm) * P;
        const double h = drawingSafeShare(m_d.plateLengthCm, m_d.cvetnikLengthCm) * Q;
        m_p.rect(QRectF(x0 + e + (P - w) / 2, y0 + top, w, h), drawingFrameColour, 0.6, drawingEpitaphColour);
    }
    // Drawn after the plate and from the same top edge, so the tumba covers the part of the plate
    // that lies under it.
    if (m_d.tumbaOn) {
        const double w = drawingSafeShare(m_d.tumbaWidthCm, m_d.cvetnikWidthCm) * P;
        const double h = drawingSafeShare(m_d.tumbaDepthCm, m_d.cvetnikLengthCm) * Q;
        m_p.rect(QRectF(x0 + e + (P - w) / 2, y0 + top, w, h), drawingOutlineColour, 0, QColor());
    }
    m_p.line(x0 + e, y0 + 16, x0 + e + P, y0 + 16, 0.5, drawingDimLineColour);
    m_p.line(x0 + e - 8, y0 + top, x0 + e - 8, y0 + top + Q, 0.5, drawingDimLineColour);

    m_p.text(x0 + e + P / 2 - 12, y0 + 12, drawing::drawingMm(m_d.cvetnikWidthCm), 8, false, drawingDimTextColour);
    m_p.text(x0 + e - 34, y0 + top + Q / 2 - 4, drawing::drawingMm(m_d.cvetnikLengthCm), 8, false,
        drawingDimTextColour);
    m_p.text(x0 + e + 4, y0 + 26, QStringLiteral("изголовье"), 6, false, drawingHeadEndColour);
    if (m_d.plateOn)
        m_p.text(x0 + e + P / 2 - 18, y0 + top + Q / 2 - 4,
            QStringLiteral("плита ") + drawing::drawingMm(m_d.plateWidthCm) + u'×'
                + drawing::drawingMm(m_d.plateLengthCm),
            6, false, drawingPlateLabelColour);
    painter.restore();
}

// Sets two columns below the header, then the engraving and works tables across the full width
// under both.
void DrawingPages::productionPage()
{
    startPage(QStringLiteral("Производственный чертёж"),
        QStringLiteral("Все линейные размеры — в миллиметрах. Гравировка — шрифт «") + m_d.fontName
            + QStringLiteral("», исполнение: ") + m_d.letterStyleName + u'.',
        4);
    // The drawings on the left, the dimension table beside them.
    const double top = m_y;
    const double captionH = m_p.lineHeight(9, true);
    // The left column has a cursor of its own, because the dimension table on the right starts
    // again from the same top.
    double left = top;
    m_p.text(drawingMargin, left, QStringLiteral("Фасад"), 9, true, Qt::black);
    left += captionH + 2;
    m_p.rect(QRectF(drawingMargin, left, 250, 250), QColor(), 1, drawingFrameColour);
    // Drawn after the frame, at the same corner, so both have to get the same position.
    facade(drawingMargin, left);
    left += 250;
    if (m_d.cvetnikOn) {
        left += 8;
        m_p.text(drawingMargin, left, QStringLiteral("План участка (вид сверху)"), 9, true, Qt::black);
        left += captionH + 2;
        m_p.rect(QRectF(drawingMargin, left, 250, 150), QColor(), 1, drawingFrameColour);
        planView(drawingMargin, left);
        left += 150;
    }
    // The drawings take 250 points and the gap 14, which leaves 539.28 - 264 = 275.28 for the
    // table.
    const double dimsX = drawingMargin + 250 + 14;
    const double right = top + dimsTable(dimsX, top, drawingContentW - 250 - 14, true);
    // The lower end of the two columns, so that the tables below clear both.
    m_y = std::max(left, right);

    m_y += 10;
    engravingTable();
    m_y += 10;
    if (!m_d.works.isEmpty())
        worksTable();
    finishPage();
}

} // namespace

// Fonts and pictures are read before the writer is created, so bad input is reported before any
// page is started.
QByteArray renderMonumentDrawingPdf(
    const MonumentDrawingData &data, const QByteArray &boldFont, const QByteArray &regularFont)
{
    DrawingFaces faces { drawingFamilyOf(regularFont, "regular face"), drawingFamilyOf(boldFont, "bold face") };
    std::optional<QImage> screenshot;
    if (data.screenshot)
        screenshot = drawingPictureOf(*data.screenshot, "still picture");
    std::optional<QImage> logo;
    if (data.logo)
        logo = drawingPictureOf(*data.logo, "logo");

    // The inner block ends the life of the painter, the writer and the buffer before the bytes are
    // read. They are destroyed in reverse order, the painter before the writer it draws on, also
    // when an exception leaves the block.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Has to match drawingK and come before any font metrics are taken, since both positions
        // and measured heights depend on it.
        writer.setResolution(drawingDpi);
        writer.setCreator(QStringLiteral("Lapidor"));
        writer.setTitle(QStringLiteral("Чертёж памятника ") + data.code);
        // The page margins are zero, so the painter's origin is the corner of the paper and
        // drawingMargin alone makes the border.
        if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                QPageLayout::Point)))
            throw MonumentDrawingError(MonumentDrawingError::Kind::Writer, "PDF writer refused the A4 page");
        QPainter painter;
        if (!painter.begin(&writer))
            throw MonumentDrawingError(MonumentDrawingError::Kind::Writer, "PDF writer could not start");
        painter.setRenderHint(QPainter::Antialiasing);
        DrawingPainter p(writer, painter, std::move(faces));
        DrawingPages pages(p, data, std::move(logo));
        pages.sketchPage(screenshot);
        pages.productionPage();
        // Ending the painter completes the document, and a failure to write it is noticed here.
        if (!painter.end())
            throw MonumentDrawingError(MonumentDrawingError::Kind::Writer, "PDF writer could not finish");
    }
    if (bytes.isEmpty())
        throw MonumentDrawingError(MonumentDrawingError::Kind::Writer, "PDF writer produced nothing");
    return bytes;
}

// The arguments are taken by value, so the coroutine owns its data and fonts. There is no co_await
// inside: the rendering runs in one go on the calling thread, and an exception reaches whoever
// awaits the task.
QCoro::Task<QByteArray> buildMonumentDrawingPdf(
    MonumentDrawingData data, QByteArray boldFont, QByteArray regularFont)
{
    co_return renderMonumentDrawingPdf(data, boldFont, regularFont);
}

} // namespace lapidor
