/*
 * Builds the form that creates or edits one task and keeps its widgets, values and flags in step.
 * The constructor builds the widgets, then either takes a blank baseline and shows the form at
 * once, or shows a loading page while loadTask reads the task. The update methods copy m_orderId,
 * m_plannedDate and similar members to the widgets, and isDirty compares the current values with
 * m_baseline. showState derives page, buttons and notices from m_ready, m_loaded and m_saving, so
 * it must run after one of these changes. The coroutines check a QPointer after waiting, since the
 * screen may be gone by then.
 */
#include "features/tasks/presentation/task_form_screen.h"

#include "core/async/detached.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/state/consumer.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/pick_on_press.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/scheduler_days.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "l10n/s.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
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

// Blank text counts as no value: "  A1 " gives "A1", while "   " gives none, so callers need a
// single test for a usable id.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Unlike trimmedOrNone this keeps spaces, so " " is still a value. It makes an empty field compare
// equal to a task that has no assignee or notes.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}


} // namespace

// Production has to stay first: m_type starts as production while the combo box starts at index 0,
// and selectType falls back to index 0 for a type it cannot find.
QStringList taskFormTypes()
{
    return { TaskType::production, TaskType::installation, TaskType::engraving,
        TaskType::delivery };
}

QString taskTypeLabel(const S &s, const QString &type)
{
    if (type == TaskType::production)
        return s.pick(QStringLiteral("Производство"), QStringLiteral("Производство"),
            QStringLiteral("Production"));
    if (type == TaskType::installation)
        return s.pick(QStringLiteral("Установка"), QStringLiteral("Установка"),
            QStringLiteral("Installation"));
    if (type == TaskType::engraving)
        return s.pick(QStringLiteral("Гравировка"), QStringLiteral("Гравировка"),
            QStringLiteral("Engraving"));
    if (type == TaskType::delivery)
        return s.pick(
            QStringLiteral("Доставка"), QStringLiteral("Доставка"), QStringLiteral("Delivery"));
    return type;
}

// An exception_ptr can only be examined by rethrowing it, so error must not be null. For example,
// 503 gives the "try later" text, while 404 and errors of other classes give the fallback.
QString taskFormErrorReason(const std::exception_ptr &error, const QString &fallback)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        switch (e.statusCode()) {
        case 401:
            return QStringLiteral("сессия истекла — войдите заново");
        case 403:
            return QStringLiteral("нет доступа");
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return QStringLiteral("сервис временно недоступен, попробуйте позже");
        default:
            return fallback;
        }
    } catch (...) {
        return fallback;
    }
}

// Members are initialised in the order the class declares them. m_orderFieldShown therefore tests
// m_taskId, because the taskId parameter has already been moved from, and it reads presetOrderId
// before m_orderId takes it over. With a task id the preset is dropped; a blank preset still shows
// the order field.
TaskFormScreen::TaskFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> taskId, std::optional<QString> presetOrderId, const QString &pageKey,
    QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_taskId(std::move(taskId))
    , m_orderFieldShown(m_taskId || !trimmedOrNone(presetOrderId))
    , m_s(*container.read(sProvider))
    , m_orderId(m_taskId ? std::nullopt : std::move(presetOrderId))
    , m_type(TaskType::production)
{
    setObjectName(QStringLiteral("task-form-screen"));
    m_leaveGuard = new FormLeaveGuard(
        this, router, pageKey, QStringLiteral("/tasks"), QStringLiteral("task-form"));
    // The guard gets callbacks rather than values, and this one calls isDirty() itself, so its
    // answer does not depend on m_dirty having been refreshed.
    m_leaveGuard->setUnsaved([this] { return isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setTitle([] { return QStringLiteral("Отменить изменения?"); });
    m_leaveGuard->setQuestion([] {
        return QStringLiteral("Изменения в задаче не сохранены и будут потеряны. Продолжить?");
    });

    m_header
        = new PageHeader(m_taskId ? m_s.pick(QStringLiteral("Редактировать задачу"),
                             QStringLiteral("Редактировать задачу"), QStringLiteral("Edit task"))
                                  : m_s.pick(QStringLiteral("Новая задача"),
                                      QStringLiteral("Nieuwe taak"), QStringLiteral("New task")),
            true, this);
    m_header->backButton()->setObjectName(QStringLiteral("task-form-back"));
    connect(m_header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    auto *loading = new StateView(m_pages);
    loading->setObjectName(QStringLiteral("task-form-loading"));
    loading->showLoading(QString());
    m_loadingPage = loading;
    m_pages->addWidget(m_loadingPage);
    // buildForm creates the field widgets, so it has to run before updateOrderField, updateDate
    // and showState below, which use them without a null check.
    m_formPage = pageScrollArea(contentColumn(buildForm(), ContentWidth::Form),
        QStringLiteral("task-form-scroll"), m_pages);
    m_pages->addWidget(m_formPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    // A new task has nothing to load and is ready at once. m_loaded stays false here, which is why
    // the checks on it also ask for m_taskId.
    if (!m_taskId) {
        m_ready = true;
        captureBlankSnapshot();
    }
    updateOrderField();
    updateDate();
    showState();
    // Started after showState, so the loading page is already set when the read begins.
    if (m_taskId)
        launchDetached(loadTask(), QStringLiteral("task form load"));

    for (FormTextField *field : { m_stage, m_assignee }) {
        connect(
            field->edit(), &QLineEdit::textChanged, this, &TaskFormScreen::handleDirtyMaybeChanged);
        // Enter saves from the one-line fields only; in the notes it has to insert a line break.
        connect(field->edit(), &QLineEdit::returnPressed, this,
            [this] { launchDetached(save(), QStringLiteral("task form save")); });
    }
    connect(m_notes->edit(), &QPlainTextEdit::textChanged, this,
        &TaskFormScreen::handleDirtyMaybeChanged);
}

TaskFormScreen::~TaskFormScreen() = default;

QWidget *TaskFormScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);
    m_validation = new FormValidation(form, QStringLiteral("task-form-summary"));

    const QString selectOrder = m_s.pick(QStringLiteral("Выберите заказ"),
        QStringLiteral("Выберите заказ"), QStringLiteral("Select order"));
    m_orderField = new FormTextField(QStringLiteral("task-order"), QString(), form);
    m_orderField->setLabel(
        m_s.pick(QStringLiteral("Заказ"), QStringLiteral("Заказ"), QStringLiteral("Order"))
        + QStringLiteral(" *"));
    QLineEdit *orderEdit = m_orderField->edit();
    // The text is only a display of m_orderId, written by updateOrderField. Typing is therefore
    // off, and both a press on the field and the search icon open the picker.
    orderEdit->setReadOnly(true);
    orderEdit->setPlaceholderText(selectOrder);
    orderEdit->setCursor(Qt::PointingHandCursor);
    QAction *search = orderEdit->addAction(
        materialIcon(QStringLiteral("search"), 24), QLineEdit::TrailingPosition);
    const auto pick = [this] { launchDetached(pickOrder(), QStringLiteral("task form order")); };
    connect(search, &QAction::triggered, this, pick);
    pickOnPress(orderEdit, pick);
    // The text changes only from code, so updateOrderField repeats the validation itself when that
    // is needed.
    m_orderField->setValidateWhileTyping(false);
    // The rule ignores the field's text, which may be a label or a raw id, and tests m_orderId
    // instead. A blank id fails like a missing one.
    m_orderField->setRule([this, selectOrder](const QString &) -> std::optional<QString> {
        return trimmedOrNone(m_orderId) ? std::nullopt : std::optional<QString>(selectOrder);
    });
    m_validation->add(m_orderField);
    // A hidden field stays registered with m_validation. Its rule still passes, because the field
    // is hidden only when a non-blank preset order was given.
    m_orderField->setVisible(m_orderFieldShown);
    column->addWidget(m_orderField);

    column->addWidget(new ThemedLabel(m_s.pick(QStringLiteral("Тип задачи"),
                                          QStringLiteral("Тип задачи"), QStringLiteral("Task type"))
            + QStringLiteral(" *"),
        &ColorScheme::onSurfaceVariant, 12, form));
    m_typeBox = new QComboBox(form);
    m_typeBox->setObjectName(QStringLiteral("task-type"));
    m_typeBox->setAccessibleName(m_s.pick(
        QStringLiteral("Тип задачи"), QStringLiteral("Тип задачи"), QStringLiteral("Task type")));
    m_typeBox->setMinimumHeight(48);
    // The label is what the user sees and the raw type is the item data. Code reads and searches
    // the data, so translated text never ends up in m_type.
    for (const QString &type : taskFormTypes())
        m_typeBox->addItem(taskTypeLabel(m_s, type), type);
    // activated fires for a user's choice but not for setCurrentIndex, so selectType does not come
    // back through this handler.
    connect(m_typeBox, &QComboBox::activated, this, [this](int index) {
        m_type = m_typeBox->itemData(index).toString();
        handleDirtyMaybeChanged();
    });
    column->addWidget(m_typeBox);
    column->addSpacing(8);

    m_stage = new FormTextField(QStringLiteral("task-stage"), QString(), form);
    m_stage->setLabel(
        m_s.pick(QStringLiteral("Этап"), QStringLiteral("Этап"), QStringLiteral("Stage")));
    m_stage->edit()->setPlaceholderText(m_s.pick(QStringLiteral("Название этапа (колонка канбана)"),
        QStringLiteral("Название этапа (колонка канбана)"),
        QStringLiteral("Stage name (kanban column)")));
    column->addWidget(m_stage);

    m_assignee = new FormTextField(QStringLiteral("task-assignee"), QString(), form);
    m_assignee->setLabel(m_s.pick(
        QStringLiteral("Исполнитель"), QStringLiteral("Uitvoerder"), QStringLiteral("Assignee")));
    m_assignee->edit()->setPlaceholderText(m_s.pick(QStringLiteral("Имя исполнителя"),
        QStringLiteral("Имя исполнителя"), QStringLiteral("Assignee name")));
    column->addWidget(m_assignee);

    auto *dateRow = new QHBoxLayout;
    dateRow->setSpacing(4);
    m_dateText = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, form);
    m_dateText->setObjectName(QStringLiteral("task-date"));
    m_dateText->setTextFormat(Qt::PlainText);
    dateRow->addWidget(m_dateText, 1);
    m_datePick = iconButton(QStringLiteral("calendar_today"),
        m_s.pick(QStringLiteral("Выбрать дату"), QStringLiteral("Выбрать дату"),
            QStringLiteral("Choose date")),
        QStringLiteral("task-date-pick"), form);
    connect(m_datePick, &QToolButton::clicked, this,
        [this] { launchDetached(pickDate(), QStringLiteral("task form date")); });
    dateRow->addWidget(m_datePick);
    m_dateClear = iconButton(QStringLiteral("clear"),
        m_s.pick(QStringLiteral("Убрать дату"), QStringLiteral("Убрать дату"),
            QStringLiteral("Clear date")),
        QStringLiteral("task-date-clear"), form);
    // The date is reset before updateDate, which reads it to choose the text and to hide this
    // button.
    connect(m_dateClear, &QToolButton::clicked, this, [this] {
        m_plannedDate.reset();
        updateDate();
        handleDirtyMaybeChanged();
    });
    dateRow->addWidget(m_dateClear);
    column->addLayout(dateRow);

    m_notes = new FormTextArea(QStringLiteral("task-notes"), form);
    m_notes->setLabel(
        m_s.pick(QStringLiteral("Заметки"), QStringLiteral("Заметки"), QStringLiteral("Notes")));
    m_notes->edit()->setPlaceholderText(m_s.pick(QStringLiteral("Дополнительная информация..."),
        QStringLiteral("Дополнительная информация..."),
        QStringLiteral("Additional information...")));
    // Tab moves to the next control instead of inserting a tab character, so the form can be
    // walked by keyboard.
    m_notes->edit()->setTabChangesFocus(true);
    // Room for four lines of the current font plus 28 pixels: a line spacing of 19 gives 4 * 19 +
    // 28 = 104.
    m_notes->edit()->setFixedHeight(4 * m_notes->edit()->fontMetrics().lineSpacing() + 28);
    column->addWidget(m_notes);

    m_saveButton = new BusyButton(form);
    m_saveButton->setObjectName(QStringLiteral("task-save"));
    m_saveButton->setMinimumHeight(48);
    m_saveButton->setLabel(m_taskId ? m_s.pick(QStringLiteral("Сохранить"),
                               QStringLiteral("Opslaan"), QStringLiteral("Save"))
                                    : m_s.pick(QStringLiteral("Создать"),
                                        QStringLiteral("Aanmaken"), QStringLiteral("Create")));
    connect(m_saveButton, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("task form save")); });
    column->addSpacing(16);
    column->addWidget(m_saveButton);
    column->addWidget(m_validation->summary());

    // This notice and the retry button are always built; showState shows them only when an edit
    // has finished loading without data.
    m_blockedText = new ThemedLabel(
        m_s.pick(QStringLiteral("Данные задачи не загружены — обновите экран, иначе "
                                "сохранение затрёт задачу."),
            QStringLiteral("Данные задачи не загружены — обновите экран, иначе "
                           "сохранение затрёт задачу."),
            QStringLiteral("Task data failed to load — refresh the screen, otherwise "
                           "saving would wipe the task.")),
        &ColorScheme::error, 12, form);
    m_blockedText->setObjectName(QStringLiteral("task-blocked"));
    m_blockedText->setWordWrap(true);
    column->addWidget(m_blockedText);
    m_retry = iconTextButton(m_s.retry(), QStringLiteral("refresh"), QStringLiteral("task-retry"),
        QStringLiteral("outlined"), form);
    connect(m_retry, &QPushButton::clicked, this, &TaskFormScreen::retryLoad);
    auto *retryRow = new QHBoxLayout;
    retryRow->addWidget(m_retry);
    retryRow->addStretch(1);
    column->addLayout(retryRow);
    column->addStretch(1);
    return form;
}

// The preset order belongs to the baseline, so a form opened for an order is not dirty until
// something else changes. The type has to match the initial m_type for the same reason.
void TaskFormScreen::captureBlankSnapshot()
{
    m_baseline = Baseline { trimmedOrNone(m_orderId), QString(TaskType::production), QString(),
        std::nullopt, std::nullopt, std::nullopt };
    m_dirty = false;
}

// Uses the same forms as the two places that fill m_baseline: trimmed order id, none for empty
// assignee or notes, and the date as ISO text. If one of them changes, the others must follow, or
// an untouched form would look edited.
TaskFormScreen::Baseline TaskFormScreen::current() const
{
    return Baseline { trimmedOrNone(m_orderId), m_type, m_stage->text(),
        noneWhenEmpty(m_assignee->text()), noneWhenEmpty(m_notes->text()),
        m_plannedDate ? std::optional<QString>(m_plannedDate->toIso8601()) : std::nullopt };
}

// Compares values instead of recording edits, so typing a letter into the stage and deleting it
// again makes the form clean. Until an edited task has loaded the answer is false, because there
// is no baseline to compare with.
bool TaskFormScreen::isDirty() const
{
    if (!m_ready || (m_taskId && !m_loaded))
        return false;
    const Baseline now = current();
    return now.orderId != m_baseline.orderId || now.type != m_baseline.type
        || now.stage != m_baseline.stage || now.assignee != m_baseline.assignee
        || now.notes != m_baseline.notes || now.plannedDate != m_baseline.plannedDate;
}

// A new task is never blocked. An edit is blocked both while loading and after a failed load,
// until a load succeeds.
bool TaskFormScreen::isSaveBlocked() const
{
    return m_taskId && !m_loaded;
}

void TaskFormScreen::handleDirtyMaybeChanged()
{
    const bool dirty = isDirty();
    if (dirty != m_dirty)
        m_dirty = dirty;
}

// Safe to repeat, as it sets each state from the flags. While loading, a blocked edit shows
// neither notice nor retry; once m_ready is set without m_loaded, both appear and saving stays
// disabled.
void TaskFormScreen::showState()
{
    const bool blocked = isSaveBlocked();
    m_saveButton->setState(m_saving, !blocked);
    m_blockedText->setVisible(blocked && m_ready);
    m_retry->setVisible(blocked && m_ready);
    m_retry->setEnabled(!m_saving);
    m_orderField->edit()->setEnabled(!m_saving);
    // The page has to be switched before focusFirstField runs, since that method gives up unless
    // the form page is current.
    m_pages->setCurrentWidget(m_ready ? m_formPage : m_loadingPage);
    if (m_ready)
        focusFirstField();
}

// Sets the focus once. It needs the screen visible and the form page current, and either may come
// first, so both showState and showEvent call it; a call that comes too early leaves
// m_focusPending set for the next one.
void TaskFormScreen::focusFirstField()
{
    if (!m_focusPending || !isVisible() || m_pages->currentWidget() != m_formPage)
        return;
    m_focusPending = false;
    QWidget *first = m_orderFieldShown ? static_cast<QWidget *>(m_orderField->edit()) : m_typeBox;
    first->setFocus(Qt::OtherFocusReason);
}

void TaskFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The zero timer defers the focus until control is back in the event loop, after the show
    // event. With this as its context, the call is dropped if the screen is destroyed first.
    if (m_focusPending)
        QTimer::singleShot(0, this, [this] { focusFirstField(); });
}

// Shows the label, or the trimmed id until a label is known: id " 42 " without a label reads "42".
// Whoever changes m_orderId must also set or reset m_orderLabel before calling this, or the old
// order's label stays.
void TaskFormScreen::updateOrderField()
{
    const std::optional<QString> id = trimmedOrNone(m_orderId);
    m_orderField->setText(id ? m_orderLabel.value_or(*id) : QString());
    // Validates again only when an error is showing and an order now exists, so an untouched field
    // does not turn red.
    if (m_orderField->errorText() && id)
        m_orderField->validate();
    if (id && !m_orderLabel)
        watchOrderLabel();
}

// Expects m_orderId to hold a non-blank id, which updateOrderField has checked. The previous watch
// is deleted first, so at most one exists.
void TaskFormScreen::watchOrderLabel()
{
    delete m_orderWatch;
    if (!m_orderFieldShown)
        return;
    const QString id = m_orderId->trimmed();
    m_orderWatch = new QObject(this);
    observe(m_orderWatch.data(), m_container, orderProvider(id),
        [this, id](const AsyncValue<Order> &order) {
            // Ignores updates without a value, answers for an order that is no longer selected,
            // and updates that arrive once a label is set.
            if (!order.hasValue() || trimmedOrNone(m_orderId) != id || m_orderLabel)
                return;
            // The label must be set before updateOrderField. Without it that method would call
            // watchOrderLabel again and delete this watch from within its own callback.
            m_orderLabel = orderLabel(order.value());
            updateOrderField();
        });
}

void TaskFormScreen::updateDate()
{
    m_dateText->setText(m_plannedDate
            ? m_s.pick(QStringLiteral("Плановая дата: "), QStringLiteral("Плановая дата: "),
                  QStringLiteral("Planned date: "))
                + displayDate(*m_plannedDate)
            : m_s.pick(QStringLiteral("Плановая дата: не выбрана"),
                QStringLiteral("Плановая дата: не выбрана"),
                QStringLiteral("Planned date: not set")));
    m_dateClear->setVisible(m_plannedDate.has_value());
}

// findData returns -1 for a type that is not in the box, and max turns this into index 0. Callers
// should pass an offered type, so that m_type and the box agree.
void TaskFormScreen::selectType(const QString &type)
{
    m_type = type;
    m_typeBox->setCurrentIndex(std::max(0, m_typeBox->findData(type)));
}

QCoro::Task<void> TaskFormScreen::loadTask()
{
    // Tracks whether the screen still exists. What is needed from members for the read is taken
    // into locals before the wait.
    QPointer<TaskFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_taskId;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::optional<Task> task;
    std::exception_ptr failure;
    try {
        task = co_await container.read(taskProvider(id).future());
    } catch (...) {
        // The error is kept rather than handled here, so that success and failure both pass the
        // self check before a member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Ready without loaded is the failed state: the form page appears with saving blocked and
        // the retry button shown.
        m_ready = true;
        m_loadFailed = true;
        showState();
        // Taken now: the first load starts before the page is placed in the window.
        QWidget *host = noticeHost(this);
        const QString reason = isNetworkTimeout(failure)
            ? QStringLiteral("нет связи с сервером, повторите")
            : taskFormErrorReason(
                failure, QStringLiteral("не удалось загрузить задачу, повторите"));
        if (host)
            SnackBar::show(host,
                m_s.pick(QStringLiteral("Ошибка загрузки: "), QStringLiteral("Ошибка загрузки: "),
                    QStringLiteral("Load error: "))
                    + reason,
                *clock);
        co_return;
    }
    // Dropping the old label makes updateOrderField show the id first and then look up the label
    // of this order.
    if (!task->orderId.trimmed().isEmpty()) {
        m_orderId = task->orderId;
        m_orderLabel.reset();
    }
    // A type the form does not offer is shown as production, which keeps m_type among the entries
    // of the box.
    selectType(taskFormTypes().contains(task->type) ? task->type : QString(TaskType::production));
    m_stage->setText(task->stage);
    // A blank name counts as none: the id field may hold the name of an older task.
    const bool named = task->assigneeName && !task->assigneeName->trimmed().isEmpty();
    const QString assignee = named ? *task->assigneeName : task->assigneeId.value_or(QString());
    m_assignee->setText(assignee);
    m_notes->setText(task->notes.value_or(QString()));
    m_plannedDate = task->plannedDate;
    // The notes are read back from the field rather than from the task, so a change the widget
    // makes to the text, such as to its line endings, does not count as an edit.
    m_baseline = Baseline { trimmedOrNone(task->orderId), task->type, task->stage,
        noneWhenEmpty(assignee), noneWhenEmpty(m_notes->text()),
        task->plannedDate ? std::optional<QString>(task->plannedDate->toIso8601()) : std::nullopt };
    m_reschedules = task->reschedules;
    m_taskCompleted = task->status == TaskStatus::completed;
    // Set only when the task has no assignee name and its id field holds something that looks like
    // one.
    m_legacyAssignee = !named && looksLikeHumanName(task->assigneeId.value_or(QString()));
    // Set after the fields and the baseline. The setText calls above already trigger
    // handleDirtyMaybeChanged, and while m_loaded is false isDirty does not compare the
    // half-filled form.
    m_loaded = true;
    m_ready = true;
    m_loadFailed = false;
    updateOrderField();
    updateDate();
    m_dirty = isDirty();
    showState();
}

void TaskFormScreen::retryLoad()
{
    if (!m_taskId || m_saving)
        return;
    // The failed result is invalidated so that loadTask starts a new read instead of getting the
    // same failure. Clearing m_ready brings the loading page back and hides the retry button
    // meanwhile.
    if (m_loadFailed) {
        m_container.invalidate(taskProvider(*m_taskId));
        m_loadFailed = false;
        m_ready = false;
        showState();
    }
    launchDetached(loadTask(), QStringLiteral("task form load"));
}

// m_picking is shared with pickDate, so a second press, or a press on the other picker, does
// nothing while one is open.
QCoro::Task<void> TaskFormScreen::pickOrder()
{
    if (m_saving || m_picking)
        co_return;
    m_picking = true;
    QPointer<TaskFormScreen> self(this);
    const std::optional<OrderPick> pick = co_await showOrderPicker(this, m_container, false);
    if (!self)
        co_return;
    // Cleared before looking at the result, because a cancelled picker must also allow the next
    // one to open.
    m_picking = false;
    // Closing the picker, or a result without an order, leaves the current order as it is.
    if (!pick || !pick->order)
        co_return;
    // The old watch is for the previous order. The pick brings its own order data, so the label is
    // set here and updateOrderField starts no new watch.
    delete m_orderWatch;
    m_orderId = pick->order->id;
    m_orderLabel = orderLabel(*pick->order);
    updateOrderField();
    handleDirtyMaybeChanged();
}

QCoro::Task<void> TaskFormScreen::pickDate()
{
    if (m_picking)
        co_return;
    m_picking = true;
    QPointer<TaskFormScreen> self(this);
    const DateTime now = m_container.read(clockProvider)->now();
    const DateTime first = schedulerMinDay(now);
    const DateTime last = schedulerMaxDay(now);
    // The dialog has to open on a day within its limits. A planned date before the first day opens
    // at the first day; m_plannedDate itself changes only if the user picks a day.
    const DateTime initial = schedulerClampDay(m_plannedDate.value_or(now), first, last);
    DatePickerSpec spec;
    spec.first = localCalendarDay(first);
    spec.last = localCalendarDay(last);
    spec.initial = localCalendarDay(initial);
    spec.title = m_s.pick(QStringLiteral("Плановая дата"), QStringLiteral("Плановая дата"),
        QStringLiteral("Planned date"));
    const std::optional<QDate> picked = co_await pickDateInWindow(this, spec);
    if (!self)
        co_return;
    m_picking = false;
    if (!picked)
        co_return;
    // Only year, month and day are taken from the dialog, so a time of day in the earlier value is
    // not kept.
    m_plannedDate = DateTime::local(picked->year(), picked->month(), picked->day());
    updateDate();
    handleDirtyMaybeChanged();
}

} // namespace lapidor
