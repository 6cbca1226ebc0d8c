/*
 * Searches customers by name as the user types and keeps the id of the chosen one. A changed text
 * starts computeOptions(), which sits out the debounce, reads the search provider and fills the
 * popup; choose() turns a popup row back into a customer. setCustomer() and onCreated() set the id
 * without a search. These paths write the search line too, which can start computeOptions() again,
 * so it stops once it sees an id. The coroutine runs detached: it checks after its waits that the
 * field still exists, and the destructor answers a pending debounce.
 */
#include "features/orders/presentation/order_form_customer_field.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/theme/material_icons.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/suggestion_popup.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/phone_key.h"
#include "features/orders/presentation/order_form_customer_create.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>

namespace lapidor {

namespace {

// Both arguments are taken by value, so the coroutine frame keeps the repository and the query
// alive while the request runs.
QCoro::Task<QList<Customer>> searchOrderCustomers(std::shared_ptr<CustomersRepository> repository, QString query)
{
    const QString trimmed = query.trimmed();
    // A blank query goes out as no filter, so an emptied line asks for the first page of 30
    // customers.
    const CustomerListResponse page = co_await repository->getCustomers(
        trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed), 1,
        OrderFormCustomerField::searchPageSize);
    co_return page.items;
}

// The customers found for a query; dropped when nobody reads it any more.
const ProviderFamily<FutureProvider<QList<Customer>>, QString> orderCustomerSearchProvider
    = FutureProvider<QList<Customer>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &query) {
            return searchOrderCustomers(ref.watch(customersRepositoryProvider), query);
        },
        "orderCustomerSearchProvider");

} // namespace

// The pending answer of one debounce: true once the wait ran out, false when a newer key or
// the field's end cut it short.
struct OrderCustomerSearchWaiter
{
    // Filled while a coroutine is suspended on this waiter. give() empties it before resuming, so
    // the same handle is not resumed twice.
    std::coroutine_handle<> handle;
    std::optional<bool> answer;

    // The first answer stands and later ones are ignored. It is stored before the resume because
    // await_resume() reads it inside h.resume().
    void give(bool value)
    {
        if (answer)
            return;
        answer = value;
        if (const auto h = std::exchange(handle, {}))
            h.resume();
    }
};

namespace {

// Makes a waiter awaitable. With an answer already there the coroutine goes on without suspending,
// otherwise it leaves its handle for give(). The shared pointer keeps the waiter alive during the
// suspension, as the timer holds a weak one.
struct CustomerSearchAwait
{
    std::shared_ptr<OrderCustomerSearchWaiter> waiter;
    bool await_ready() const noexcept { return waiter->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    bool await_resume() const noexcept { return *waiter->answer; }
};

} // namespace

OrderFormCustomerField::OrderFormCustomerField(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_search = new FormTextField(QStringLiteral("order-form-customer"), QStringLiteral("person_search"), this);
    m_search->setLabel(QStringLiteral("Клиент *"));
    m_search->edit()->setPlaceholderText(QStringLiteral("Начните вводить имя (первые буквы)…"));
    column->addWidget(m_search);
    setFocusProxy(m_search->edit());

    // The clear button sits at the end of the search line while a customer is chosen.
    m_clear = new QAction(materialIcon(QStringLiteral("clear"), 24), QStringLiteral("Сбросить"), m_search->edit());
    m_clear->setObjectName(QStringLiteral("order-form-customer-clear"));
    m_clear->setToolTip(QStringLiteral("Сбросить"));
    m_search->edit()->addAction(m_clear, QLineEdit::TrailingPosition);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        const bool had = m_customerId.has_value();
        m_customerId.reset();
        updateClear();
        m_search->setText(QString());
        if (had)
            Q_EMIT customerDropped();
    });

    m_error = new ThemedLabel(QString(), &ColorScheme::error, 12, this);
    m_error->setObjectName(QStringLiteral("order-form-customer-error"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    column->addWidget(m_error);

    m_toggle = iconTextButton(QStringLiteral("Создать нового клиента"), QStringLiteral("add"),
        QStringLiteral("order-form-customer-toggle"), QStringLiteral("text"), this);
    connect(m_toggle, &QPushButton::clicked, this, &OrderFormCustomerField::toggleCreateForm);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);

    m_popup = new SuggestionPopup(this);
    m_popup->setObjectName(QStringLiteral("order-form-customer-options"));
    m_popup->setMaxVisibleRows(5);
    connect(m_popup, &SuggestionPopup::chosen, this, &OrderFormCustomerField::choose);

    // textEdited comes from the user's typing and not from setText(), so setCustomer(), choose()
    // and onCreated() can write the line without dropping the id they have just set.
    connect(m_search->edit(), &QLineEdit::textEdited, this, [this] {
        // Typing over a chosen customer lets it go; the text stays as typed.
        if (m_customerId) {
            m_customerId.reset();
            updateClear();
            Q_EMIT customerDropped();
        }
    });
    // Unlike textEdited, this also reports texts set by code. Several searches may be started in a
    // burst, and the debounce lets the last one through.
    connect(m_search->edit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        Q_EMIT edited();
        launchDetached(computeOptions(text), QStringLiteral("order form customer search"));
    });
}

OrderFormCustomerField::~OrderFormCustomerField()
{
    // The timer's callback captures this, so it is cancelled first. Answering false then resumes a
    // waiting computeOptions() while the members still exist, and it returns without touching
    // them.
    m_debounce.cancel();
    answerWaiter(false);
    // The list lives on the window's layer, not under this field.
    delete m_popup.data();
}

QString OrderFormCustomerField::searchText() const
{
    return m_search->text();
}

QLineEdit *OrderFormCustomerField::searchEdit() const
{
    return m_search->edit();
}

// Hides QWidget::setEnabled(), which is not virtual: a call through a QWidget pointer switches the
// whole widget instead of these parts.
void OrderFormCustomerField::setEnabled(bool enabled)
{
    m_search->setEnabled(enabled);
    m_toggle->setEnabled(enabled);
    if (m_createForm)
        m_createForm->setEnabled(enabled);
}

void OrderFormCustomerField::setCustomer(std::optional<QString> id, const QString &name)
{
    // The id is set before the text, because a changed text emits edited() from within setText()
    // and its listeners may read customerId(). customerPicked() is not emitted on this path.
    m_customerId = std::move(id);
    updateClear();
    m_search->setText(name);
}

void OrderFormCustomerField::updateClear()
{
    m_clear->setVisible(m_customerId.has_value());
}

void OrderFormCustomerField::answerWaiter(bool answer)
{
    // m_waiter is emptied before give(), which runs the resumed coroutine right here.
    if (const std::shared_ptr<OrderCustomerSearchWaiter> waiter = std::exchange(m_waiter, nullptr))
        waiter->give(answer);
}

// Ends the previous wait and starts a new one. With keys at 0, 100 and 250 ms, the first two waits
// get false at 100 and 250 ms and the third gets true at 550 ms. The old waiter must be answered
// before m_waiter takes the new one, or the new wait would be cut short instead.
QCoro::Task<bool> OrderFormCustomerField::awaitSearchDebounce()
{
    m_debounce.cancel();
    answerWaiter(false);
    auto waiter = std::make_shared<OrderCustomerSearchWaiter>();
    m_waiter = waiter;
    std::weak_ptr<OrderCustomerSearchWaiter> weak = waiter;
    m_debounce = m_clock->singleShot(searchDebounce, [this, weak] {
        if (const auto w = weak.lock()) {
            if (m_waiter == w)
                m_waiter.reset();
            w->give(true);
        }
    });
    co_return co_await CustomerSearchAwait { waiter };
}

QCoro::Task<void> OrderFormCustomerField::computeOptions(QString text)
{
    QPointer<OrderFormCustomerField> self(this);
    // The query is the provider's key, so texts that differ just in outer spaces share one search.
    const QString query = text.trimmed();
    const bool waited = co_await awaitSearchDebounce();
    if (!waited || !self)
        co_return;
    // The text may have changed because a customer was chosen, and then no options are wanted.
    if (m_customerId) {
        m_popup->hide();
        co_return;
    }
    ProviderContainer &container = m_container;
    try {
        const QList<Customer> found = co_await container.read(orderCustomerSearchProvider(query).future());
        if (!self)
            co_return;
        if (!m_searchError.isEmpty())
            showSearchError(QString());
        // Kept in the same order as the rows, since choose() uses the popup's row number as an
        // index into it.
        m_options = found;
        QList<Suggestion> rows;
        for (const Customer &customer : found)
            rows.append(Suggestion { QStringLiteral("person"), customer.fullName,
                phoneDisplayText(customer.phone.value_or(QString())), customer.id });
        m_popup->setItems(rows);
        // If the focus has moved on while the search ran, the rows are stored but the popup is not
        // opened.
        if (m_search->edit()->hasFocus() && !rows.isEmpty())
            m_popup->showBelow(m_search->edit());
        else if (rows.isEmpty())
            m_popup->hide();
    } catch (...) {
        // A failure can also arrive after the field is gone, so the check is repeated before
        // members are used.
        if (!self)
            co_return;
        m_options.clear();
        m_popup->hide();
        showSearchError(userErrorText(std::current_exception()));
    }
}

void OrderFormCustomerField::showSearchError(const QString &error)
{
    m_searchError = error;
    m_error->setText(error.isEmpty() ? QString() : QStringLiteral("Ошибка поиска клиентов: ") + error);
    m_error->setVisible(!error.isEmpty());
}

void OrderFormCustomerField::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    const Customer customer = m_options.at(index);
    // Compared before the id is overwritten. With nothing chosen this is true; picking the
    // customer already held gives false.
    const bool changed = m_customerId != customer.id;
    m_customerId = customer.id;
    updateClear();
    m_search->setText(customer.fullName);
    // Without focus, a search that ends later does not open the popup again.
    m_search->edit()->clearFocus();
    Q_EMIT customerPicked(customer, changed);
    // Needed even though textChanged emits edited(): if the user had typed the full name exactly,
    // setText() changes nothing and stays silent.
    Q_EMIT edited();
}

void OrderFormCustomerField::toggleCreateForm()
{
    if (m_createForm) {
        closeCreateForm();
        return;
    }
    m_createForm = new OrderFormCustomerCreate(m_container, m_search->text().trimmed(), this);
    connect(m_createForm, &OrderFormCustomerCreate::created, this, &OrderFormCustomerField::onCreated);
    connect(m_createForm, &OrderFormCustomerCreate::cancelled, this, &OrderFormCustomerField::closeCreateForm);
    // The cast relies on the constructor having installed a QVBoxLayout as this widget's layout.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_createForm);
    m_toggle->setText(QStringLiteral("Скрыть форму клиента"));
    m_toggle->setIcon(materialIcon(QStringLiteral("remove"), 18));
}

void OrderFormCustomerField::closeCreateForm()
{
    if (!m_createForm)
        return;
    // A creation still running lands, but its answer goes nowhere.
    m_createForm->deleteLater();
    // The form's own signals lead here, so its code may still be on the stack and deletion has to
    // wait for the event loop. Hiding it makes it vanish at once, and the null pointer lets the
    // next toggle build a fresh form.
    m_createForm->hide();
    m_createForm = nullptr;
    m_toggle->setText(QStringLiteral("Создать нового клиента"));
    m_toggle->setIcon(materialIcon(QStringLiteral("add"), 18));
}

void OrderFormCustomerField::onCreated(const Customer &customer)
{
    m_container.invalidate(customersListProvider);
    // Results fetched before this customer existed would lack it, so the same query has to be
    // searched again.
    m_container.invalidate(orderCustomerSearchProvider);
    m_customerId = customer.id;
    updateClear();
    m_search->setText(customer.fullName);
    closeCreateForm();
    // The form still exists while customer is read here and below, as closeCreateForm() just
    // schedules its deletion.
    SnackBar::show(window(), QStringLiteral("Клиент «") + customer.fullName + QStringLiteral("» создан и выбран"), *m_clock);
    Q_EMIT customerCreated(customer);
    Q_EMIT edited();
}

} // namespace lapidor
