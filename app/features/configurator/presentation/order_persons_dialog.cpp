/*
 * Runs a two-step dialog: a list of open orders, then tickable deceased of the chosen order's
 * customer, whose ticked persons come back as prefill data. Provider observers store the latest
 * async value, fill the boxes and call render(), which works out titles, messages, visibility and
 * limits from the stored state alone; an empty m_order means the orders view. chooseOrder() starts
 * an observation of one customer's persons and backToOrders() ends it. On accept the guard stores
 * the picked persons, and pickOrderPersons() copies them out in the finished handler, before the
 * dialog is gone.
 */
#include "features/configurator/presentation/order_persons_dialog.h"

#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/deceased.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/domain/order.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace lapidor {

namespace {

// "в заказе · 12.05.1950 — 03.02.2020 · Северное"
QString orderPersonSubtitle(const Deceased &person, const Order &order)
{
    // Absent parts are skipped, separators included. A person the order does not name, with no
    // dates and no cemetery, gives an empty string, and fillPersons() then adds no subtitle line.
    QStringList parts;
    if (order.deceasedId && person.id == *order.deceasedId)
        parts.append(QStringLiteral("в заказе"));
    const PersonPrefill prefill = personPrefillOf(person);
    QStringList dates;
    // One known date stands alone without the dash: born "12.05.1950" with an empty death date
    // gives just "12.05.1950".
    for (const QString &date : { prefill.born, prefill.died })
        if (!date.isEmpty())
            dates.append(date);
    if (!dates.isEmpty())
        parts.append(dates.join(QStringLiteral(" — ")));
    const QString cemetery = person.cemetery.value_or(QString()).trimmed();
    if (!cemetery.isEmpty())
        parts.append(cemetery);
    return parts.join(QStringLiteral(" · "));
}

void clearOrderPersonsBox(QWidget *box)
{
    // deleteLater() frees the widgets only once control is back in the event loop, so they are
    // hidden first; otherwise the old entries would still take room beside the new ones added in
    // the same call. Only direct children are walked, as nested widgets go with their parents.
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
}

// The orders, then the persons of the chosen order's customer.
class OrderPersonsDialog : public InWindowDialog
{
public:
    OrderPersonsDialog(QWidget *anchor, ProviderContainer &container)
        : InWindowDialog(anchor)
        , m_container(container)
    {
        setObjectName(QStringLiteral("order-persons-dialog"));
        auto *content = new QWidget;
        // Keeps a margin in a narrow window: at 1000 px the minimum is 420, at 400 px it is 400 -
        // 96 = 304.
        content->setMinimumWidth(qMin(420, anchor->window()->width() - 96));
        auto *layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        m_spinner = new QWidget(content);
        m_spinner->setObjectName(QStringLiteral("order-persons-loading"));
        m_spinner->setFixedHeight(80);
        auto *spinnerLayout = new QVBoxLayout(m_spinner);
        spinnerLayout->addWidget(new ProgressRing(m_spinner), 0, Qt::AlignCenter);
        layout->addWidget(m_spinner);
        m_message = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 14, content);
        m_message->setObjectName(QStringLiteral("order-persons-message"));
        m_message->setWordWrap(true);
        m_message->setTextFormat(Qt::PlainText);
        layout->addWidget(m_message);
        m_orders = new QWidget(content);
        m_orders->setObjectName(QStringLiteral("order-persons-orders"));
        // The layout installs itself on the widget passed as parent, so no pointer is kept and
        // later code reaches it through layout().
        new QVBoxLayout(m_orders);
        m_orders->layout()->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_orders);
        m_persons = new QWidget(content);
        m_persons->setObjectName(QStringLiteral("order-persons-persons"));
        new QVBoxLayout(m_persons);
        m_persons->layout()->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_persons);
        setContent(content);

        m_otherOrder = addAction(QStringLiteral("Другой заказ"), ActionRole::Other);
        m_otherOrder->setObjectName(QStringLiteral("order-persons-other"));
        connect(m_otherOrder, &QPushButton::clicked, this, [this] { backToOrders(); });
        addAction(QStringLiteral("Отмена"), ActionRole::Cancel)
            ->setObjectName(QStringLiteral("order-persons-cancel"));
        m_submit = addAction(QString(), ActionRole::Confirm);
        m_submit->setObjectName(QStringLiteral("order-persons-submit"));
        // This is the one place that writes m_result, so it stays empty unless at least one person
        // was ticked when the dialog was accepted.
        setAcceptGuard([this] {
            if (m_selected.isEmpty())
                return false;
            m_result = submitted();
            return true;
        });

        // Observed only after the widgets and buttons exist, because the callback fills m_orders
        // and render() touches nearly all of them.
        observe(this, m_container, openOrdersForAddProvider,
            [this](const AsyncValue<QList<Order>> &value) {
                m_ordersValue = value;
                // A value that is still reloading leaves the present tiles alone; they are rebuilt
                // once the new list has settled.
                if (value.hasValue() && !value.isLoading())
                    fillOrders(value.value());
                render();
            });
        render();
    }

    std::optional<QList<PersonPrefill>> result() const { return m_result; }

private:
    void fillOrders(const QList<Order> &orders)
    {
        clearOrderPersonsBox(m_orders);
        for (const Order &order : orders) {
            auto *tile = new ListTile(order.orderNumber, m_orders);
            tile->setObjectName(QStringLiteral("order-persons-order"));
            tile->setLeadingIcon(QStringLiteral("receipt"));
            tile->setSubtitle(order.customer ? order.customer->fullName : orderStatusLabel(order.status));
            // The order is captured by value: the tile can be activated long after the list passed
            // to fillOrders() is gone.
            connect(tile, &ListTile::activated, this, [this, order] { chooseOrder(order); });
            m_orders->layout()->addWidget(tile);
        }
    }

    void chooseOrder(const Order &order)
    {
        m_order = order;
        m_ordered.reset();
        m_selected.clear();
        // Reset before observing, so that an error or data left from a previously chosen customer
        // is not shown under this order.
        m_deceasedValue = AsyncValue<QList<Deceased>>::loading();
        // A separate owner for this observation lets backToOrders() end it alone while the dialog
        // and its orders observation live on.
        m_watch = new QObject(this);
        observe(m_watch, m_container, deceasedByCustomerProvider(order.customerId),
            [this](const AsyncValue<QList<Deceased>> &value) {
                m_deceasedValue = value;
                // The order and the preselection are made once, on the first data.
                if (!m_ordered && value.hasValue() && !value.hasError()) {
                    // m_ordered is set first because both the preselection and fillPersons() read
                    // it. Later values skip this branch, so a reload in the background does not
                    // undo the user's ticks.
                    m_ordered = orderPersonsOrder(m_order->deceasedId, value.value());
                    m_selected = preselectedPersons(m_order->deceasedId, *m_ordered);
                    fillPersons();
                }
                render();
            });
        render();
        focusFirstTick();
    }

    void backToOrders()
    {
        // The watch goes before m_order is reset: its callback dereferences m_order, which would
        // be empty by then.
        delete m_watch;
        m_watch = nullptr;
        m_order.reset();
        m_ordered.reset();
        m_selected.clear();
        clearOrderPersonsBox(m_persons);
        // The boxes are already due for deletion, and render() walks m_ticks, so the pointers must
        // be dropped before it runs.
        m_ticks.clear();
        render();
    }

    // Needs both m_order and m_ordered set, as it dereferences them without a check. An empty list
    // leaves the box bare and render() shows a message in its place.
    void fillPersons()
    {
        clearOrderPersonsBox(m_persons);
        m_ticks.clear();
        if (m_ordered->isEmpty())
            return;
        auto *hint = new ThemedLabel(QStringLiteral("Слева направо, не больше 4"),
            &ColorScheme::onSurfaceVariant, 12, m_persons);
        m_persons->layout()->addWidget(hint);
        for (const Deceased &person : *m_ordered) {
            auto *entry = new QWidget(m_persons);
            entry->setObjectName(QStringLiteral("order-persons-person"));
            auto *entryLayout = new QVBoxLayout(entry);
            entryLayout->setContentsMargins(0, 4, 0, 4);
            entryLayout->setSpacing(0);
            auto *tick = new QCheckBox(person.fullName, entry);
            tick->setObjectName(QStringLiteral("order-persons-tick"));
            tick->setProperty("deceasedId", person.id);
            // Checked before toggled is connected, so the preselection does not run the handler
            // once for each person.
            tick->setChecked(m_selected.contains(person.id));
            entryLayout->addWidget(tick);
            const QString subtitle = orderPersonSubtitle(person, *m_order);
            if (!subtitle.isEmpty()) {
                auto *sub = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 12, entry);
                sub->setTextFormat(Qt::PlainText);
                entryLayout->addWidget(sub);
            }
            const QString id = person.id;
            // Each toggle renders again, because the count on the button and the lock on the other
            // boxes depend on the whole selection.
            connect(tick, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on)
                    m_selected.insert(id);
                else
                    m_selected.remove(id);
                render();
            });
            m_ticks.append(tick);
            m_persons->layout()->addWidget(entry);
        }
    }

    void focusFirstTick()
    {
        // While the persons are still loading there are no ticks, and the focus stays where it is.
        if (!m_ticks.isEmpty())
            m_ticks.first()->setFocus(Qt::OtherFocusReason);
    }

    QList<PersonPrefill> submitted() const
    {
        QList<PersonPrefill> persons;
        // Walks m_ordered rather than m_selected: a QSet has no stable order, while the result
        // must keep the left-to-right order on the stela.
        for (const Deceased &person : m_ordered.value_or(QList<Deceased>()))
            if (m_selected.contains(person.id))
                persons.append(personPrefillOf(person));
        return persons;
    }

    // Reads the state without changing it, so it can be called after each change, in either view.
    // At most one of the spinner and the message is shown.
    void render()
    {
        const bool ordersView = !m_order;
        bool loading = false;
        QString message;
        if (ordersView) {
            setTitle(QStringLiteral("Усопшие из заказа"));
            // An error counts only once loading has ended. During a retry the spinner shows if
            // there is no value yet; an earlier value keeps its list on screen.
            if (m_ordersValue.hasError() && !m_ordersValue.isLoading())
                message = failureNotice(QStringLiteral("Заказы не загрузились"), m_ordersValue.error());
            else if (!m_ordersValue.hasValue())
                loading = true;
            else if (m_ordersValue.value().isEmpty())
                message = QStringLiteral("Открытых заказов нет");
        } else {
            setTitle(QStringLiteral("Персоны на стеле · ") + m_order->orderNumber);
            // Once the persons have been listed, a later failure of the provider is not reported
            // and the list stays usable.
            if (!m_ordered) {
                if (m_deceasedValue.hasError() && !m_deceasedValue.isLoading())
                    message = failureNotice(
                        QStringLiteral("Усопшие клиента не загрузились"), m_deceasedValue.error());
                else
                    loading = true;
            } else if (m_ordered->isEmpty()) {
                message = QStringLiteral("У клиента заказа нет усопших — добавьте их в карточке клиента");
            }
        }
        m_spinner->setVisible(loading);
        m_message->setText(message);
        m_message->setVisible(!message.isEmpty());
        m_orders->setVisible(ordersView && !loading && message.isEmpty());
        m_persons->setVisible(!ordersView && m_ordered && !m_ordered->isEmpty());
        m_otherOrder->setVisible(!ordersView);
        m_submit->setVisible(!ordersView);
        const int count = int(m_selected.size());
        m_submit->setText(QStringLiteral("Подставить (%1)").arg(count));
        m_submit->setEnabled(count >= 1);
        // At the limit only the unticked boxes are locked, so a choice can still be undone. With a
        // limit of 4 and 4 ticked, the rest are disabled; unticking one makes the count 3 and
        // enables them again.
        for (QCheckBox *tick : std::as_const(m_ticks))
            tick->setEnabled(tick->isChecked() || count < maxOrderPersons);
    }

    ProviderContainer &m_container;
    AsyncValue<QList<Order>> m_ordersValue = AsyncValue<QList<Order>>::loading();
    AsyncValue<QList<Deceased>> m_deceasedValue = AsyncValue<QList<Deceased>>::loading();
    std::optional<Order> m_order;
    // Empty until the first data arrives; an empty list inside it means the customer has no
    // deceased. render() shows the spinner or an error for the first case and a message for the
    // second.
    std::optional<QList<Deceased>> m_ordered;
    // Ids of the ticked persons, kept in step with the check boxes by their toggled handlers.
    QSet<QString> m_selected;
    std::optional<QList<PersonPrefill>> m_result;
    QPointer<QObject> m_watch;
    QWidget *m_spinner;
    ThemedLabel *m_message;
    QWidget *m_orders;
    QWidget *m_persons;
    // Not owned: the boxes belong to m_persons, so this list is cleared whenever that box is.
    QList<QCheckBox *> m_ticks;
    QPushButton *m_otherOrder;
    QPushButton *m_submit;
};

} // namespace

QCoro::Task<std::optional<QList<PersonPrefill>>> pickOrderPersons(
    QWidget *anchor, ProviderContainer &container)
{
    auto *dialog = new OrderPersonsDialog(anchor, container);
    // The dialog deletes itself once closed: take the result as it closes.
    auto result = std::make_shared<std::optional<QList<PersonPrefill>>>();
    // The handler and the coroutine each hold a share of the result, so it outlives the dialog.
    // After the await below, the dialog pointer must not be used.
    QObject::connect(dialog, &InWindowDialog::finished, dialog,
        [dialog, result](bool accepted) {
            if (accepted)
                *result = dialog->result();
        });
    const bool accepted = co_await showInWindow(dialog);
    if (!accepted)
        co_return std::nullopt;
    co_return std::optional<QList<PersonPrefill>>(*result);
}

} // namespace lapidor
