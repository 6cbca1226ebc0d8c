#include "core/widgets/content_width.h"

#include <QHBoxLayout>
#include <QWidget>

namespace lapidor {

QWidget *contentColumn(QWidget *content, ContentWidth width, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setMaximumWidth(int(width));
    layout->addStretch(1);
    layout->addWidget(content, 100);
    layout->addStretch(1);
    return row;
}

} // namespace lapidor
