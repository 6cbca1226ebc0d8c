/*
 * Lays out a page as a header over a stretching body and rebuilds that body from empty.
 */
#include "features/orders/presentation/order_history_page.h"

#include "core/widgets/page_header.h"

#include <QVBoxLayout>
#include <QWidget>

namespace lapidor {

void layOutHistoryPage(QWidget *page, const QString &title, QWidget *body)
{
    auto *header = new PageHeader(title, true, page);
    QObject::connect(header, &PageHeader::backRequested, page, &QWidget::close);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(body, 1);
}

QVBoxLayout *resetHistoryBody(QWidget *body)
{
    // Only direct children are listed, since deleting one also deletes its own children and a
    // deeper search would leave dangling pointers in this list.
    for (QWidget *child : body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    delete body->layout();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace lapidor
