/*
 * Switches between a page for loading and errors and a data page, where an inner stack holds
 * either the list or the empty text. The owner does the loading and reports through the show
 * methods; the user's wishes (retry, previous, next) leave only as signals. Because
 * showReloadFailure leaves the data page in place, a failed refresh does not take away the items
 * on screen.
 */
#include "core/widgets/paged_results.h"

#include "core/theme/material_icons.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

PagedResults::PagedResults(Texts texts, const QString &namePrefix, QWidget *parent)
    : QStackedWidget(parent)
    , m_texts(std::move(texts))
{
    // The argument was moved into m_texts, so its texts are read from there. Object names are
    // built on the prefix: "orders" gives "orders-state" and "orders-list".
    m_state = new StateView(this);
    m_state->setObjectName(namePrefix + QStringLiteral("-state"));
    m_state->retryButton()->setText(m_texts.retry);
    connect(m_state, &StateView::retryRequested, this, &PagedResults::retryRequested);
    addWidget(m_state);

    m_dataPage = new QWidget(this);
    auto *dataLayout = new QVBoxLayout(m_dataPage);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    m_reloadFailed = new ReloadFailureBanner(m_dataPage);
    m_reloadFailed->setObjectName(namePrefix + QStringLiteral("-reload-failed"));
    // The banner and the state view share one signal, so the owner handles a retry the same way
    // from either.
    connect(
        m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &PagedResults::retryRequested);
    dataLayout->addWidget(m_reloadFailed);
    m_results = new QStackedWidget(m_dataPage);
    m_list = new LazyColumn(m_results);
    m_list->setObjectName(namePrefix + QStringLiteral("-list"));
    m_empty = new ThemedLabel(m_texts.empty, &ColorScheme::onSurfaceVariant, 16, m_results);
    m_empty->setObjectName(namePrefix + QStringLiteral("-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_results->addWidget(m_list);
    m_results->addWidget(m_empty);
    m_paging = new PagingBar(m_texts.previousPage, m_texts.nextPage, namePrefix, m_dataPage);
    connect(m_paging, &PagingBar::previousRequested, this, &PagedResults::previousRequested);
    connect(m_paging, &PagingBar::nextRequested, this, &PagedResults::nextRequested);
    // The stretch gives the results all spare height, with the banner above and the paging bar
    // below keeping their own.
    dataLayout->addWidget(m_results, 1);
    dataLayout->addWidget(m_paging);
    addWidget(m_dataPage);
}

void PagedResults::setBottomReserve(int pixels)
{
    // The margin belongs to the whole data page, so the paging bar moves up along with the list.
    m_dataPage->layout()->setContentsMargins(0, 0, 0, pixels);
}

void PagedResults::showLoading()
{
    m_reloadFailed->hide();
    m_state->showLoading();
    setCurrentWidget(m_state);
}

void PagedResults::showError(const QString &message)
{
    m_reloadFailed->hide();
    m_state->showError(message);
    setCurrentWidget(m_state);
}

bool PagedResults::showReloadFailure(const QString &title, const std::exception_ptr &error)
{
    // The banner sits on the data page and would not be seen from the state page; false tells the
    // caller that nothing was changed and the error still has to be shown.
    if (currentWidget() != m_dataPage)
        return false;
    m_reloadFailed->showFailure(title, error);
    return true;
}

void PagedResults::showItems(qint64 page, qint64 pages, int count, LazyColumn::ItemFactory factory)
{
    m_reloadFailed->hide();
    // Page numbers count from 1; 0 or less is shown as 1.
    const qint64 shown = std::max<qint64>(page, 1);
    if (count == 0) {
        // The list is emptied as well as covered, so the earlier factory is replaced too.
        m_list->setContent(nullptr, 0, {});
        m_results->setCurrentWidget(m_empty);
    } else {
        m_list->setContent(nullptr, count, std::move(factory));
        m_results->setCurrentWidget(m_list);
    }
    // A single page needs no bar, but page 3 of a result that has shrunk to 1 keeps it, so that
    // the user can get back.
    if (pages >= 2 || shown > 1)
        m_paging->showPage(shown, pages, m_texts.pageLabel(shown, pages));
    else
        m_paging->hide();
    // Switched last, when the list and the bar are already filled in.
    setCurrentWidget(m_dataPage);
}

QLineEdit *listSearchField(const QString &hint, const QString &clearText, const QString &name,
    QWidget *parent, QAction **clear)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // The hint doubles as the name that assistive tools read out.
    field->setAccessibleName(hint);
    field->setMinimumHeight(56);
    field->addAction(materialIcon(QStringLiteral("search"), 24), QLineEdit::LeadingPosition);
    // The field owns the action. Nothing is connected to it here: clearing the text and hiding the
    // icon are up to the caller, who gets it through clear, which must not be null.
    QAction *action = field->addAction(materialIcon(QStringLiteral("clear"), 24), QLineEdit::TrailingPosition);
    action->setObjectName(name + QStringLiteral("-clear"));
    action->setToolTip(clearText);
    action->setText(clearText);
    *clear = action;
    return field;
}

} // namespace lapidor
