#pragma once

#include "core/widgets/user_error_text.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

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

// The loads of a page of which only the latest may show: each load takes a ticket, and an answer
// whose ticket is no longer the latest (another load started since) is dropped, so a slow answer
// for one month never shows under another.
class LatestLoad
{
public:
    int next() { return ++m_latest; }
    bool isLatest(int ticket) const { return ticket == m_latest; }

private:
    int m_latest = 0;
};

// The value of the load, or none when it failed; the reason goes to the log.
template <class T> QCoro::Task<std::optional<T>> loggedLoad(QCoro::Task<T> load)
{
    try {
        co_return co_await std::move(load);
    } catch (...) {
        userErrorText(std::current_exception());
    }
    co_return std::nullopt;
}

// The page's header above its body, edge to edge.
void stackHeaderAndBody(QWidget *page, QWidget *header, QWidget *body);

} // namespace lapidor
