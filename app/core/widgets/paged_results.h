#pragma once

#include "core/widgets/lazy_column.h"

#include <QStackedWidget>

#include <exception>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;

namespace lapidor {

class PagingBar;
class ReloadFailureBanner;
class StateView;

// The body of a list shown a page at a time: progress or a failure (with a retry button), the
// page's items or an empty text, and a paging bar under them while there is more than one
// page or the page is past the first. Items are made as they scroll near the view. A failed
// reload of the page on screen keeps it, with the reason and a retry above it.
//
// Parts are named after the prefix: "<prefix>-state", "<prefix>-empty", "<prefix>-list",
// "<prefix>-reload-failed" and those of the paging bar ("<prefix>-paging", "<prefix>-prev",
// "<prefix>-page-label", "<prefix>-next").
class PagedResults : public QStackedWidget
{
    Q_OBJECT

public:
    struct Texts
    {
        QString empty;
        QString retry;
        QString previousPage;
        QString nextPage;
        // The paging bar's label for a page (from 1) of pages.
        std::function<QString(qint64 page, qint64 pages)> pageLabel;
    };

    PagedResults(Texts texts, const QString &namePrefix, QWidget *parent = nullptr);

    // Room kept under the paging bar (for a floating button over the page).
    void setBottomReserve(int pixels);

    void showLoading();
    void showError(const QString &message);
    // A reload of the page on screen failed: its items stay as they are, the banner above them
    // says why. False (nothing shown) when no page of items is on screen.
    bool showReloadFailure(const QString &title, const std::exception_ptr &error);
    // page as the server gave it: below 1 counts as 1.
    void showItems(qint64 page, qint64 pages, int count, LazyColumn::ItemFactory factory);

    StateView *state() const { return m_state; }
    LazyColumn *list() const { return m_list; }
    PagingBar *paging() const { return m_paging; }

Q_SIGNALS:
    void retryRequested();
    void previousRequested();
    void nextRequested();

private:
    Texts m_texts;
    StateView *m_state;
    QWidget *m_dataPage;
    ReloadFailureBanner *m_reloadFailed;
    QStackedWidget *m_results;
    QLabel *m_empty;
    LazyColumn *m_list;
    PagingBar *m_paging;
};

// The search field of a list page: 56 px high, a search icon in front and a clear action
// ("<name>-clear", its text and tooltip clearText) at the end; the hint is also its
// accessible name.
QLineEdit *listSearchField(const QString &hint, const QString &clearText, const QString &name,
    QWidget *parent, QAction **clear);

} // namespace lapidor
