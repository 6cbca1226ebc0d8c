/*
 * Shows a caption and a button labelled with a font's name, and refits that label to the free
 * width. setFontLabel stores the full name and sets the font, resizeEvent follows the width, and
 * both end in fitLabel, which writes the text to the button. m_label stays uncut, so the name can
 * grow back when the row widens.
 */
#include "features/configurator/presentation/widgets/font_row.h"

#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace lapidor {

FontRow::FontRow(const QString &caption, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 12, this));
    m_button = iconTextButton(QString(), QStringLiteral("arrow_drop_down"),
        QStringLiteral("font-row-button"), QStringLiteral("outlined"), this);
    m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_button, &QPushButton::clicked, this, &FontRow::pickRequested);
    row->addWidget(m_button, 0);
    row->addStretch(1);
}

void FontRow::setFontLabel(const QString &label, const QStringList &previewFamilies)
{
    // Large enough to tell the faces apart; a script face is small for its size.
    QFont font = sizedFont(this->font(), 16);
    if (!previewFamilies.isEmpty())
        font.setFamilies(previewFamilies);
    if (label == m_label && font == m_button->font())
        return;
    m_label = label;
    m_button->setFont(font);
    // The full name goes here and into the tooltip, since the button's own text may be cut.
    m_button->setAccessibleName(label);
    m_button->setToolTip(label);
    fitLabel();
}

void FontRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitLabel();
}

void FontRow::fitLabel()
{
    // The room the row leaves the button, less its icon and padding.
    const int room = width() - m_button->x() - 72;
    // In a row 300 px wide with the button at x = 100, room is 128: a 150 px name is elided, a 120
    // px one stays whole. With no room at all the full name is set.
    const QFontMetrics metrics(m_button->font());
    const int wanted = metrics.horizontalAdvance(m_label);
    m_button->setText(room > 0 && wanted > room
            ? metrics.elidedText(m_label, Qt::ElideRight, room)
            : m_label);
}

} // namespace lapidor
