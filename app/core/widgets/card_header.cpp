/*
 * Lays out an optional icon, the title and trailing widgets in one row, with the text kept in the
 * eliding label.
 */
#include "core/widgets/card_header.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/muted_icon.h"

#include <QHBoxLayout>

namespace lapidor {

CardHeader::CardHeader(const QString &title, QWidget *parent, const QString &icon)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_title(new ElidedLabel(&ColorScheme::onSurface, 16, this, QFont::Medium))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    if (!icon.isEmpty())
        m_row->addWidget(new MutedIcon(icon, 24, this), 0, Qt::AlignVCenter);
    // The only stretch in the row: the title takes the spare width and pushes trailing widgets to
    // the end.
    m_row->addWidget(m_title, 1, Qt::AlignVCenter);
    setTitle(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CardHeader::setTitle(const QString &title)
{
    m_title->setFullText(title);
    // The tooltip gives the whole title when the label cuts it.
    m_title->setToolTip(m_title->fullText());
}

QString CardHeader::title() const
{
    return m_title->fullText();
}

void CardHeader::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

} // namespace lapidor
