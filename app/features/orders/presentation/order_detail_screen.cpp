/*
 * Shows one order as a header over two stacked pages: a state view for loading and errors, and a
 * scrolling body of cards. The constructor subscribes to orderProvider, and its values drive the
 * switch: showOrder for data, showState for an error or loading. The first loaded order makes
 * showOrder build the body; later ones refresh the same cards. The order copy in Private is the
 * shared state: button handlers read it at click time and hand it to the dialogs and document
 * coroutines, and showState clears it.
 */
#include "features/orders/presentation/order_detail_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/detached.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/router/screen_registry.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card_header.h"
#include "core/widgets/content_width.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "core/widgets/user_error_text.h"
#include "features/custom_fields/presentation/custom_values_card.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/data/order_realtime.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/presentation/kp_history_screen.h"
#include "features/orders/presentation/order_detail_actions.h"
#include "features/orders/presentation/order_detail_documents.h"
#include "features/orders/presentation/order_detail_header.h"
#include "features/orders/presentation/order_detail_lines.h"
#include "features/orders/presentation/order_document_flow.h"
#include "features/orders/presentation/order_erip_card.h"
#include "features/orders/presentation/order_materials_card.h"
#include "features/orders/presentation/order_payments_card.h"
#include "features/orders/presentation/order_qr_dialog.h"
#include "features/orders/presentation/order_stages_card.h"
#include "features/orders/presentation/order_status_dialog.h"
#include "features/orders/presentation/order_versions_screen.h"
#include "features/orders/presentation/owner_deal_margin.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

// Holds the order copy and plain pointers to widgets that belong to their Qt parents, so deleting
// this object frees none of them. The pointers from scroll down stay null until buildBody runs. It
// sets scroll last, and showOrder takes a non-null scroll as the sign that the body exists.
class OrderDetailScreen::Private
{
public:
    // Empty during loading and after a failed load. Handlers test it before use because the cards
    // outlive it: a reload that reports loading clears the order without destroying them.
    std::optional<Order> order;
    PageHeader *header = nullptr;
    QToolButton *qr = nullptr;
    QToolButton *menu = nullptr;
    QStackedWidget *pages = nullptr;
    StateView *state = nullptr;
    QScrollArea *scroll = nullptr;

    OrderDetailHeaderCard *headerCard = nullptr;
    OrderProgressSection *progress = nullptr;
    OrderStagesCard *stages = nullptr;
    OrderLinesSection *lines = nullptr;
    OrderDocumentsCard *documents = nullptr;
    OrderMaterialsCard *materials = nullptr;
    OwnerDealMargin *margin = nullptr;
    OrderPaymentsCard *payments = nullptr;
    CardHeader *tasksTitle = nullptr;
};

namespace {

// The id goes in as a single encoded path segment. For the id 42 the result is /orders/42, to
// which openMenu appends /edit.
QString orderDetailLocation(const QString &orderId)
{
    return u"/orders/"_s + encodePathSegment(orderId);
}

} // namespace

// Builds the header and the state page; the body waits for the first order. The order subscription
// comes last, so its callback finds the buttons, the page stack and the state view in place.
// container and router are kept as references and must outlive the screen.
OrderDetailScreen::OrderDetailScreen(
    ProviderContainer &container, AppRouter &router, QString orderId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_orderId(std::move(orderId))
    , d(new Private)
{
    setObjectName(u"order-detail-screen"_s);
    d->header = new PageHeader(u"Детали заказа"_s, true, this);
    d->qr = iconButton(u"qr_code"_s, u"QR-код"_s, u"order-detail-qr"_s, d->header);
    d->menu = iconButton(u"more_vert"_s, u"Меню"_s, u"order-detail-menu"_s, d->header);
    d->header->addAction(d->qr);
    d->header->addAction(d->menu);
    d->qr->hide();
    d->menu->hide();
    d->pages = new QStackedWidget(this);
    d->state = new StateView(d->pages);
    d->state->setObjectName(u"order-detail-state"_s);
    d->state->retryButton()->setIcon(materialIcon(u"refresh"_s, 18));
    d->pages->addWidget(d->state);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(d->header);
    column->addWidget(d->pages, 1);

    connect(d->header, &PageHeader::backRequested, this, [this] { m_router.back(u"/orders"_s); });
    connect(d->qr, &QToolButton::clicked, this, [this] {
        if (d->order)
            openOrderQrDialog(this, d->order->id, d->order->orderNumber);
    });
    connect(d->menu, &QToolButton::clicked, this, [this] { openMenu(); });
    // Retry loads nothing by itself: it invalidates the provider, and the outcome comes back
    // through the order subscription below.
    connect(d->state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(orderProvider(m_orderId)); });

    // Both live exactly as long as the screen listens to them.
    observe(this, m_container, orderRealtimeProvider(m_orderId), [](const auto &) {});
    observe(this, m_container, orderVersionRecorderProvider(m_orderId), [](const auto &) {});
    observe(this, m_container, orderProvider(m_orderId), [this](const AsyncValue<Order> &value) {
        value.when([this](const Order &order) { showOrder(order); },
            [this](const std::exception_ptr &error) { showState(error); },
            [this] { showState(nullptr); });
    });
}

OrderDetailScreen::~OrderDetailScreen()
{
    delete d;
}

// The pointer leads into the optional in Private and goes stale when showState resets it. Use it
// at once; don't keep it across a co_await or a return to the event loop.
const Order *OrderDetailScreen::shownOrder() const
{
    return d->order ? &*d->order : nullptr;
}

StateView *OrderDetailScreen::stateView() const
{
    return d->state;
}

QToolButton *OrderDetailScreen::qrButton() const
{
    return d->qr;
}

QToolButton *OrderDetailScreen::menuButton() const
{
    return d->menu;
}

// Clears the order first, so that shownOrder and the card handlers stop seeing the previous one.
// The cards keep their last contents out of view until showOrder refreshes them.
void OrderDetailScreen::showState(const std::exception_ptr &failure)
{
    d->order.reset();
    d->qr->hide();
    d->menu->hide();
    if (failure)
        d->state->showError(u"Не удалось загрузить заказ"_s, failureReason(failure));
    else
        d->state->showLoading(QString());
    d->pages->setCurrentWidget(d->state);
}

// Serves the first load and later reloads alike. The copy is stored before the cards are touched,
// so a handler fired from them already sees the new order.
void OrderDetailScreen::showOrder(const Order &order)
{
    d->order = order;
    if (!d->scroll)
        buildBody();
    d->headerCard->setOrder(order);
    d->progress->setProgress(order.progress);
    d->progress->setVisible(order.progress > 0);
    d->stages->setOrder(order);
    // The card receives the order in any status but is visible only while the order is producing.
    d->stages->setVisible(order.status == OrderStatus::producing);
    d->lines->setOrder(order);
    d->documents->setStatus(order.status);
    d->materials->setOrder(order);
    d->margin->setOrder(order);
    d->payments->setOrderTotals(order.currency, order.totalAmount);
    d->tasksTitle->setTitle(u"Задачи (%1)"_s.arg(order.count ? order.count->tasks : 0));
    d->qr->show();
    d->menu->show();
    d->pages->setCurrentWidget(d->scroll);
}

// Creates the cards in display order and connects their signals. It must run once, since a second
// call would add another body to the stack. The cards kept in Private are filled by showOrder
// afterwards; the others get the order id here and need no later call.
void OrderDetailScreen::buildBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);

    d->headerCard = new OrderDetailHeaderCard(body);
    column->addWidget(d->headerCard);
    d->progress = new OrderProgressSection(body);
    column->addWidget(d->progress);
    d->stages = new OrderStagesCard(m_container, body);
    column->addWidget(d->stages);

    d->lines = new OrderLinesSection(m_container, body);
    connect(d->lines, &OrderLinesSection::addRequested, this, [this] {
        if (d->order)
            launchDetached(
                addOrderLinesFromSheet(this, m_container, *d->order), u"add order lines"_s);
    });
    connect(d->lines, &OrderLinesSection::deleteRequested, this, [this](const OrderItem &item) {
        if (d->order)
            launchDetached(confirmDeleteOrderLine(this, m_container, *d->order, item),
                u"delete an order line"_s);
    });
    column->addWidget(d->lines);

    // Entry points of other features may be absent, and so may single members of them. The
    // documents card is told by a flag whether visitEstimate is set.
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    d->documents = new OrderDocumentsCard(entries && entries->visitEstimate, body);
    connect(d->documents, &OrderDocumentsCard::documentRequested, this, [this](DocumentType type) {
        if (d->order)
            launchDetached(
                openOrderDocument(this, m_container, *d->order, type), u"open an order document"_s);
    });
    connect(d->documents, &OrderDocumentsCard::versionsRequested, this, [this] {
        if (d->order)
            openOrderVersionsScreen(this, m_container, *d->order);
    });
    connect(d->documents, &OrderDocumentsCard::kpHistoryRequested, this, [this] {
        if (d->order)
            openKpHistoryScreen(this, m_container, *d->order);
    });
    // Unlike its neighbours, this handler needs just the id, so it runs without testing for a
    // loaded order.
    connect(d->documents, &OrderDocumentsCard::visitRequested, this, [this] {
        launchDetached(
            addOrderLinesFromVisit(this, m_container, m_orderId), u"lines from a visit"_s);
    });
    column->addWidget(d->documents);

    d->materials = new OrderMaterialsCard(m_container, body);
    column->addWidget(d->materials);
    column->addWidget(new CustomValuesCard(m_container, CustomFieldEntity::order, m_orderId, body));
    if (entries && entries->orderManagerCard) {
        // The factory is given no parent and may return null. A returned widget is put under body,
        // which then owns it.
        if (QWidget *manager = entries->orderManagerCard(m_container, m_orderId)) {
            manager->setParent(body);
            column->addWidget(manager);
        }
    }
    d->margin = new OwnerDealMargin(m_container, body);
    column->addWidget(d->margin);
    d->payments = new OrderPaymentsCard(m_container, m_orderId, body);
    // The card has reloaded the order itself; the totals follow with the new value.
    column->addWidget(d->payments);
    column->addWidget(new OrderEripCard(m_container, m_orderId, body));

    d->tasksTitle = new CardHeader(QString(), body);
    d->tasksTitle->titleLabel()->setObjectName(u"order-tasks-title"_s);
    // The task form is a screen of the production feature: offered once it is registered.
    if (m_router.screens().hasScreen(u"tasks-create"_s)) {
        // The screen check runs once, while the body is built, so a screen registered later
        // doesn't add the button to an open detail.
        QPushButton *addTask = iconTextButton(
            u"Добавить задачу"_s, u"add"_s, u"order-add-task"_s, u"filled"_s, body);
        connect(addTask, &QPushButton::clicked, this, [this] {
            // The id becomes a query value, so it is percent-encoded: a&b turns into a%26b and
            // stays one value. The encoded bytes are ASCII, which makes fromLatin1 lossless.
            m_router.push(u"/tasks/create?orderId="_s
                + QString::fromLatin1(QUrl::toPercentEncoding(m_orderId)));
        });
        d->tasksTitle->addTrailing(addTask);
    }
    column->addWidget(d->tasksTitle);

    QPushButton *status = iconTextButton(
        u"Изменить статус"_s, u"update"_s, u"order-change-status"_s, u"filled"_s, body);
    connect(status, &QPushButton::clicked, this, [this] {
        if (d->order)
            launchDetached(
                showOrderStatusDialog(this, m_container, *d->order), u"order status dialog"_s);
    });
    column->addWidget(status, 0, Qt::AlignRight);
    column->addStretch(1);

    d->scroll = pageScrollArea(
        contentColumn(body, ContentWidth::Text), u"order-detail-scroll"_s, d->pages);
    d->pages->addWidget(d->scroll);
}

// Opens the menu at the header button and returns it to the caller. The queued connection runs the
// handler from the event loop, after the popup's signal has returned, so navigation doesn't start
// in the middle of the emission.
PopupMenu *OrderDetailScreen::openMenu()
{
    PopupMenu *menu = PopupMenu::open(
        d->menu, { { u"edit"_s, u"Редактировать"_s, u"edit"_s } }, u"order-detail"_s);
    connect(
        menu, &PopupMenu::chosen, this,
        [this](const QString &value) {
            // Uses m_orderId, not the order copy, so a choice that arrives after a reload has
            // cleared the copy still leads to this order.
            if (value == u"edit")
                m_router.push(orderDetailLocation(m_orderId) + u"/edit"_s);
        },
        Qt::QueuedConnection);
    return menu;
}

} // namespace lapidor
