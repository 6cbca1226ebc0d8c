/*
 * Shows customers page by page with a search field, paging and a floating add button. The query
 * and page number belong to customersSearchProvider and customersPageProvider; the handlers here
 * write to those, and results come back as values of customersListProvider through showValue(),
 * which picks progress, items or an error for m_body. m_showsOutcome and m_keepShownFor link
 * reload() with showValue(): they tell whether the content on screen may stay while the same query
 * and page are fetched again.
 */
#include "features/customers/presentation/customers_screen.h"

#include "core/network/backend_rejection.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paged_results.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/customer_card.h"
#include "features/customers/presentation/phone_key_backfill_button.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Used for the button's height, its placement and the room kept free under the results; these have
// to agree, or the button would cover the last card.
constexpr int fabMargin = 16;
constexpr int fabHeight = 56;

} // namespace

CustomersScreen::CustomersScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_s(*container.read(sProvider))
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("customers-screen"));

    m_header = new PageHeader(m_s.customersTitle(), false, this);
    m_backfill = new PhoneKeyBackfillButton(container, m_header);
    m_header->addAction(m_backfill);
    m_refresh = iconButton(
        QStringLiteral("refresh"), m_s.refresh(), QStringLiteral("customers-refresh"), m_header);
    m_header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });

    // The field lines up with the cards below it.
    auto *searchRow = new QWidget;
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 4, 16, 0);
    m_search = listSearchField(m_s.customersSearchHint(), m_s.customersClearSearch(),
        QStringLiteral("customers-search"), searchRow, &m_clear);
    searchLayout->addWidget(m_search);
    connect(m_clear, &QAction::triggered, this, [this] { clearSearch(); });
    // Only the user's edits search: emptying the field in code must not start a timer.
    connect(m_search, &QLineEdit::textEdited, this, &CustomersScreen::onSearchChanged);
    // textChanged also fires for setText() and clear(), so the clear action follows the text
    // however it was changed.
    connect(m_search, &QLineEdit::textChanged, this, &CustomersScreen::syncClearButton);

    const S *s = &m_s;
    m_body = new PagedResults({ m_s.customersEmpty(), m_s.retry(), m_s.customersPreviousPage(),
                                  m_s.customersNextPage(),
                                  [s](qint64 page, qint64 pages) { return s->customersPageLabel(page, pages); } },
        QStringLiteral("customers"), this);
    // Room under the results for the floating add button.
    m_body->setBottomReserve(floatingButtonRoom(fabHeight, fabMargin));
    connect(m_body, &PagedResults::retryRequested, this, [this] { reload(); });
    // Both paging handlers count from the page in the answer on hand, with a page below 1 taken as
    // 1: from page 3, previous asks for 2 and next for 4. Without an answer a press does nothing.
    connect(m_body, &PagedResults::previousRequested, this, [this] {
        if (const ListValue value = m_container.read(customersListProvider); value.hasValue())
            setPage(int(std::max<qint64>(value.value().page, 1)) - 1);
    });
    connect(m_body, &PagedResults::nextRequested, this, [this] {
        if (const ListValue value = m_container.read(customersListProvider); value.hasValue())
            setPage(int(std::max<qint64>(value.value().page, 1)) + 1);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(contentColumn(searchRow, ContentWidth::Text, this));
    column->addWidget(m_body, 1);

    m_add = iconTextButton(m_s.customersAdd(), QStringLiteral("person_add"),
        QStringLiteral("customers-add"), QStringLiteral("tonal"), this);
    m_add->setIconSize(QSize(24, 24));
    m_add->setMinimumHeight(fabHeight);
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/customers/create")); });

    // Pull to refresh on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { reload(); });

    // Puts back the query held by the provider, so a screen built anew shows the text its results
    // belong to. setText() does not emit textEdited, so this starts no search.
    const std::optional<QString> held = m_container.read(customersSearchProvider).query;
    m_search->setText(held.value_or(QString()));
    // Set directly, because syncClearButton() does nothing while the text is empty and m_hasText
    // is still false; the action would then never be hidden at the start.
    m_hasText = !m_search->text().isEmpty();
    m_clear->setVisible(m_hasText);

    observe(this, m_container, customersListProvider, [this](const ListValue &value) { showValue(value); });
    placeAddButton();
}

CustomersScreen::~CustomersScreen() = default;

// Waits searchDelay after the last edit before searching. Each edit puts a new handle in
// m_searchTimer in place of the one before, so edits at 0 and 200 ms lead to one search, at 550
// ms.
void CustomersScreen::onSearchChanged(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_searchTimer = m_clock->singleShot(searchDelay, [this, trimmed] {
        // The handle dies with the screen, so a late timer never gets here.
        m_container.read(customersSearchProvider.notifier())
            ->setQuery(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        // A new query has pages of its own; staying on page 7 could point past its last one.
        m_container.read(customersPageProvider.notifier())->setPage(1);
    });
}

// Takes effect at once, without the delay. The timer is cancelled first, or a pending one would
// bring the old query back afterwards. clear() does not emit textEdited, so the providers have to
// be set here.
void CustomersScreen::clearSearch()
{
    m_searchTimer.cancel();
    m_search->clear();
    m_container.read(customersSearchProvider.notifier())->setQuery(std::nullopt);
    m_container.read(customersPageProvider.notifier())->setPage(1);
}

void CustomersScreen::syncClearButton(const QString &text)
{
    const bool hasText = !text.isEmpty();
    // Only a change between empty and not empty matters: typing "a" and then "ab" touches the
    // action once.
    if (hasText == m_hasText)
        return;
    m_hasText = hasText;
    m_clear->setVisible(hasText);
}

// The key has to be stored before the invalidation, since showValue() looks at it when the loading
// value arrives. While progress is on screen there is nothing worth keeping, so no key is stored.
void CustomersScreen::reload()
{
    if (m_showsOutcome)
        m_keepShownFor = currentKey();
    m_container.invalidate(customersListProvider);
}

CustomersScreen::ListKey CustomersScreen::currentKey() const
{
    return ListKey { m_container.read(customersSearchProvider).query,
        m_container.read(customersPageProvider) };
}

void CustomersScreen::setPage(int page)
{
    m_container.read(customersPageProvider.notifier())->setPage(page);
}

// Refreshing page 2 stores the key of page 2, and the loading value that follows leaves the list
// in place. If the user moves to page 3 before the answer, the keys differ and progress is shown
// as for any new page.
void CustomersScreen::showValue(const ListValue &value)
{
    const bool reloadOfShown = m_keepShownFor && *m_keepShownFor == currentKey();
    if (value.isLoading()) {
        if (reloadOfShown)
            return;
        m_keepShownFor.reset();
        m_showsOutcome = false;
        m_body->showLoading();
        return;
    }
    // An answer uses up the mark, so the next load starts without it. reloadOfShown was worked out
    // above because the error branch still needs it after this reset.
    m_keepShownFor.reset();
    m_showsOutcome = true;
    // A failed reload of the page on screen keeps its items under the reason.
    if (value.hasError()) {
        // The full error replaces the content when this was no reload of what is shown, or when
        // showReloadFailure() returns false.
        if (!reloadOfShown
            || !m_body->showReloadFailure(m_s.customersReloadFailed(), value.error()))
            showFailure(value.error());
    } else {
        showData(value.value());
    }
}

// The callback holds its own list and a pointer to the router, so it does not depend on the
// response or on this call still being there. Copying a QList shares its data, so that costs
// little.
void CustomersScreen::showData(const CustomerListResponse &response)
{
    const QList<Customer> items = response.items;
    AppRouter *router = &m_router;
    m_body->showItems(response.page, response.pages, int(items.size()),
        [items, router](int index) -> QWidget * { return new CustomerCard(items[index], *router); });
}

// Status 403 gets a text about permission; other failures are described by userErrorText().
void CustomersScreen::showFailure(const std::exception_ptr &error)
{
    m_body->showError(backendStatusOf(error) == 403
            ? m_s.customersNoPermission()
            : m_s.customersLoadError(userErrorText(error)));
}

void CustomersScreen::placeAddButton()
{
    placeFloatingButton(m_add, fabMargin);
}

// The add button is in no layout, so it has to be placed again after each change of size.
void CustomersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

} // namespace lapidor
