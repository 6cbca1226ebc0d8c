/*
 * Lets the user search for an order and hands the choice to a waiting coroutine. Typed text passes
 * a delay, becomes m_query, and watchResults then swaps the provider subscription to that query.
 * Each state that arrives goes to showResults, which turns the stack to progress or failure, to
 * the "nothing found" text or to the rows. Activating a row emits picked, which closes the sheet
 * and stores the choice; showOrderPicker returns it after the sheet has finished.
 */
#include "features/orders/presentation/order_picker_sheet.h"

#include "core/async/shared_future.h"
#include "core/state/consumer.h"
#include "core/utils/display_text.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/section_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/order_picker_providers.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The text tells users how the search behaves, so it has to change together with the search of the
// provider. The page size comes from the shared constant and cannot drift from it.
QString pickerNothingFoundText(const QString &query)
{
    return QStringLiteral("По запросу «") + query
        + QStringLiteral("» ничего не найдено.\n\nПоиск идёт по началу номера заказа. "
                         "По имени клиента — только среди последних ")
        + QString::number(orderPickerPageSize)
        + QStringLiteral(" заказов, поэтому старый заказ лучше искать по номеру.");
}

// One line: a text from the server may hold line breaks.
QString pickerOneLine(QString text)
{
    text = displayText(text);
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

} // namespace

QString orderLabel(const Order &order)
{
    // A missing customer and a name of blanks only both end as an empty string, so neither leaves
    // a dangling separator after the number.
    const QString name = order.customer ? order.customer->fullName.trimmed() : QString();
    if (name.isEmpty())
        return order.orderNumber;
    return order.orderNumber + QStringLiteral(" \u00B7 ") + name;
}

OrderPickerSheet::OrderPickerSheet(ProviderContainer &container, bool allowNone, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_allowNone(allowNone)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("order-picker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    auto *title = new ThemedLabel(QStringLiteral("Выбор заказа"), &ColorScheme::onSurface, 22, this, QFont::Bold);
    title->setObjectName(QStringLiteral("order-picker-title"));
    column->addWidget(title);

    m_search = new FormTextField(QStringLiteral("order-picker-search"), QStringLiteral("search"), this);
    m_search->setLabel(QStringLiteral("Номер заказа или клиент"));
    m_search->edit()->setAccessibleName(QStringLiteral("Номер заказа или клиент"));
    // textEdited reports typing only; text set by code would not start a search.
    connect(m_search->edit(), &QLineEdit::textEdited, this, [this] { onQueryChanged(); });
    connect(m_search->edit(), &QLineEdit::returnPressed, this, [this] {
        // Enter does the work at once, so the pending delayed run is dropped; it would find the
        // same query and return.
        m_timer.cancel();
        applyQuery();
    });
    column->addWidget(m_search);

    if (allowNone) {
        auto *none = new ListTile(QStringLiteral("— без заказа —"), this);
        none->setObjectName(QStringLiteral("order-picker-none"));
        none->setLeadingIcon(QStringLiteral("link_off"));
        // An OrderPick without an order is still an answer, "no order", unlike a dismissed sheet,
        // which emits nothing.
        connect(none, &ListTile::activated, this, [this] { Q_EMIT picked(OrderPick {}); });
        column->addWidget(none);
        column->addWidget(new Divider(Qt::Horizontal, this));
    }

    m_results = new QStackedWidget(this);
    // A fixed height keeps the sheet from jumping as progress, text and rows take turns.
    m_results->setFixedHeight(resultsHeight);
    m_state = new StateView(m_results);
    m_state->setObjectName(QStringLiteral("order-picker-state"));
    m_state->retryButton()->setText(QStringLiteral("Повторить"));
    m_state->retryButton()->setProperty("variant", QStringLiteral("text"));
    // m_query is read at the press, so a retry concerns the query now on show and not the one from
    // construction.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(orderPickerSearchProvider(m_query)); });
    m_empty = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, m_results);
    m_empty->setObjectName(QStringLiteral("order-picker-empty"));
    // The text quotes what the user typed; a label left to detect the format could render a query
    // such as "<b>" as markup.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_list = pageScrollArea(new QWidget, QStringLiteral("order-picker-list"), m_results);
    // The sheet paints the ground under the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_results->addWidget(m_state);
    m_results->addWidget(m_empty);
    m_results->addWidget(m_list);
    column->addWidget(m_results);

    // Comes last because showResults writes to the state view, the label and the list made above.
    // m_query is still empty here, so the sheet opens with the results of the empty query.
    watchResults();
}

OrderPickerSheet::~OrderPickerSheet() = default;

// Each edit replaces the timer of the edit before, so the search waits for a pause in typing: keys
// at 0, 200 and 400 ms give one search at 750 ms.
void OrderPickerSheet::onQueryChanged()
{
    // The handle dies with the sheet, so a late timer never gets here.
    m_timer = m_clock->singleShot(searchDelay, [this] { applyQuery(); });
}

void OrderPickerSheet::applyQuery()
{
    const QString query = m_search->text().trimmed();
    // Compared after trimming, so going from "12" to "12 ", or typing a character and deleting it
    // within the delay, keeps the current results and subscription.
    if (query == m_query)
        return;
    // Must be set before watchResults, which picks the provider by it; the "nothing found" text
    // quotes it too.
    m_query = query;
    watchResults();
}

void OrderPickerSheet::watchResults()
{
    // Dropping the old subscription lets the provider of the earlier query go.
    delete m_watch.data();
    // A fresh context object for each query: once the old one is deleted, a late answer to an
    // earlier query cannot overwrite the newer results. As a child of the sheet it also ends with
    // it. On the first run m_watch is null, and deleting null does nothing.
    m_watch = new QObject(this);
    observe(m_watch.data(), m_container, orderPickerSearchProvider(m_query),
        [this](const AsyncValue<QList<Order>> &orders) { showResults(orders); });
}

void OrderPickerSheet::showResults(const AsyncValue<QList<Order>> &orders)
{
    orders.when(
        [this](const QList<Order> &list) {
            if (list.isEmpty()) {
                m_list->setWidget(new QWidget); // drops the rows of the last answer
                // An empty query without results means there are no orders to show, so search
                // advice would be out of place.
                m_empty->setText(m_query.isEmpty() ? QStringLiteral("Заказов пока нет.")
                                                   : pickerNothingFoundText(m_query));
                m_results->setCurrentWidget(m_empty);
                return;
            }
            // At most one page of 30: every row is made at once.
            auto *rows = new QWidget;
            auto *column = new QVBoxLayout(rows);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (qsizetype i = 0; i < list.size(); ++i)
                column->addWidget(resultRow(list[i], i + 1 < list.size()));
            // The stretch takes the spare height, so a few rows stay together at the top.
            column->addStretch(1);
            m_list->setWidget(rows); // deletes the rows shown before
            rows->setAutoFillBackground(false); // setWidget turns it on
            m_results->setCurrentWidget(m_list);
        },
        [this](const std::exception_ptr &error) {
            m_state->showError(QStringLiteral("Не удалось загрузить заказы."), failureReason(error));
            m_results->setCurrentWidget(m_state);
        },
        [this] {
            // Progress and failure only switch the page: rows of the last answer stay in m_list,
            // hidden, until the next list arrives.
            m_state->showLoading();
            m_results->setCurrentWidget(m_state);
        });
}

// Returns a widget without a parent; it gets one when the caller adds it to the layout of the
// rows. The last row is made without a divider, so three orders have two dividers.
QWidget *OrderPickerSheet::resultRow(const Order &order, bool withDivider)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tile = new ListTile(pickerOneLine(orderLabel(order)), row);
    tile->setObjectName(QStringLiteral("order-picker-row-") + order.id);
    const QString address = order.address.value_or(QString()).trimmed();
    if (!address.isEmpty())
        tile->setSubtitle(pickerOneLine(address));
    // The order is captured by value, because the reference belongs to a list that need not
    // outlive this call.
    connect(tile, &ListTile::activated, this, [this, order] { Q_EMIT picked(OrderPick { order }); });
    layout->addWidget(tile);
    if (withDivider)
        layout->addWidget(new Divider(Qt::Horizontal, row));
    return row;
}

BottomSheet *OrderPickerSheet::open(QWidget *anchor, ProviderContainer &container, bool allowNone)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setAccessibleName(QStringLiteral("Выбор заказа"));
    auto *body = new OrderPickerSheet(container, allowNone);
    sheet->setContent(body);
    QPointer<BottomSheet> guard(sheet);
    connect(body, &OrderPickerSheet::picked, sheet, [guard] {
        if (guard)
            guard->close();
    });
    sheet->open();
    return sheet;
}

QCoro::Task<std::optional<OrderPick>> showOrderPicker(
    QWidget *anchor, ProviderContainer &container, bool allowNone)
{
    BottomSheet *sheet = OrderPickerSheet::open(anchor, container, allowNone);
    // Two levels of optional keep the outcomes apart: an empty outer one means dismissed, a set
    // one with no order inside means the "no order" row. It is shared because the slots and this
    // coroutine have separate lifetimes.
    auto choice = std::make_shared<std::optional<OrderPick>>();
    Completer<std::optional<OrderPick>> answer;
    // The cast relies on open() having set an OrderPickerSheet as the content.
    auto *body = static_cast<OrderPickerSheet *>(sheet->content());
    // Slots run in the order they were connected, so the close connected in open() runs before
    // this one stores the choice. Reading the choice directly on finished could therefore find it
    // still empty.
    QObject::connect(body, &OrderPickerSheet::picked, sheet,
        [choice](const OrderPick &pick) { *choice = pick; });
    // The sheet also finishes when it is destroyed with its window. The answer is read after
    // the sheet's own close has run, by when the choice is kept.
    QObject::connect(sheet, &BottomSheet::finished, qApp, [choice, answer]() mutable {
        // Queued to qApp and not to the sheet, since a queued call is dropped when its receiver is
        // destroyed first, and the wait below would then never end.
        QMetaObject::invokeMethod(
            qApp, [choice, answer]() mutable { answer.complete(*choice); }, Qt::QueuedConnection);
    });
    co_return co_await answer.future();
}

} // namespace lapidor
