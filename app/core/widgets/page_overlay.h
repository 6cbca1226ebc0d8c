#pragma once

#include <QWidget>

namespace lapidor {

// Shows a page that has no route of its own over a host page, filling it and following its
// size, until the page closes itself (it is deleted then).
void openPageOver(QWidget *host, QWidget *page);

} // namespace lapidor
