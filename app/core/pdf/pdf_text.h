#pragma once

// Fonts and set text of the PDF renderer (internal to core/pdf).

#include "core/pdf/pdf_blocks.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <map>
#include <memory>

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace lapidor::pdf {

struct PdfFaces
{
    QString regular;
    QString bold;
    QStringList fallbacks;
};

// The families of the fonts, each registered once per set of bytes. std::runtime_error when
// bytes are not a font.
PdfFaces pdfFacesFromBytes(const FontBytes &fonts);

// The text of one table cell, set to the cell's inner width: one line drawn as is when it fits,
// else a wrapped layout.
struct PdfCellText
{
    QString text;
    qreal x = 0; // of a single line, within the cell
    qreal ascent = 0;
    qreal height = 0;
    std::shared_ptr<QTextLayout> wrapped;

    void draw(QPainter &painter, QPointF topLeft) const;
};

// Fonts and metrics per text style, made once per document.
class PdfTextStyles
{
public:
    PdfTextStyles(PdfFaces faces, QPaintDevice *device);
    ~PdfTextStyles();

    const QFont &font(const TextStyle &style);
    const QFontMetricsF &metrics(const TextStyle &style);
    // `slack`: how far one line may run into the cell's padding before it is wrapped (a
    // running number a little wider than a narrow column stays whole).
    PdfCellText cellText(
        const QString &text, const TextStyle &style, qreal width, Align align, qreal slack);

private:
    struct Entry;
    Entry &entry(const TextStyle &style);

    PdfFaces m_faces;
    QPaintDevice *m_device;
    std::map<std::pair<qint64, bool>, std::unique_ptr<Entry>> m_entries;
};

} // namespace lapidor::pdf
