/*
 * Paints a rounded notice with an icon and lays out a text and a row of buttons over it. The text
 * and buttons are placed by the layout while the shape and icon are painted by hand, so
 * setOuterMargins() has to shift both by the same amount. The fill and icon colours follow the
 * tone at each paint; the text label is told its role when the tone is set.
 */
#include "core/widgets/banner.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Gives the label a member of ColorScheme to read, not a fixed colour. Info and Warning share
// onSurface because their fills are built on the surface.
ThemedLabel::Role textRoleOf(Banner::Tone tone)
{
    switch (tone) {
    case Banner::Tone::Error:
        return &ColorScheme::onErrorContainer;
    case Banner::Tone::Accent:
        return &ColorScheme::onSecondaryContainer;
    case Banner::Tone::Info:
    case Banner::Tone::Warning:
        break;
    }
    return &ColorScheme::onSurface;
}

// Room for the 24 px icon at 16 from the edge.
const QMargins innerMargins(56, 16, 16, 8);

} // namespace

// The tone picks the icon only here. setTone() leaves it alone, so a banner built as Info and
// turned to Error keeps "info" until setIconName() is called.
Banner::Banner(const QString &text, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_icon(tone == Tone::Error ? QStringLiteral("error_outline") : QStringLiteral("info"))
    , m_text(new ThemedLabel(text, textRoleOf(tone), 14, this))
    , m_actions(new QHBoxLayout)
{
    m_text->setObjectName(QStringLiteral("banner-text"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAccessibleName(text);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(innerMargins);
    layout->setSpacing(8);
    layout->addWidget(m_text);
    m_actions->setSpacing(8);
    // The stretch comes before any button, so it pushes the buttons added later to the end of the
    // row.
    m_actions->addStretch();
    layout->addLayout(m_actions);
}

void Banner::setOuterMargins(const QMargins &margins)
{
    m_outer = margins;
    // With 10 px outside on the left, the text starts at 66 and paintEvent() puts the icon at 26,
    // the same 40 px apart as without outer margins.
    layout()->setContentsMargins(innerMargins + margins);
    update();
}

void Banner::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QString Banner::text() const
{
    return m_text->text();
}

void Banner::setIconName(const QString &materialName)
{
    m_icon = materialName;
    update();
}

void Banner::setTone(Tone tone)
{
    m_tone = tone;
    m_text->setRole(textRoleOf(tone));
    update();
}

QPushButton *Banner::addAction(const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->setProperty("variant", QStringLiteral("text"));
    if (m_tone == Tone::Error)
        button->setProperty("destructive", true);
    m_actions->addWidget(button);
    return button;
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    painter.setPen(Qt::NoPen);
    QColor fill = kit::surfaceContainer();
    QColor icon = c.primary;
    if (m_tone == Tone::Error) {
        fill = c.errorContainer;
        icon = c.onErrorContainer;
    } else if (m_tone == Tone::Accent) {
        fill = c.secondaryContainer;
        icon = c.onSecondaryContainer;
    } else if (m_tone == Tone::Warning) {
        fill = kit::blend(c.surface, kit::pendingColor(), 0.16);
        icon = kit::pendingColor();
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect().marginsRemoved(m_outer)), 12, 12);
    materialIcon(m_icon, 24, icon)
        .paint(&painter, QRect(16 + m_outer.left(), 16 + m_outer.top(), 24, 24));
}

} // namespace lapidor
