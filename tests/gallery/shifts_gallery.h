/*
 * Builds the shift and timesheet pages for a small set of people whose work days lie in May 2024.
 * A store in memory takes the place of the server, and provider overrides fix the clock, the
 * signed-in role, the office and the schedule, so a picture depends on the arguments alone. One
 * function assembles the page, lets it load and then queues an optional action that opens a dialog
 * or presses a button. The list at the end combines these arguments into scenes.
 */
#pragma once

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "features/shifts/data/shift_service.h"
#include "features/shifts/data/work_place_stores.h"
#include "features/shifts/data/work_time_providers.h"
#include "features/shifts/presentation/shift_screen.h"
#include "features/shifts/presentation/timesheet_person_screen.h"
#include "features/shifts/presentation/timesheet_screen.h"
#include "features/staff/data/staff_providers.h"
#include "gallery/gallery_screens.h"
#include "gallery/leads_gallery.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor::test {

// The work days of a small workshop in May 2024, kept in memory.
class GalleryWorkTimeStore final : public WorkTimeStore
{
public:
    GalleryWorkTimeStore(QList<WorkDay> days, QList<WorkTimeApproval> approvals)
        : m_days(std::move(days))
        , m_approvals(std::move(approvals))
    { }

    // Every read fails from now on, as with the server away.
    bool failing = false;

    // Dates are compared as text, which works because they are written year first and padded with
    // zeros: "2024-05-09" sorts before "2024-05-11". Both ends of the range are included.
    QCoro::Task<QList<WorkDay>> userDays(QString userId, QString from, QString to) override
    {
        // Thrown inside the coroutine, so the page meets it on awaiting the task, as it would a
        // refused connection.
        if (failing)
            throw NetworkException(
                NetworkException::Kind::Socket, QStringLiteral("Connection refused"));
        QList<WorkDay> found;
        for (const WorkDay &day : m_days)
            if (day.userId == userId && day.date >= from && day.date <= to)
                found.append(day);
        co_return found;
    }
    QCoro::Task<QList<WorkDay>> monthDays(QString ym) override
    {
        if (failing)
            throw NetworkException(
                NetworkException::Kind::Socket, QStringLiteral("Connection refused"));
        QList<WorkDay> found;
        // The month is matched as text, such as "2024-05". No match gives an empty list and not an
        // error.
        for (const WorkDay &day : m_days)
            if (day.month() == ym)
                found.append(day);
        co_return found;
    }
    QCoro::Task<QList<WorkTimeApproval>> approvals(QString ym, QString userId) override
    {
        QList<WorkTimeApproval> found;
        // An empty userId means everyone: for "2024-05" it gives the approvals of all users, while
        // "u-2" narrows them to that one.
        for (const WorkTimeApproval &approval : m_approvals)
            if (approval.ym == ym && (userId.isEmpty() || approval.userId == userId))
                found.append(approval);
        co_return found;
    }
    QCoro::Task<void> save(WorkDay day) override
    {
        // A day with the same id is replaced. The old one is removed before the new one is
        // appended, as the other order would remove both. The saved day moves to the end, so the
        // list is not kept sorted by date.
        m_days.removeIf([&](const WorkDay &kept) { return kept.id() == day.id(); });
        m_days.append(std::move(day));
        co_return;
    }
    QCoro::Task<void> approve(WorkTimeApproval approval) override
    {
        // Appended, so approvals() lists it after those already there.
        m_approvals.append(std::move(approval));
        co_return;
    }

private:
    QList<WorkDay> m_days;
    QList<WorkTimeApproval> m_approvals;
};

// Makes a span in May 2024 with both ends on the same day. A negative endHour leaves the span open
// and endMinute unused: (15, 8, 58, -1, 0) is a shift begun at 08:58 on 15 May and still running.
inline WorkSpan gallerySpan(int day, int startHour, int startMinute, int endHour, int endMinute,
    QList<WorkBreak> breaks = {})
{
    WorkSpan span;
    span.start = DateTime::local(2024, 5, day, startHour, startMinute);
    if (endHour >= 0)
        span.end = DateTime::local(2024, 5, day, endHour, endMinute);
    span.breaks = std::move(breaks);
    return span;
}

// A negative toHour leaves the break without an end, in the same way as gallerySpan does for a
// shift.
inline WorkBreak galleryLunch(int day, int fromHour, int fromMinute, int toHour, int toMinute)
{
    return WorkBreak { DateTime::local(2024, 5, day, fromHour, fromMinute),
        toHour >= 0 ? std::optional(DateTime::local(2024, 5, day, toHour, toMinute)) : std::nullopt,
        QStringLiteral("lunch") };
}

inline WorkDay galleryDay(const char *userId, const char *name, int day, QList<WorkSpan> spans)
{
    // The name is read as UTF-8 because it is Cyrillic, while the id is plain Latin. The day is
    // padded to two digits, so 6 gives "2024-05-06"; the text comparisons in the store rely on
    // that.
    return WorkDay { QString::fromLatin1(userId), QString::fromUtf8(name),
        QStringLiteral("2024-05-%1").arg(day, 2, 10, QLatin1Char('0')), std::move(spans) };
}

// Anna (u-1) on shift since 08:58, back from lunch; Борис with a long break, a corrected span,
// a night shift and a Saturday; a shift of Галина closed by itself; Игорь approved.
inline QList<WorkDay> galleryWorkDays(bool annaForgot)
{
    // The span holds the times as they stand now, 09:00 to 18:00 with an hour of lunch. The edit
    // carries 10:15 to 18:00, along with who made the correction, when and why.
    WorkSpan corrected = gallerySpan(6, 9, 0, 18, 0, { galleryLunch(6, 13, 0, 14, 0) });
    corrected.edits.append(WorkSpanEdit { DateTime::local(2024, 5, 7, 9, 40),
        QStringLiteral("Анна Петрова"), QStringLiteral("забыл отметиться утром"),
        DateTime::local(2024, 5, 6, 10, 15), DateTime::local(2024, 5, 6, 18, 0) });
    WorkSpan autoClosed = gallerySpan(8, 9, 5, 18, 0);
    autoClosed.autoClosed = true;
    WorkSpan annaToday = gallerySpan(15, 8, 58, -1, 0, { galleryLunch(15, 12, 30, 13, 5) });
    // Within 0.0001 of a degree of the office set in galleryShiftPage, 53.9023 and 27.5619, which
    // is roughly a dozen metres away.
    annaToday.startLat = 53.9024;
    annaToday.startLng = 27.5618;
    // A night shift that ends the next morning.
    WorkSpan night = gallerySpan(9, 22, 0, -1, 0);
    // gallerySpan puts both ends on one day, so the span is made open and its end is set by hand.
    // It lasts eight hours, from 22:00 to 06:00, and is filed under 9 May.
    night.end = DateTime::local(2024, 5, 10, 6, 0);
    QList<WorkDay> days {
        galleryDay("u-1", "Анна Петрова", 13, { gallerySpan(13, 9, 0, 17, 45) }),
        galleryDay("u-1", "Анна Петрова", 14,
            { gallerySpan(14, 9, 12, 13, 0), gallerySpan(14, 14, 0, 18, 30) }),
        galleryDay("u-2", "Борис Ковальчук", 6, { corrected }),
        galleryDay("u-2", "Борис Ковальчук", 7,
            { gallerySpan(7, 8, 30, 19, 0, { galleryLunch(7, 12, 0, 14, 40) }) }),
        galleryDay("u-2", "Борис Ковальчук", 9, { night }),
        galleryDay("u-2", "Борис Ковальчук", 11, { gallerySpan(11, 10, 0, 14, 0) }),
        galleryDay("u-5", "Галина Семенчук", 8, { autoClosed }),
        galleryDay("u-4", "Игорь", 2, { gallerySpan(2, 8, 0, 17, 0) }),
    };
    // Anna either left the shift of 14 May open or is working on 15 May; she never has both.
    if (annaForgot)
        days.append(galleryDay("u-1", "Анна Петрова", 14, { gallerySpan(14, 9, 12, -1, 0) }));
    else
        days.append(galleryDay("u-1", "Анна Петрова", 15, { annaToday }));
    // In the forgotten case 14 May is now in the list twice: the finished day from above and the
    // open one just added. The finished one goes, and the test for an open span spares the other.
    if (annaForgot)
        days.removeIf(
            [](const WorkDay &day) { return day.date == u"2024-05-14" && !day.openSpan(); });
    return days;
}

// A page that takes its dialogs with it. They are searched for from the window, because they need
// not be children of the page, and they are deleted in the destructor body, before ~QWidget
// deletes the screen that opened them.
class ShiftsGalleryPage : public QWidget
{
public:
    ~ShiftsGalleryPage() override { qDeleteAll(window()->findChildren<InWindowDialog *>()); }
};

// A page of the shift feature at 15:20 on 15 May 2024 for the role; then runs what opens over it.
inline std::unique_ptr<QWidget> galleryShiftPage(const QString &role, bool annaForgot,
    bool approved, std::function<QWidget *(ProviderContainer &)> make,
    std::function<void(QWidget *)> then = {}, bool failing = false)
{
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2024, 5, 15, 15, 20));
    // The 540 is in minutes and fits the single day of u-4: 08:00 to 17:00 on 2 May is nine hours.
    QList<WorkTimeApproval> approvals { { QStringLiteral("Анна Петрова"), 540,
        QStringLiteral("u-4"), QStringLiteral("2024-05") } };
    if (approved)
        approvals.append({ QStringLiteral("Анна Петрова"), 1525, QStringLiteral("u-2"),
            QStringLiteral("2024-05") });
    auto store = std::make_shared<GalleryWorkTimeStore>(galleryWorkDays(annaForgot), approvals);
    // Set before the page is built, so that even its first load fails.
    store->failing = failing;
    // The device location is a null pointer, so no position is available from the device. The role
    // reaches the page only through the signed-in state made here.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
        workTimeStoreProvider.overrideWithValue(std::shared_ptr<WorkTimeStore>(store)),
        officeLocationProvider.overrideWithValue(
            std::optional(OfficeLocation { 53.9023, 27.5619 })),
        deviceLocationProvider.overrideWithValue(std::shared_ptr<DeviceLocation>()),
        staffDirectoryProvider.overrideWithValue(
            std::shared_ptr<StaffDirectory>(std::make_shared<GalleryStaffDirectory>())),
        workScheduleProvider.overrideWith([](const QString &) {
            // Every person gets the same five-two schedule, whatever id is asked for.
            return [](Ref &) -> QCoro::Task<std::optional<WorkSchedule>> {
                co_return WorkSchedule { SchedulePattern::fiveTwo, std::nullopt };
            };
        }),
    });
    auto *page = new ShiftsGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *screen = make(*host->container);
    // The screen is given its parent before it goes into the layout, and the page as a whole is
    // then handed to the host.
    screen->setParent(page);
    layout->addWidget(screen);
    host->hold(page);
    // The store answers from memory, so a few rounds of the event loop stand in for a timed wait
    // while the page loads.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Queued on the screen, so the action runs from the event loop, in the processEvents() below,
    // and is dropped if the screen is gone by then. An empty function leaves the page as it
    // loaded.
    if (then)
        QMetaObject::invokeMethod(
            screen, [screen, then] { then(screen); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    return host;
}

// Opens u-2, whose days include the corrected span, the long break, the night shift and the
// Saturday.
inline QWidget *galleryPersonPage(ProviderContainer &container)
{
    return new TimesheetPersonScreen(container, QStringLiteral("u-2"),
        QStringLiteral("Борис Ковальчук"), QStringLiteral("2024-05"));
}

// Presses the control of that name once the page has loaded.
template <class T> std::function<void(QWidget *)> galleryPress(const QString &name)
{
    // Both the type and the object name have to match. If no such control is found nothing is
    // pressed, and the scene shows the page without its dialog.
    return [name](QWidget *screen) {
        if (auto *control = screen->findChild<T *>(name))
            control->click();
    };
}

// The two flags after the role are annaForgot and approved; a last argument of true makes the
// loads of days fail.
inline QList<GalleryScreen> shiftsGalleryScreens()
{
    const auto shift = [](ProviderContainer &c) -> QWidget * { return new ShiftScreen(c); };
    const auto timesheet = [](ProviderContainer &c) -> QWidget * { return new TimesheetScreen(c); };
    return {
        { QStringLiteral("shift-owner-working"),
            [shift] { return galleryShiftPage(QStringLiteral("ADMIN"), false, false, shift); } },
        { QStringLiteral("shift-worker-autoclosed"),
            [shift] { return galleryShiftPage(QStringLiteral("WORKER"), true, false, shift); } },
        { QStringLiteral("shift-load-failed"),
            [shift] {
                // The empty braces stand for no action, needed here only to reach the failing flag
                // behind it.
                return galleryShiftPage(QStringLiteral("WORKER"), false, false, shift, {}, true);
            } },
        { QStringLiteral("timesheet-empty-month"),
            [timesheet] {
                // All the days in the store lie in May 2024, so leaving that month gives an empty
                // one.
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, timesheet,
                    galleryPress<QToolButton>(QStringLiteral("ts-next")));
            } },
        { QStringLiteral("timesheet"),
            [timesheet] {
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, timesheet);
            } },
        { QStringLiteral("timesheet-approve-dialog"),
            [timesheet] {
                // The name ends in the user's id. With approved false, u-2 has no approval yet,
                // while u-4 already has one.
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, timesheet,
                    galleryPress<QPushButton>(QStringLiteral("ts-approve-u-2")));
            } },
        { QStringLiteral("timesheet-staff-picker"),
            [timesheet] {
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, timesheet,
                    galleryPress<QToolButton>(QStringLiteral("ts-pick-staff")));
            } },
        { QStringLiteral("timesheet-person"),
            [] {
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, galleryPersonPage);
            } },
        { QStringLiteral("timesheet-person-approved"),
            [] {
                // Differs from the scene before it by the approval for u-2 alone, so the two show
                // the same days open and approved.
                return galleryShiftPage(QStringLiteral("ADMIN"), false, true, galleryPersonPage);
            } },
        { QStringLiteral("timesheet-span-dialog"),
            [] {
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, galleryPersonPage,
                    galleryPress<QPushButton>(QStringLiteral("ts-add-span")));
            } },
        { QStringLiteral("timesheet-break-dialog"),
            [] {
                return galleryShiftPage(
                    QStringLiteral("ADMIN"), false, false, galleryPersonPage, [](QWidget *screen) {
                        // The line is a ListTile, so its signal is sent directly instead of
                        // through galleryPress, which calls click(). The name carries 6 May, the
                        // day of the corrected span, whose one break runs from 13:00 to 14:00.
                        if (auto *line = screen->findChild<ListTile *>(
                                QStringLiteral("ts-break-2024-05-06-0-0")))
                            Q_EMIT line->activated();
                    });
            } },
        { QStringLiteral("timesheet-schedule-dialog"),
            [] {
                return galleryShiftPage(QStringLiteral("ADMIN"), false, false, galleryPersonPage,
                    galleryPress<QToolButton>(QStringLiteral("ts-schedule")));
            } },
    };
}

} // namespace lapidor::test
