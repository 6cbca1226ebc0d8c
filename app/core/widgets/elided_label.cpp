/*
 * Two labels that keep the whole text in m_full and give the base label only what fits the present
 * width. Setting a text and resizing both end in fit(), which works from m_full again, so a label
 * that was cut shows more when it widens. Both accept plain text only, so markup in a value shows
 * as typed.
 */
#include "core/widgets/elided_label.h"

#include "core/utils/display_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace lapidor {

ElidedLabel::ElidedLabel(Role role, int pixelSize, QWidget *parent, QFont::Weight weight)
    : ThemedLabel(QString(), role, pixelSize, parent, weight)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    // One line: a text from the server may hold line breaks.
    QString line = displayText(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    m_full = line;
    setAccessibleName(line);
    updateGeometry();
    fit();
}

QSize ElidedLabel::sizeHint() const
{
    // Measured from the whole text, not the cut one on show; otherwise a label once cut would
    // never ask for its width back.
    return { fontMetrics().horizontalAdvance(m_full) + 16, ThemedLabel::sizeHint().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text; fit() then cuts it.
    return { 0, ThemedLabel::sizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    ThemedLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(contentsRect().width(), 0)));
}

WrappedLabel::WrappedLabel(Role role, int pixelSize, QWidget *parent, QFont::Weight weight)
    : ThemedLabel(QString(), role, pixelSize, parent, weight)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void WrappedLabel::setFullText(const QString &text)
{
    m_full = displayText(text);
    setAccessibleName(m_full);
    setText(m_full);
    updateGeometry();
    fit();
}

int WrappedLabel::widestWord() const
{
    // Splits at any run of white space, line breaks included. An empty text gives 0, which fits
    // any room.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    for (const QString &word : m_full.split(QRegularExpression(QStringLiteral("\\s+")),
             Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

QSize WrappedLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

void WrappedLabel::resizeEvent(QResizeEvent *event)
{
    ThemedLabel::resizeEvent(event);
    fit();
}

void WrappedLabel::fit()
{
    // Wrapping is enough while the widest word fits: with words of 40 and 90 px, a room of 100
    // shows the whole text, while a room of 80 gives one elided line.
    const int room = std::max(contentsRect().width(), 0);
    const bool fits = widestWord() <= room;
    const QString shown = fits ? m_full : fontMetrics().elidedText(m_full, Qt::ElideRight, room);
    if (shown != text()) {
        setText(shown);
        setToolTip(fits ? QString() : m_full);
    }
}

} // namespace lapidor
