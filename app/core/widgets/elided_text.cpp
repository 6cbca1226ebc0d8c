/*
 * Breaks a text into a limited number of lines for a given width and paints them. elidedLines()
 * does the measuring and the cutting; drawElidedText() draws its result line by line, so a caller
 * can learn the lines without painting.
 */
#include "core/widgets/elided_text.h"

#include "core/utils/display_text.h"
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace lapidor {

QStringList elidedLines(const QString &source, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (source.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    // The layout breaks a line only at a line separator, not at "\n".
    QString text = displayText(source);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        const int start = line.textStart();
        const int end = start + line.textLength();
        const QString own = text.mid(start, line.textLength()).trimmed();
        // Lines before the last are taken as laid out, and so is the last one when only white
        // space follows it. Passing this test also proves end < text.size(), which makes
        // text.at(end) below valid. For "one\ntwo\nthree" in two lines, the second has "three"
        // left over and becomes "two…".
        if (!last || end >= text.size() || text.mid(end).trimmed().isEmpty()) {
            lines.append(own);
        } else if ((end > 0 && text.at(end - 1) == QChar::LineSeparator)
            || text.at(end) == QChar::LineSeparator) {
            // Cut at a break of the text's own: the rest would read as the same line.
            lines.append(metrics.elidedText(own + QChar(0x2026), Qt::ElideRight, width));
        } else {
            // Elides everything from this line's start, not just its own words, so the line is
            // filled up to the ellipsis, even in the middle of a word.
            lines.append(metrics.elidedText(text.mid(start).simplified(), Qt::ElideRight, width));
        }
    }
    layout.endLayout();
    return lines;
}

int drawElidedText(
    QPainter &painter, const QRect &rect, const QString &text, const QFont &font, int maxLines)
{
    const QStringList lines = elidedLines(text, font, rect.width(), maxLines);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int y = 0;
    for (const QString &line : lines) {
        // drawText() takes the baseline, hence the ascent. The height of rect is not checked;
        // maxLines alone limits how far down the text goes.
        painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()), line);
        y += metrics.height();
    }
    return y;
}

} // namespace lapidor
