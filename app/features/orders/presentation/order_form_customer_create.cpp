/*
 * Creates a customer from inside the order form and hands the result over through the created
 * signal. Enter in a single-line text field and the create button both start create(), which
 * validates, locks the form with m_saving, sends the payload and then emits created or shows a
 * notice. The passport date has its own coroutine, guarded by m_picking. The form never hides or
 * clears itself: created and cancelled only announce, and the receiver decides what follows.
 */
#include "features/orders/presentation/order_form_customer_create.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/picked_date_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/create_customer_dto.h"
#include "features/customers/domain/customer_contact_rules.h"
#include "features/customers/presentation/customer_form_values.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString newCustomerPrefix = QStringLiteral("order-customer-new-");

// Bridges two conventions: the validators return an empty string for valid text, while a field
// rule returns nullopt. So "Укажите ФИО" becomes an error, and an empty message becomes no error.
// It takes a plain function pointer, so a lambda passed here cannot capture anything.
FormTextField::Rule inlineCustomerRule(QString (*validate)(const QString &))
{
    return [validate](const QString &text) -> std::optional<QString> {
        const QString message = validate(text);
        return message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    };
}

} // namespace

OrderFormCustomerCreate::OrderFormCustomerCreate(
    ProviderContainer &container, const QString &initialName, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("order-customer-new"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->addWidget(new ThemedLabel(QStringLiteral("Новый клиент"), &ColorScheme::onSurface, 16, this, QFont::Bold));

    // Builds a single-line field, adds it to the column at once, so call order is display order,
    // and names it by prefix and key, for example "order-customer-new-phone". Typing does not
    // trigger the rule; errors wait for validateAll in create().
    const auto field = [&](const QString &key, const QString &label, const QString &hint) {
        auto *input = new FormTextField(newCustomerPrefix + key, QString(), this);
        input->setLabel(label);
        input->setValidateWhileTyping(false);
        input->edit()->setPlaceholderText(hint);
        connect(input->edit(), &QLineEdit::returnPressed, this,
            [this] { launchDetached(create(), QStringLiteral("order form customer create")); });
        column->addWidget(input);
        return input;
    };
    m_name = field(QStringLiteral("fullName"), QStringLiteral("ФИО *"), QString());
    m_name->setText(initialName);
    m_name->setRule(inlineCustomerRule([](const QString &text) {
        return text.trimmed().isEmpty() ? QStringLiteral("Укажите ФИО") : QString();
    }));
    m_name->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    m_phone = field(QStringLiteral("phone"), QStringLiteral("Телефон"), QString());
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setRule(inlineCustomerRule(validateCustomerPhone));
    m_email = field(QStringLiteral("email"), QStringLiteral("Email"), QString());
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setRule(inlineCustomerRule(validateCustomerEmail));
    m_address = field(QStringLiteral("address"), QStringLiteral("Адрес"), QString());
    m_validation = new FormValidation(this, newCustomerPrefix + QStringLiteral("summary"));
    // Only the fields with a rule are registered. Address, passport data and notes do not stop the
    // creation here, whatever they contain.
    for (FormTextField *checked : { m_name, m_phone, m_email })
        m_validation->add(checked);

    column->addWidget(new ThemedLabel(QStringLiteral("Паспортные данные"), &ColorScheme::onSurfaceVariant, 14, this, QFont::DemiBold));
    m_passportNumber = field(QStringLiteral("passportNumber"), QStringLiteral("Серия и номер"), QStringLiteral("MP1234567"));
    m_issuedBy = field(QStringLiteral("passportIssuedBy"), QStringLiteral("Кем выдан"), QString());
    m_issueDate = new PickedDateField(newCustomerPrefix + QStringLiteral("passportIssueDate"), QStringLiteral("Дата выдачи"), this);
    m_issueDate->edit()->setPlaceholderText(QStringLiteral("01.01.2020"));
    connect(m_issueDate, &PickedDateField::pickRequested, this,
        [this] { launchDetached(pickIssueDate(), QStringLiteral("order form passport date")); });
    column->addWidget(m_issueDate);
    m_idNumber = field(QStringLiteral("passportIdNumber"), QStringLiteral("Личный номер"), QStringLiteral("1234567A012PB3"));
    m_notes = new FormTextArea(newCustomerPrefix + QStringLiteral("notes"), this);
    m_notes->setLabel(QStringLiteral("Заметки"));
    // Room for two lines of text plus 28 pixels: with a line spacing of 20 the height is 68.
    m_notes->edit()->setFixedHeight(2 * m_notes->edit()->fontMetrics().lineSpacing() + 28);
    column->addWidget(m_notes);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_create = new BusyButton(this);
    m_create->setObjectName(newCustomerPrefix + QStringLiteral("create"));
    m_create->setLabel(QStringLiteral("Создать и выбрать"));
    m_create->setIcon(materialIcon(QStringLiteral("check"), 18));
    connect(m_create, &QPushButton::clicked, this,
        [this] { launchDetached(create(), QStringLiteral("order form customer create")); });
    m_cancel = textButton(QStringLiteral("Отмена"), newCustomerPrefix + QStringLiteral("cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &OrderFormCustomerCreate::cancelled);
    actions->addWidget(m_create);
    actions->addWidget(m_cancel);
    actions->addStretch(1);
    column->addLayout(actions);
    // The summary goes in last, below the buttons, although the validation object was made further
    // up.
    column->addWidget(m_validation->summary());
    updateButtons();
}

OrderFormCustomerCreate::~OrderFormCustomerCreate() = default;

// Focuses the name on the first show only, so hiding and showing the form again does not take the
// focus from another field. The zero timer puts this off until control is back in the event loop,
// and with the edit as its context the call is dropped if the edit is destroyed first.
void OrderFormCustomerCreate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focused)
        return;
    m_focused = true;
    QTimer::singleShot(0, m_name->edit(), [edit = m_name->edit()] { edit->setFocus(Qt::OtherFocusReason); });
}

// The one place that turns m_saving into button states; call it after each change of the flag.
void OrderFormCustomerCreate::updateButtons()
{
    m_create->setState(m_saving, true);
    // While saving the label reads "Сохранение…" beside the ring.
    m_create->setLabel(m_saving ? QStringLiteral("Сохранение…") : QStringLiteral("Создать и выбрать"));
    m_cancel->setEnabled(!m_saving);
}

// m_picking keeps a second click from opening another picker, and no picker opens during a save.
// The calendar starts at today, which is also its last day, so a future issue date cannot be
// picked.
QCoro::Task<void> OrderFormCustomerCreate::pickIssueDate()
{
    if (m_picking || m_saving)
        co_return;
    m_picking = true;
    QPointer<OrderFormCustomerCreate> self(this);
    const QDate today = calendarDayOf(m_container.read(clockProvider)->now());
    const std::optional<QDate> picked = co_await pickDateInWindow(
        this, DatePickerSpec { .initial = today, .first = passportEarliestIssueDate, .last = today });
    // The form may be gone after the picker closes, and m_picking is a member, so the check comes
    // first.
    if (!self)
        co_return;
    m_picking = false;
    // No value means nothing was picked, and the field keeps its text.
    if (picked)
        m_issueDate->setValue(DateTime::local(picked->year(), picked->month(), picked->day()));
}

// Enter can call this while the create button is disabled, so the m_saving check is what prevents
// a second customer. Validation runs before the flag is set, so a rejected form stays usable.
QCoro::Task<void> OrderFormCustomerCreate::create()
{
    if (m_saving)
        co_return;
    if (!m_validation->validateAll())
        co_return;
    m_saving = true;
    updateButtons();

    // The customer form's own payload: trimmed texts, empty ones none, every consent off.
    CustomerFormValues values;
    // The texts are read before the request is sent; edits made while it runs do not reach it. The
    // issue date is taken as text from its edit, so a typed date counts as much as a picked one.
    values.setText(CustomerFormText::FullName, m_name->text());
    values.setText(CustomerFormText::Phone, m_phone->text());
    values.setText(CustomerFormText::Email, m_email->text());
    values.setText(CustomerFormText::Address, m_address->text());
    values.setText(CustomerFormText::PassportNumber, m_passportNumber->text());
    values.setText(CustomerFormText::PassportIssuedBy, m_issuedBy->text());
    values.setText(CustomerFormText::PassportIssueDate, m_issueDate->edit()->text());
    values.setText(CustomerFormText::PassportIdNumber, m_idNumber->text());
    values.setText(CustomerFormText::Notes, m_notes->text());

    // The local shared pointers keep the clock and the repository alive across the wait,
    // independent of the form.
    QPointer<OrderFormCustomerCreate> self(this);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    const std::shared_ptr<CustomersRepository> repository = m_container.read(customersRepositoryProvider);
    try {
        const Customer customer = co_await repository->createCustomer(customerCreatePayload(values));
        // If the form went away meanwhile, nobody is told through created, though the request has
        // succeeded.
        if (!self)
            co_return;
        // The lock is released before the signal because a receiver may remove the form; nothing
        // after the emit touches a member.
        m_saving = false;
        updateButtons();
        Q_EMIT created(customer);
    } catch (...) {
        if (!self)
            co_return;
        // The entered texts stay in place, so the person can correct them and try again.
        m_saving = false;
        updateButtons();
        SnackBar::show(window(), QStringLiteral("Ошибка создания клиента: ") + userErrorText(std::current_exception()), *clock);
    }
}

} // namespace lapidor
