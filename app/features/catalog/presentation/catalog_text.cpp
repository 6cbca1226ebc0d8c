/*
 * Wraps a text to the width of a rectangle, paints at most maxLines lines from its top, and
 * returns the height used, 0 when there is nothing to draw. The rectangle's height plays no part,
 * so the limit is the line count alone.
 */
#include "features/catalog/presentation/catalog_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace lapidor {

int drawElidedText(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
    int maxLines)
{
    if (text.isEmpty() || rect.width() <= 0 || maxLines <= 0)
        return 0;
    const QFontMetrics metrics(font);
    painter.setFont(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    int lines = 0;
    while (lines < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        const bool last = lines == maxLines - 1;
        const int start = line.textStart();
        // Text is left over only if the last allowed line ends before the text does. The whole
        // remainder then goes to elidedText, with line breaks turned into spaces, which cuts it to
        // the width.
        if (last && start + line.textLength() < text.size()) {
            const QString rest = text.mid(start).simplified();
            painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()),
                metrics.elidedText(rest, Qt::ElideRight, rect.width()));
        } else {
            painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()),
                text.mid(start, line.textLength()).trimmed());
        }
        y += metrics.height();
        ++lines;
    }
    layout.endLayout();
    return y;
}

} // namespace lapidor
