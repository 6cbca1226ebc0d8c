#pragma once

#include "core/router/app_router.h"
#include "core/router/missing_route_param_screen.h"
#include "core/router/screen_registry.h"
#include "core/state/container.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/notifications/presentation/notifications_screen.h"
#include "gallery/gallery_auth.h"
#include "support/fake_clock.h"

#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace lapidor::test {

// A screen of the program as the gallery renders it: at 1400, 800 and 480 px wide, in both
// themes. build makes the screen ready to show (fakes and data of its own).
struct GalleryScreen
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
};

// Owns the providers (and router) of the screen it holds; the screen goes first.
class GalleryHost : public QWidget
{
public:
    explicit GalleryHost(std::vector<Override> overrides = {})
        : container(std::make_unique<ProviderContainer>(std::move(overrides)))
        , router(std::make_shared<AppRouter>(*container, std::make_shared<ScreenRegistry>()))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~GalleryHost() override
    {
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }
    void hold(QWidget *screen) { layout()->addWidget(screen); }

    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRouter> router;
};

inline std::unique_ptr<QWidget> galleryPageNotFound()
{
    auto host = std::make_unique<GalleryHost>();
    host->hold(new MissingRouteParamScreen(*host->container, *host->router,
        QStringLiteral("Нет параметра: id")));
    return host;
}

inline std::unique_ptr<QWidget> galleryNotifications()
{
    StaffNotificationsList list;
    list.unread = 1;
    list.items = {
        StaffNotice { QStringLiteral("n1"), QStringLiteral("Новый заказ №128"),
            QStringLiteral("Заказ оформлен менеджером, ждёт запуска в производство."),
            std::nullopt },
        StaffNotice { QStringLiteral("n2"), QStringLiteral("Монтаж перенесён"),
            QStringLiteral("Клиент попросил перенести монтаж на следующую неделю."),
            DateTime::utc(2026, 3, 2, 9) },
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        staffNotificationsProvider.overrideWithValue(list),
    });
    host->hold(new NotificationsScreen(*host->container));
    return host;
}

// The screens in the gallery. The areas' screens are listed in three sources that compile side
// by side (the gallery was the build's longest unit); a new area adds itself to the last.
QList<GalleryScreen> galleryScreens();
QList<GalleryScreen> galleryScreensPart1();
QList<GalleryScreen> galleryScreensPart2();
QList<GalleryScreen> galleryScreensPart3();

} // namespace lapidor::test
