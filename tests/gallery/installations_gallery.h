#pragma once

#include "core/app/feature_entries.h"
#include "core/network/backend_api_exception.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/add_installation_sheet.h"
#include "features/tasks/presentation/scheduler_screen.h"
#include "features/tasks/presentation/scheduler_tiles.h"
#include "gallery/gallery_screens.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace lapidor::test {

// The calendar's events from memory, or a refusal of the list; writes are not asked for here.
class GalleryInstallations : public InstallationRemoteDatasource
{
public:
    InstallationsListResult list;
    bool fails = false;

    QCoro::Task<InstallationsListResult> getAll() override
    {
        if (fails)
            throw BackendApiException(503, QStringLiteral("{\"message\":\"down\"}"));
        co_return InstallationsListResult(list);
    }
    QCoro::Task<std::optional<Installation>> create(Installation) override { throw unsupported(); }
    QCoro::Task<void> setStatus(QString, QString) override { throw unsupported(); }
    QCoro::Task<void> reschedule(QString, std::optional<QString>, QString, DateTime) override
    {
        throw unsupported();
    }
    QCoro::Task<void> remove(QString) override { throw unsupported(); }

private:
    static std::runtime_error unsupported() { return std::runtime_error("gallery calendar"); }
};

inline Installation galleryInstallation(const QString &id, const QString &status,
    const QString &type, int day, int hour, std::optional<QString> number,
    std::optional<QString> customer, std::optional<QString> address)
{
    Installation made;
    made.id = id;
    made.orderId = number ? std::optional<QString>(u"o-"_qs + id) : std::nullopt;
    made.orderNumber = std::move(number);
    made.customerName = std::move(customer);
    made.address = std::move(address);
    made.scheduledDate = DateTime::local(2026, 1, day, hour);
    made.type = type;
    made.status = status;
    return made;
}

inline QCoro::Task<QList<CalendarVisit>> galleryCalendarVisits(bool fails)
{
    if (fails)
        throw BackendApiException(500, QStringLiteral("{\"message\":\"down\"}"));
    co_return QList<CalendarVisit> {
        CalendarVisit { u"v1"_qs, u"Сидоров Олег"_qs, u"д. Ждановичи, ул. Садовая, 14"_qs,
            u"Ковалёв Андрей"_qs, DateTime::local(2026, 1, 15, 8, 30), 60, u"confirmed"_qs,
            u"Подтверждён"_qs },
        CalendarVisit { u"v2"_qs, u"Мельникова Тамара Григорьевна"_qs, std::nullopt,
            u"Ковалёв Андрей"_qs, DateTime::local(2026, 1, 20, 14, 0), 45, u"planned"_qs,
            u"Запланирован"_qs },
    };
}

// The calendar on 15 January 2026: events of every status, one the client does not know, one
// without an order, the surveyors' visits (or their failure) and the truncation banner.
inline std::unique_ptr<QWidget> galleryScheduler(bool listFails, bool visitsFail, bool truncated)
{
    auto source = std::make_shared<GalleryInstallations>();
    source->fails = listFails;
    source->list.truncated = truncated;
    source->list.items = {
        galleryInstallation(u"i1"_qs, u"planned"_qs, u"installation"_qs, 15, 10, u"ORD-1040"_qs,
            u"Константинопольский Александр Вячеславович"_qs,
            u"Минск, ул. Тимирязева, 65Б, Северное кладбище, участок 112"_qs),
        galleryInstallation(u"i2"_qs, u"done"_qs, u"measurement"_qs, 15, 12, u"ORD-1036"_qs,
            u"Бондаренко Ольга"_qs, u"Колодищи"_qs),
        galleryInstallation(u"i3"_qs, u"cancelled"_qs, u"installation"_qs, 15, 15, std::nullopt,
            std::nullopt, std::nullopt),
        galleryInstallation(u"i4"_qs, u"on_hold"_qs, u"installation"_qs, 15, 17, u"ORD-1031"_qs,
            u"Шмидт Андреас"_qs, std::nullopt),
        galleryInstallation(u"i5"_qs, u"planned"_qs, u"measurement"_qs, 20, 9, u"ORD-1042"_qs,
            u"Ковалёва Наталья"_qs, u"Боровляны"_qs),
    };
    for (int day : { 8, 9, 22, 22, 22, 22, 22, 27 })
        source->list.items.append(galleryInstallation(u"x"_qs + QString::number(day), u"planned"_qs,
            u"installation"_qs, day, 11, u"ORD-1000"_qs, std::nullopt, std::nullopt));
    auto entries = std::make_shared<FeatureEntries>();
    entries->calendarVisits = [visitsFail](ProviderContainer &, DateTime, DateTime) {
        return galleryCalendarVisits(visitsFail);
    };
    entries->surveyorDayScreen = [](ProviderContainer &, QDate) { return new QWidget; };
    auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 1, 15, 9, 0));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        installationDatasourceProvider.overrideWithValue(
            std::shared_ptr<InstallationRemoteDatasource>(source)),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
    });
    host->hold(new SchedulerScreen(*host->container, *host->router));
    return host;
}

// Runs once the screen is on screen and laid out.
inline std::unique_ptr<QWidget> galleryWithScheduler(std::function<void(SchedulerScreen *)> step)
{
    std::unique_ptr<QWidget> host = galleryScheduler(false, false, false);
    QWidget *shown = host.get();
    QTimer::singleShot(0, shown, [shown, step] {
        if (auto *screen = shown->findChild<SchedulerScreen *>())
            step(screen);
    });
    return host;
}

inline void galleryPress(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The form in its sheet, with notes typed when dirty; leaving asks then.
inline std::unique_ptr<QWidget> gallerySchedulerForm(bool leaving)
{
    return galleryWithScheduler([leaving](SchedulerScreen *screen) {
        if (auto *create = screen->findChild<QPushButton *>(u"scheduler-create"_qs))
            create->click();
        auto *form = screen->window()->findChild<AddInstallationSheet *>();
        if (!form || !leaving)
            return;
        if (auto *notes = form->findChild<QPlainTextEdit *>(u"add-installation-notes"_qs))
            notes->setPlainText(u"Позвонить за день, заказчик встретит у ворот"_qs);
        galleryPress(form, Qt::Key_Escape);
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerDelete()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        if (auto *tile = screen->findChild<InstallationTile *>(u"installation-i1"_qs))
            Q_EMIT tile->actionChosen(u"delete"_qs);
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerMenu()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        if (auto *tile = screen->findChild<InstallationTile *>(u"installation-i1"_qs))
            tile->menuButton()->click();
    });
}

inline std::unique_ptr<QWidget> gallerySchedulerTimePicker()
{
    return galleryWithScheduler([](SchedulerScreen *screen) {
        if (auto *create = screen->findChild<QPushButton *>(u"scheduler-create"_qs))
            create->click();
        if (auto *time = screen->window()->findChild<QPushButton *>(u"add-installation-time"_qs))
            time->click();
    });
}

// The installation calendar and its sheet and dialogs.
inline QList<GalleryScreen> schedulerGalleryScreens()
{
    return {
        { QStringLiteral("scheduler"), [] { return galleryScheduler(false, false, false); } },
        { QStringLiteral("scheduler-truncated-no-visits"),
            [] { return galleryScheduler(false, true, true); } },
        { QStringLiteral("scheduler-error"), [] { return galleryScheduler(true, false, false); } },
        { QStringLiteral("scheduler-menu"), gallerySchedulerMenu },
        { QStringLiteral("scheduler-delete"), gallerySchedulerDelete },
        { QStringLiteral("scheduler-form"), [] { return gallerySchedulerForm(false); } },
        { QStringLiteral("scheduler-form-leave"), [] { return gallerySchedulerForm(true); } },
        { QStringLiteral("scheduler-time-picker"), gallerySchedulerTimePicker },
    };
}

// The installation screens of the gallery.
inline QList<GalleryScreen> installationsGalleryScreens()
{
    QList<GalleryScreen> screens;
    screens += schedulerGalleryScreens();
    return screens;
}

} // namespace lapidor::test
