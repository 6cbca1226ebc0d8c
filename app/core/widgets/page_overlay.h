#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lapidor {

// Shows a page that has no route of its own over a host page, filling it and following its
// size, until the page closes itself (it is deleted then).
void openPageOver(QWidget *host, QWidget *page);
// Opens the page over host and waits until it is gone, on a later turn of the event loop.
QCoro::Task<void> showPageOver(QWidget *host, QWidget *page);

// Closes the pages opened over host, the latest first, pages opened over them included. A page
// that refuses to close (it asks about unsaved input first) stays, and so do those beneath it;
// the answer is then false.
bool closePagesOver(QWidget *host);

} // namespace lapidor
