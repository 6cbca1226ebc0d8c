#include "core/widgets/page_header.h"

#include "core/widgets/elided_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lapidor {

PageHeader::PageHeader(const QString &title, bool withBack, QWidget *parent)
    : QWidget(parent)
    , m_title(new ElidedLabel(&ColorScheme::onSurface, 22, this))
    , m_layout(new QHBoxLayout(this))
{
    setFixedHeight(64);
    // A long title (a name from the server) gives way to the actions, cut with an ellipsis,
    // rather than widening the page past a narrow window.
    m_title->setFullText(title);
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
    m_title->setFullText(title);
}

QString PageHeader::title() const
{
    return m_title->fullText();
}

void PageHeader::addAction(QWidget *action)
{
    action->setParent(this);
    m_layout->addWidget(action);
}

} // namespace lapidor
