/*
 * Applies shift actions and corrections to work days kept in a WorkTimeStore. A change first
 * checks that the month is not approved, then finds the day concerned, computes the new day with a
 * DayChange function and saves it; an exception before the save leaves the stored day as it was.
 * ShiftService does this for one fixed user and the current time, ShiftCorrection for a user and
 * date given per call. The work is done in free coroutines that own copies of what they need, so
 * they don't depend on the service object staying alive. The providers at the end yield null when
 * a service can't be offered.
 */
#include "features/shifts/data/shift_service.h"

#include "core/auth/auth_providers.h"
#include "core/utils/errors.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/data/work_time_providers.h"

#include <QDate>

#include <algorithm>

namespace lapidor {

namespace {

// Shared by applyAndSave and correctDay, so a refused action and a refused correction read the
// same.
const QString approvedMonth = QStringLiteral("Табель за месяц утверждён — смену не изменить");

void sortByDate(QList<WorkDay> &days)
{
    // Date keys run from year to day, so text order is time order. Days with the same date keep
    // the order the store gave them.
    std::ranges::stable_sort(days, {}, &WorkDay::date);
}

// The day the action changes; a pause, resume or finish needs one.
const WorkDay &needDay(const std::optional<WorkDay> &day)
{
    if (!day)
        throw StateError(QStringLiteral("Смена не начата"));
    // Refers into the caller's optional, so the result is valid only as long as that optional is.
    return *day;
}

// Loading also writes: shifts that closeForgotten ends are saved along the way. If a later step
// throws, the ones already saved stay closed in the store, but the caller gets no ShiftLoad
// listing them.
QCoro::Task<ShiftLoad> loadDays(std::shared_ptr<WorkTimeStore> store, QString userId, DateTime now)
{
    const QString today = dayKey(now);
    const QString month = monthKey(now);
    // Reaches back past the start of the month, so a shift left open in the previous month is seen
    // too. On 10 March 2025 the two candidates are "2025-02-07" and "2025-03-01", and the smaller
    // text is the earlier date.
    const QString from = std::min(dayKey(now.addCalendarDays(-31)), month + QStringLiteral("-01"));
    QList<WorkDay> days = co_await store->userDays(userId, from, today);
    sortByDate(days);

    ShiftLoad result;
    for (WorkDay &day : days) {
        if (std::optional<WorkDay> closed = closeForgotten(day, now)) {
            co_await store->save(*closed);
            // Copied here first, because the move below empties the local. Putting the closed day
            // back into the list lets the current day and the month be worked out from what is now
            // stored.
            result.autoClosed.append(*closed);
            day = std::move(*closed);
        }
    }
    const QList<WorkTimeApproval> approvals = co_await store->approvals(month, userId);
    result.today = currentWorkDay(days, now);
    for (const WorkDay &day : std::as_const(days)) {
        // The list also holds days before this month; those are dropped here, though they may
        // still appear in autoClosed.
        if (day.date.startsWith(month))
            result.month.append(day);
    }
    result.monthApproved = !approvals.isEmpty();
    co_return result;
}

// The day of a page loaded before midnight is no longer the one to change, unless its shift
// still runs: the current day is read again, so that a new shift lands on today's date.
QCoro::Task<std::optional<WorkDay>> dayToChange(
    std::shared_ptr<WorkTimeStore> store, QString userId, std::optional<WorkDay> day, DateTime now)
{
    const std::optional<WorkSpan> open = day ? day->openSpan() : std::nullopt;
    // Kept as given when there is no day, when it is today's, or when its open shift may still
    // run: a shift begun on 9 March at 22:00 can thus be paused at 02:00 on the 10th while
    // mayStillRun allows it.
    if (!day || day->date == dayKey(now) || (open && mayStillRun(*open, now)))
        co_return day;
    // Going back by shiftReachHours covers yesterday's shift that is still open. The cast makes
    // the multiplication 64-bit before the sign is applied to the seconds.
    const QString from = dayKey(now.addSeconds(-qint64(shiftReachHours) * 3600));
    QList<WorkDay> days = co_await store->userDays(userId, from, dayKey(now));
    sortByDate(days);
    co_return currentWorkDay(days, now);
}

// The approval is read anew for each action instead of relying on what load reported, since the
// month may have been approved in between.
QCoro::Task<WorkDay> applyAndSave(std::shared_ptr<WorkTimeStore> store, QString userId,
    std::optional<WorkDay> day, DayChange change, DateTime now)
{
    if (!(co_await store->approvals(monthKey(now), userId)).isEmpty())
        throw StateError(approvedMonth);
    day = co_await dayToChange(store, userId, std::move(day), now);
    // The change runs on the day just settled above, which may differ from the caller's. It may
    // throw, as needDay does, and then nothing is saved.
    WorkDay changed = change(day);
    co_await store->save(changed);
    co_return changed;
}

QCoro::Task<WorkDay> startWithPosition(std::shared_ptr<WorkTimeStore> store, QString userId,
    QString userName, std::shared_ptr<DeviceLocation> location, std::optional<WorkDay> day,
    DateTime now)
{
    std::optional<DevicePosition> position;
    // Without a location source, or when it gives no position, the shift starts with empty
    // coordinates. The wait doesn't shift the start time, because now was fixed by the caller.
    if (location)
        position = co_await location->current();
    const std::optional<double> lat = position ? std::optional(position->lat) : std::nullopt;
    const std::optional<double> lng = position ? std::optional(position->lng) : std::nullopt;
    co_return co_await applyAndSave(
        store, userId, std::move(day),
        [=](const std::optional<WorkDay> &current) {
            return startShift(current, lat, lng, now, userId, userName);
        },
        now);
}

QCoro::Task<QList<WorkDay>> fetchMonth(
    std::shared_ptr<WorkTimeStore> store, QString userId, QString ym)
{
    const QDate first = QDate::fromString(ym + QStringLiteral("-01"), Qt::ISODate);
    // For "2025-02" the last day is 28, so the range ends at "2025-02-28". A month that can't be
    // parsed falls back to 31.
    const int lastDay = first.isValid() ? first.daysInMonth() : 31;
    QList<WorkDay> days = co_await store->userDays(userId, ym + QStringLiteral("-01"),
        ym + QLatin1Char('-') + QString::number(lastDay).rightJustified(2, QLatin1Char('0')));
    sortByDate(days);
    co_return days;
}

QCoro::Task<bool> approvedFor(std::shared_ptr<WorkTimeStore> store, QString userId, QString ym)
{
    // One approval is enough; who gave it and for how many minutes doesn't matter here.
    co_return !(co_await store->approvals(ym, userId)).isEmpty();
}

QCoro::Task<WorkDay> correctDay(
    std::shared_ptr<WorkTimeStore> store, QString userId, QString date, DayChange change)
{
    // The first seven characters of the date are its month: "2025-03-09" gives "2025-03".
    if (co_await approvedFor(store, userId, date.left(7)))
        throw StateError(approvedMonth);
    const QList<WorkDay> days = co_await store->userDays(userId, date, date);
    // Stays empty when nothing is stored for the date, so the change function decides whether to
    // create a day or to throw.
    std::optional<WorkDay> day;
    const auto found = std::ranges::find(days, date, &WorkDay::date);
    if (found != days.end())
        day = *found;
    WorkDay changed = change(day);
    co_await store->save(changed);
    co_return changed;
}

} // namespace

// The store is used without a null check and has to be set; the location may be null.
ShiftService::ShiftService(std::shared_ptr<WorkTimeStore> store, QString userId, QString userName,
    std::shared_ptr<DeviceLocation> location)
    : m_store(std::move(store))
    , m_userId(std::move(userId))
    , m_userName(std::move(userName))
    , m_location(std::move(location))
{ }

QCoro::Task<ShiftLoad> ShiftService::load(DateTime now)
{
    return loadDays(m_store, m_userId, now);
}

QCoro::Task<WorkDay> ShiftService::start(std::optional<WorkDay> day, DateTime now)
{
    return startWithPosition(m_store, m_userId, m_userName, m_location, std::move(day), now);
}

QCoro::Task<WorkDay> ShiftService::pause(std::optional<WorkDay> day, DateTime now, QString kind)
{
    return act(
        std::move(day),
        [now, kind](const std::optional<WorkDay> &current) {
            // needDay sits inside the change function, so it tests the day found by dayToChange,
            // not the one passed in by the page.
            return startBreak(needDay(current), now, kind);
        },
        now);
}

QCoro::Task<WorkDay> ShiftService::resume(std::optional<WorkDay> day, DateTime now)
{
    return act(
        std::move(day),
        [now](const std::optional<WorkDay> &current) { return endBreak(needDay(current), now); },
        now);
}

QCoro::Task<WorkDay> ShiftService::finish(std::optional<WorkDay> day, DateTime now)
{
    return act(
        std::move(day),
        [now](const std::optional<WorkDay> &current) { return endShift(needDay(current), now); },
        now);
}

// Common path of pause, resume and finish; start goes to applyAndSave by way of startWithPosition
// instead.
QCoro::Task<WorkDay> ShiftService::act(std::optional<WorkDay> day, DayChange change, DateTime now)
{
    return applyAndSave(m_store, m_userId, std::move(day), std::move(change), now);
}

ShiftCorrection::ShiftCorrection(std::shared_ptr<WorkTimeStore> store)
    : m_store(std::move(store))
{ }

QCoro::Task<bool> ShiftCorrection::isApproved(QString userId, QString ym)
{
    return approvedFor(m_store, std::move(userId), std::move(ym));
}

QCoro::Task<QList<WorkDay>> ShiftCorrection::monthOf(QString userId, QString ym)
{
    return fetchMonth(m_store, std::move(userId), std::move(ym));
}

QCoro::Task<WorkDay> ShiftCorrection::correct(QString userId, QString date, DayChange change)
{
    return correctDay(m_store, std::move(userId), std::move(date), std::move(change));
}

namespace {

// Carries only what the service needs from the user. Equality compares both fields, so a change to
// anything else about the user leaves two values equal.
struct SignedInUser
{
    QString id;
    QString fullName;
    bool operator==(const SignedInUser &) const = default;
};

std::optional<SignedInUser> signedInUser(const AuthState &state)
{
    if (!state.user)
        return std::nullopt;
    return SignedInUser { state.user->id, state.user->fullName };
}

} // namespace

const Provider<std::shared_ptr<ShiftService>> shiftServiceProvider {
    [](Ref &ref) -> std::shared_ptr<ShiftService> {
        std::shared_ptr<WorkTimeStore> store = ref.watch(workTimeStoreProvider);
        const std::optional<SignedInUser> user = ref.watch(authProvider.select(signedInUser));
        std::shared_ptr<DeviceLocation> location = ref.watch(deviceLocationProvider);
        // The three values are watched before this test, so the provider depends on each of them
        // even while it yields null. A missing location is no reason to refuse; the service copes
        // without it.
        if (!store || !user)
            return nullptr;
        return std::make_shared<ShiftService>(
            std::move(store), user->id, user->fullName, std::move(location));
    },
    "shiftServiceProvider"
};

const Provider<std::shared_ptr<ShiftCorrection>> shiftCorrectionProvider {
    [](Ref &ref) -> std::shared_ptr<ShiftCorrection> {
        std::shared_ptr<WorkTimeStore> store = ref.watch(workTimeStoreProvider);
        // Corrections are offered to owners only. The owner state is not watched while there is no
        // store, but the store is, so its arrival runs this again.
        if (!store || !ref.watch(isOwnerProvider))
            return nullptr;
        return std::make_shared<ShiftCorrection>(std::move(store));
    },
    "shiftCorrectionProvider"
};

} // namespace lapidor
