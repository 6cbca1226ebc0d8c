#include "features/orders/presentation/orders_screen.h"

#include "core/network/backend_api_exception.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_card.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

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
    m_search = new QLineEdit(filters);
    m_search->setObjectName(QStringLiteral("orders-search"));
    m_search->setPlaceholderText(QStringLiteral("Поиск по номеру заказа"));
    m_search->setAccessibleName(QStringLiteral("Поиск по номеру заказа"));
    m_search->setMinimumHeight(56);
    m_search->addAction(materialIcon(QStringLiteral("search"), 24), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(materialIcon(QStringLiteral("clear"), 24), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("orders-search-clear"));
    m_clear->setToolTip(QStringLiteral("Очистить поиск"));
    m_clear->setText(QStringLiteral("Очистить поиск"));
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

    m_body = new QStackedWidget(this);
    m_state = new StateView(m_body);
    m_state->setObjectName(QStringLiteral("orders-state"));
    m_state->retryButton()->setText(QStringLiteral("Повторить"));
    connect(m_state, &StateView::retryRequested, this, [this] { reload(); });
    m_body->addWidget(m_state);

    m_dataPage = new QWidget(m_body);
    auto *dataLayout = new QVBoxLayout(m_dataPage);
    // Room under the pager for the floating create button.
    dataLayout->setContentsMargins(0, 0, 0, ordersFabHeight + ordersFabMargin);
    dataLayout->setSpacing(0);
    m_results = new QStackedWidget(m_dataPage);
    m_list = new LazyColumn(m_results);
    m_list->setObjectName(QStringLiteral("orders-list"));
    m_empty = new ThemedLabel(QStringLiteral("Нет заказов"), &ColorScheme::onSurfaceVariant, 16, m_results);
    m_empty->setObjectName(QStringLiteral("orders-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_results->addWidget(m_list);
    m_results->addWidget(m_empty);
    m_paging = new PagingBar(QStringLiteral("Предыдущая страница"),
        QStringLiteral("Следующая страница"), QStringLiteral("orders"), m_dataPage);
    connect(m_paging, &PagingBar::previousRequested, this, [this] { stepPage(-1); });
    connect(m_paging, &PagingBar::nextRequested, this, [this] { stepPage(1); });
    dataLayout->addWidget(m_results, 1);
    dataLayout->addWidget(m_paging);
    m_body->addWidget(m_dataPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(filters, ContentWidth::Text, this));
    column->addWidget(m_body, 1);

    m_create = iconTextButton(QStringLiteral("Создать заказ"), QStringLiteral("add"),
        QStringLiteral("orders-create"), QStringLiteral("tonal"), this);
    m_create->setIconSize(QSize(24, 24));
    m_create->setMinimumHeight(ordersFabHeight);
    m_create->setCursor(Qt::PointingHandCursor);
    connect(m_create, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/orders/create")); });

    const OrdersFilters held = m_container.read(ordersFiltersProvider);
    m_search->setText(held.search.value_or(QString()));
    m_hasText = !m_search->text().isEmpty();
    m_clear->setVisible(m_hasText);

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
    const QString trimmed = text.trimmed();
    // The handle dies with the screen, so a late timer never gets here.
    m_searchTimer = m_clock->singleShot(searchDelay, [this, trimmed] {
        m_container.read(ordersFiltersProvider.notifier())
            ->setSearch(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        setPage(1);
    });
}

void OrdersScreen::clearSearch()
{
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
    m_statusPending = true;
    m_pendingStatus = status;
    showChips(status);
    m_statusTimer = m_clock->singleShot(statusDelay, [this] {
        const std::optional<OrderStatus> chosen = m_pendingStatus;
        m_container.read(ordersFiltersProvider.notifier())->setStatus(chosen);
        setPage(1);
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
    const qsizetype index = allOrderStatuses().indexOf(*status);
    if (index >= 0 && index < m_statusChips.size())
        m_statusChips[index]->setChecked(true);
}

void OrdersScreen::reload()
{
    m_container.invalidate(ordersListProvider);
}

void OrdersScreen::setPage(int page)
{
    m_container.read(ordersPageProvider.notifier())->setPage(page);
}

void OrdersScreen::stepPage(int delta)
{
    const AsyncValue<OrderListResponse> value = m_container.read(ordersListProvider);
    if (value.hasValue() && !value.hasError())
        setPage(int(std::max<qint64>(value.value().page, 1) + delta));
}

void OrdersScreen::showValue(const AsyncValue<OrderListResponse> &value)
{
    if (value.isLoading()) {
        m_state->showLoading();
        m_body->setCurrentWidget(m_state);
        return;
    }
    if (value.hasError())
        showFailure(value.error());
    else
        showData(value.value());
}

void OrdersScreen::showData(const OrderListResponse &response)
{
    const qint64 page = std::max<qint64>(response.page, 1);
    const QList<Order> orders = response.orders;
    if (orders.isEmpty()) {
        m_list->setContent(nullptr, 0, {});
        m_results->setCurrentWidget(m_empty);
    } else {
        AppRouter *router = &m_router;
        m_list->setContent(nullptr, int(orders.size()),
            [orders, router](int index) -> QWidget * { return new OrderCard(orders[index], *router); });
        m_results->setCurrentWidget(m_list);
    }
    if (response.pages >= 2 || page > 1)
        m_paging->showPage(page, response.pages, pageLabel(page, response.pages));
    else
        m_paging->hide();
    m_body->setCurrentWidget(m_dataPage);
}

void OrdersScreen::showFailure(const std::exception_ptr &error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        if (e.statusCode() == 403)
            message = QStringLiteral("Недостаточно прав для просмотра заказов");
    } catch (...) {
    }
    if (message.isEmpty())
        message = QStringLiteral("Ошибка загрузки: ") + userErrorText(error);
    m_state->showError(message);
    m_body->setCurrentWidget(m_state);
}

void OrdersScreen::placeCreateButton()
{
    m_create->adjustSize();
    const QSize size = m_create->sizeHint();
    m_create->setGeometry(width() - size.width() - ordersFabMargin,
        height() - size.height() - ordersFabMargin, size.width(), size.height());
    m_create->raise();
}

void OrdersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCreateButton();
}

} // namespace lapidor
