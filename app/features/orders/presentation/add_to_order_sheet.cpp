/*
 * Builds the chooser that asks where order lines should go, and turns the user's pick into an
 * awaitable answer. The body observes the open orders and rebuilds its list on each change; the
 * new-order button and the selectable rows all report through one signal. That signal both closes
 * the surrounding sheet and stores the pick, and the sheet's finish then releases the waiting
 * coroutine. A sheet that finishes without a pick yields an empty answer.
 */
#include "features/orders/presentation/add_to_order_sheet.h"

#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/domain/payment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

// The sheet opens at this share of the window's height (the sheet itself stops at 90 %).
constexpr double openHeightShare = 0.6;

QString subtitleFor(int lineCount)
{
    return lineCount == 1 ? u"Выберите заказ или создайте новый"_s
                          : u"Позиций к добавлению: %1"_s.arg(lineCount);
}

// One line of text: a name from the server may hold line breaks.
QString oneLine(QString text)
{
    text = displayText(text);
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

ThemedLabel *centredNote(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(0, 24, 0, 24);
    return label;
}

} // namespace

AddToOrderSheet::AddToOrderSheet(ProviderContainer &container, int lineCount, QWidget *parent)
    : QWidget(parent)
    , m_lineCount(lineCount)
    , m_list(new QVBoxLayout)
{
    setObjectName(u"add-to-order-sheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(12);

    auto *subtitle = new ThemedLabel(subtitleFor(lineCount), &ColorScheme::onSurfaceVariant, 14, this);
    subtitle->setObjectName(u"add-to-order-subtitle"_s);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    auto *create = new QPushButton(u"Создать новый заказ"_s, this);
    create->setObjectName(u"add-to-order-new"_s);
    create->setProperty("variant", u"filled"_s);
    create->setIcon(materialIcon(u"add"_s));
    connect(create, &QPushButton::clicked, this, [this] {
        Q_EMIT chosen(AddToOrderChoice { true, std::nullopt });
    });
    column->addWidget(create);

    auto *heading = new ThemedLabel(u"Открытые заказы"_s, &ColorScheme::onSurface, 16, this, QFont::Medium);
    heading->setObjectName(u"add-to-order-heading"_s);
    heading->setContentsMargins(0, 12, 0, 0);
    column->addWidget(heading);

    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    // m_list was created without a parent; adding it here gives it to the column, which makes this
    // widget the parent of the rows put into it.
    column->addLayout(m_list);
    column->addStretch(1);

    // Comes last because showOrders fills m_list, which has to be in its place by then.
    observe(this, container, openOrdersForAddProvider,
        [this](const AsyncValue<QList<Order>> &orders) { showOrders(orders); });
}

// Empties the list for a rebuild. takeAt hands over the layout item, which must be deleted here,
// but the item does not own its widget, so that is disposed of separately.
void AddToOrderSheet::clearList()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater only takes effect once control is back in the event loop; without
            // hiding, the old row would stay visible beside the new ones until then. The delay
            // also keeps a row alive if the rebuild starts from that row's own signal.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Rebuilds the whole list for the state at hand: rows or an empty note for data, a message for an
// error, a progress ring while loading. Clearing first means that nothing from the previous state
// remains.
void AddToOrderSheet::showOrders(const AsyncValue<QList<Order>> &orders)
{
    clearList();
    orders.when(
        [this](const QList<Order> &list) {
            if (list.isEmpty()) {
                m_list->addWidget(
                    centredNote(u"Нет открытых заказов.\nСоздайте новый."_s, u"add-to-order-empty"_s, this));
                return;
            }
            for (const Order &order : list)
                m_list->addWidget(orderCard(order));
        },
        [this](const std::exception_ptr &error) {
            auto *label = new ThemedLabel(
                u"Ошибка: "_s + userErrorText(error), &ColorScheme::error, 14, this);
            label->setObjectName(u"add-to-order-error"_s);
            label->setWordWrap(true);
            m_list->addWidget(label);
        },
        [this] {
            auto *box = new QWidget(this);
            box->setObjectName(u"add-to-order-loading"_s);
            auto *row = new QHBoxLayout(box);
            row->setContentsMargins(0, 16, 0, 16);
            row->addStretch(1);
            row->addWidget(new CircularProgress(box));
            row->addStretch(1);
            m_list->addWidget(box);
        });
}

// Builds one row. An order that cannot take catalogue lines is still listed, with its currency as
// the explanation, but its tile is disabled and its activation is not connected, so it cannot emit
// a choice.
QWidget *AddToOrderSheet::orderCard(const Order &order)
{
    auto *card = new Card(this);
    card->setObjectName(u"add-to-order-card-"_s + order.id);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tile = new ListTile(order.orderNumber, card);
    tile->setObjectName(u"add-to-order-order"_s);
    tile->setProperty("kitShapeRadius", 12);
    QString subtitle = orderStatusLabel(order.status);
    // The customer is optional; without one the subtitle is the status alone.
    if (order.customer)
        subtitle = oneLine(order.customer->fullName) + u" • "_s + subtitle;
    if (orderAcceptsCatalogLines(order)) {
        tile->setSubtitle(subtitle);
        tile->setTrailingIcon(u"add_shopping_cart"_s);
        // The order is captured by value: the reference points into the list being shown, which
        // may be replaced before the tile is activated.
        connect(tile, &ListTile::activated, this, [this, order] {
            Q_EMIT chosen(AddToOrderChoice { false, order });
        });
    } else {
        tile->setSubtitle(subtitle + QLatin1Char('\n') + u"Валюта заказа — "_s
            + normalizePaymentCurrency(order.currency) + u", цены каталога в "_s
            + QLatin1String(catalogLinesCurrency));
        tile->setTrailingIcon(u"currency_exchange"_s);
        tile->setEnabled(false);
    }
    layout->addWidget(tile);
    return card;
}

// anchor must not be null, as its window is read for the height. The body starts without a parent
// and is handed to the sheet by setContent.
BottomSheet *AddToOrderSheet::open(QWidget *anchor, ProviderContainer &container, int lineCount)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setTitle(u"Добавить в заказ"_s);
    auto *body = new AddToOrderSheet(container, lineCount);
    // The product is cut to whole pixels: a window 801 high gives 480.6 and so a minimum of 480.
    body->setMinimumHeight(int(anchor->window()->height() * openHeightShare));
    sheet->setContent(body);
    QPointer<BottomSheet> guard(sheet);
    connect(body, &AddToOrderSheet::chosen, sheet, [guard] {
        if (guard)
            guard->close();
    });
    sheet->open();
    return sheet;
}

QCoro::Task<std::optional<AddToOrderChoice>> AddToOrderSheet::choose(
    QWidget *anchor, ProviderContainer &container, int lineCount)
{
    BottomSheet *sheet = open(anchor, container, lineCount);
    // Shared by the handlers below, so the pick outlives the sheet. The closing handler was
    // connected in open(), and Qt calls handlers in the order of connection, so close() runs
    // before the pick is stored. That is why the answer is not read directly when the sheet
    // finishes.
    auto choice = std::make_shared<std::optional<AddToOrderChoice>>();
    Completer<std::optional<AddToOrderChoice>> answer;
    // The cast relies on open() having set an AddToOrderSheet as the content; a wrapper put around
    // the body there would break it.
    auto *body = static_cast<AddToOrderSheet *>(sheet->content());
    connect(body, &AddToOrderSheet::chosen, sheet, [choice](const AddToOrderChoice &picked) {
        *choice = picked;
    });
    // The sheet also finishes when it is destroyed with its window. The answer is read after
    // the sheet's own close has run, by when the choice is kept.
    connect(sheet, &BottomSheet::finished, qApp, [choice, answer]() mutable {
        // The queued call runs from the event loop after the current signal handlers have
        // returned, when a pick has been stored. Without a pick the optional is still empty and
        // means dismissed.
        QMetaObject::invokeMethod(
            qApp, [choice, answer]() mutable { answer.complete(*choice); }, Qt::QueuedConnection);
    });
    co_return co_await answer.future();
}

} // namespace lapidor
