#include "core/widgets/elided_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace lapidor {

QStringList elidedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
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
        if (last && start + line.textLength() < text.size())
            lines.append(metrics.elidedText(text.mid(start).simplified(), Qt::ElideRight, width));
        else
            lines.append(text.mid(start, line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int drawElidedText(QPainter &painter, const QRect &rect, const QString &text, const QFont &font,
    int maxLines)
{
    const QStringList lines = elidedLines(text, font, rect.width(), maxLines);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int y = 0;
    for (const QString &line : lines) {
        painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()), line);
        y += metrics.height();
    }
    return y;
}

} // namespace lapidor
