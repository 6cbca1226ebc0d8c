/*
 * Puts a header above two pages, one for loading and errors and one that scrolls the body, and
 * shows one page at a time. Back, menu and retry are passed on as signals for the owner to handle.
 * The menu button is visible only with the body.
 */
#include "core/widgets/detail_page_frame.h"

#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/widget_helpers.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

DetailPageFrame::DetailPageFrame(const QString &title, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_header(new PageHeader(title, true, this))
    , m_menu(iconButton(QStringLiteral("more_vert"), QStringLiteral("Действия"),
          name + QStringLiteral("-menu"), m_header))
    , m_pages(new QStackedWidget(this))
    , m_state(new StateView(m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    m_header->addAction(m_menu);
    m_menu->hide();
    connect(m_header, &PageHeader::backRequested, this, &DetailPageFrame::backRequested);
    connect(m_menu, &QToolButton::clicked, this, &DetailPageFrame::menuRequested);

    m_state->setObjectName(name + QStringLiteral("-state"));
    connect(m_state, &StateView::retryRequested, this, &DetailPageFrame::retryRequested);
    m_scroll->setObjectName(name + QStringLiteral("-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_state);
    m_pages->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_pages, 1);
}

void DetailPageFrame::showLoading()
{
    m_state->showLoading(QString());
    showState();
}

void DetailPageFrame::showError(const QString &text)
{
    m_state->showError(text);
    showState();
}

void DetailPageFrame::showState()
{
    m_menu->hide();
    // The last body stays in the scroll area behind this page, so showBody can still read its
    // offset afterwards.
    m_pages->setCurrentWidget(m_state);
}

void DetailPageFrame::showBody(QWidget *body)
{
    // The old body goes once the new one is in place; the scroll position is kept.
    const int offset = m_scroll->verticalScrollBar()->value();
    // Takes back the column that wraps the old body, which setWidget would otherwise delete at
    // once. Deleting it later lets a handler inside the old body call this method.
    QWidget *old = m_scroll->takeWidget();
    m_body = body;
    m_scroll->setWidget(contentColumn(body, ContentWidth::Text));
    if (old)
        old->deleteLater();
    // The bar clamps the value to its range, so a shorter body may end up at its end.
    m_scroll->verticalScrollBar()->setValue(offset);
    m_menu->show();
    m_pages->setCurrentWidget(m_scroll);
}

} // namespace lapidor
