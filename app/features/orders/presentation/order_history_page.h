#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace lapidor {

// The frame of the proposal history and versions pages: a header whose back arrow closes the
// page, and the body under it.
void layOutHistoryPage(QWidget *page, const QString &title, QWidget *body);

// Empties the body for its next state and gives it a new column without margins.
QVBoxLayout *resetHistoryBody(QWidget *body);

} // namespace lapidor
