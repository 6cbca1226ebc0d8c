/*
 * Works out each active member's share of a day's leads from their work days and the configured
 * working hours. The work is offered as a function, for callers that already hold members and
 * settings, and as a per-day value that gathers both from their providers first. Both go through
 * loadRotationShares; it lets failures pass, while the per-day value logs them and becomes an
 * empty map.
 */
#include "features/leads/data/rotation_shares_providers.h"

#include "features/leads/data/leads_providers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/domain/rotation_shares.h"
#include "features/shifts/data/work_time_providers.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcRotationShares, "leads")

QCoro::Task<ShiftShares> noShares()
{
    co_return ShiftShares {};
}

// The provider obtains both tasks while ref is usable; they are awaited here, inside the try, so
// that a failed member list or settings read ends in the log as well.
QCoro::Task<ShiftShares> daySharesOf(QCoro::Task<QList<RotationMember>> members,
    QCoro::Task<LeadSlaSettings> settings, RotationSharesFunction shares, QString day)
{
    try {
        const QList<RotationMember> listed = co_await std::move(members);
        const LeadSlaSettings read = co_await std::move(settings);
        // A day that does not parse, or an empty function, gives the empty map before any work day
        // is asked for.
        const std::optional<DateTime> parsed = DateTime::tryParse(day);
        if (!parsed || !shares)
            co_return ShiftShares {};
        co_return co_await shares(listed, *parsed, read);
    } catch (const std::exception &error) {
        qCWarning(lcRotationShares) << "rotation: shares of" << day << "not read:" << error.what();
    }
    co_return ShiftShares {};
}

} // namespace

QCoro::Task<ShiftShares> loadRotationShares(std::shared_ptr<WorkTimeStore> workTimeStore,
    QList<RotationMember> members, DateTime day, LeadSlaSettings settings)
{
    // The same key serves as first and last day, which limits each request to one day.
    const QString key = dayKey(day);
    QList<WorkDay> days;
    // With three members of whom one is inactive, two requests are made, one after the other. A
    // failure in either ends the loop without partial shares.
    for (const RotationMember &member : members) {
        if (member.active)
            days += co_await workTimeStore->userDays(member.uid, key, key);
    }
    co_return shiftSharesOf(days, day, settings.workEndHour, settings.workStartHour);
}

const Provider<RotationSharesFunction> rotationSharesProvider {
    [](Ref &ref) -> RotationSharesFunction {
        // Rebuilt with the store, which follows the signed-in user and the REST client.
        std::shared_ptr<WorkTimeStore> store = ref.watch(workTimeStoreProvider);
        // The function itself is never empty; a missing store shows only when it is called.
        return [store](QList<RotationMember> members, DateTime day, LeadSlaSettings settings) {
            if (!store)
                return noShares();
            return loadRotationShares(store, std::move(members), day, settings);
        };
    },
    "rotationSharesProvider"
};

const ProviderFamily<FutureProvider<ShiftShares>, QString> rotationDaySharesProvider
    = FutureProvider<ShiftShares>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &day) -> QCoro::Task<ShiftShares> {
            return daySharesOf(ref.watch(leadRotationProvider.future()),
                ref.watch(leadSlaSettingsProvider.future()), ref.watch(rotationSharesProvider),
                day);
        },
        "rotationDaySharesProvider");

} // namespace lapidor
