/*
 * Builds the orders page and ties its controls to three providers: the filters, the page number
 * and the list. A control writes a filter or the page, and the observers set up at the end of the
 * constructor bring the result back to the chips and the cards. Search edits and chip taps pass
 * through timers first, while clearing the search and paging write at once. m_shownKey remembers
 * which filters and page the cards belong to, so that a reload can be told from a move to another
 * page.
 */
#include "features/orders/presentation/orders_screen.h"

#include "core/network/backend_rejection.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paged_results.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_card.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// The room reserved under the pager and the placing of the button both use this margin; if they
// differ, the button can cover the pager.
constexpr int ordersFabMargin = 16;
constexpr int ordersFabHeight = 56;

} // namespace

OrdersScreen::OrdersScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("orders-screen"));

    auto *header = new PageHeader(QStringLiteral("Заказы"), false, this);
    m_scan = iconButton(QStringLiteral("qr_code_scanner"), QStringLiteral("Сканировать QR"),
        QStringLiteral("orders-scan"), header);
    header->addAction(m_scan);
    connect(m_scan, &QToolButton::clicked, this, [this] { m_router.push(QStringLiteral("/scan")); });
    m_refresh = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("orders-refresh"), header);
    m_refresh->setToolTip(QString()); // the bar's refresh has no tooltip; its name stays for readers
    header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, [this] { reload(); });

    auto *filters = new QWidget;
    auto *filtersLayout = new QVBoxLayout(filters);
    filtersLayout->setContentsMargins(16, 4, 16, 0);
    filtersLayout->setSpacing(4);
    m_search = listSearchField(QStringLiteral("Поиск по номеру заказа"),
        QStringLiteral("Очистить поиск"), QStringLiteral("orders-search"), filters, &m_clear);
    connect(m_clear, &QAction::triggered, this, [this] { clearSearch(); });
    // Only the user's edits search: emptying the field in code must not start a timer.
    connect(m_search, &QLineEdit::textEdited, this, &OrdersScreen::onSearchChanged);
    connect(m_search, &QLineEdit::textChanged, this, &OrdersScreen::syncClearButton);
    filtersLayout->addWidget(m_search);

    auto *strip = new HorizontalStrip(32, 8, filters);
    strip->setObjectName(QStringLiteral("orders-status-chips"));
    m_chipGroup = new QButtonGroup(this);
    m_chipGroup->setExclusive(true);
    const auto addChip = [&](const QString &text, const QString &name, std::optional<OrderStatus> status) {
        auto *chip = new Chip(text, Chip::Kind::Choice);
        chip->setObjectName(name);
        chip->setCheckable(true);
        m_chipGroup->addButton(chip);
        // A tap on the chosen chip chooses it again: a chip never switches itself off.
        connect(chip, &Chip::clicked, this, [this, status] { onStatusSelected(status); });
        strip->addItem(chip);
        return chip;
    };
    m_allChip = addChip(QStringLiteral("Все"), QStringLiteral("orders-status-all"), std::nullopt);
    for (const OrderStatus status : allOrderStatuses()) {
        m_statusChips.append(addChip(orderStatusShortLabel(status),
            QStringLiteral("orders-status-") + orderStatusWireName(status), status));
    }
    filtersLayout->addWidget(strip);

    m_body = new PagedResults({ QStringLiteral("Нет заказов"), QStringLiteral("Повторить"),
                                  QStringLiteral("Предыдущая страница"),
                                  QStringLiteral("Следующая страница"), &OrdersScreen::pageLabel },
        QStringLiteral("orders"), this);
    // Room under the pager for the floating create button.
    m_body->setBottomReserve(floatingButtonRoom(ordersFabHeight, ordersFabMargin));
    connect(m_body, &PagedResults::retryRequested, this, [this] { reload(); });
    connect(m_body, &PagedResults::previousRequested, this, [this] { stepPage(-1); });
    connect(m_body, &PagedResults::nextRequested, this, [this] { stepPage(1); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(filters, ContentWidth::Text, this));
    column->addWidget(m_body, 1);

    // Made after the header, filters and results, since Qt stacks later siblings above earlier
    // ones. No layout manages it, so it is placed by hand here and again after each resize.
    m_create = iconTextButton(QStringLiteral("Создать заказ"), QStringLiteral("add"),
        QStringLiteral("orders-create"), QStringLiteral("tonal"), this);
    m_create->setIconSize(QSize(24, 24));
    m_create->setMinimumHeight(ordersFabHeight);
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/orders/create")); });

    // setText emits textChanged but not textEdited, so restoring the held search starts no timer.
    // With an empty search syncClearButton sees no change and does nothing, so the first
    // visibility of the clear action is set here by hand.
    const OrdersFilters held = m_container.read(ordersFiltersProvider);
    m_search->setText(held.search.value_or(QString()));
    m_hasText = !m_search->text().isEmpty();
    m_clear->setVisible(m_hasText);

    // A search write can notify while a tapped chip still waits: typing at 0 ms and a tap at 100
    // ms write at 350 and 400 ms. Without the check the chips would jump back to the old status in
    // between.
    observe(this, m_container, ordersFiltersProvider, [this](const OrdersFilters &filters) {
        if (!m_statusPending)
            showChips(filters.status);
    });
    observe(this, m_container, ordersListProvider,
        [this](const AsyncValue<OrderListResponse> &value) { showValue(value); });
    placeCreateButton();
}

OrdersScreen::~OrdersScreen() = default;

QString OrdersScreen::pageLabel(qint64 page, qint64 pages)
{
    if (pages < page)
        return QStringLiteral("Страница %1").arg(page);
    return QStringLiteral("Страница %1 из %2").arg(page).arg(pages);
}

void OrdersScreen::onSearchChanged(const QString &text)
{
    // Each edit replaces the handle of the one before, so "12" typed at 0 ms and "123" at 200 ms
    // end in one write of "123" at 550 ms. The text is trimmed and captured now, not read from the
    // field when the timer fires.
    const QString trimmed = text.trimmed();
    // The handle dies with the screen, so a late timer never gets here.
    m_searchTimer = m_clock->singleShot(searchDelay, [this, trimmed] {
        // Text of spaces alone becomes no filter rather than an empty one.
        m_container.read(ordersFiltersProvider.notifier())
            ->setSearch(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        // The page held so far belongs to the old result and may lie past the end of the new one.
        setPage(1);
    });
}

void OrdersScreen::clearSearch()
{
    // A waiting timer still holds the text typed before and would write it back after the clear,
    // so it is cancelled first.
    m_searchTimer.cancel();
    m_search->clear();
    m_container.read(ordersFiltersProvider.notifier())->setSearch(std::nullopt);
    setPage(1);
}

void OrdersScreen::syncClearButton(const QString &text)
{
    const bool hasText = !text.isEmpty();
    if (hasText == m_hasText)
        return;
    m_hasText = hasText;
    m_clear->setVisible(hasText);
}

void OrdersScreen::onStatusSelected(std::optional<OrderStatus> status)
{
    // The flag is needed beside m_pendingStatus, because an empty optional there is a real choice:
    // the chip for all orders.
    m_statusPending = true;
    m_pendingStatus = status;
    showChips(status);
    m_statusTimer = m_clock->singleShot(statusDelay, [this] {
        const std::optional<OrderStatus> chosen = m_pendingStatus;
        m_container.read(ordersFiltersProvider.notifier())->setStatus(chosen);
        setPage(1);
        // Dropped only after both writes, so a notice of the filters in between leaves the chips
        // alone; then they are set from what the provider holds.
        m_statusPending = false;
        m_pendingStatus.reset();
        showChips(m_container.read(ordersFiltersProvider).status);
    });
}

void OrdersScreen::showChips(std::optional<OrderStatus> status)
{
    if (!status) {
        m_allChip->setChecked(true);
        return;
    }
    // A status missing from allOrderStatuses() gives -1 and leaves the chips as they were.
    const qsizetype index = allOrderStatuses().indexOf(*status);
    if (index >= 0 && index < m_statusChips.size())
        m_statusChips[index]->setChecked(true);
}

void OrdersScreen::reload()
{
    // Filters and page stay as they are, so currentKey() still equals m_shownKey and showValue
    // keeps the cards while the list loads.
    m_container.invalidate(ordersListProvider);
}

void OrdersScreen::setPage(int page)
{
    m_container.read(ordersPageProvider.notifier())->setPage(page);
}

void OrdersScreen::stepPage(int delta)
{
    // Steps from the page the response reports and counts a page below 1 as 1: a reported 0 and a
    // step of +1 ask for page 2. While the list holds an error, steps are ignored.
    const AsyncValue<OrderListResponse> value = m_container.read(ordersListProvider);
    if (value.hasValue() && !value.hasError())
        setPage(int(std::max<qint64>(value.value().page, 1) + delta));
}

OrdersScreen::ListKey OrdersScreen::currentKey() const
{
    return ListKey { m_container.read(ordersFiltersProvider),
        m_container.read(ordersPageProvider) };
}

void OrdersScreen::showValue(const AsyncValue<OrderListResponse> &value)
{
    // With page 1 on screen, a move to page 2 makes the keys differ and the cards give way to the
    // loading view; a refresh of page 1 leaves them.
    const bool reloadOfShown = m_shownKey && *m_shownKey == currentKey();
    if (value.isLoading()) {
        if (reloadOfShown)
            return;
        m_shownKey.reset();
        m_body->showLoading();
        return;
    }
    if (value.hasError()) {
        // A failed reload of the page on screen keeps its items under the reason.
        if (reloadOfShown
            && m_body->showReloadFailure(QStringLiteral("Заказы не загрузились"), value.error()))
            return;
        // Forgotten along with the cards, so that a retry shows loading instead of passing for a
        // reload of something on screen.
        m_shownKey.reset();
        showFailure(value.error());
        return;
    }
    m_shownKey = currentKey();
    showData(value.value());
}

void OrdersScreen::showData(const OrderListResponse &response)
{
    // Cards are made after this call too, so the maker holds its own copy of the list, whose data
    // Qt shares, and a plain pointer to the router, which must outlive the cards.
    const QList<Order> orders = response.orders;
    AppRouter *router = &m_router;
    m_body->showItems(response.page, response.pages, int(orders.size()),
        [orders, router](int index) -> QWidget * { return new OrderCard(orders[index], *router); });
}

void OrdersScreen::showFailure(const std::exception_ptr &error)
{
    m_body->showError(backendStatusOf(error) == 403
            ? QStringLiteral("Недостаточно прав для просмотра заказов")
            : QStringLiteral("Ошибка загрузки: ") + userErrorText(error));
}

void OrdersScreen::placeCreateButton()
{
    placeFloatingButton(m_create, ordersFabMargin);
}

void OrdersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCreateButton();
}

} // namespace lapidor
