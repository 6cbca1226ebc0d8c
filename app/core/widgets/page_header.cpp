#include "core/widgets/page_header.h"

#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lapidor {

PageHeader::PageHeader(const QString &title, bool withBack, QWidget *parent)
    : QWidget(parent)
    , m_title(new ThemedLabel(title, &ColorScheme::onSurface, 22, this))
    , m_layout(new QHBoxLayout(this))
{
    setFixedHeight(64);
    m_title->setObjectName(QStringLiteral("page-title"));
    m_layout->setContentsMargins(withBack ? 4 : 16, 0, 8, 0);
    m_layout->setSpacing(8);
    if (withBack) {
        m_back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
            QStringLiteral("page-back"), this);
        connect(m_back, &QToolButton::clicked, this, &PageHeader::backRequested);
        m_layout->addWidget(m_back);
    }
    m_layout->addWidget(m_title, 1);
}

void PageHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString PageHeader::title() const
{
    return m_title->text();
}

void PageHeader::addAction(QWidget *action)
{
    action->setParent(this);
    m_layout->addWidget(action);
}

} // namespace lapidor
