/*
 * Shows the service form in four states: new, filled, refused and not loaded. A repository kept in
 * memory replaces the real one through a provider override, and the id handed to the form decides
 * what it answers. The builder waits until the form reports itself ready, and only then types into
 * it and presses save when refusals are wanted.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/widgets/busy_button.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/service_form_screen.h"
#include "gallery/gallery_screens.h"
#include "support/widget_helpers.h"

#include <QLineEdit>

namespace lapidor::test {

// The services the form gallery opens: one stored with a category and a price type this
// program does not know; anything else fails to load.
class ServiceFormGalleryRepository final : public ServiceRepository
{
public:
    QCoro::Task<QList<CatalogService>> getServices(ServiceListQuery) override { co_return {}; }
    QCoro::Task<CatalogService> getService(QString id) override
    {
        // Thrown inside the coroutine, so the exception reaches whoever awaits the task and not
        // the plain call. The id s9 in the list below takes this path.
        if (id != QLatin1String("s1"))
            throw BackendApiException(403, QString());
        CatalogService service;
        service.id = id;
        service.code = QStringLiteral("SV-INS-01");
        service.name = QStringLiteral("Установка памятника на готовый фундамент с выравниванием");
        service.description
            = QStringLiteral("Доставка к месту, установка стелы и тумбы, герметизация швов.");
        service.category = QStringLiteral("stoneCare");
        service.price = 350;
        service.priceType = QStringLiteral("perDay");
        service.unit = QStringLiteral("pcs");
        service.duration = 2.5;
        service.linkedProductGroups = { QStringLiteral("Одиночные памятники"),
            QStringLiteral("Двойные памятники"), QStringLiteral("Ограды") };
        service.tags = { QStringLiteral("монтаж"), QStringLiteral("сезон 2026") };
        co_return service;
    }
    // The writes finish at once and keep nothing; create and update hand back a default service.
    QCoro::Task<CatalogService> createService(CreateCatalogServiceDto) override { co_return {}; }
    QCoro::Task<CatalogService> updateService(QString, Json) override { co_return {}; }
    QCoro::Task<void> deleteService(QString) override { co_return; }
    void invalidateCache() override { }
};

// submit: presses the save button once the form is shown, so the refusals show.
inline std::unique_ptr<QWidget> galleryServiceForm(std::optional<QString> id, bool submit = false)
{
    // The pointers are converted to their base types, Clock and ServiceRepository, before they are
    // given to the providers.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        serviceRepositoryProvider.overrideWithValue(
            std::shared_ptr<ServiceRepository>(std::make_shared<ServiceFormGalleryRepository>())),
    });
    auto *form = new ServiceFormScreen(*host->container, *host->router, std::move(id));
    host->hold(form);
    // The fields below are looked up by object name and used directly, so the form has to be ready
    // first and the names have to match the screen's.
    waitUntil([form] { return form->isReady(); });
    if (submit) {
        form->findChild<QLineEdit *>(QStringLiteral("service-form-price"))
            ->setText(QStringLiteral("inf"));
        form->findChild<QLineEdit *>(QStringLiteral("service-form-duration"))
            ->setText(QStringLiteral("0"));
        form->findChild<BusyButton *>(QStringLiteral("service-form-save"))->click();
    }
    return host;
}

inline QList<GalleryScreen> serviceFormGalleryScreens()
{
    return {
        { QStringLiteral("service-form-create"), [] { return galleryServiceForm(std::nullopt); } },
        { QStringLiteral("service-form-edit"),
            [] { return galleryServiceForm(QStringLiteral("s1")); } },
        { QStringLiteral("service-form-errors"),
            [] { return galleryServiceForm(std::nullopt, true); } },
        { QStringLiteral("service-form-load-failed"),
            [] { return galleryServiceForm(QStringLiteral("s9")); } },
    };
}

} // namespace lapidor::test
