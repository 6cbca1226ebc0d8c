/*
 * Drives the form that creates a customer or, when it is given an id, edits an existing one. The
 * constructor builds the fields, starts the load if there is an id, and remembers a signature of
 * the values; the leave guard compares it with the current one to know about unsaved input.
 * Loading, date picking and saving are coroutines that can outlive the page, so each checks a
 * guarded pointer after waiting. The flags for loading, failure, saving and picking keep these
 * steps from overlapping. showBody() turns the load flags into the visible page, and
 * updateSubmit() sets the button.
 */
#include "features/customers/presentation/customer_form_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/customer_contact_rules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString namePrefix = QStringLiteral("customer-form-");

// Adapts a validator that returns a message to the rule type of the fields: an empty message means
// valid and becomes an empty optional, other text becomes the error.
FormTextField::Rule ruleOf(QString (*validate)(const QString &))
{
    return [validate](const QString &text) -> std::optional<QString> {
        const QString message = validate(text);
        return message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    };
}

ThemedLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::Bold);
    label->setContentsMargins(0, 8, 0, 4);
    return label;
}

} // namespace

CustomerFormScreen::CustomerFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> customerId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customerId(std::move(customerId))
{
    setObjectName(QStringLiteral("customer-form-screen"));
    m_leaveGuard = new FormLeaveGuard(this, router, pageKey, QStringLiteral("/customers"), QStringLiteral("customer-form"));
    // The guard gets functions instead of values, so it sees the state of the form at the moment
    // the user wants to leave.
    m_leaveGuard->setUnsaved([this] { return isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setQuestion([this] {
        return m_customerId
            ? QStringLiteral("Изменения карточки клиента не сохранены — при выходе они будут потеряны.")
            : QStringLiteral("Данные клиента (ФИО, телефон, паспорт) ещё не сохранены — при выходе их "
                             "придётся вводить заново.");
    });
    m_header = new PageHeader(
        m_customerId ? QStringLiteral("Редактирование") : QStringLiteral("Новый клиент"), true, this);
    m_header->backButton()->setObjectName(QStringLiteral("customer-form-back"));
    connect(m_header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("customer-form-state"));
    m_state->retryButton()->setProperty("variant", QStringLiteral("filled"));
    connect(m_state, &StateView::retryRequested, this, &CustomerFormScreen::retryLoad);
    m_pages->addWidget(m_state);
    // The form is added second and therefore has index 1 in the stack, the number showBody()
    // switches to. The state view has to stay first.
    m_pages->addWidget(pageScrollArea(
        contentColumn(buildForm(), ContentWidth::Form), QStringLiteral("customer-form-scroll"), m_pages));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    // The load may start only now, because it writes into the fields made by buildForm() and into
    // the state view, and it can run up to its first wait inside this very call.
    if (m_customerId) {
        m_loading = true;
        launchDetached(loadCustomer(), QStringLiteral("customer form load"));
    }
    // In a new form this records the empty fields, so an untouched form counts as unchanged. When
    // editing, loadCustomer() takes the signature again once the customer's data is in the fields.
    takeInitialSignature();
    showBody();
}

CustomerFormScreen::~CustomerFormScreen() = default;

// Creates the fields in the order in which they appear, since addField() and addArea() append to
// the form's layout. Each field is also stored under its enum value, which is how values() and
// setValues() find it again.
QWidget *CustomerFormScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    m_validation = new FormValidation(form, QStringLiteral("customer-form-summary"));
    m_fullName = addField(form, CustomerFormText::FullName, QStringLiteral("fullName"),
        QStringLiteral("ФИО *"), QStringLiteral("Иванов Иван Иванович"));
    m_fullName->setRule(ruleOf(validateCustomerFullName));
    m_phone = addField(form, CustomerFormText::Phone, QStringLiteral("phone"),
        QStringLiteral("Телефон"), QStringLiteral("+79001234567"));
    m_phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setRule(ruleOf(validateCustomerPhone));
    m_email = addField(form, CustomerFormText::Email, QStringLiteral("email"),
        QStringLiteral("Email"), QStringLiteral("ivanov@example.com"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setRule(ruleOf(validateCustomerEmail));
    // Only these three fields have rules; the address, passport and notes fields are sent without
    // a check in this form.
    for (FormTextField *checked : { m_fullName, m_phone, m_email })
        m_validation->add(checked);
    addArea(form, CustomerFormText::Address, QStringLiteral("address"), QStringLiteral("Адрес"),
        QStringLiteral("г. Москва, ул. Ленина, д. 1"), 2);

    column->addWidget(heading(QStringLiteral("Паспортные данные"), form));
    addField(form, CustomerFormText::PassportNumber, QStringLiteral("passportNumber"),
        QStringLiteral("Серия и номер"), QStringLiteral("MP1234567"));
    addField(form, CustomerFormText::PassportIssuedBy, QStringLiteral("passportIssuedBy"),
        QStringLiteral("Кем выдан"), QString());
    m_issueDate = addField(form, CustomerFormText::PassportIssueDate, QStringLiteral("passportIssueDate"),
        QStringLiteral("Дата выдачи"), QStringLiteral("01.01.2020"));
    // The field can't be typed into, so its text comes either from the picker or from the loaded
    // customer. The event filter opens the picker for clicks and keys inside the field, and the
    // calendar icon does the same.
    m_issueDate->edit()->setReadOnly(true);
    m_issueDate->edit()->setCursor(Qt::PointingHandCursor);
    m_issueDate->edit()->installEventFilter(this);
    QAction *calendar = m_issueDate->edit()->addAction(
        materialIcon(QStringLiteral("calendar_today"), 24), QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("Выбрать дату"));
    connect(calendar, &QAction::triggered, this,
        [this] { launchDetached(pickPassportIssueDate(), QStringLiteral("passport date pick")); });
    addField(form, CustomerFormText::PassportIdNumber, QStringLiteral("passportIdNumber"),
        QStringLiteral("Личный номер"), QStringLiteral("1234567A012PB3"));
    addArea(form, CustomerFormText::Notes, QStringLiteral("notes"), QStringLiteral("Заметки"),
        QStringLiteral("Дополнительная информация..."), 4);

    column->addWidget(heading(QStringLiteral("Согласия и уведомления"), form));
    // The switch is handed back through the pointer argument, so that values() and setValues() can
    // reach it later.
    const auto addSwitch = [&](Switch **made, const QString &key, const QString &title,
                               const QString &subtitle = QString()) {
        column->addWidget(switchRow(namePrefix + key, title, subtitle, QMargins(0, 4, 0, 4), form, made));
    };
    addSwitch(&m_gdprOptin, QStringLiteral("gdprOptin"), QStringLiteral("GDPR согласие"),
        QStringLiteral("Согласие на обработку персональных данных"));
    addSwitch(&m_optOutWa, QStringLiteral("optOutWa"), QStringLiteral("Не отправлять WhatsApp"));
    addSwitch(&m_optOutTg, QStringLiteral("optOutTg"), QStringLiteral("Не отправлять Telegram"));
    addSwitch(&m_optOutSms, QStringLiteral("optOutSms"), QStringLiteral("Не отправлять SMS"));
    addSwitch(&m_optOutEmail, QStringLiteral("optOutEmail"), QStringLiteral("Не отправлять Email"));

    m_submit = new BusyButton(form);
    m_submit->setObjectName(QStringLiteral("customer-form-submit"));
    // The label depends on whether there is an id, the same test that chooses between update and
    // create in save().
    m_submit->setLabel(m_customerId ? QStringLiteral("Сохранить") : QStringLiteral("Создать"));
    m_submit->setMinimumHeight(48);
    connect(m_submit, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("customer save")); });
    column->addSpacing(16);
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    column->addStretch(1);
    return form;
}

// Makes a one-line field, appends it to the form and files it in the table under its enum value.
// The caller adds a rule afterwards if the field needs one.
FormTextField *CustomerFormScreen::addField(QWidget *form, CustomerFormText field,
    const QString &key, const QString &label, const QString &hint)
{
    auto *input = new FormTextField(namePrefix + key, QString(), form);
    input->setLabel(label);
    // No error is shown in the middle of typing; save() runs the whole validation when the form is
    // submitted.
    input->setValidateWhileTyping(false);
    input->edit()->setPlaceholderText(hint);
    connect(input->edit(), &QLineEdit::returnPressed, this, [this, input] {
        // Enter submits the form from each one-line field but the date. The comparison happens at
        // the key press and not here, because m_issueDate is still unset while this method is
        // creating that field.
        if (input != m_issueDate)
            launchDetached(save(), QStringLiteral("customer save"));
    });
    form->layout()->addWidget(input);
    m_fields[size_t(field)] = input;
    return input;
}

FormTextArea *CustomerFormScreen::addArea(QWidget *form, CustomerFormText field,
    const QString &key, const QString &label, const QString &hint, int lines)
{
    auto *input = new FormTextArea(namePrefix + key, form);
    input->setLabel(label);
    input->edit()->setPlaceholderText(hint);
    const int lineHeight = input->edit()->fontMetrics().lineSpacing();
    // The height follows the font: with a line spacing of 17, two lines give 2 * 17 + 28 = 62
    // pixels and four lines give 96.
    input->edit()->setFixedHeight(lines * lineHeight + 28);
    form->layout()->addWidget(input);
    m_fields[size_t(field)] = input;
    return input;
}

// Collects a snapshot of the form. It serves both the change check and the save, so a new input
// has to be added here and in setValues(), otherwise it is neither noticed as a change nor sent.
CustomerFormValues CustomerFormScreen::values() const
{
    CustomerFormValues values;
    for (int i = 0; i < customerFormTextCount; ++i) {
        QWidget *field = m_fields[size_t(i)];
        // The table stores plain widgets, and the casts find out which of the two field types it
        // is. Both casts give null for an empty slot, which leaves that text at its default.
        if (auto *line = qobject_cast<FormTextField *>(field))
            values.texts[size_t(i)] = line->text();
        else if (auto *area = qobject_cast<FormTextArea *>(field))
            values.texts[size_t(i)] = area->text();
    }
    values.gdprOptin = m_gdprOptin->isChecked();
    values.optOutWa = m_optOutWa->isChecked();
    values.optOutTg = m_optOutTg->isChecked();
    values.optOutSms = m_optOutSms->isChecked();
    values.optOutEmail = m_optOutEmail->isChecked();
    return values;
}

// The counterpart of values(). It does not touch the remembered signature, so loaded data counts
// as a change until takeInitialSignature() is called.
void CustomerFormScreen::setValues(const CustomerFormValues &values)
{
    for (int i = 0; i < customerFormTextCount; ++i) {
        QWidget *field = m_fields[size_t(i)];
        if (auto *line = qobject_cast<FormTextField *>(field))
            line->setText(values.texts[size_t(i)]);
        else if (auto *area = qobject_cast<FormTextArea *>(field))
            area->setText(values.texts[size_t(i)]);
    }
    m_gdprOptin->setChecked(values.gdprOptin);
    m_optOutWa->setChecked(values.optOutWa);
    m_optOutTg->setChecked(values.optOutTg);
    m_optOutSms->setChecked(values.optOutSms);
    m_optOutEmail->setChecked(values.optOutEmail);
}

bool CustomerFormScreen::isDirty() const
{
    // The contents are compared, not the fact that something was typed: a letter that is added and
    // deleted again leaves the form unchanged.
    return customerFormSignature(values()) != m_initialSignature;
}

void CustomerFormScreen::takeInitialSignature()
{
    m_initialSignature = customerFormSignature(values());
}

// Has to be called after each change of the load flags, since nothing else switches the page.
// Loading takes precedence over an earlier failure.
void CustomerFormScreen::showBody()
{
    updateSubmit();
    if (m_loading) {
        m_state->showLoading();
        m_pages->setCurrentWidget(m_state);
    } else if (m_loadFailed) {
        m_state->showError(QStringLiteral("Не удалось загрузить данные клиента"), m_loadReason);
        m_pages->setCurrentWidget(m_state);
    } else {
        m_pages->setCurrentIndex(1);
        // Focus is set here only if the page can be seen. Otherwise the request stays pending and
        // showEvent() takes it up, and clearing the flag makes sure that a later call doesn't pull
        // the cursor away from another field.
        if (m_focusPending && isVisible()) {
            m_focusPending = false;
            m_fullName->edit()->setFocus(Qt::OtherFocusReason);
        }
    }
}

void CustomerFormScreen::updateSubmit()
{
    // The first value says that a save is running, the second that the form is usable, which it is
    // not during a load or after a failed one.
    m_submit->setState(m_saving, !m_loading && !m_loadFailed);
}

QCoro::Task<void> CustomerFormScreen::loadCustomer()
{
    // The page may be closed during the wait. Both the normal path and the handler check this
    // pointer before they touch a member.
    QPointer<CustomerFormScreen> self(this);
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    try {
        const Customer customer = co_await m_container.read(customerProvider(*m_customerId).future());
        if (!self)
            co_return;
        // The order matters: the signature is taken after the fields are filled, otherwise the
        // loaded data itself would look like unsaved input.
        setValues(customerFormValuesFrom(customer));
        m_loadFailed = false;
        takeInitialSignature();
    } catch (...) {
        if (!self)
            co_return;
        // The failure keeps the form out of sight and blocks save(), so empty fields can't be
        // written over the existing customer.
        m_loadFailed = true;
        m_loadReason = failureReason(std::current_exception());
        SnackBar::show(this, QStringLiteral("Ошибка загрузки: ") + userErrorText(std::current_exception()),
            *clock);
    }
    // Success and failure meet here, and only now does showBody() see the final flags and choose
    // the form or the error.
    m_loading = false;
    showBody();
}

void CustomerFormScreen::retryLoad()
{
    // A new customer has nothing to load, and a second press during a load must not start another
    // one.
    if (!m_customerId || m_loading)
        return;
    // The failed result is dropped first, so that loadCustomer() asks for the data again instead
    // of getting the same failure back.
    m_container.invalidate(customerProvider(*m_customerId));
    m_loading = true;
    m_loadFailed = false;
    showBody();
    launchDetached(loadCustomer(), QStringLiteral("customer form load"));
}

QCoro::Task<void> CustomerFormScreen::pickPassportIssueDate()
{
    // A click on the field and one on the icon lead here alike, so the flag prevents a second
    // picker on top of the first. During a save the date stays as it is.
    if (m_picking || m_saving)
        co_return;
    m_picking = true;
    QPointer<CustomerFormScreen> self(this);
    // Today comes from the provided clock and is also the last date on offer, so an issue date in
    // the future can't be picked.
    const QDate today = m_container.read(clockProvider)->now().toQDateTime().date();
    const QDate start = passportPickerStart(m_issueDate->text(), today);
    const std::optional<QDate> picked = co_await pickDateInWindow(
        this, DatePickerSpec { .initial = start, .first = passportEarliestIssueDate, .last = today });
    if (!self)
        co_return;
    m_picking = false;
    // A cancelled picker returns no date, and the field then keeps its text.
    if (picked)
        m_issueDate->setText(formatFieldDate(*picked));
}

// Validates the form, writes the customer and leaves the page. The submit button and Enter in a
// field both start it, so the first check has to stop a second run while one is under way.
QCoro::Task<void> CustomerFormScreen::save()
{
    if (m_saving || m_loading || m_loadFailed)
        co_return;
    // Validation comes before the flag is set, so a rejected form stays open for corrections and
    // the button doesn't turn busy.
    if (!m_validation->validateAll())
        co_return;
    m_saving = true;
    updateSubmit();

    // What is needed after the wait is copied into locals, because the write continues even if the
    // form is destroyed meanwhile and its members are gone with it.
    QPointer<CustomerFormScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<QString> customerId = m_customerId;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    // The values are fixed before the request, so edits made while it runs are not part of it.
    const CustomerFormValues values = this->values();
    try {
        const std::shared_ptr<CustomersRepository> repository = container.read(customersRepositoryProvider);
        if (customerId)
            co_await repository->updateCustomer(*customerId, customerChangeMap(values));
        else
            co_await repository->createCustomer(customerCreatePayload(values));
        // The write went through: the lists follow even when the form has gone meanwhile.
        container.invalidate(customersListProvider);
        // An edited customer has a provider of its own that must load again for the detail page;
        // for a new one no id is known here.
        if (customerId)
            container.invalidate(customerProvider(*customerId));
        if (self) {
            // The notice belongs to the page that stays, not to this one.
            const QPointer<QWidget> host = window();
            m_leaveGuard->leave();
            // Leaving can close more than this form, so the window is checked again before the
            // notice is shown in it.
            if (host)
                SnackBar::show(host,
                    customerId ? QStringLiteral("Клиент обновлен") : QStringLiteral("Клиент создан"), *clock);
        }
    } catch (...) {
        // After a failure the form stays open with its input, and the user can try again.
        if (self)
            SnackBar::show(this, QStringLiteral("Ошибка: ") + userErrorText(std::current_exception()), *clock);
    }
    // The pointer is tested once more, because leave() may have destroyed the form a few lines
    // above.
    if (self) {
        m_saving = false;
        updateSubmit();
    }
}

bool CustomerFormScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The filter acts on the date field alone; events of other objects go to the base class.
    if (m_issueDate && watched == m_issueDate->edit()) {
        const bool clicked = event->type() == QEvent::MouseButtonRelease;
        bool keyed = false;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // These keys open the picker from the keyboard. Others, such as Tab, are passed on, so
            // the user can still move through the form.
            keyed = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space
                || key == Qt::Key_F4;
        }
        if (clicked || keyed) {
            launchDetached(pickPassportIssueDate(), QStringLiteral("passport date pick"));
            // A handled key is consumed, so Enter doesn't reach the line edit as well. A mouse
            // release returns false here and is processed by the field as usual.
            return keyed;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomerFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers the form that is ready before it is first shown. If a load is still running,
    // showBody() sets the focus when it ends.
    if (m_focusPending && !m_loading && !m_loadFailed)
        QTimer::singleShot(0, this, [this] {
            // The timer fires after the show event has been dealt with, and by then the page may
            // be hidden or loading again, so the conditions are tested anew. If the form is
            // destroyed first, the call is dropped with it.
            if (m_focusPending && !m_loading && !m_loadFailed && isVisible()) {
                m_focusPending = false;
                m_fullName->edit()->setFocus(Qt::OtherFocusReason);
            }
        });
}

} // namespace lapidor
