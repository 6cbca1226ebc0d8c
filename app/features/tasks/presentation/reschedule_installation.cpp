/*
 * Walks the user through moving an installation: pick a day, give a reason, send, confirm. The
 * steps run in one coroutine that stops with false as soon as a dialog is cancelled or the host
 * widget is gone. The write happens inside the reason dialog, through callbacks passed to it, so a
 * failure can be shown there and tried again without losing the text.
 */
#include "features/tasks/presentation/reschedule_installation.h"

#include "core/offline/providers/time_limit.h"
#include "core/router/router_view.h"
#include "core/state/container.h"
#include "core/utils/errors.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/task_reschedule_rules.h"
#include "features/tasks/presentation/reschedule_reason_dialog.h"
#include "features/tasks/presentation/schedule_providers.h"

#include <QPointer>

namespace lapidor {

namespace {

// Applies to each attempt separately, as the dialog calls moveWithin anew for every send.
constexpr Milliseconds installationMoveLimit { std::chrono::seconds(15) };

// Pads with a zero to two places: 7 becomes 07 and 12 stays 12.
QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The move within its limit; one that outruns it is told as no connection.
QCoro::Task<void> moveWithin(std::shared_ptr<Clock> clock,
    std::shared_ptr<InstallationRemoteDatasource> datasource, QString id,
    std::optional<QString> byName, QString reason, DateTime to)
{
    // Running out of time comes back as false, not as an exception. It is turned into a StateError
    // because the dialog's error callback shows such a message as it stands.
    const bool inTime = co_await awaitWithin(
        clock, installationMoveLimit, datasource->reschedule(id, byName, reason, to));
    if (!inTime)
        throw StateError(
            QStringLiteral("Нет связи с сервером. Проверьте подключение и попробуйте ещё раз."));
}

} // namespace

QCoro::Task<bool> rescheduleInstallation(
    QWidget *host, ProviderContainer &container, Installation installation)
{
    QPointer<QWidget> self(host);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    // Captures by reference, which works because both variables live in this coroutine's frame
    // across its waits. Without a host the text is dropped.
    const auto notice = [&self, &clock](const QString &text) {
        if (self)
            SnackBar::show(noticeHost(self), text, *clock);
    };

    const QDate today = localCalendarDay(container.read(schedulerClockProvider)());
    const QDate current = localCalendarDay(installation.scheduledDate);
    DatePickerSpec spec;
    // An overdue event opens the picker on today; one due later opens it on its own day.
    spec.initial = current < today ? today : current;
    spec.first = today.addDays(-365);
    spec.last = today.addDays(730);
    spec.title = QStringLiteral("Новая дата");
    const std::optional<QDate> picked = co_await pickDateInWindow(host, spec);
    if (!picked || !self)
        co_return false;
    // Only days are compared. The hour cannot be changed here, so the same day means there is
    // nothing to write.
    if (*picked == current) {
        notice(QStringLiteral("Дата та же — переносить нечего"));
        co_return false;
    }

    // The hour and minute are read in local time to match the picked local day: an event at 14:30
    // on the 10th moved to the 12th lands at 14:30 on the 12th. Seconds are dropped.
    const DateTime time = installation.scheduledDate.toLocal();
    const DateTime to = DateTime::local(
        picked->year(), picked->month(), picked->day(), time.hour(), time.minute());
    const std::optional<QString> byName = container.read(rescheduleActorNameProvider);
    const std::shared_ptr<InstallationRemoteDatasource> datasource
        = container.read(installationDatasourceProvider);
    // The dialog sends the move and keeps the reason while that fails.
    const std::optional<QString> reason = co_await askRescheduleReason(host, current < today,
        [clock, datasource, id = installation.id, byName, to](QString reason) {
            return moveWithin(clock, datasource, id, byName, std::move(reason), to);
        },
        [](const std::exception_ptr &failure) {
            // StateError and ArgumentError carry text meant for the user and are shown unchanged.
            // Any other type falls through the empty handler to the general wording below.
            try {
                std::rethrow_exception(failure);
            } catch (const StateError &error) {
                return error.message();
            } catch (const ArgumentError &error) {
                return error.message();
            } catch (...) {
            }
            return QStringLiteral("Не перенесено: ") + userErrorText(failure);
        });
    if (!reason || !self)
        co_return false;
    // Shows the day and month of the new date, for example 05.03 for 5 March.
    notice(QStringLiteral("Перенесено на ") + twoDigits(to.day()) + QLatin1Char('.')
        + twoDigits(to.month()));
    co_return true;
}

} // namespace lapidor
