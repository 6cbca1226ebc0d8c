#pragma once

#include <QString>

#include <functional>

class QToolButton;
class QWidget;

namespace lapidor {

class PageHeader;

// The refresh button at the end of a page's bar (named name, tooltip "Обновить") and F5 on the
// page, which stands in for pulling the page down on the desktop; both call refresh.
QToolButton *addRefreshAction(
    PageHeader *header, QWidget *page, const QString &name, std::function<void()> refresh);

} // namespace lapidor
