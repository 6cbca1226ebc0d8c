/*
 * Registers font bytes with Qt, keeps one font with its metrics for each size and weight, and
 * measures table cells into text that is ready to draw. The family names found by
 * pdfFacesFromBytes go into PdfTextStyles, whose entry method makes each font on first use.
 * cellText then chooses between a plain string and a wrapped layout, and the draw method follows
 * that choice.
 */
#include "core/pdf/pdf_text.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <stdexcept>

namespace lapidor::pdf {

namespace {

// Application fonts stay registered for the program's life: the same bytes give the family
// registered the first time.
QString pdfFamilyOfBytes(const QByteArray &bytes, const char *what)
{
    // Keyed by a hash, so the table need not hold the font bytes themselves. It has no lock, so
    // calls must stay on one thread.
    static QHash<QByteArray, QString> registered;
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (const auto it = registered.constFind(key); it != registered.cend())
        return *it;
    // Empty bytes go the way of a font Qt rejects: id -1, no families, then the exception. A
    // failure is not stored, so the same bytes are tried again next time.
    const int id = bytes.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families
        = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(std::string("PDF font unreadable: ") + what);
    registered.insert(key, families.first());
    return families.first();
}

} // namespace

PdfFaces pdfFacesFromBytes(const FontBytes &fonts)
{
    PdfFaces faces;
    faces.regular = pdfFamilyOfBytes(fonts.regular, "regular face");
    faces.bold = pdfFamilyOfBytes(fonts.bold, "bold face");
    for (const QByteArray &fallback : fonts.fallbacks)
        faces.fallbacks.append(pdfFamilyOfBytes(fallback, "fallback face"));
    return faces;
}

// drawText expects the baseline, hence the added ascent, while a layout is drawn from its top left
// corner.
void PdfCellText::draw(QPainter &painter, QPointF topLeft) const
{
    if (wrapped)
        wrapped->draw(&painter, topLeft);
    else if (!text.isEmpty())
        painter.drawText(QPointF(topLeft.x() + x, topLeft.y() + ascent), text);
}

struct PdfTextStyles::Entry
{
    QFont font;
    QFontMetricsF metrics;
};

PdfTextStyles::PdfTextStyles(PdfFaces faces, QPaintDevice *device)
    : m_faces(std::move(faces))
    , m_device(device)
{ }

PdfTextStyles::~PdfTextStyles() = default;

PdfTextStyles::Entry &PdfTextStyles::entry(const TextStyle &style)
{
    // Hundredths of a point as an integer compare exactly: 9.5 gives 950. Colour is left out
    // because neither font nor metrics depend on it.
    const std::pair<qint64, bool> key { qRound64(style.size * 100), style.bold };
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        QStringList families { style.bold ? m_faces.bold : m_faces.regular };
        families += m_faces.fallbacks;
        QFont font(families.first());
        font.setFamilies(families);
        font.setPointSizeF(style.size);
        font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
        font.setHintingPreference(QFont::PreferNoHinting);
        // Held through a pointer, so references returned by font and metrics stay valid as more
        // entries are added.
        auto made = std::make_unique<Entry>(Entry { font, QFontMetricsF(font, m_device) });
        it = m_entries.emplace(key, std::move(made)).first;
    }
    return *it->second;
}

const QFont &PdfTextStyles::font(const TextStyle &style)
{
    return entry(style).font;
}

const QFontMetricsF &PdfTextStyles::metrics(const TextStyle &style)
{
    return entry(style).metrics;
}

PdfCellText PdfTextStyles::cellText(
    const QString &text, const TextStyle &style, qreal width, Align align, qreal slack)
{
    Entry &e = entry(style);
    PdfCellText cell;
    cell.ascent = e.metrics.ascent();
    cell.height = e.metrics.height();
    // A line break forces the wrapped layout even for a short text; there it becomes a line
    // separator, at which QTextLayout breaks.
    if (!text.contains(u'\n')) {
        const qreal advance = e.metrics.horizontalAdvance(text);
        // With width 400 and slack 50, a text of 430 stays on one line. Its x is then -30 when
        // right-aligned, -15 when centred and 0 otherwise.
        if (advance <= width + slack) {
            cell.text = text;
            // Within the width the text takes its alignment; a text a little wider runs into
            // the padding on the side away from its alignment.
            const qreal room = width - advance;
            cell.x = align == Align::right ? room
                : align == Align::centre   ? room / 2
                                           : 0;
            return cell;
        }
    }
    // Too wide for one line: wrapped at word boundaries (or anywhere in a long word).
    auto layout = std::make_shared<QTextLayout>(QString(text).replace(u'\n', QChar::LineSeparator),
        e.font, m_device);
    Qt::Alignment alignment = align == Align::right ? Qt::AlignRight
        : align == Align::centre                    ? Qt::AlignHCenter
                                                    : Qt::AlignLeft;
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QTextLayout::FormatRange range;
    range.start = 0;
    range.length = int(layout->text().size());
    range.format.setForeground(style.colour);
    layout->setFormats({ range });
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    // Replaces the one-line height set above: three lines of 120 give 360, and the table row grows
    // with it.
    cell.height = y;
    cell.wrapped = std::move(layout);
    return cell;
}

} // namespace lapidor::pdf
