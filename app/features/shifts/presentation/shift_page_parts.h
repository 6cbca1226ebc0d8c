#pragma once

#include <QString>

#include <functional>

class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace lapidor {

// "03.05" of the day key "2024-05-03", as the shift pages title a day.
QString shiftDayTitle(const QString &date);

// The page of the stack that holds only a centred outlined retry button.
QWidget *addRetryPage(
    QStackedWidget *body, const QString &text, const QString &name, std::function<void()> retry);

// The scrolling list page of the stack: a column of text width named name, whose layout is
// handed back; bottom leaves room under the last row.
QVBoxLayout *addListPage(QStackedWidget *body, const QString &name, int bottom, QWidget **page);

// The page's header above its body, edge to edge.
void stackHeaderAndBody(QWidget *page, QWidget *header, QWidget *body);

} // namespace lapidor
