#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace lapidor {

class StateView;

// "03.05" of the day key "2024-05-03", as the shift pages title a day.
QString shiftDayTitle(const QString &date);

// The page of the stack that tells a failed load (StateView::showLoadFailure); its retry
// button is named name and runs retry.
StateView *addFailurePage(QStackedWidget *body, const QString &name, std::function<void()> retry);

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

// What a load gave: its value, or (without one) why it failed.
template <class T> struct LoadOutcome
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template <class T> QCoro::Task<LoadOutcome<T>> caughtLoad(QCoro::Task<T> load)
{
    LoadOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(load);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The page's header above its body, edge to edge.
void stackHeaderAndBody(QWidget *page, QWidget *header, QWidget *body, QWidget *above = nullptr);

} // namespace lapidor
