/*
 * Draws a QLabel in a colour looked up at each paint: from the tone function when one is set,
 * otherwise from the role's member of the current colour scheme. The setters only store the choice
 * and ask for a repaint.
 */
#include "core/widgets/themed_label.h"

#include "core/theme/app_theme.h"
#include "core/utils/display_text.h"

namespace lapidor {

ThemedLabel::ThemedLabel(Role role, QWidget *parent)
    : QLabel(parent)
    , m_role(role)
{
    // Tags in a text show as typed instead of being rendered.
    setTextFormat(Qt::PlainText);
}

ThemedLabel::ThemedLabel(
    const QString &text, Role role, int pixelSize, QWidget *parent, QFont::Weight weight)
    : ThemedLabel(role, parent)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    setFont(f);
    setText(text);
}

void ThemedLabel::setText(const QString &text)
{
    QLabel::setText(displayText(text));
}

void ThemedLabel::setRole(Role role)
{
    m_role = role;
    update();
}

void ThemedLabel::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

void ThemedLabel::paintEvent(QPaintEvent *event)
{
    const QColor color = m_tone ? m_tone() : AppTheme::current().colors.*m_role;
    // setPalette asks for another repaint, so it is called only when the colour has changed.
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    QLabel::paintEvent(event);
}

} // namespace lapidor
