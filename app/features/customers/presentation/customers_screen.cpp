#include "features/customers/presentation/customers_screen.h"

#include "core/network/backend_api_exception.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/content_width.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/page_header.h"
#include "core/widgets/paging_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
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
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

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
    m_search = new QLineEdit(searchRow);
    m_search->setObjectName(QStringLiteral("customers-search"));
    m_search->setPlaceholderText(m_s.customersSearchHint());
    m_search->setAccessibleName(m_s.customersSearchHint());
    m_search->setMinimumHeight(56);
    m_search->addAction(materialIcon(QStringLiteral("search"), 24), QLineEdit::LeadingPosition);
    m_clear = m_search->addAction(materialIcon(QStringLiteral("clear"), 24), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("customers-search-clear"));
    m_clear->setToolTip(m_s.customersClearSearch());
    m_clear->setText(m_s.customersClearSearch());
    searchLayout->addWidget(m_search);
    connect(m_clear, &QAction::triggered, this, [this] { clearSearch(); });
    // Only the user's edits search: emptying the field in code must not start a timer.
    connect(m_search, &QLineEdit::textEdited, this, &CustomersScreen::onSearchChanged);
    connect(m_search, &QLineEdit::textChanged, this, &CustomersScreen::syncClearButton);

    m_body = new QStackedWidget(this);
    m_state = new StateView(m_body);
    m_state->setObjectName(QStringLiteral("customers-state"));
    m_state->retryButton()->setText(m_s.retry());
    connect(m_state, &StateView::retryRequested, this, [this] { reload(); });
    m_body->addWidget(m_state);

    m_dataPage = new QWidget(m_body);
    auto *dataLayout = new QVBoxLayout(m_dataPage);
    // Room under the results for the floating add button.
    dataLayout->setContentsMargins(0, 0, 0, fabHeight + fabMargin);
    dataLayout->setSpacing(0);
    m_results = new QStackedWidget(m_dataPage);
    m_list = new LazyColumn(m_results);
    m_list->setObjectName(QStringLiteral("customers-list"));
    m_empty = new ThemedLabel(m_s.customersEmpty(), &ColorScheme::onSurfaceVariant, 16, m_results);
    m_empty->setObjectName(QStringLiteral("customers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_results->addWidget(m_list);
    m_results->addWidget(m_empty);
    m_paging = new PagingBar(m_s.customersPreviousPage(), m_s.customersNextPage(),
        QStringLiteral("customers"), m_dataPage);
    connect(m_paging, &PagingBar::previousRequested, this, [this] {
        if (const ListValue value = m_container.read(customersListProvider); value.hasValue())
            setPage(int(std::max<qint64>(value.value().page, 1)) - 1);
    });
    connect(m_paging, &PagingBar::nextRequested, this, [this] {
        if (const ListValue value = m_container.read(customersListProvider); value.hasValue())
            setPage(int(std::max<qint64>(value.value().page, 1)) + 1);
    });
    dataLayout->addWidget(m_results, 1);
    dataLayout->addWidget(m_paging);
    m_body->addWidget(m_dataPage);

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

    const std::optional<QString> held = m_container.read(customersSearchProvider).query;
    m_search->setText(held.value_or(QString()));
    m_hasText = !m_search->text().isEmpty();
    m_clear->setVisible(m_hasText);

    observe(this, m_container, customersListProvider, [this](const ListValue &value) { showValue(value); });
    placeAddButton();
}

CustomersScreen::~CustomersScreen() = default;

void CustomersScreen::onSearchChanged(const QString &text)
{
    const QString trimmed = text.trimmed();
    m_searchTimer = m_clock->singleShot(searchDelay, [this, trimmed] {
        // The handle dies with the screen, so a late timer never gets here.
        m_container.read(customersSearchProvider.notifier())
            ->setQuery(trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
        m_container.read(customersPageProvider.notifier())->setPage(1);
    });
}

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
    if (hasText == m_hasText)
        return;
    m_hasText = hasText;
    m_clear->setVisible(hasText);
}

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

void CustomersScreen::showValue(const ListValue &value)
{
    if (value.isLoading()) {
        if (m_keepShownFor && *m_keepShownFor == currentKey())
            return;
        m_keepShownFor.reset();
        m_showsOutcome = false;
        m_state->showLoading();
        m_body->setCurrentWidget(m_state);
        return;
    }
    m_keepShownFor.reset();
    m_showsOutcome = true;
    if (value.hasError())
        showFailure(value.error());
    else
        showData(value.value());
}

void CustomersScreen::showData(const CustomerListResponse &response)
{
    const qint64 page = std::max<qint64>(response.page, 1);
    const QList<Customer> items = response.items;
    if (items.isEmpty()) {
        m_list->setContent(nullptr, 0, {});
        m_results->setCurrentWidget(m_empty);
    } else {
        AppRouter *router = &m_router;
        m_list->setContent(nullptr, int(items.size()),
            [items, router](int index) -> QWidget * { return new CustomerCard(items[index], *router); });
        m_results->setCurrentWidget(m_list);
    }
    if (response.pages >= 2 || page > 1)
        m_paging->showPage(page, response.pages, m_s.customersPageLabel(page, response.pages));
    else
        m_paging->hide();
    m_body->setCurrentWidget(m_dataPage);
}

void CustomersScreen::showFailure(const std::exception_ptr &error)
{
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        if (e.statusCode() == 403)
            message = m_s.customersNoPermission();
    } catch (...) {
    }
    if (message.isEmpty())
        message = m_s.customersLoadError(userErrorText(error));
    m_state->showError(message);
    m_body->setCurrentWidget(m_state);
}

void CustomersScreen::placeAddButton()
{
    m_add->adjustSize();
    const QSize size = m_add->sizeHint();
    m_add->setGeometry(width() - size.width() - fabMargin, height() - size.height() - fabMargin,
        size.width(), size.height());
    m_add->raise();
}

void CustomersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

} // namespace lapidor
