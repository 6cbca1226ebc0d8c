/*
 * Builds the page stack of a form screen and returns it on the waiting page, since a stacked
 * widget starts on the first page added. The caller switches to index 1 once the form can be used.
 */
#include "core/widgets/form_pages.h"

#include "core/widgets/content_width.h"
#include "core/widgets/state_view.h"

#include <QFrame>
#include <QScrollArea>
#include <QStackedWidget>

namespace lapidor {

QStackedWidget *formPages(const QString &name, const QString &loadingText,
    const std::function<void(QWidget *body)> &build, QWidget *parent)
{
    auto *pages = new QStackedWidget(parent);
    auto *progress = new StateView(pages);
    progress->setObjectName(name + QStringLiteral("-progress"));
    progress->showLoading(loadingText);
    pages->addWidget(progress);

    auto *scroll = new QScrollArea(pages);
    scroll->setObjectName(name + QStringLiteral("-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *body = new QWidget;
    body->setObjectName(name + QStringLiteral("-body"));
    // Runs before formPages returns, so widget pointers that build stores are ready for the
    // caller.
    build(body);
    scroll->setWidget(contentColumn(body, ContentWidth::Form));
    pages->addWidget(scroll);
    return pages;
}

} // namespace lapidor
