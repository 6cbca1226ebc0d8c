/*
 * Shows the form for planning a measurement or an installation in a bottom sheet and stores the
 * result through the remote datasource. The pickers, the leave question and the save are
 * coroutines started from button presses or the close guard, and they coordinate through flags:
 * m_saving locks the form, m_picking admits one picker at a time, m_asking one leave question, and
 * m_leaveConfirmed lets a form with entries close. As the form may be destroyed during any wait,
 * each of them checks a QPointer to it before touching members again. showAddInstallationSheet
 * wraps the whole run into one awaited bool.
 */
#include "features/tasks/presentation/add_installation_sheet.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/offline/providers/time_limit.h"
#include "core/providers/locale_provider.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/pick_on_press.h"
#include "core/widgets/segmented_button.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/time_picker_dialog.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/presentation/order_picker_sheet.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/scheduler_days.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "features/tasks/presentation/schedule_providers.h"
#include "features/tasks/presentation/scheduler_tiles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcAddInstallation, "lapidor.scheduler", QtWarningMsg)

const QTime startTime(9, 0);
const QString saveNoConnection
    = QStringLiteral("Нет связи с сервером. Проверьте подключение и попробуйте ещё раз.");

// A missing text and one of blanks alone both come out as none, so an untouched notes field is not
// stored as an empty text.
std::optional<QString> formTextOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}


} // namespace

AddInstallationSheet::AddInstallationSheet(
    ProviderContainer &container, const QDate &day, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_initialDay(day)
    , m_date(day)
{
    setObjectName(QStringLiteral("add-installation"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(16);

    // The order of the two segments is a contract with type(), which reads index 0 as a
    // measurement and anything else as an installation; the icons follow the same order.
    m_type = new SegmentedButton({ displayLabel(InstallationType::measurement),
                                     displayLabel(InstallationType::installation) },
        this);
    m_type->setObjectName(QStringLiteral("add-installation-type"));
    m_type->setIcons(
        { iconName(InstallationType::measurement), iconName(InstallationType::installation) });
    m_type->setCurrentIndex(1);
    column->addWidget(m_type);

    auto *when = new QHBoxLayout;
    when->setSpacing(8);
    m_dateButton = iconTextButton(QString(), QStringLiteral("calendar_today"),
        QStringLiteral("add-installation-date"), QStringLiteral("outlined"), this);
    m_timeButton = iconTextButton(QString(), QStringLiteral("schedule"),
        QStringLiteral("add-installation-time"), QStringLiteral("outlined"), this);
    for (QPushButton *button : { m_dateButton, m_timeButton }) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        when->addWidget(button, 1);
    }
    column->addLayout(when);
    // A slot cannot await, so the coroutine is handed to launchDetached with a name for it.
    connect(m_dateButton, &QPushButton::clicked, this,
        [this] { launchDetached(pickDate(), QStringLiteral("installation form date")); });
    connect(m_timeButton, &QPushButton::clicked, this,
        [this] { launchDetached(pickTime(), QStringLiteral("installation form time")); });

    m_orderField = new FormTextField(
        QStringLiteral("add-installation-order"), QStringLiteral("search"), this);
    m_orderField->setLabel(QStringLiteral("Заказ (необязательно)"));
    QLineEdit *orderEdit = m_orderField->edit();
    // The field only displays the choice: its text comes from showOrder, and pressing it opens the
    // picker.
    orderEdit->setReadOnly(true);
    orderEdit->setCursor(Qt::PointingHandCursor);
    pickOnPress(orderEdit,
        [this] { launchDetached(pickOrder(), QStringLiteral("installation form order")); });
    column->addWidget(m_orderField);

    m_notes = new FormTextArea(QStringLiteral("add-installation-notes"), this);
    m_notes->setLabel(QStringLiteral("Заметки"));
    // Tab goes on to the next control instead of typing a tab character into the notes.
    m_notes->edit()->setTabChangesFocus(true);
    // Room for two lines in the current font: a line spacing of 17 gives 2 * 17 + 28 = 62.
    m_notes->edit()->setFixedHeight(2 * m_notes->edit()->fontMetrics().lineSpacing() + 28);
    column->addWidget(m_notes);
    connect(m_notes->edit(), &QPlainTextEdit::textChanged, this,
        &AddInstallationSheet::handleNotesChanged);

    m_save = new BusyButton(this);
    m_save->setObjectName(QStringLiteral("add-installation-save"));
    m_save->setLabel(QStringLiteral("Сохранить"));
    m_save->setIcon(materialIcon(QStringLiteral("check"), 18));
    m_save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_save->setMinimumHeight(48);
    column->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("installation form save")); });

    // The buttons were made with empty texts and the order field without one, so the starting
    // values are put in here.
    showDate();
    showTime();
    showOrder();
}

// The notes' listener goes with the field, a child of the form.
AddInstallationSheet::~AddInstallationSheet() = default;

InstallationType AddInstallationSheet::type() const
{
    return m_type->currentIndex() == 0 ? InstallationType::measurement
                                       : InstallationType::installation;
}

// Compares with the state the form opened in, so going back to the first day and 9:00 makes it
// clean again. Notes of blanks alone do not count, and neither does the choice of type.
bool AddInstallationSheet::isDirty() const
{
    return m_order.has_value() || !m_notes->text().trimmed().isEmpty() || m_time != startTime
        || m_date != m_initialDay;
}

BottomSheet *AddInstallationSheet::open(
    QWidget *anchor, ProviderContainer &container, const QDate &day)
{
    auto *sheet = new BottomSheet(anchor);
    sheet->setObjectName(QStringLiteral("add-installation-sheet"));
    sheet->setTitle(QStringLiteral("Запланировать"));
    sheet->setDraggable(false);
    auto *form = new AddInstallationSheet(container, day);
    sheet->setContent(form);
    // The guard function belongs to the sheet and may be called once the form is gone; a vanished
    // form has nothing to lose and lets the sheet close.
    QPointer<AddInstallationSheet> guard(form);
    sheet->setCloseGuard([guard] { return !guard || guard->mayClose(); });
    sheet->open();
    return sheet;
}

// Searches all ancestors, as the form need not be a direct child of the sheet. The result is null
// for a form placed elsewhere, so callers test it.
BottomSheet *AddInstallationSheet::sheet() const
{
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *found = qobject_cast<BottomSheet *>(up))
            return found;
    return nullptr;
}

// Answers at once, though the question to the user takes time: a form with entries refuses this
// close and starts confirmLeave, which closes the sheet itself after a yes. While a save runs the
// answer is no, even for a confirmed leave.
bool AddInstallationSheet::mayClose()
{
    if (m_saving)
        return false;
    if (m_leaveConfirmed || !isDirty())
        return true;
    if (!m_asking)
        launchDetached(confirmLeave(), QStringLiteral("installation form leave"));
    return false;
}

QCoro::Task<void> AddInstallationSheet::confirmLeave()
{
    // Set before the first wait, so further attempts to close do not stack a second dialog on this
    // one.
    m_asking = true;
    QPointer<AddInstallationSheet> self(this);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("add-installation-leave-dialog"));
    dialog->setTitle(QStringLiteral("Отменить запись?"));
    dialog->setText(
        QStringLiteral("Заполненные данные монтажа не сохранены и будут потеряны. Продолжить?"));
    QPushButton *stay
        = dialog->addAction(QStringLiteral("Остаться"), InWindowDialog::ActionRole::Cancel);
    stay->setObjectName(QStringLiteral("add-installation-leave-stay"));
    dialog
        ->addAction(QStringLiteral("Выйти без сохранения"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("add-installation-leave-confirm"));
    dialog->setDefaultAction(stay);
    const bool leave = co_await showInWindow(dialog);
    if (!self)
        co_return;
    m_asking = false;
    if (!leave)
        co_return;
    // Must be set before close(), or mayClose would find the form still dirty and ask again.
    m_leaveConfirmed = true;
    if (BottomSheet *owner = sheet())
        owner->close();
}

QCoro::Task<void> AddInstallationSheet::pickDate()
{
    // m_picking is shared by the date, time and order pickers, so an open one keeps the other two
    // shut as well.
    if (m_saving || m_picking)
        co_return;
    m_picking = true;
    QPointer<AddInstallationSheet> self(this);
    const DateTime now = m_container.read(schedulerClockProvider)();
    const QDate first = localCalendarDay(schedulerMinDay(now));
    const QDate last = localCalendarDay(schedulerMaxDay(now));
    DatePickerSpec spec;
    spec.first = first;
    spec.last = last;
    // The form may have been opened on a day outside the scheduler's range. Only the picker's
    // starting day is pulled in; m_date stays as it was until the user picks.
    spec.initial = std::clamp(m_date, first, last);
    const std::optional<QDate> picked = co_await pickDateInWindow(this, spec);
    if (!self)
        co_return;
    m_picking = false;
    // A save may have begun while the picker was open. Its installation is already filled in, so a
    // late pick is dropped rather than shown as if it had been stored.
    if (!picked || m_saving)
        co_return;
    m_date = *picked;
    showDate();
    // Keeps the remembered state current, since handleNotesChanged compares against it to notice a
    // change.
    m_lastDirty = isDirty();
}

QCoro::Task<void> AddInstallationSheet::pickTime()
{
    if (m_saving || m_picking)
        co_return;
    m_picking = true;
    QPointer<AddInstallationSheet> self(this);
    TimePickerSpec spec;
    spec.initial = m_time;
    const std::optional<QTime> picked = co_await pickTimeInWindow(this, spec);
    if (!self)
        co_return;
    m_picking = false;
    if (!picked || m_saving)
        co_return;
    // Drops seconds, so that picking 9:00 again equals startTime and leaves the form clean.
    m_time = QTime(picked->hour(), picked->minute());
    showTime();
    m_lastDirty = isDirty();
}

QCoro::Task<void> AddInstallationSheet::pickOrder()
{
    if (m_saving || m_picking)
        co_return;
    m_picking = true;
    QPointer<AddInstallationSheet> self(this);
    const std::optional<OrderPick> pick = co_await showOrderPicker(this, m_container, true);
    if (!self)
        co_return;
    m_picking = false;
    if (!pick || m_saving)
        co_return;
    m_order = pick->order;
    showOrder();
    m_lastDirty = isDirty();
}

// Runs on each keystroke but repaints only when the form turns from clean to dirty or back.
void AddInstallationSheet::handleNotesChanged()
{
    const bool dirty = isDirty();
    if (dirty == m_lastDirty)
        return;
    m_lastDirty = dirty;
    update();
}

QCoro::Task<void> AddInstallationSheet::save()
{
    if (m_saving)
        co_return;
    std::optional<QString> customerName;
    std::optional<QString> address;
    if (m_order) {
        if (m_order->customer)
            customerName = formTextOrNone(m_order->customer->fullName);
        address = formTextOrNone(m_order->address);
    }
    // Comes before the first wait, so a second press returns at the top and the sheet cannot be
    // closed meanwhile.
    setSaving(true);
    QPointer<AddInstallationSheet> self(this);

    Installation installation;
    installation.id = QString();
    if (m_order) {
        installation.orderId = m_order->id;
        installation.orderNumber = m_order->orderNumber;
    }
    installation.customerName = customerName;
    installation.address = address;
    // The picked day and time are taken as local time on this machine.
    installation.scheduledDate = DateTime::local(
        m_date.year(), m_date.month(), m_date.day(), m_time.hour(), m_time.minute());
    installation.type = toWire(type());
    installation.status = toWire(InstallationStatus::planned);
    installation.notes = formTextOrNone(m_notes->text());

    // Two levels tell three outcomes apart: an empty outer one is a timeout, an empty inner one
    // means stored with an unreadable answer, and a full one holds the installation.
    std::optional<std::optional<Installation>> stored;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<InstallationRemoteDatasource> datasource
            = m_container.read(installationDatasourceProvider);
        stored = co_await awaitWithin(m_clock, saveLimit, datasource->create(installation));
    } catch (...) {
        // Kept for later, because the form must first be known to exist before a notice can be
        // shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure && stored) {
        // Still a success: reporting an error would invite the user to save the same installation
        // twice.
        if (!*stored)
            qCWarning(lcAddInstallation) << "installation stored, but its answer did not read";
        // Emitted before the close, so the flag in showAddInstallationSheet is already true when
        // the sheet finishes.
        Q_EMIT saved();
        if (BottomSheet *owner = sheet()) {
            // Both flags must change before close(): mayClose refuses while m_saving is true, and
            // the entries still make the form dirty.
            m_leaveConfirmed = true;
            m_saving = false;
            owner->close();
        }
        co_return;
    }
    if (failure)
        qCWarning(lcAddInstallation).noquote()
            << "installation create failed:" << describeError(failure);
    else
        qCWarning(lcAddInstallation) << "installation create timed out";
    notify(failure ? failureNotice(QStringLiteral("Не удалось сохранить установку"), failure,
                         QStringLiteral("Не удалось сохранить установку. Попробуйте ещё раз."))
                   : saveNoConnection);
    // Unlocks the form with its entries intact, so the user can try again.
    setSaving(false);
}

// The flag and the button's look change together here; the check icon is taken off while the
// button is busy.
void AddInstallationSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setState(saving, true);
    m_save->setIcon(saving ? QIcon() : materialIcon(QStringLiteral("check"), 18));
}

void AddInstallationSheet::showDate()
{
    m_dateButton->setText(schedulerDayText(m_date));
    m_dateButton->setAccessibleName(QStringLiteral("Дата: ") + schedulerDayText(m_date));
}

void AddInstallationSheet::showTime()
{
    // The locale decides the look: the same time may read 09:00 or 9:00 AM.
    const QLocale locale = m_container.read(localeProvider);
    const QString text = locale.toString(m_time, QLocale::ShortFormat);
    m_timeButton->setText(text);
    m_timeButton->setAccessibleName(QStringLiteral("Время: ") + text);
}

void AddInstallationSheet::showOrder()
{
    m_orderField->setText(m_order ? orderLabel(*m_order) : QStringLiteral("— без заказа —"));
}

void AddInstallationSheet::notify(const QString &text)
{
    SnackBar::show(window(), text, *m_clock);
}

QCoro::Task<bool> showAddInstallationSheet(QWidget *anchor, ProviderContainer &container, QDate day)
{
    BottomSheet *sheet = AddInstallationSheet::open(anchor, container, day);
    // Shared by the lambdas and this coroutine, so the flag lives on whichever of them, or of the
    // widgets, goes first.
    auto stored = std::make_shared<bool>(false);
    // The cast is unchecked and relies on open() having set an AddInstallationSheet as the
    // content.
    auto *form = static_cast<AddInstallationSheet *>(sheet->content());
    QObject::connect(form, &AddInstallationSheet::saved, sheet, [stored] { *stored = true; });
    Completer<bool> answer;
    // Read after the sheet's own close has run.
    QObject::connect(sheet, &BottomSheet::finished, qApp, [stored, answer]() mutable {
        // With qApp as the context, the queued call still arrives if the sheet is deleted in
        // between.
        QMetaObject::invokeMethod(
            qApp, [stored, answer]() mutable { answer.complete(*stored); }, Qt::QueuedConnection);
    });
    // Gives false when the sheet was closed without a save.
    co_return co_await answer.future();
}

} // namespace lapidor
