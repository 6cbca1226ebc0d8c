#pragma once

#include "core/state/providers.h"
#include "features/shifts/data/work_time_store.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class DeviceLocation;

// What the shift screen opens with.
struct ShiftLoad
{
    QList<WorkDay> autoClosed; // the days this load closed as forgotten
    QList<WorkDay> month; // this month's days, in date order, after the closing
    bool monthApproved = false;
    // The day the actions work on: the one whose shift still runs, else today's.
    std::optional<WorkDay> today;
};

using DayChange = std::function<WorkDay(const std::optional<WorkDay> &)>;

// The signed-in user's own shift: loads the recent days, closing forgotten shifts, and starts,
// pauses, resumes and finishes the current shift, refusing every change once the month of now
// is approved. Each action writes the whole day. The day given to an action is the load's
// today; when it is of an earlier date and holds no running shift, the current day is read
// again first.
class ShiftService
{
public:
    ShiftService(std::shared_ptr<WorkTimeStore> store, QString userId, QString userName,
        std::shared_ptr<DeviceLocation> location);

    // The days from 31 days back (or the 1st, when earlier) to today; forgotten shifts are
    // closed and saved one after another in date order, approved month or not.
    QCoro::Task<ShiftLoad> load(DateTime now);
    // The position is asked before the approval check.
    QCoro::Task<WorkDay> start(std::optional<WorkDay> day, DateTime now);
    QCoro::Task<WorkDay> pause(std::optional<WorkDay> day, DateTime now, QString kind);
    QCoro::Task<WorkDay> resume(std::optional<WorkDay> day, DateTime now);
    QCoro::Task<WorkDay> finish(std::optional<WorkDay> day, DateTime now);
    // StateError "Табель за месяц утверждён — смену не изменить" when the month of now is
    // approved; else the changed day, saved.
    QCoro::Task<WorkDay> act(std::optional<WorkDay> day, DayChange change, DateTime now);

private:
    std::shared_ptr<WorkTimeStore> m_store;
    QString m_userId;
    QString m_userName;
    std::shared_ptr<DeviceLocation> m_location;
};

// An owner's corrections of an employee's days.
class ShiftCorrection
{
public:
    explicit ShiftCorrection(std::shared_ptr<WorkTimeStore> store);

    QCoro::Task<bool> isApproved(QString userId, QString ym);
    // The user's days of the month ym up to its real last day, in date order.
    QCoro::Task<QList<WorkDay>> monthOf(QString userId, QString ym);
    // Refused with the approval text before anything is read; else the change applied to the
    // day as stored now and saved. A failing change saves nothing.
    QCoro::Task<WorkDay> correct(QString userId, QString date, DayChange change);

private:
    std::shared_ptr<WorkTimeStore> m_store;
};

// None without a work-time store or a signed-in user.
extern const Provider<std::shared_ptr<ShiftService>> shiftServiceProvider;
// Owners only; none otherwise.
extern const Provider<std::shared_ptr<ShiftCorrection>> shiftCorrectionProvider;

} // namespace lapidor
