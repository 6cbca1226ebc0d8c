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

constexpr Milliseconds installationMoveLimit { std::chrono::seconds(15) };

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QCoro::Task<bool> rescheduleInstallation(
    QWidget *host, ProviderContainer &container, Installation installation)
{
    QPointer<QWidget> self(host);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const auto notice = [&self, &clock](const QString &text) {
        if (self)
            SnackBar::show(noticeHost(self), text, *clock);
    };

    const QDate today = localCalendarDay(container.read(schedulerClockProvider)());
    const QDate current = localCalendarDay(installation.scheduledDate);
    DatePickerSpec spec;
    spec.initial = current < today ? today : current;
    spec.first = today.addDays(-365);
    spec.last = today.addDays(730);
    spec.title = QStringLiteral("Новая дата");
    const std::optional<QDate> picked = co_await pickDateInWindow(host, spec);
    if (!picked || !self)
        co_return false;
    if (*picked == current) {
        notice(QStringLiteral("Дата та же — переносить нечего"));
        co_return false;
    }

    const std::optional<QString> reason = co_await askRescheduleReason(host, current < today);
    if (!reason || !self)
        co_return false;

    const DateTime time = installation.scheduledDate.toLocal();
    const DateTime to = DateTime::local(
        picked->year(), picked->month(), picked->day(), time.hour(), time.minute());
    const std::optional<QString> byName = container.read(rescheduleActorNameProvider);
    const std::shared_ptr<InstallationRemoteDatasource> datasource
        = container.read(installationDatasourceProvider);

    std::exception_ptr failure;
    bool inTime = false;
    try {
        inTime = co_await awaitWithin(clock, installationMoveLimit,
            datasource->reschedule(installation.id, byName, *reason, to));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StateError &error) {
            notice(error.message());
        } catch (const ArgumentError &error) {
            notice(error.message());
        } catch (...) {
            notice(QStringLiteral("Не перенесено: ") + userErrorText(failure));
        }
        co_return false;
    }
    if (!inTime) {
        notice(QStringLiteral("Нет связи с сервером. Проверьте подключение и попробуйте ещё раз."));
        co_return false;
    }
    notice(QStringLiteral("Перенесено на ") + twoDigits(to.day()) + QLatin1Char('.')
        + twoDigits(to.month()));
    co_return true;
}

} // namespace lapidor
