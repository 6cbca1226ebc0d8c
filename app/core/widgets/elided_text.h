#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace lapidor {

// Draws text in the painter's pen, wrapped to at most maxLines lines within rect (the last
// line cut with "…" when the text does not fit); gives the height used. A "\n" of the text
// starts a new line.
int drawElidedText(
    QPainter &painter, const QRect &rect, const QString &text, const QFont &font, int maxLines);

// The lines drawElidedText draws, one line height apart from the top of its rect.
QStringList elidedLines(const QString &text, const QFont &font, int width, int maxLines);

} // namespace lapidor
