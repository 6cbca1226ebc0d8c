/*
 * Builds the service list and the service card from fixed data, without asking a server for
 * either. The list page gets its services as a provider value, and the card gets its service, or a
 * failure, from an overridden load. Both take their records from one helper that fills the common
 * fields. For the delete question the host is shown while it is still being built, because the
 * dialog is opened on a loaded card.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/service_detail_screen.h"
#include "features/services/presentation/service_list_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QDir>

namespace lapidor::test {

inline CatalogService galleryService(const char *id, const QString &code, const QString &name,
    const QString &category, double price, const QString &priceType, const QString &unit,
    bool active = true)
{
    // Fields not set here, such as description, duration, tags and images, keep their defaults;
    // galleryServiceForCard fills them in for the card.
    CatalogService service;
    service.id = QString::fromLatin1(id);
    service.code = code;
    service.name = name;
    service.category = category;
    service.price = price;
    service.priceType = priceType;
    service.unit = unit;
    service.active = active;
    // A fixed moment, 10 January 2026 at 09:00 UTC, so the dates do not change from run to run.
    service.createdAt = DateTime::utc(2026, 1, 10, 9);
    service.updatedAt = service.createdAt;
    return service;
}

inline QList<CatalogService> galleryServices()
{
    // The rows cover the edge cases of a list: s1 has a long name and a fractional price of 35.5,
    // s5 is the one inactive service, and s6 has a price of 0.
    return {
        galleryService("s1", QStringLiteral("SV-BLG-12"),
            QStringLiteral("Благоустройство участка тротуарной плиткой с бордюром и подсыпкой"),
            QStringLiteral("landscaping"), 35.5, QStringLiteral("perUnit"), QStringLiteral("sqm")),
        galleryService("s2", QStringLiteral("SV-DLV-01"), QStringLiteral("Доставка по городу"),
            QStringLiteral("delivery"), 60, QStringLiteral("fixed"), QStringLiteral("pcs")),
        galleryService("s3", QStringLiteral("SV-ENG-02"), QStringLiteral("Гравировка портрета"),
            QStringLiteral("engraving"), 1200, QStringLiteral("fixed"), QStringLiteral("pcs")),
        galleryService("s4", QStringLiteral("SV-INS-01"), QStringLiteral("Установка памятника"),
            QStringLiteral("installation"), 150, QStringLiteral("hourly"), QStringLiteral("hour")),
        galleryService("s5", QStringLiteral("SV-CARE-03"),
            QStringLiteral("Уход за могилой (сезон)"), QStringLiteral("care"), 80,
            QStringLiteral("hourly"), QStringLiteral("hour"), false),
        galleryService("s6", QStringLiteral("SV-X-01"), QStringLiteral("Очистка от мха"),
            QStringLiteral("cleaning"), 0, QStringLiteral("fixed"), QStringLiteral("pcs")),
    };
}

inline std::unique_ptr<QWidget> galleryServiceList(
    QList<CatalogService> services, std::optional<QString> search = std::nullopt)
{
    // The list is overridden as a ready value, so what the page receives is exactly what the
    // caller passed. The picture of a search without results therefore passes an empty list
    // together with its search text.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogServicesProvider.overrideWithValue(services),
    });
    // Set before the screen is built, so the page finds the search text in the filters from its
    // first read.
    if (search)
        host->container->read(serviceFiltersProvider.notifier())->setSearch(search);
    host->hold(new ServiceListScreen(*host->container, *host->router));
    return host;
}

inline CatalogService galleryServiceForCard()
{
    // Shares the id s4 with a row of the list but has a longer name, and it is built anew, so
    // changes here do not touch galleryServices().
    CatalogService service = galleryService("s4", QStringLiteral("SV-INS-01"),
        QStringLiteral("Установка памятника на подготовленное основание"),
        QStringLiteral("installation"), 150, QStringLiteral("hourly"), QStringLiteral("hour"));
    service.description = QStringLiteral("Монтаж стелы и тумбы на бетонное основание, выверка по "
                                         "уровню, заделка швов. Вывоз мусора включён.");
    service.duration = 2;
    service.linkedProductGroups
        = { QStringLiteral("monuments-single"), QStringLiteral("monuments-double") };
    service.tags = { QStringLiteral("монтаж"), QStringLiteral("installation") };
    // The .invalid domain is reserved and never resolves, so the three pictures cannot be
    // downloaded and the card shows what it has for missing images.
    service.images = { QStringLiteral("https://media.invalid/s1.jpg"),
        QStringLiteral("https://media.invalid/s2.jpg"),
        QStringLiteral("https://media.invalid/s3.jpg") };
    return service;
}

// failure: the card's load fails with that status; deleteDialog: the delete question is open.
inline std::unique_ptr<QWidget> galleryServiceDetail(
    std::optional<int> failure, bool deleteDialog = false)
{
    const CatalogService service = galleryServiceForCard();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
        catalogServiceProvider.overrideWith([service, failure](const QString &) {
            // The override ignores the id it is asked for and captures both values by copy,
            // because the load runs after this function's arguments may be gone.
            return FutureProvider<CatalogService>::Builder(
                [service, failure](Ref &) -> QCoro::Task<CatalogService> {
                    // With failure set to 403 the load throws that status; with nullopt it returns
                    // the service.
                    if (failure)
                        throw BackendApiException(*failure, QString());
                    co_return service;
                });
        }),
    });
    auto *screen = new ServiceDetailScreen(*host->container, *host->router, service.id);
    host->hold(screen);
    if (deleteDialog) {
        // The host gets a size and is shown first, since the steps below depend on the page
        // running in a window.
        host->resize(800, 600);
        host->show();
        // The menu button becoming visible serves as the sign that the card has loaded; the
        // question is asked only after that.
        waitUntil([screen] { return screen->menuButton()->isVisibleTo(screen); });
        screen->showDeleteDialog();
        // Searched from the host and not from the screen, so the dialog is found wherever it sits
        // in the window. The raw pointer is good here because host still owns the widget.
        waitUntil([window = host.get()] { return window->findChild<InWindowDialog *>() != nullptr; });
    }
    return host;
}

inline QList<GalleryScreen> servicesGalleryScreens()
{
    return {
        { QStringLiteral("services"), [] { return galleryServiceList(galleryServices()); } },
        { QStringLiteral("services-empty"), [] { return galleryServiceList({}); } },
        { QStringLiteral("services-search-none"),
            [] { return galleryServiceList({}, QStringLiteral("Реставрация")); } },
        { QStringLiteral("service-detail"), [] { return galleryServiceDetail(std::nullopt); } },
        { QStringLiteral("service-detail-failure"), [] { return galleryServiceDetail(403); } },
        { QStringLiteral("service-delete-dialog"),
            [] { return galleryServiceDetail(std::nullopt, true); } },
    };
}

} // namespace lapidor::test
