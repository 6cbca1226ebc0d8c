/*
 * Builds a centred row of two arrow buttons and a label, and passes clicks on as signals without
 * changing the page. Label, button states and visibility are set in one go by showPage.
 */
#include "core/widgets/paging_bar.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lapidor {

PagingBar::PagingBar(
    const QString &previousTip, const QString &nextTip, const QString &namePrefix, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(namePrefix + QStringLiteral("-paging"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_previous = iconButton(
        QStringLiteral("chevron_left"), previousTip, namePrefix + QStringLiteral("-prev"), this);
    m_next = iconButton(
        QStringLiteral("chevron_right"), nextTip, namePrefix + QStringLiteral("-next"), this);
    m_label = new ElidedLabel(&ColorScheme::onSurface, 14, this);
    m_label->setObjectName(namePrefix + QStringLiteral("-page-label"));
    m_label->setAlignment(Qt::AlignCenter);
    // Equal stretches at both ends share the spare width, which keeps the group in the middle.
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(m_label, 0);
    row->addWidget(m_next);
    row->addStretch(1);
    connect(m_previous, &QToolButton::clicked, this, &PagingBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &PagingBar::nextRequested);
}

void PagingBar::showPage(qint64 page, qint64 pages, const QString &label)
{
    m_label->setFullText(label);
    // Page 1 of 1 disables both buttons; page 5 of 3 leaves previous on and next off, so the way
    // back stays open.
    m_previous->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    setVisible(true);
}

} // namespace lapidor
