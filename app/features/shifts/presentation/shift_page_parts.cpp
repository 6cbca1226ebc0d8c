/*
 * Builds the pieces the shift pages share: the short day title, the failure and list pages of a
 * stack, and the column that holds header and body.
 */
#include "features/shifts/presentation/shift_page_parts.h"

#include "core/widgets/content_width.h"
#include "core/widgets/state_view.h"
#include "core/widgets/widget_helpers.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

QString shiftDayTitle(const QString &date)
{
    // Cuts by position, so the key needs its full ten characters.
    return date.mid(8, 2) + QLatin1Char('.') + date.mid(5, 2);
}

StateView *addFailurePage(QStackedWidget *body, const QString &name, std::function<void()> retry)
{
    auto *page = new StateView(body);
    page->retryButton()->setObjectName(name);
    // With body as the context object, retry is no longer called once the stack is gone.
    QObject::connect(page, &StateView::retryRequested, body, std::move(retry));
    body->addWidget(page);
    return page;
}

QVBoxLayout *addListPage(QStackedWidget *body, const QString &name, int bottom, QWidget **page)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 8, 0, bottom);
    list->setSpacing(0);
    *page = pageScrollArea(
        contentColumn(content, ContentWidth::Text), name + QStringLiteral("-scroll"), body);
    body->addWidget(*page);
    return list;
}

void stackHeaderAndBody(QWidget *page, QWidget *header, QWidget *body, QWidget *above)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    if (above)
        column->addWidget(above);
    // The stretch gives the spare height to the body; the header and the widget above the body get
    // none of it.
    column->addWidget(body, 1);
}

} // namespace lapidor
