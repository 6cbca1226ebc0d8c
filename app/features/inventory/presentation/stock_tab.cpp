/*
 * Shows the stock levels as a list of cards, with pages for loading or failure and for an empty
 * stock, and a banner when documents were skipped. The data comes from stockProvider, and each
 * change ends in render(), which picks the page. A reload can be forced in two ways that differ in
 * who releases the guard's token: refresh() awaits the load and releases it itself, while
 * reloadGuarded(), used by the buttons, returns at once and leaves the token in m_pendingToken for
 * onStockChanged(). The guard is shared with the materials tab, so a token left behind would block
 * that tab's reloads too.
 */
#include "features/inventory/presentation/stock_tab.h"

#include "core/offline/providers/connectivity_providers.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/banner.h"
#include "core/widgets/card.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/inventory/presentation/inventory_empty_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

QWidget *makeStockCard(const StockItem &item)
{
    auto *card = new Card(nullptr);
    card->setObjectName(QStringLiteral("stock-card"));
    // As tall as its content: a short list leaves the room below empty.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A material to be reordered is marked three times: by this tint, by the icon in front and by
    // the line under the quantity.
    if (item.needsRestock)
        card->setTint(&kit::negativeColor, 0.08);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0); // the card has its own padding
    row->setSpacing(12);
    if (item.needsRestock) {
        auto *warning = new ThemedLabel(&ColorScheme::error, card);
        warning->setObjectName(QStringLiteral("stock-card-warning"));
        warning->setPixmap(
            materialIcon(QStringLiteral("warning_amber"), 24, kit::negativeColor()).pixmap(24, 24));
        row->addWidget(warning, 0, Qt::AlignVCenter);
    }

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // One line each, cut with an ellipsis (the whole text in the tooltip): a card keeps its
    // height in a long list.
    auto *title = new ElidedLabel(&ColorScheme::onSurface, 16, card, QFont::Medium);
    title->setObjectName(QStringLiteral("stock-card-title"));
    title->setFullText(item.code + QStringLiteral(" — ") + item.name);
    title->setToolTip(title->fullText());
    texts->addWidget(title);
    const QString unit = unitLabel(item.uom);
    QString subtitle = QStringLiteral("На складе: ") + displayQuantity(item.available)
        + QLatin1Char(' ') + unit;
    // The reserve is mentioned only when there is one. An available 5 with a reserve of 2 shows
    // the 5 and adds the 2 in brackets; the two numbers are shown as they come, not subtracted.
    if (item.reserved > 0)
        subtitle += QStringLiteral(" (резерв: ") + displayQuantity(item.reserved) + QLatin1Char(')');
    auto *sub = new ElidedLabel(&ColorScheme::onSurfaceVariant, 14, card);
    sub->setObjectName(QStringLiteral("stock-card-subtitle"));
    sub->setFullText(subtitle);
    texts->addWidget(sub);
    // The texts take all the spare width, so a long name is cut before it can push the quantity
    // column aside.
    row->addLayout(texts, 1);

    auto *side = new QVBoxLayout;
    side->setSpacing(0);
    auto *quantity = new ThemedLabel(
        displayQuantity(item.available), &ColorScheme::onSurface, 20, card, QFont::Bold);
    quantity->setObjectName(QStringLiteral("stock-card-quantity"));
    quantity->setAlignment(Qt::AlignRight);
    side->addWidget(quantity);
    auto *uom = new ThemedLabel(unit, &ColorScheme::onSurfaceVariant, 12, card);
    uom->setObjectName(QStringLiteral("stock-card-uom"));
    uom->setAlignment(Qt::AlignRight);
    side->addWidget(uom);
    if (item.needsRestock) {
        auto *restock = new ThemedLabel(
            QStringLiteral("Нужен дозаказ"), &ColorScheme::error, 11, card, QFont::Medium);
        restock->setTone(&kit::negativeColor);
        restock->setObjectName(QStringLiteral("stock-card-restock"));
        restock->setAlignment(Qt::AlignRight);
        side->addWidget(restock);
    }
    // The quantity keeps its unit right under it.
    side->addStretch(1);
    row->addLayout(side);
    return card;
}

StockTab::StockTab(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_guard(container.read(materialsRefreshGuardProvider))
{
    setObjectName(QStringLiteral("inventory-stock-tab"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("stock-progress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_progress->hide();

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("stock-state"));
    // The buttons use the variant that does not wait: there is no caller to resume, and a press
    // during another reload simply does nothing.
    connect(m_state, &StateView::retryRequested, this, &StockTab::reloadGuarded);
    m_list = new LazyColumn(m_pages);
    m_list->setObjectName(QStringLiteral("stock-list"));
    m_empty = new InventoryEmptyPage(QStringLiteral("stock"), QStringLiteral("inventory_2"),
        QStringLiteral("Нет данных об остатках"), m_pages);
    connect(m_empty, &InventoryEmptyPage::refreshRequested, this, &StockTab::reloadGuarded);
    m_pages->addWidget(m_state);
    m_pages->addWidget(m_list);
    m_pages->addWidget(m_empty);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_progress);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("stock-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &StockTab::reloadGuarded);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_pages, 1);

    // Comes after the widgets are built, since the listeners lead to render(), which uses them.
    observe(this, m_container, stockProvider,
        [this](const AsyncValue<StockLoadResult> *previous,
            const AsyncValue<StockLoadResult> &next) { onStockChanged(previous, next); });
    observe(
        this, m_container, tenantIdMissingProvider, [this](bool) { render(); }, false);
    observe(
        this, m_container, connectivityStatusProvider,
        [this](const AsyncValue<QList<LinkKind>> &) { render(); }, false);
}

StockTab::~StockTab()
{
    // Once the tab is gone no listener is left to end a button's reload, and the shared guard
    // would refuse others until the token went stale. A token taken by refresh() is not here; its
    // coroutine releases that one.
    if (m_pendingToken != 0)
        m_guard->release(m_pendingToken);
}

void StockTab::reloadGuarded()
{
    const qint64 token = m_guard->tryAcquire();
    if (token == 0)
        return;
    // Has to be stored before the invalidation below: onStockChanged() compares it when the load
    // starts and again when it ends.
    m_pendingToken = token;
    setRefreshing(true);
    // The stock waits for the list, so it loads again too; the listener releases the token.
    m_container.invalidate(materialsPageProvider);
}

QCoro::Task<void> StockTab::refresh()
{
    // The coroutine may outlive the tab, so it keeps the guard by a shared pointer and checks this
    // QPointer after the wait before touching any member.
    QPointer<StockTab> self(this);
    const std::shared_ptr<RefreshGuard> guard = m_guard;
    ProviderContainer *container = &m_container;
    const qint64 token = guard->tryAcquire();
    // Getting a token proves that an earlier pending one is no longer active, so it is forgotten.
    // With none pending, onStockChanged() leaves the new token to this coroutine.
    if (token != 0)
        m_pendingToken = 0;
    setRefreshing(true);
    try {
        // Without a token another reload is under way: wait for it instead of starting one.
        if (token != 0)
            container->invalidate(materialsPageProvider);
        // Waits for the parsed stock, not just for the page, so the refresh ends when there is
        // something to show. An exception is caught so that the release below still happens.
        co_await container->read(stockProvider.future());
    } catch (...) {
        // The tab shows the failure through the provider's value.
    }
    if (token != 0)
        guard->release(token);
    // onStockChanged() may have cleared the flag already; then there is nothing left to do.
    if (self && self->m_refreshing)
        self->setRefreshing(false);
}

void StockTab::onStockChanged(
    const AsyncValue<StockLoadResult> *previous, const AsyncValue<StockLoadResult> &next)
{
    // Logs a failure once: a later value that carries the same exception pointer does not repeat
    // the message.
    if (next.hasError() && (!previous || previous->error() != next.error()))
        qCCritical(lcInventoryScreen).noquote()
            << QStringLiteral("inventory: не удалось загрузить остатки склада") << next.errorText();
    // Without a previous value no reload can have been confirmed, so the first value is only
    // drawn.
    if (previous) {
        if (next.isLoading()) {
            // Records which token this load began with. In the usual case a button stores token 1,
            // the load starts and 1 is noted here, and the value that ends the load finds both
            // equal and releases 1.
            m_tokenAtLoadStart = m_pendingToken;
            render();
            return;
        }
        // The token is released only while the guard still regards it as active; after 60 seconds
        // it may have been replaced by another tab's.
        if (m_pendingToken != 0 && m_pendingToken == m_guard->activeToken()) {
            // A reload asked for while another load ran is confirmed only by a load's end.
            if (m_pendingToken != m_tokenAtLoadStart && !previous->isLoading()) {
                render();
                return;
            }
            // Reached when the load began with this token, or when a running load has just ended;
            // in the second case the token may have been taken midway, while m_tokenAtLoadStart
            // still holds an older value.
            m_guard->release(m_pendingToken);
            m_pendingToken = 0;
        }
        if (m_refreshing)
            clearRefreshingAfterFrame();
    }
    render();
}

void StockTab::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    render();
}

void StockTab::clearRefreshingAfterFrame()
{
    // A zero timer runs once control is back in the event loop, so the flag is not cleared in the
    // middle of the provider's notification. With this as its context the call is dropped if the
    // tab is destroyed first, and the flag is checked again because refresh() may have cleared it.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshing)
            setRefreshing(false);
    });
}

void StockTab::render()
{
    // Reads the current value instead of taking one as a parameter, so the tab can be redrawn for
    // any reason: new data, the refreshing flag, the organisation or the connection.
    const AsyncValue<StockLoadResult> value = m_container.read(stockProvider);
    const ListLoadView view { m_pages, m_state, m_state, m_reloadFailed,
        QStringLiteral("Не удалось загрузить остатки склада"), QString(),
        [this](const std::exception_ptr &error) {
            m_state->showError(QString(),
                failureNotice(QStringLiteral("Не удалось загрузить остатки склада"), error,
                    QStringLiteral("Не удалось загрузить остатки склада. "
                                   "Проверьте подключение и попробуйте ещё раз.")));
        } };
    // While a retry runs, the error of the load before it is not treated as a failure.
    const bool failed = !value.isLoading() && value.hasError();
    if (!listLoadReady(view, value.isLoading() && !value.hasValue(),
            failed ? value.error() : std::exception_ptr(), m_shown.has_value())) {
        // The bar shows only when an earlier result is there to be refreshed, not during the first
        // load and not over a failure.
        m_progress->setVisible(m_refreshing && m_shown && !failed);
        return;
    }
    if (const StockLoadResult *result = value.valueOrNull()) {
        m_progress->setVisible(m_refreshing);
        if (result->items.isEmpty())
            showEmpty(*result);
        else
            showItems(*result);
        return;
    }
}

void StockTab::showItems(const StockLoadResult &result)
{
    m_pages->setCurrentWidget(m_list);
    // The comparison covers the skipped count as well as the items, so the banner is rebuilt when
    // only the number of unreadable documents has changed. An equal result leaves the cards
    // untouched.
    if (m_shown && *m_shown == result)
        return;
    m_shown = result;
    // Stays null when nothing was skipped, and the list then gets cards alone.
    Banner *banner = nullptr;
    if (result.skipped > 0) {
        banner = new Banner(
            QStringLiteral("Пропущено %1 некорректных записей склада — они не показаны "
                           "в списке. Подробности в логах (inventory_screen).")
                .arg(result.skipped),
            Banner::Tone::Error);
        banner->setObjectName(QStringLiteral("stock-skipped-banner"));
        banner->setIconName(QStringLiteral("warning_amber"));
        QPushButton *again = banner->addAction(QStringLiteral("Обновить"));
        again->setObjectName(QStringLiteral("stock-skipped-refresh"));
        connect(again, &QPushButton::clicked, this, &StockTab::reloadGuarded);
    }
    // The callback keeps its own copy of the items, as it builds cards by index after result has
    // gone out of scope.
    const QList<StockItem> items = result.items;
    m_list->setContent(
        banner, int(items.size()), [items](int index) { return makeStockCard(items[index]); });
}

void StockTab::showEmpty(const StockLoadResult &result)
{
    // Stored even though it has no items: a later failure then counts as a failed reload, and
    // cards that return are seen as a change and built.
    m_shown = result;
    // Worked out anew on each render, so the text follows the connection or the organisation while
    // the empty page is on show.
    const EmptyExplanation explanation
        = stockEmptyExplanation(m_container.read(tenantIdMissingProvider),
            isConnectivityOffline(m_container), result.skipped);
    m_empty->setText(explanation.text, explanation.muted);
    m_pages->setCurrentWidget(m_empty);
}

} // namespace lapidor
