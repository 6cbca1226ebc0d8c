/*
 * Shows and saves the form for a deceased person's record: it edits when there is a record id and
 * creates when there is none. The constructor settles the mode, then builds either a lone error
 * page or a state page beside the form, and starts the load when editing. The m_loading,
 * m_loadFailed and m_saving flags decide which page shows and which controls work, through
 * showBody and updateControls. Loading, date picking, filling from a visit and saving are
 * coroutines; the widget may die while one is suspended, so each tests a QPointer before it
 * touches members again. Unsaved input is found by comparing a signature of the fields with a
 * captured one.
 */
#include "features/customers/presentation/deceased_form_screen.h"

#include "core/app/feature_entries.h"
#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/picked_date_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/deceased_dates.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// The earliest day the birth picker offers, and the earliest for the death picker while no birth
// date is set.
const QDate firstSelectableDay(1800, 1, 1);

// Text of spaces alone counts as absent, and other text loses its outer spaces: "  12 " becomes
// "12", "   " becomes nullopt.
std::optional<QString> deceasedOptionalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

Json isoOrNull(const std::optional<DateTime> &date)
{
    return date ? Json(date->toIso8601().toStdString()) : Json(nullptr);
}

Json textOrNull(const QString &text)
{
    const std::optional<QString> value = deceasedOptionalText(text);
    return value ? Json(value->toStdString()) : Json(nullptr);
}

// A picked day is stored as local midnight, the way the dates are entered everywhere.
DateTime dayValue(const QDate &day)
{
    return DateTime::local(day.year(), day.month(), day.day());
}

// The key ends the field's name, so "row" gives "deceased-form-row". The parent owns the field.
FormTextField *textField(const QString &key, const QString &label, QWidget *parent)
{
    auto *field = new FormTextField(QStringLiteral("deceased-form-") + key, QString(), parent);
    field->setLabel(label);
    return field;
}

} // namespace

DeceasedFormScreen::DeceasedFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> deceasedId, std::optional<QString> customerId, const QString &pageKey,
    QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customerId(std::move(customerId))
{
    setObjectName(QStringLiteral("deceased-form-screen"));
    // A missing id means a new record, while an empty one means a broken address. m_recordId stays
    // unset in both cases, so only m_invalidIdMessage tells them apart.
    if (deceasedId) {
        if (deceasedId->isEmpty())
            m_invalidIdMessage = QStringLiteral("Некорректный идентификатор записи");
        else
            m_recordId = deceasedId;
    }
    // The submit text follows the argument; the title follows the mode.
    const bool openedWithId = deceasedId.has_value();
    // A page without a form has nothing to lose: Escape and back just go.
    m_leaveGuard = new FormLeaveGuard(this, router, m_invalidIdMessage ? QString() : pageKey,
        QStringLiteral("/customers"), QStringLiteral("deceased-form"));
    // The callbacks read the members when they are called, so they follow later edits and saves.
    // On the error page isDirty() compares two empty signatures and gives false.
    m_leaveGuard->setUnsaved([this] { return isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setQuestion([this] {
        return m_recordId
            ? QStringLiteral("Изменения записи не сохранены — при выходе они будут потеряны.")
            : QStringLiteral("Данные записи (ФИО, даты, место захоронения) ещё не сохранены — при "
                             "выходе их придётся вводить заново.");
    });

    m_header = new PageHeader(m_invalidIdMessage ? QStringLiteral("Ошибка")
            : m_recordId                         ? QStringLiteral("Редактирование")
                         : QStringLiteral("Новая запись об усопшем"),
        true, this);
    m_header->backButton()->setObjectName(QStringLiteral("deceased-form-back"));
    connect(m_header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    // Returning here leaves m_state, m_form and the field pointers null. That is why
    // currentSignature, save and showEvent test m_form first, and why showBody and updateControls
    // must not be called on this page.
    if (m_invalidIdMessage) {
        auto *page = new QWidget(m_pages);
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(24, 24, 24, 24);
        auto *message = new ThemedLabel(*m_invalidIdMessage, &ColorScheme::onSurface, 16, page);
        message->setObjectName(QStringLiteral("deceased-form-invalid"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        pageColumn->addStretch(1);
        pageColumn->addWidget(message);
        pageColumn->addStretch(1);
        m_pages->addWidget(page);
        return;
    }

    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("deceased-form-state"));
    connect(m_state, &StateView::retryRequested, this, &DeceasedFormScreen::retryLoad);
    m_pages->addWidget(m_state);
    // buildForm parents its scroll area to m_pages and creates m_submit, so it has to run after
    // the first and before the label is set.
    m_form = buildForm();
    m_submit->setLabel(openedWithId ? QStringLiteral("Сохранить") : QStringLiteral("Создать"));
    m_pages->addWidget(m_form);

    // A QCoro task starts running when it is called, so loadDeceased could finish before the
    // launch returns. The form must exist by then, and m_loading must already be set, because
    // loadDeceased is what clears it.
    if (m_recordId) {
        m_loading = true;
        launchDetached(loadDeceased(), QStringLiteral("deceased form load"));
    }
    // Even an untouched form has a signature that is not empty: eight empty values joined by seven
    // separators. Without this capture a new, blank form would count as unsaved input. When
    // editing, loadDeceased captures again once the record is in.
    captureInitialSignature();
    showBody();
}

DeceasedFormScreen::~DeceasedFormScreen() = default;

// Creates the fields in the order they appear and returns the scroll area that wraps them. The
// content starts without a parent and is handed on through contentColumn at the end.
QWidget *DeceasedFormScreen::buildForm()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    m_fullName = textField(QStringLiteral("full-name"), QStringLiteral("ФИО *"), content);
    m_fullName->edit()->setPlaceholderText(QStringLiteral("Иванов Иван Иванович"));
    m_fullName->setValidateWhileTyping(false);
    // Spaces alone fail the rule, in line with save(), which sends the trimmed name. nullopt means
    // the field passes.
    m_fullName->setRule([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Введите ФИО");
        return std::nullopt;
    });
    column->addWidget(m_fullName);
    m_validation = new FormValidation(content, QStringLiteral("deceased-form-summary"));
    // The name is the only field under validation; the dates and the burial place may stay empty.
    m_validation->add(m_fullName);

    m_birth = new PickedDateField(
        QStringLiteral("deceased-form-birth-date"), QStringLiteral("Дата рождения"), content);
    connect(m_birth, &PickedDateField::pickRequested, this,
        [this] { launchDetached(pickBirthDate(), QStringLiteral("deceased birth date")); });
    column->addWidget(m_birth);
    m_death = new PickedDateField(
        QStringLiteral("deceased-form-death-date"), QStringLiteral("Дата смерти"), content);
    connect(m_death, &PickedDateField::pickRequested, this,
        [this] { launchDetached(pickDeathDate(), QStringLiteral("deceased death date")); });
    column->addWidget(m_death);

    // Offered only when the site visits feature provides its picker.
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    if (entries && entries->visitPlacePicker) {
        // m_fromVisit stays null when there is no picker, so updateControls tests it before use.
        m_fromVisit = iconTextButton(QStringLiteral("Место из выезда"), QStringLiteral("place"),
            QStringLiteral("deceased-form-from-visit"), QStringLiteral("outlined"), content);
        connect(m_fromVisit, &QPushButton::clicked, this, [this] {
            launchDetached(fillFromVisit(), QStringLiteral("deceased place from visit"));
        });
        column->addWidget(m_fromVisit, 0, Qt::AlignLeft);
        column->addSpacing(8);
    }

    m_cemetery = textField(QStringLiteral("cemetery"), QStringLiteral("Кладбище"), content);
    column->addWidget(m_cemetery);
    auto *placeRow = new QHBoxLayout;
    placeRow->setSpacing(12);
    m_section = textField(QStringLiteral("section"), QStringLiteral("Участок"), content);
    m_row = textField(QStringLiteral("row"), QStringLiteral("Ряд"), content);
    m_place = textField(QStringLiteral("place"), QStringLiteral("Место"), content);
    // With no minimum width and equal stretch the three short fields share the row evenly and can
    // shrink in a narrow window.
    for (FormTextField *field : { m_section, m_row, m_place }) {
        field->setMinimumWidth(0);
        placeRow->addWidget(field, 1);
    }
    column->addLayout(placeRow);
    m_plotAccount
        = textField(QStringLiteral("plot-account"), QStringLiteral("Номер учёта участка"), content);
    column->addWidget(m_plotAccount);

    column->addSpacing(8);
    m_submit = new BusyButton(content);
    m_submit->setObjectName(QStringLiteral("deceased-form-submit"));
    // Clicks and Enter both start save() without checking anything here; save() itself turns away
    // a call made while another is running.
    connect(m_submit, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("deceased save")); });
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    column->addStretch(1);

    // Enter in a text field submits.
    for (FormTextField *field :
        { m_fullName, m_cemetery, m_section, m_row, m_place, m_plotAccount })
        connect(field->edit(), &QLineEdit::returnPressed, this,
            [this] { launchDetached(save(), QStringLiteral("deceased save")); });

    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("deceased-form-scroll"));
    // The content follows the viewport's width, which lets the horizontal bar stay off; only the
    // height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contentColumn(content, ContentWidth::Form));
    return scroll;
}

// Picks the page from the flags, with loading ahead of failure, so a caller has to update the
// flags before calling.
void DeceasedFormScreen::showBody()
{
    if (m_loading) {
        m_state->showLoading(QString());
        m_pages->setCurrentWidget(m_state);
    } else if (m_loadFailed) {
        m_state->showError(QStringLiteral("Не удалось загрузить данные записи"), m_loadReason);
        m_pages->setCurrentWidget(m_state);
    } else {
        m_pages->setCurrentWidget(m_form);
        // Focus goes to the name once. The form may be ready before the screen is visible or after
        // it; this covers the second case and showEvent the first, and m_focusPending keeps a
        // later call from pulling focus away from another field.
        if (m_focusPending && isVisible()) {
            m_focusPending = false;
            m_fullName->setFocus(Qt::OtherFocusReason);
        }
    }
    updateControls();
}

void DeceasedFormScreen::updateControls()
{
    m_submit->setState(m_saving, !m_loading && !m_loadFailed);
    if (m_fromVisit)
        m_fromVisit->setEnabled(!m_saving && !m_loading);
}

// Joins the raw field texts and ISO dates with a NUL character, so text moved between fields
// changes the result: "AB" and "" differ from "A" and "B". Texts are not trimmed, so an added
// trailing space already counts as an edit.
QString DeceasedFormScreen::currentSignature() const
{
    if (!m_form)
        return QString();
    const auto iso
        = [](const std::optional<DateTime> &date) { return date ? date->toIso8601() : QString(); };
    return QStringList { m_fullName->text(), m_cemetery->text(), m_section->text(), m_row->text(),
        m_place->text(), m_plotAccount->text(), iso(m_birth->value()), iso(m_death->value()) }
        .join(QChar(0));
}

// Fills the form from the record. Callers must have m_recordId set and m_loading raised; while the
// widget lives, success and failure both end by lowering m_loading and calling showBody.
QCoro::Task<void> DeceasedFormScreen::loadDeceased()
{
    QPointer<DeceasedFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_recordId;
    try {
        const Deceased record = co_await container.read(deceasedProvider(id).future());
        if (!self)
            co_return;
        m_fullName->setText(record.fullName);
        m_cemetery->setText(record.cemetery.value_or(QString()));
        m_section->setText(record.section.value_or(QString()));
        m_row->setText(record.row.value_or(QString()));
        m_place->setText(record.place.value_or(QString()));
        m_plotAccount->setText(record.plotAccountNumber.value_or(QString()));
        m_birth->setValue(record.birthDate);
        m_death->setValue(record.deathDate);
        // The record's own customer replaces the one given to the constructor. fillFromVisit takes
        // the phone from it, and save() uses it to choose which customer's data to refresh.
        m_customerId = record.customerId;
        m_loadFailed = false;
        // Has to follow the last setter, or the loaded values themselves would count as unsaved
        // input.
        captureInitialSignature();
    } catch (...) {
        // The load can also fail after the screen has gone, and then there is nothing left to
        // report to.
        if (!self)
            co_return;
        m_loadFailed = true;
        m_loadReason = failureReason(std::current_exception());
        notify(QStringLiteral("Ошибка загрузки: ") + userErrorText(std::current_exception()));
    }
    // Cleared before showBody, which would otherwise keep showing the loading state.
    m_loading = false;
    showBody();
}

void DeceasedFormScreen::retryLoad()
{
    // Ignores a retry while a load is running, so two loads never fill the fields at once, and
    // keeps the dereference below valid.
    if (!m_recordId || m_loading)
        return;
    // Drops the provider's earlier result so that the next read asks for the record anew.
    m_container.invalidate(deceasedProvider(*m_recordId));
    m_loading = true;
    m_loadFailed = false;
    showBody();
    launchDetached(loadDeceased(), QStringLiteral("deceased form load"));
}

// Offers days from firstSelectableDay up to the day of death, or up to today when the death date
// is unset or not in the past. With a death on 3 May 1940 the last day is 3 May 1940, and the
// default start of 1 January 1950 is pulled back to it.
QCoro::Task<void> DeceasedFormScreen::pickBirthDate()
{
    QPointer<DeceasedFormScreen> self(this);
    const DateTime now = m_container.read(clockProvider)->now();
    const QDate today = dateOf(now);
    const std::optional<DateTime> death = m_death->value();
    const QDate last = death && *death < now ? dateOf(*death) : today;
    QDate initial = m_birth->value() ? dateOf(*m_birth->value()) : QDate(1950, 1, 1);
    if (initial > last)
        initial = last;
    const std::optional<QDate> picked
        = co_await pickDateInWindow(this, DatePickerSpec { initial, firstSelectableDay, last });
    if (!self || !picked)
        co_return;
    const DateTime chosen = dayValue(*picked);
    // Read again because the value may have changed while the dialog was open. Whole days are
    // compared, so being born and dying on the same day is accepted.
    const std::optional<DateTime> deathNow = m_death->value();
    if (deathNow && *picked > dateOf(*deathNow)) {
        notify(QStringLiteral("Дата рождения не может быть позже даты смерти"));
        co_return;
    }
    m_birth->setValue(chosen);
}

// Mirrors pickBirthDate: the window runs from the birth date, or firstSelectableDay without one,
// to today. The start day is raised to the window's first day: a stored death in 1949 with a birth
// on 1 June 1950 opens at 1 June 1950.
QCoro::Task<void> DeceasedFormScreen::pickDeathDate()
{
    QPointer<DeceasedFormScreen> self(this);
    const QDate today = dateOf(m_container.read(clockProvider)->now());
    const std::optional<DateTime> birth = m_birth->value();
    const QDate first = birth ? dateOf(*birth) : firstSelectableDay;
    QDate initial = m_death->value() ? dateOf(*m_death->value()) : today;
    if (initial < first)
        initial = first;
    const std::optional<QDate> picked
        = co_await pickDateInWindow(this, DatePickerSpec { initial, first, today });
    if (!self || !picked)
        co_return;
    // The same second look as in pickBirthDate, here against the birth date as it stands once the
    // dialog has closed. A refused day leaves the old value in place.
    const std::optional<DateTime> birthNow = m_birth->value();
    if (birthNow && *picked < dateOf(*birthNow)) {
        notify(QStringLiteral("Дата смерти не может быть раньше даты рождения"));
        co_return;
    }
    m_death->setValue(dayValue(*picked));
}

// The values are positional, so their order must match the members of BurialPlace. Blank fields go
// as nullopt.
BurialPlace DeceasedFormScreen::currentPlace() const
{
    return BurialPlace { deceasedOptionalText(m_cemetery->text()), deceasedOptionalText(m_section->text()),
        deceasedOptionalText(m_row->text()), deceasedOptionalText(m_place->text()),
        deceasedOptionalText(m_plotAccount->text()) };
}

// Waits twice, first for the customer's phone and then for the picker, and changes fields only if
// a place comes back.
QCoro::Task<void> DeceasedFormScreen::fillFromVisit()
{
    QPointer<DeceasedFormScreen> self(this);
    ProviderContainer &container = m_container;
    // The shared pointer lives in the coroutine's frame and so keeps the picker alive while it is
    // awaited below.
    const std::shared_ptr<const FeatureEntries> entries = container.read(featureEntriesProvider);
    if (!entries || !entries->visitPlacePicker || m_saving || m_loading)
        co_return;
    std::optional<QString> phone;
    if (m_customerId) {
        try {
            phone = (co_await container.read(customerProvider(*m_customerId).future())).phone;
        } catch (...) {
            // Without the customer the picker simply gets no phone.
        }
    }
    // Placed after the try block so that it covers a failed customer read as well as a successful
    // one.
    if (!self)
        co_return;
    const std::optional<BurialPlace> place
        = co_await entries->visitPlacePicker(window(), container, phone, currentPlace());
    if (!self || !place)
        co_return;
    // A part the visit does not have leaves its field alone: a place with only a cemetery and a
    // row keeps the section already typed.
    const auto apply = [](FormTextField *field, const std::optional<QString> &value) {
        if (value)
            field->setText(*value);
    };
    apply(m_cemetery, place->cemetery);
    apply(m_section, place->section);
    apply(m_row, place->row);
    apply(m_place, place->place);
    apply(m_plotAccount, place->plotAccountNumber);
}

// Updates or creates the record, then refreshes the affected providers and leaves the page; on
// failure the input stays and the user can try again.
QCoro::Task<void> DeceasedFormScreen::save()
{
    // An update sends every field, so it must not run before a load has filled them.
    if (m_saving || m_loading || m_loadFailed || !m_form)
        co_return;
    if (!m_validation->validateAll())
        co_return;
    // Nothing suspends between the test above and this line, so a second click or Enter cannot
    // slip in between.
    m_saving = true;
    updateControls();

    // What is needed after the wait is copied into locals, because the success path refreshes
    // providers even when the screen is gone. The container is held by reference and has to
    // outlive the call.
    QPointer<DeceasedFormScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<QString> recordId = m_recordId;
    const std::optional<QString> customerId = m_customerId;
    const QString fullName = m_fullName->text().trimmed();
    const std::optional<DateTime> birth = m_birth->value();
    const std::optional<DateTime> death = m_death->value();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CustomersRepository> repository
            = container.read(customersRepositoryProvider);
        if (recordId) {
            // Exactly these keys: a cleared value goes as null and clears what is stored.
            Json changes = Json::object();
            changes["fullName"] = fullName.toStdString();
            changes["birthDate"] = isoOrNull(birth);
            changes["deathDate"] = isoOrNull(death);
            // The remaining fields are read straight from the widgets, which is possible because
            // the first suspension comes only with the repository call.
            changes["cemetery"] = textOrNull(m_cemetery->text());
            changes["section"] = textOrNull(m_section->text());
            changes["row"] = textOrNull(m_row->text());
            changes["place"] = textOrNull(m_place->text());
            changes["plotAccountNumber"] = textOrNull(m_plotAccount->text());
            co_await repository->updateDeceased(*recordId, std::move(changes));
        } else if (!customerId) {
            // A new record cannot be created without a customer. This exit bypasses the handling
            // at the end, so it resets the saving state itself.
            notify(QStringLiteral("Не указан клиент"));
            m_saving = false;
            updateControls();
            co_return;
        } else {
            CreateDeceasedDto payload;
            payload.customerId = *customerId;
            payload.fullName = fullName;
            payload.birthDate = birth;
            payload.deathDate = death;
            payload.cemetery = deceasedOptionalText(m_cemetery->text());
            payload.section = deceasedOptionalText(m_section->text());
            payload.row = deceasedOptionalText(m_row->text());
            payload.place = deceasedOptionalText(m_place->text());
            payload.plotAccountNumber = deceasedOptionalText(m_plotAccount->text());
            co_await repository->createDeceased(std::move(payload));
        }
    } catch (...) {
        // Kept for later so that the success steps run outside the try block, where an error of
        // theirs cannot pass for a failed save.
        failure = std::current_exception();
    }

    if (!failure) {
        // What the customer's pages show follows even when the form has gone meanwhile.
        if (customerId) {
            container.invalidate(customerProvider(*customerId));
            container.invalidate(deceasedByCustomerProvider(*customerId));
        }
        // Otherwise reopening the record could show the values from before this save.
        if (recordId)
            container.invalidate(deceasedProvider(*recordId));
        if (!self)
            co_return;
        // The clock and the notice's host are fetched before leaving, as the screen may be
        // destroyed by then; after leave() only locals are used.
        const std::shared_ptr<Clock> clock = container.read(clockProvider);
        const QPointer<QWidget> host = noticeHost(this);
        // Both must come before leave(): the guard's callbacks report m_saving and isDirty(), and
        // without these steps the saved input would still count as unsaved.
        m_saving = false;
        captureInitialSignature();
        m_leaveGuard->leave();
        if (host)
            SnackBar::show(host,
                recordId ? QStringLiteral("Запись обновлена") : QStringLiteral("Запись добавлена"),
                *clock);
        co_return;
    }
    if (!self)
        co_return;
    // The signature is not captured here, so the input that failed to save still counts as
    // unsaved.
    notify(QStringLiteral("Ошибка: ") + userErrorText(failure));
    m_saving = false;
    updateControls();
}

// Uses the screen itself as the host, so callers must know it is alive. The notice after a
// successful save goes to noticeHost instead, to outlast the page.
void DeceasedFormScreen::notify(const QString &text)
{
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

void DeceasedFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The zero timer puts the focus off until the show event has been handled, and the state is
    // tested again when it fires. If a load is still running, the flag stays set and showBody
    // gives the focus later. Passing this as context cancels the call if the screen is destroyed.
    if (m_form && m_focusPending)
        QTimer::singleShot(0, this, [this] {
            if (m_focusPending && !m_loading && !m_loadFailed && isVisible()) {
                m_focusPending = false;
                m_fullName->setFocus(Qt::OtherFocusReason);
            }
        });
}

} // namespace lapidor
