/*
 * Builds the order form and keeps its state: which page shows, what counts as unsaved and when the
 * currency may change. A new order takes the parked lines and perhaps a preset customer; an edit
 * shows a loading page until loadOrder() has filled the fields, or an error page with a retry.
 * Unsaved input is found by comparing currentSignature() with the copy from takeSavedSignature(),
 * so code that fills fields on its own must take a new copy afterwards. After a change of state,
 * showBody(), updateSubmit(), updateCurrency() and updatePendingNotice() bring the widgets in line
 * with the members.
 */
#include "features/orders/presentation/order_form_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/banner.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/picked_date_field.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_form_customer_field.h"
#include "features/orders/presentation/order_form_deceased_field.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString orderFormByn = QStringLiteral("BYN");

// Makes a rule that fails on text of nothing but whitespace. The message is captured by value,
// because the rule outlives this call.
FormTextField::Rule orderFormRequired(const QString &message)
{
    return [message](const QString &text) -> std::optional<QString> {
        return text.trimmed().isEmpty() ? std::optional<QString>(message) : std::nullopt;
    };
}

// Tells whether the currency must be locked. The answer leans towards yes: a truncated list counts
// as paid, since a completed payment may be among the rows left out.
bool orderHasCompletedPayment(const OrderPaymentList &list)
{
    if (orderPaymentsTruncated(list))
        return true;
    for (const Json &row : list.rows) {
        // A row with no status, or one that is not a string, is passed over; the type check comes
        // before get, which would throw on another type.
        const auto status = row.find("status");
        if (status != row.end() && status->is_string() && status->get<std::string>() == "COMPLETED")
            return true;
    }
    return false;
}

} // namespace

// Joins one or two sentences: the payments one only if there are payments, then the currency one.
// BYN without payments gives one sentence; a foreign currency with payments gives two, the last
// saying that the change is blocked. paymentsCheckFailed matters only together with hasPayments.
QString orderCurrencyNote(const QString &currency, bool hasPayments, bool paymentsCheckFailed)
{
    QStringList sentences;
    if (hasPayments)
        sentences.append(paymentsCheckFailed
                ? QStringLiteral("Не удалось проверить платежи по заказу — смена валюты заблокирована. Повторите позже.")
                : QStringLiteral("По заказу есть платежи: валюту менять нельзя — договор, счёт и акт печатаются в "
                                 "валюте заказа."));
    if (currency != orderFormByn)
        sentences.append(QStringLiteral("Валюта заказа (") + currency
            + QStringLiteral(") не поддерживается: позиции каталога и платежи по такому заказу недоступны. ")
            + (hasPayments ? QStringLiteral("Смена валюты заблокирована — обратитесь к администратору.")
                           : QStringLiteral("Переведите заказ на BYN.")));
    else
        sentences.append(QStringLiteral(
            "Заказы ведутся в BYN: цены каталога и платежи — в той же валюте, конвертации в приложении нет."));
    return sentences.join(QLatin1Char(' '));
}

// Order matters here: the guard and pages first, then the data for the mode, then the baseline
// signature and the widgets that depend on that data.
OrderFormScreen::OrderFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> orderId, std::optional<QString> customerId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_orderId(std::move(orderId))
{
    setObjectName(QStringLiteral("order-form-screen"));
    m_leaveGuard = new FormLeaveGuard(this, router, pageKey, QStringLiteral("/orders"), QStringLiteral("order-form"));
    // The guard's callbacks read the members each time they are called, so the wording follows the
    // state at that moment and not at construction. Lines at stake take precedence over plain
    // unsaved fields in the title, question and button.
    m_leaveGuard->setUnsaved([this] { return linesAtStake() || isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setTitle([this] {
        if (!linesAtStake())
            return QStringLiteral("Выйти без сохранения?");
        return m_createdOrderId ? QStringLiteral("Выйти без добавления позиций?")
                                : QStringLiteral("Выйти без создания заказа?");
    });
    m_leaveGuard->setQuestion([this] {
        if (!linesAtStake())
            return m_orderId ? QStringLiteral("Изменения заказа (клиент, адрес, кладбище, дата, заметки) не "
                                              "сохранены — при выходе они будут потеряны.")
                             : QStringLiteral("Данные заказа (клиент, адрес, кладбище, дата, заметки) ещё не "
                                              "сохранены — при выходе их придётся вводить заново.");
        // A single line has its own wording for Russian grammar; other counts use a form with the
        // number at the end, which needs no agreement.
        const qsizetype n = m_pendingLines.size();
        const QString tail = QStringLiteral(". Они нигде больше не сохранены — при выходе их придётся собирать заново.");
        if (m_createdOrderId)
            return n == 1 ? QStringLiteral("Заказ создан, но 1 позиция в него не добавлена. Она нигде больше не "
                                           "сохранена — при выходе её придётся собирать заново.")
                          : QStringLiteral("Заказ создан, но не добавлено позиций: ") + QString::number(n) + tail;
        return n == 1 ? QStringLiteral("В заказ должна быть добавлена 1 позиция. Она нигде больше не сохранена — "
                                       "при выходе её придётся собирать заново.")
                      : QStringLiteral("В заказ должно быть добавлено позиций: ") + QString::number(n) + tail;
    });
    m_leaveGuard->setLeaveLabel([this] {
        return linesAtStake() ? QStringLiteral("Выйти и потерять позиции") : QStringLiteral("Выйти без сохранения");
    });

    m_header = new PageHeader(
        m_orderId ? QStringLiteral("Редактирование заказа") : QStringLiteral("Новый заказ"), true, this);
    m_header->backButton()->setObjectName(QStringLiteral("order-form-back"));
    connect(m_header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("order-form-state"));
    m_state->retryButton()->setProperty("variant", QStringLiteral("filled"));
    m_state->retryButton()->setIcon(materialIcon(QStringLiteral("refresh"), 18));
    connect(m_state, &StateView::retryRequested, this, &OrderFormScreen::retryLoadOrder);
    m_pages->addWidget(m_state);
    m_loadingPage = new StateView(m_pages);
    m_loadingPage->setObjectName(QStringLiteral("order-form-loading"));
    static_cast<StateView *>(m_loadingPage)->showLoading(QString());
    m_pages->addWidget(m_loadingPage);
    m_formPage = pageScrollArea(contentColumn(buildForm(), ContentWidth::Form), QStringLiteral("order-form-scroll"), m_pages);
    m_pages->addWidget(m_formPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    if (!m_orderId) {
        // Only a new order takes the parked lines. In an edit m_pendingLines stays empty, so the
        // banner stays hidden.
        m_pendingLines = container.read(pendingOrderLinesProvider.notifier())->take();
        if (customerId && !customerId->isEmpty())
            launchDetached(prefillInitialCustomer(*customerId), QStringLiteral("order form customer preset"));
    } else {
        // Set before the launch: loadOrder() clears the flag when it ends, and a QCoro task starts
        // running at once.
        m_loadingOrder = true;
        launchDetached(loadOrder(), QStringLiteral("order form load"));
    }
    // The baseline for isDirty(). prefillInitialCustomer() and loadOrder() take it again once they
    // have filled the fields.
    takeSavedSignature();
    updateCurrency();
    updatePendingNotice();
    showBody();
}

OrderFormScreen::~OrderFormScreen()
{
    // Once taken, the parked lines lived only here.
    m_container.read(pendingOrderLinesProvider.notifier())->clear();
}

// Creates the fields in the order they appear and registers the checked ones with m_validation.
// The result has no parent yet; the constructor puts it into the scroll page.
QWidget *OrderFormScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    m_pending = new Banner(QString(), Banner::Tone::Accent, form);
    m_pending->setObjectName(QStringLiteral("order-form-pending"));
    column->addWidget(m_pending);

    m_validation = new FormValidation(form, QStringLiteral("order-form-summary"));
    m_customer = new OrderFormCustomerField(m_container, form);
    column->addWidget(m_customer);
    // A typed name is no choice: only a picked or created customer passes.
    FormTextField *customerSearch = m_customer->searchField();
    customerSearch->setValidateWhileTyping(false);
    // The rule ignores the text it is given and asks for a chosen customer id.
    customerSearch->setRule([this](const QString &) -> std::optional<QString> {
        return m_customer->customerId()
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("Выберите клиента"));
    });
    m_validation->add(customerSearch);
    // Rechecks only when an error is showing and a customer is now chosen. That clears the message
    // without waiting for the next save, and never raises one while the user is still searching.
    connect(m_customer, &OrderFormCustomerField::edited, this, [this, customerSearch] {
        if (customerSearch->errorText() && m_customer->customerId())
            customerSearch->validate();
    });
    m_deceased = new OrderFormDeceasedField(m_container, form);
    column->addWidget(m_deceased);

    m_address = new FormTextArea(QStringLiteral("order-form-address"), form);
    m_address->setLabel(QStringLiteral("Адрес *"));
    m_address->setValidateWhileTyping(false);
    m_address->setRule(orderFormRequired(QStringLiteral("Укажите адрес")));
    m_validation->add(m_address);
    // Room for two lines plus 28 pixels: with a line spacing of 20 the height is 68.
    m_address->edit()->setFixedHeight(2 * m_address->edit()->fontMetrics().lineSpacing() + 28);
    column->addWidget(m_address);

    m_cemetery = new FormTextField(QStringLiteral("order-form-cemetery"), QString(), form);
    m_cemetery->setLabel(QStringLiteral("Кладбище *"));
    m_cemetery->setValidateWhileTyping(false);
    m_cemetery->setRule(orderFormRequired(QStringLiteral("Укажите кладбище")));
    m_validation->add(m_cemetery);
    connect(m_cemetery->edit(), &QLineEdit::returnPressed, this,
        [this] { launchDetached(save(), QStringLiteral("order form save")); });
    column->addWidget(m_cemetery);
    // The deceased block stands above the cemetery field and is built before it, so the two can be
    // linked only here.
    m_deceased->setCemeteryField(m_cemetery);

    m_date = new PickedDateField(QStringLiteral("order-form-date"), QStringLiteral("Желаемая дата"), form);
    connect(m_date, &PickedDateField::pickRequested, this,
        [this] { launchDetached(pickDesiredDate(), QStringLiteral("order form date")); });
    column->addWidget(m_date);

    column->addWidget(new ThemedLabel(QStringLiteral("Валюта"), &ColorScheme::onSurfaceVariant, 12, form));
    m_currencyBox = new QComboBox(form);
    m_currencyBox->setObjectName(QStringLiteral("order-form-currency"));
    m_currencyBox->setAccessibleName(QStringLiteral("Валюта"));
    m_currencyBox->setMinimumHeight(48);
    // The choice is read before updateCurrency(), which clears and refills the box.
    connect(m_currencyBox, &QComboBox::activated, this, [this](int index) {
        m_currency = m_currencyBox->itemData(index).toString();
        updateCurrency();
    });
    column->addWidget(m_currencyBox);
    m_currencyNote = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, form);
    m_currencyNote->setObjectName(QStringLiteral("order-form-currency-note"));
    m_currencyNote->setWordWrap(true);
    m_currencyNote->setTextFormat(Qt::PlainText);
    column->addWidget(m_currencyNote);

    m_notes = new FormTextArea(QStringLiteral("order-form-notes"), form);
    m_notes->setLabel(QStringLiteral("Заметки"));
    m_notes->edit()->setFixedHeight(4 * m_notes->edit()->fontMetrics().lineSpacing() + 28);
    column->addWidget(m_notes);

    m_submit = new BusyButton(form);
    m_submit->setObjectName(QStringLiteral("order-form-submit"));
    m_submit->setMinimumHeight(48);
    connect(m_submit, &QPushButton::clicked, this, [this] { launchDetached(save(), QStringLiteral("order form save")); });
    column->addSpacing(16);
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    column->addStretch(1);

    connect(m_customer, &OrderFormCustomerField::customerPicked, this, &OrderFormScreen::onCustomerPicked);
    // The chosen deceased belongs to the former customer, so it is dropped before the block is
    // given the new one.
    connect(m_customer, &OrderFormCustomerField::customerCreated, this, [this] {
        m_deceased->setDeceasedId(std::nullopt);
        onCustomerChanged();
    });
    // With no customer left, onCustomerChanged() passes nullopt on and the deceased block is
    // hidden.
    connect(m_customer, &OrderFormCustomerField::customerDropped, this, [this] {
        m_deceased->setDeceasedId(std::nullopt);
        onCustomerChanged();
    });
    return form;
}

// Picking the same customer again keeps the chosen deceased. The customer's address is only a
// suggestion: it fills a blank field and never replaces typed text.
void OrderFormScreen::onCustomerPicked(const Customer &customer, bool changed)
{
    if (changed)
        m_deceased->setDeceasedId(std::nullopt);
    if (m_address->text().trimmed().isEmpty() && customer.address && !customer.address->trimmed().isEmpty())
        m_address->setText(customer.address->trimmed());
    onCustomerChanged();
}

void OrderFormScreen::onCustomerChanged()
{
    m_deceased->setCustomerId(m_customer->customerId());
}

std::optional<QString> OrderFormScreen::customerId() const
{
    return m_customer->customerId();
}

std::optional<QString> OrderFormScreen::deceasedId() const
{
    return m_deceased->deceasedId();
}

// True while parked lines exist only in this form: before the order is created, and also after it
// is created if none of them could be added.
bool OrderFormScreen::linesAtStake() const
{
    return !m_orderId && !m_pendingLines.isEmpty();
}

// Flattens the editable fields into one string to compare. The search text is part of it, so a
// customer name typed but not chosen counts as unsaved. Texts are not trimmed, so an added space
// counts too. Parked lines are left out; linesAtStake() covers them.
QString OrderFormScreen::currentSignature() const
{
    // The null character keeps neighbouring fields apart: without it, address "ab" with an empty
    // cemetery would equal address "a" with cemetery "b".
    return QStringList { customerId().value_or(QString()), deceasedId().value_or(QString()),
        m_customer->searchText(), m_address->text(), m_cemetery->text(), m_notes->text(),
        m_desiredDate ? m_desiredDate->toIso8601() : QString(), m_currency }
        .join(QChar(0));
}

void OrderFormScreen::takeSavedSignature()
{
    m_savedSignature = currentSignature();
}

// Compares values, not edits: text that is typed and then taken back leaves the form clean.
bool OrderFormScreen::isDirty() const
{
    return currentSignature() != m_savedSignature;
}

// Shows the page for the current state; loading wins over an earlier error, and a new order goes
// straight to the form. Call it after changing m_loadingOrder or m_loadError.
void OrderFormScreen::showBody()
{
    updateSubmit();
    if (m_orderId && m_loadingOrder) {
        m_pages->setCurrentWidget(m_loadingPage);
    } else if (m_orderId && m_loadError) {
        m_state->showError(QStringLiteral("Не удалось загрузить заказ"),
            *m_loadError + QStringLiteral("\nРедактирование недоступно: сохранение пустой формы стёрло бы данные заказа."));
        m_pages->setCurrentWidget(m_state);
    } else {
        m_pages->setCurrentWidget(m_formPage);
        // The customer search gets the focus once, the first time the form is both current and
        // visible. During construction the widget is not visible yet, so showEvent() takes over;
        // after a load that ends on screen, this branch does it.
        if (m_focusPending && isVisible()) {
            m_focusPending = false;
            m_customer->searchEdit()->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Covers the case where the form page is already current when the widget appears. The focus waits
// for the next turn of the event loop.
void OrderFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusPending && m_pages->currentWidget() == m_formPage)
        QTimer::singleShot(0, this, [this] {
            // Checked again, because by the time the timer fires the widget may be hidden, another
            // page may be current, or showBody() may have set the focus. With this as the context
            // object, the timer does nothing once the screen is destroyed.
            if (m_focusPending && isVisible() && m_pages->currentWidget() == m_formPage) {
                m_focusPending = false;
                m_customer->searchEdit()->setFocus(Qt::OtherFocusReason);
            }
        });
}

void OrderFormScreen::updateSubmit()
{
    // A new order has nothing to load. An edit counts as loaded only when the load has ended
    // without an error, which keeps an unfilled form from being submitted over the order.
    const bool loaded = !m_orderId || (!m_loadingOrder && !m_loadError);
    // Edit mode comes first; for a new order, a stored id means that the next press only adds
    // lines.
    m_submit->setLabel(m_orderId ? QStringLiteral("Сохранить")
            : m_createdOrderId   ? QStringLiteral("Повторить добавление позиций")
                                 : QStringLiteral("Создать заказ"));
    m_submit->setState(m_saving, loaded);
}

// Rebuilds the box from m_currency, the payment flags and the parked lines, so call it after any
// of these changes.
void OrderFormScreen::updateCurrency()
{
    // Clearing and refilling the box changes its index; the blocker keeps those changes from being
    // signalled.
    const QSignalBlocker blocker(m_currencyBox);
    m_currencyBox->clear();
    m_currencyBox->addItem(QStringLiteral("BYN — белорусский рубль"), orderFormByn);
    if (m_currency != orderFormByn)
        m_currencyBox->addItem(m_currency, m_currency);
    m_currencyBox->setCurrentIndex(m_currencyBox->findData(m_currency));
    // A second entry exists only for a currency other than BYN, so the box is open just for moving
    // such an order to BYN. Once BYN is picked, the refill leaves one entry and the box locks.
    // Payments or lines at stake lock it as well.
    m_currencyBox->setEnabled(m_currencyBox->count() == 2 && !m_hasPayments && !linesAtStake());
    m_currencyNote->setText(orderCurrencyNote(m_currency, m_hasPayments, m_paymentsCheckFailed));
}

// Lines together with a created order mean that adding them failed, so the banner turns from an
// announcement into an error with the way to retry.
void OrderFormScreen::updatePendingNotice()
{
    m_pending->setVisible(!m_pendingLines.isEmpty());
    if (m_pendingLines.isEmpty())
        return;
    const QString n = QString::number(m_pendingLines.size());
    if (m_createdOrderId) {
        m_pending->setTone(Banner::Tone::Error);
        m_pending->setIconName(QStringLiteral("error"));
        m_pending->setText(QStringLiteral("Заказ создан, но позиции не добавлены: ") + n
            + QStringLiteral(". Они сохранены только здесь — нажмите «Повторить добавление позиций». Правки полей "
                             "формы вносите уже в самом заказе."));
    } else {
        m_pending->setTone(Banner::Tone::Accent);
        m_pending->setIconName(QStringLiteral("shopping_cart_checkout"));
        m_pending->setText(QStringLiteral("После создания в заказ будет добавлено позиций: ") + n);
    }
}

// Fills in the customer the page was opened with. The id is taken by value because the coroutine
// needs it after the caller has returned.
QCoro::Task<void> OrderFormScreen::prefillInitialCustomer(QString customerId)
{
    QPointer<OrderFormScreen> self(this);
    try {
        // Loading takes a while; the page may be gone by the time it ends, hence the check before
        // any member is used.
        const Customer customer = co_await m_container.read(customerProvider(customerId).future());
        if (!self)
            co_return;
        // Only into an untouched field: what the user typed meanwhile wins.
        if (m_customer->customerId() || !m_customer->searchText().trimmed().isEmpty())
            co_return;
        m_customer->setCustomer(customer.id, customer.fullName);
        m_deceased->setDeceasedId(std::nullopt);
        onCustomerChanged();
        // Keeps the preset customer from counting as unsaved input.
        takeSavedSignature();
    } catch (...) {
        // The form opens without a customer.
    }
}

// Loads the order and then its payments, and fills the form only when both answers are in. A
// failure of the order ends in m_loadError and the error page; a failure of the payments only
// locks the currency.
QCoro::Task<void> OrderFormScreen::loadOrder()
{
    QPointer<OrderFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_orderId;
    try {
        const Order order = co_await container.read(orderProvider(id).future());
        if (!self)
            co_return;
        // Held in locals until the page is known to have survived the second wait.
        bool hasPayments = false;
        bool checkFailed = false;
        try {
            hasPayments = orderHasCompletedPayment(co_await container.read(orderPaymentsProvider(id).future()));
        } catch (...) {
            // Unknown is treated as paid: the currency stays locked, while the other fields can
            // still be edited. checkFailed selects the matching sentence in the note.
            hasPayments = true;
            checkFailed = true;
        }
        if (!self)
            co_return;
        // saveEdit() compares this with the customer at save time to refresh the former customer's
        // list too.
        m_loadedCustomerId = order.customerId;
        // The customer goes in first, so that the deceased block knows whose persons it shows
        // before the chosen one is set.
        m_customer->setCustomer(order.customerId, order.customer ? order.customer->fullName : QString());
        onCustomerChanged();
        m_deceased->setDeceasedId(order.deceasedId);
        m_address->setText(order.address.value_or(QString()));
        m_cemetery->setText(order.cemetery.value_or(QString()));
        m_notes->setText(order.notes.value_or(QString()));
        m_desiredDate = order.desiredDate;
        m_date->setValue(m_desiredDate);
        m_currency = order.currency;
        m_hasPayments = hasPayments;
        m_paymentsCheckFailed = checkFailed;
        updateCurrency();
        // Last of the steps, after all fields are filled; otherwise an order just loaded would
        // already count as changed.
        takeSavedSignature();
    } catch (...) {
        if (!self)
            co_return;
        m_loadError = userErrorText(std::current_exception());
    }
    // Reached after success and failure alike, so the loading page does not stay up while the
    // screen exists.
    m_loadingOrder = false;
    showBody();
}

// Does nothing for a new order or while a load is running, so two loads cannot fill the form at
// once.
void OrderFormScreen::retryLoadOrder()
{
    if (!m_orderId || m_loadingOrder)
        return;
    // Drops the provider's earlier result, so that the new load does not just read the same
    // failure again.
    m_container.invalidate(orderProvider(*m_orderId));
    // The flag and the cleared error must be in place before showBody(), which then shows the
    // loading page, and before loadOrder(), which resets the flag at its end.
    m_loadingOrder = true;
    m_loadError.reset();
    showBody();
    launchDetached(loadOrder(), QStringLiteral("order form load"));
}

// Asks for the date in a dialog. m_picking allows one dialog at a time, and none opens during a
// save.
QCoro::Task<void> OrderFormScreen::pickDesiredDate()
{
    if (m_picking || m_saving)
        co_return;
    m_picking = true;
    QPointer<OrderFormScreen> self(this);
    const DateTime now = m_container.read(clockProvider)->now();
    const QDate today = calendarDayOf(now);
    DatePickerSpec spec;
    // The range runs from 365 days before today to 1825 (5 × 365) days after it. Today comes from
    // the clock provider, not from the system directly.
    spec.first = today.addDays(-365);
    spec.last = today.addDays(1825);
    // The stored moment is turned into local time first, so the dialog opens on the day it falls
    // on here.
    spec.initial = m_desiredDate ? calendarDayOf(m_desiredDate->toLocal()) : today;
    const std::optional<QDate> picked = co_await pickDateInWindow(this, spec);
    if (!self)
        co_return;
    // Reset before the result is looked at, so a cancelled dialog can be opened again.
    m_picking = false;
    if (!picked)
        co_return;
    // Built as local time from the picked year, month and day, to match the toLocal() used when
    // the dialog opens again.
    m_desiredDate = DateTime::local(picked->year(), picked->month(), picked->day());
    m_date->setValue(m_desiredDate);
}

} // namespace lapidor
