/*
 * Lets the user choose one of the customer's deceased records or add a new one in a dialog.
 * setCustomerId() subscribes to that customer's list, and its answers switch between the loading,
 * error, empty and list pages. The chosen id is held apart from the list, so setDeceasedId() may
 * come before the list has loaded; showList() matches the two, and an id missing from a settled
 * list is dropped a little later by checkStaleSelection(). createDeceased() shares a draft with
 * the dialog's date and save coroutines, and after the dialog closes it reads from the draft
 * whether a record was made.
 */
#include "features/orders/presentation/order_form_deceased_field.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/state/consumer.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/card.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/picked_date_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/create_deceased_dto.h"
#include "features/customers/domain/deceased.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QDate orderDeceasedEarliestDay(1900, 1, 1);

QString deceasedButtonDate(const std::optional<DateTime> &value)
{
    return value ? formatFieldDate(calendarDayOf(*value)) : QStringLiteral("не указана");
}

// What the new-person dialog holds while it is open.
struct NewDeceasedDraft
{
    std::optional<DateTime> birth;
    std::optional<DateTime> death;
    // Set while a request runs, to refuse a second save and new date picks. It stays set after a
    // success and is cleared on failure, so the user can try again.
    bool saving = false;
    // Filled on success alone. createDeceased() takes an empty value as a dialog closed without a
    // record.
    std::optional<Deceased> created;
};

// Picks one of the two dates, with the other as its limit: a birth date on 2 May 1940 lets the
// death date run from that day to today, and a death date already set is the last day offered for
// the birth. Dismissing the picker keeps the earlier date.
QCoro::Task<void> pickNewDeceasedDate(QPointer<InWindowDialog> dialog, QPointer<QPushButton> button,
    std::shared_ptr<NewDeceasedDraft> draft, std::shared_ptr<Clock> clock, bool birth)
{
    if (!dialog || draft->saving)
        co_return;
    const QDate today = calendarDayOf(clock->now());
    DatePickerSpec spec;
    if (birth) {
        spec.first = orderDeceasedEarliestDay;
        spec.last = draft->death ? calendarDayOf(*draft->death) : today;
        spec.initial = draft->birth ? calendarDayOf(*draft->birth) : QDate(today.year() - 70, 1, 1);
    } else {
        spec.first = draft->birth ? calendarDayOf(*draft->birth) : orderDeceasedEarliestDay;
        spec.last = today;
        spec.initial = draft->death ? calendarDayOf(*draft->death) : today;
    }
    const std::optional<QDate> picked = co_await pickDateInWindow(dialog, spec);
    // The dialog can be closed while the picker is open, so both pointers are checked again before
    // the draft and the button change.
    if (!dialog || !button || !picked)
        co_return;
    const DateTime day = DateTime::local(picked->year(), picked->month(), picked->day());
    (birth ? draft->birth : draft->death) = day;
    button->setText((birth ? QStringLiteral("Рожд.: ") : QStringLiteral("Смерть: ")) + deceasedButtonDate(day));
}

// Sends the draft and closes the dialog on success. The arguments are copies held by the
// coroutine, so the request can finish after the dialog is gone; its result or error is then
// dropped.
QCoro::Task<void> saveNewDeceased(QPointer<InWindowDialog> dialog, std::shared_ptr<NewDeceasedDraft> draft,
    std::shared_ptr<CustomersRepository> repository, std::shared_ptr<Clock> clock, QString customerId,
    QString name, QString cemetery)
{
    // A blank name is refused without a message and the dialog stays open.
    if (!dialog || draft->saving || name.trimmed().isEmpty())
        co_return;
    draft->saving = true;
    dialog->setBusy(true);
    CreateDeceasedDto payload;
    payload.customerId = customerId;
    payload.fullName = name.trimmed();
    payload.birthDate = draft->birth;
    payload.deathDate = draft->death;
    // A blank cemetery is left unset in the payload instead of being sent as an empty text.
    if (!cemetery.trimmed().isEmpty())
        payload.cemetery = cemetery.trimmed();
    try {
        Deceased created = co_await repository->createDeceased(std::move(payload));
        if (!dialog)
            co_return;
        // The record must be in the draft before accept(), since closing the dialog lets
        // createDeceased() go on and read it.
        draft->created = std::move(created);
        dialog->setBusy(false);
        dialog->accept();
    } catch (...) {
        if (!dialog)
            co_return;
        // The dialog stays open with what was entered, ready for another attempt.
        draft->saving = false;
        dialog->setBusy(false);
        SnackBar::show(dialog->window(), QStringLiteral("Ошибка: ") + userErrorText(std::current_exception()), *clock);
    }
}

} // namespace

// Adds the known years to the name: "name (1940 – 2020)" with both, "name (2020)" with one, which
// does not tell birth from death, and the bare name with none.
QString orderDeceasedLabel(const Deceased &person)
{
    QStringList years;
    if (person.birthDate)
        years.append(QString::number(person.birthDate->year()));
    if (person.deathDate)
        years.append(QString::number(person.deathDate->year()));
    if (years.isEmpty())
        return person.fullName;
    return person.fullName + QStringLiteral(" (") + years.join(QStringLiteral(" – ")) + QStringLiteral(")");
}

// Builds the four pages once; later calls switch between them and refill the list.
OrderFormDeceasedField::OrderFormDeceasedField(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    auto *bar = new QProgressBar(m_pages);
    bar->setObjectName(QStringLiteral("order-form-deceased-loading"));
    // An equal minimum and maximum of 0 make Qt show a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    m_loading = bar;
    m_pages->addWidget(m_loading);

    m_error = new ThemedLabel(QString(), &ColorScheme::error, 14, m_pages);
    m_error->setObjectName(QStringLiteral("order-form-deceased-error"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_pages->addWidget(m_error);

    // Used for the empty page and the list page, so two buttons share one object name. A lookup by
    // that name has to pick the one on the current page.
    const auto addButton = [this](QWidget *parent, const QString &variant) {
        QPushButton *button = iconTextButton(QStringLiteral("Добавить усопшего"), QStringLiteral("person_add"),
            QStringLiteral("order-form-deceased-add"), variant, parent);
        connect(button, &QPushButton::clicked, this,
            [this] { launchDetached(createDeceased(), QStringLiteral("order form new deceased")); });
        return button;
    };

    // No records: a framed box with the hint and the add button.
    auto *empty = new QWidget(m_pages);
    m_empty = empty;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(4);
    emptyColumn->addWidget(new ThemedLabel(QStringLiteral("Усопший"), &ColorScheme::onSurfaceVariant, 12, empty));
    auto *box = new Card(empty);
    box->setObjectName(QStringLiteral("order-form-deceased-empty"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(8);
    auto *none = new ThemedLabel(QStringLiteral("У клиента нет записей об усопших"), &ColorScheme::onSurfaceVariant, 14, box);
    none->setAlignment(Qt::AlignCenter);
    boxColumn->addWidget(none);
    boxColumn->addWidget(addButton(box, QStringLiteral("outlined")), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(box);
    m_pages->addWidget(empty);

    // Records: the choice with the add button under it at the right.
    m_listPage = new QWidget(m_pages);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    listColumn->addWidget(new ThemedLabel(QStringLiteral("Усопший"), &ColorScheme::onSurfaceVariant, 12, m_listPage));
    m_choice = new QComboBox(m_listPage);
    m_choice->setObjectName(QStringLiteral("order-form-deceased"));
    m_choice->setAccessibleName(QStringLiteral("Усопший"));
    m_choice->setMinimumHeight(48);
    // The width follows the minimum length set below and not the longest label, so a long name
    // cannot stretch the form.
    m_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_choice->setMinimumContentsLength(10);
    listColumn->addWidget(m_choice);
    listColumn->addWidget(addButton(m_listPage, QStringLiteral("text")), 0, Qt::AlignRight);
    m_pages->addWidget(m_listPage);
    // activated is emitted for the user's choice and not for setCurrentIndex(), so refilling the
    // list leaves m_deceasedId alone. The first row carries a null value, which becomes no
    // selection.
    connect(m_choice, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_choice->itemData(index);
        m_deceasedId = id.isNull() ? std::nullopt : std::optional<QString>(id.toString());
        Q_EMIT edited();
    });
    // Stays hidden until setCustomerId() gets a customer.
    hide();
}

OrderFormDeceasedField::~OrderFormDeceasedField() = default;

// Switches the list to another customer; the same id again does nothing and causes no reload. The
// chosen record is not touched here: it is set through setDeceasedId() and compared with the new
// list in showList().
void OrderFormDeceasedField::setCustomerId(const std::optional<QString> &customerId)
{
    if (customerId == m_customerId)
        return;
    m_customerId = customerId;
    // The subscription is tied to m_watch, so it is removed before the new one starts. Otherwise
    // an answer for the previous customer could fill this list.
    delete m_watch;
    m_watch = nullptr;
    m_people.clear();
    m_listLoaded = false;
    setVisible(m_customerId.has_value());
    if (!m_customerId)
        return;
    m_watch = new QObject(this);
    observe(m_watch, m_container, deceasedByCustomerProvider(*m_customerId),
        [this](const AsyncValue<QList<Deceased>> &value) {
            m_listReloading = value.isLoading();
            // A value can still carry the previous data while it reloads, so the list counts as
            // loaded once it has data, is not loading and has no error.
            m_listLoaded = value.hasValue() && !value.isLoading() && !value.hasError();
            // An error kept from an earlier attempt is not shown while a reload runs.
            if (value.hasError() && !value.isLoading()) {
                m_error->setText(QStringLiteral("Ошибка загрузки усопших: ") + userErrorText(value.error()));
                m_pages->setCurrentWidget(m_error);
                return;
            }
            if (!value.hasValue()) {
                m_pages->setCurrentWidget(m_loading);
                return;
            }
            m_people = value.value();
            showList();
        });
}

void OrderFormDeceasedField::setDeceasedId(const std::optional<QString> &deceasedId)
{
    m_deceasedId = deceasedId;
    // The error page stays up, and the id waits in m_deceasedId for the next list that loads.
    if (m_pages->currentWidget() != m_error)
        showList();
}

void OrderFormDeceasedField::showList()
{
    if (!m_customerId)
        return;
    if (m_people.isEmpty()) {
        // An empty list shows the empty page once it has loaded. During a reload the current page
        // is left as it is, so the empty page does not flicker to the loading bar and back.
        if (m_listLoaded || !m_listReloading)
            m_pages->setCurrentWidget(m_listLoaded ? m_empty : m_loading);
        return;
    }
    {
        // Clearing and refilling moves the current index, and the blocker keeps the combo box from
        // reporting those steps as changes.
        const QSignalBlocker blocker(m_choice);
        m_choice->clear();
        m_choice->addItem(QStringLiteral("Не указан"), QVariant());
        bool held = false;
        for (const Deceased &person : m_people) {
            m_choice->addItem(orderDeceasedLabel(person), person.id);
            held = held || (m_deceasedId && person.id == *m_deceasedId);
        }
        // An id missing from the list shows the first row, "Не указан", while m_deceasedId still
        // keeps it.
        m_choice->setCurrentIndex(held ? m_choice->findData(*m_deceasedId) : 0);
        // A reload may be about to bring the missing record, as after createDeceased(), so the id
        // is not dropped here. The check runs from the event loop, and the flag keeps repeated
        // calls from queuing it twice.
        if (m_deceasedId && !held && !m_listReloading && !m_staleCheckQueued) {
            m_staleCheckQueued = true;
            QTimer::singleShot(0, this, &OrderFormDeceasedField::checkStaleSelection);
        }
    }
    m_pages->setCurrentWidget(m_listPage);
}

// Looks again at the state of this moment, because the list or the choice may have changed since
// the check was queued. While the list is loading, or when it is empty, the choice is left alone.
void OrderFormDeceasedField::checkStaleSelection()
{
    m_staleCheckQueued = false;
    if (!m_deceasedId || !m_listLoaded || m_people.isEmpty())
        return;
    for (const Deceased &person : m_people)
        if (person.id == *m_deceasedId)
            return;
    m_deceasedId.reset();
    // Row 0 is "Не указан". Setting it from code does not emit activated, so edited() is emitted
    // by hand below.
    m_choice->setCurrentIndex(0);
    SnackBar::show(window(), QStringLiteral("Ранее выбранная запись об усопшем недоступна — выберите заново"),
        *m_container.read(clockProvider));
    Q_EMIT edited();
}

QCoro::Task<void> OrderFormDeceasedField::createDeceased()
{
    // One dialog at a time: m_adding stays set until it closes.
    if (!m_customerId || m_adding)
        co_return;
    m_adding = true;
    QPointer<OrderFormDeceasedField> self(this);
    ProviderContainer &container = m_container;
    // Copied, because m_customerId can change while the dialog is open. The record is saved under
    // this id, and the same id's list is reloaded afterwards.
    const QString customerId = *m_customerId;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    auto draft = std::make_shared<NewDeceasedDraft>();

    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("order-deceased-dialog"));
    dialog->setTitle(QStringLiteral("Новый усопший"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *name = new FormTextField(QStringLiteral("order-deceased-name"), QString(), content);
    name->setLabel(QStringLiteral("ФИО усопшего *"));
    column->addWidget(name);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(8);
    QPushButton *birth = iconTextButton(QStringLiteral("Рожд.: не указана"), QStringLiteral("cake"),
        QStringLiteral("order-deceased-birth"), QStringLiteral("outlined"), content);
    QPushButton *death = iconTextButton(QStringLiteral("Смерть: не указана"), QStringLiteral("event"),
        QStringLiteral("order-deceased-death"), QStringLiteral("outlined"), content);
    dates->addWidget(birth);
    dates->addWidget(death);
    dates->addStretch(1);
    column->addLayout(dates);
    auto *cemetery = new FormTextField(QStringLiteral("order-deceased-cemetery"), QString(), content);
    cemetery->setLabel(QStringLiteral("Кладбище"));
    // Starts with the cemetery already typed in the order form, if that field has been given.
    if (m_cemetery)
        cemetery->setText(m_cemetery->text());
    column->addWidget(cemetery);
    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Сохранить"), InWindowDialog::ActionRole::Confirm);
    // Saving takes time and can fail, so confirming must not close the dialog; saveNewDeceased()
    // accepts it once the record exists.
    dialog->setCloseOnConfirm(false);

    // The coroutines get this guarded pointer, which turns null when the dialog is destroyed. The
    // lambdas' copies also hold the draft, the repository and the clock.
    const QPointer<InWindowDialog> guard(dialog);
    const std::shared_ptr<CustomersRepository> repository = container.read(customersRepositoryProvider);
    connect(birth, &QPushButton::clicked, dialog, [=] {
        launchDetached(pickNewDeceasedDate(guard, birth, draft, clock, true), QStringLiteral("new deceased birth"));
    });
    connect(death, &QPushButton::clicked, dialog, [=] {
        launchDetached(pickNewDeceasedDate(guard, death, draft, clock, false), QStringLiteral("new deceased death"));
    });
    // The texts are read at the moment of confirming, so the request does not depend on the input
    // fields while it runs.
    connect(dialog, &InWindowDialog::confirmRequested, dialog, [=] {
        launchDetached(saveNewDeceased(guard, draft, repository, clock, customerId, name->text(), cemetery->text()),
            QStringLiteral("new deceased save"));
    });

    co_await showInWindow(dialog);
    // The order form may have been closed along with the dialog, and no member can be used then.
    if (!self)
        co_return;
    // Released before the check for a record, so a cancelled dialog can be opened again.
    m_adding = false;
    if (!draft->created)
        co_return;
    const Deceased person = *draft->created;
    // The reload brings the new record into the list. Until it arrives showList() may not find the
    // id just selected, which is why a missing id is not dropped at once.
    container.invalidate(deceasedByCustomerProvider(customerId));
    setDeceasedId(person.id);
    // The record's cemetery fills the order's field if that is still blank, so a text the user has
    // entered is not overwritten.
    if (m_cemetery && m_cemetery->text().trimmed().isEmpty() && person.cemetery
        && !person.cemetery->trimmed().isEmpty())
        m_cemetery->setText(person.cemetery->trimmed());
    Q_EMIT edited();
}

} // namespace lapidor
