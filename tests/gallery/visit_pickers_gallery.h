/*
 * Builds the gallery pages on which a done visit is chosen, in five states. They share one kind of
 * host, whose providers answer with three sample visits and a fixed price list. Each builder puts
 * a screen on that host's container; to reach a later state it lets queued events run, looks up
 * the row of visit V1 by object name and emits its signal. The object names therefore have to
 * match the visit ids.
 */
#pragma once

#include "core/async/detached.h"
#include "core/widgets/list_tile.h"
#include "features/services/data/service_providers.h"
#include "features/site_visits/presentation/visit_estimate_screen.h"
#include "features/site_visits/presentation/visit_pickers.h"
#include "gallery/site_visits_day_gallery.h"

namespace lapidor::test {

// Done visits of the gallery's half year: the first with works, place and sizes, the second
// with a place only, the third with nothing recorded.
inline QList<site_visits::SiteVisit> galleryDoneVisits()
{
    using namespace site_visits;
    // The id stays as galleryLeadVisit gives it, while the other two visits get V2 and V3. The row
    // names looked up below end in V1 and depend on it.
    SiteVisit works = galleryLeadVisit(VisitStatus::done);
    works.address = QStringLiteral("Северное, участок 12, ряд 3, место 7");
    works.checklist.plotAccountNumber = QStringLiteral("12-3-7");
    // The width decides what the done picker's second callback returns: with 120 recorded, this
    // visit gets no objection. 120 and 200 are also the sizes in the text of the first callback.
    works.checklist.plotWidthCm = 120;
    works.checklist.plotLengthCm = 200;
    // The full demolition, the strip foundation and the lift below each have a matching entry in
    // the price list of VisitEstimateGalleryServices.
    works.checklist.demolition = DemolitionScope::full;
    works.checklist.existingItems = QList<ExistingItem> { ExistingItem::fence };
    works.checklist.existingCondition = ExistingCondition::damaged;
    works.checklist.wasteRemoval = true;
    works.checklist.foundation = FoundationProposal::strip;
    works.checklist.soilType = SoilType::clay;
    works.checklist.liftNeeded = true;
    works.checklist.vehicleAccess = VehicleAccess::toPath;
    works.checklist.carryDistanceM = 35;
    SiteVisit place = galleryLeadVisit(VisitStatus::done);
    place.id = QStringLiteral("V2");
    place.contactName = QStringLiteral("Ольга Кравец");
    place.phone = QStringLiteral("+375 33 444-55-66");
    // Clears the burial data that came with the lead visit, so that the address set next is what
    // tells the place.
    place.burial = {};
    place.address = QStringLiteral("Восточное, уч. 4, ряд 2");
    place.plannedAt = DateTime::local(2026, 2, 20, 11, 0);
    SiteVisit empty = galleryLeadVisit(VisitStatus::done);
    empty.id = QStringLiteral("V3");
    empty.contactName = QStringLiteral("Павел Жук");
    empty.burial = {};
    empty.plannedAt = DateTime::local(2026, 1, 12, 9, 30);
    return { works, place, empty };
}

// The price list of the estimate: a demolition, a foundation and a lift.
class VisitEstimateGalleryServices final : public ServiceRepository
{
public:
    // Ignores the query: the same three services come back whatever is asked for.
    QCoro::Task<QList<CatalogService>> getServices(ServiceListQuery) override
    {
        const auto service = [](QString id, QString name, double price, QString unit) {
            CatalogService s;
            s.id = id;
            // The id is read twice, "sv-1" also giving the code "SV-1", so unlike the name and the
            // unit it must not be moved from.
            s.code = id.toUpper();
            s.name = std::move(name);
            s.price = price;
            s.unit = std::move(unit);
            return s;
        };
        // The foundation is priced by "mtr" and the other two by "pcs", so the estimate meets both
        // units.
        co_return QList<CatalogService> {
            service(QStringLiteral("sv-1"), QStringLiteral("Демонтаж полный с основанием"), 220,
                QStringLiteral("pcs")),
            service(QStringLiteral("sv-2"), QStringLiteral("Фундамент ленточный"), 42.5,
                QStringLiteral("mtr")),
            service(QStringLiteral("sv-3"), QStringLiteral("Подъём краном-манипулятором"), 150,
                QStringLiteral("pcs")),
        };
    }
    QCoro::Task<CatalogService> getService(QString) override { co_return {}; }
    QCoro::Task<CatalogService> createService(CreateCatalogServiceDto) override { co_return {}; }
    QCoro::Task<CatalogService> updateService(QString, Json) override { co_return {}; }
    QCoro::Task<void> deleteService(QString) override { co_return; }
    // Nothing to drop: getServices builds its list anew on each call.
    void invalidateCache() override { }
};

// A host over the gallery's done visits and price list, signed in, on 16 March 2026.
inline std::unique_ptr<GalleryHost> galleryDoneVisitsHost()
{
    std::vector<Override> overrides
        = galleryVisitsOverrides(std::make_shared<GallerySiteVisitsStore>(galleryDoneVisits()));
    // The price list has to join the overrides before the host is made, since the vector is moved
    // into it.
    overrides.push_back(serviceRepositoryProvider.overrideWithValue(
        std::shared_ptr<ServiceRepository>(std::make_shared<VisitEstimateGalleryServices>())));
    return std::make_unique<GalleryHost>(std::move(overrides));
}

// The estimate page for an order of Виктор Лис; pick opens the first visit's works.
inline std::unique_ptr<QWidget> galleryVisitEstimate(bool pick)
{
    std::unique_ptr<GalleryHost> host = galleryDoneVisitsHost();
    Order order;
    order.id = QStringLiteral("o1");
    // The customer is optional and must be given a value before its phone can be set through the
    // arrow.
    order.customer = Customer {};
    order.customer->phone = QStringLiteral("+375291112233");
    auto *screen = new site_visits::VisitEstimateScreen(*host->container, order);
    host->hold(screen);
    // Lets queued work run first, so that the visit rows can exist when one is looked up.
    QCoreApplication::processEvents();
    if (pick) {
        // Emitting the row's own signal runs its connected handlers without a mouse event. If no
        // such row is found, the page stays on the list of visits.
        if (auto *row = screen->findChild<ListTile *>(QStringLiteral("estimate-visit-V1")))
            Q_EMIT row->activated();
    }
    return host;
}

// The day page with a picker open over it; choose opens the first visit's changes.
inline std::unique_ptr<QWidget> galleryVisitPicker(bool place, bool choose = false)
{
    std::unique_ptr<GalleryHost> host = galleryDoneVisitsHost();
    ProviderContainer &container = *host->container;
    auto *page = new site_visits::SiteVisitsScreen(container, QDate(2026, 3, 16));
    host->hold(page);
    if (!place) {
        // The picker's task is started and left running, because the page is handed back while the
        // picker is still open. On this path choose has no effect.
        launchDetached(site_visits::pickDoneVisit(
                           page, container,
                           [](const site_visits::SiteVisit &) {
                               // The same text for each visit, whatever its sizes; only the first
                               // visit's 120 and 200 are known to fit it.
                               return QStringLiteral("120×200 см, внутри ограды");
                           },
                           [](const site_visits::SiteVisit &visit) -> std::optional<QString> {
                               // Only the width is tested; a visit with a length but no width
                               // still gets the text that sizes were not recorded.
                               if (visit.checklist.plotWidthCm)
                                   return std::nullopt;
                               return QStringLiteral("Размеры участка в выезде не записаны");
                           }),
            QStringLiteral("gallery done visit"));
        return host;
    }
    // The cemetery is the one in the first visit's address, but the section is 11 where that
    // address says 12, so the two places differ.
    BurialPlace current;
    current.cemetery = QStringLiteral("Северное");
    current.section = QStringLiteral("11");
    launchDetached(site_visits::showVisitPlacePicker(
                       page, container, QStringLiteral("+375291112233"), current),
        QStringLiteral("gallery place picker"));
    QCoreApplication::processEvents();
    if (choose) {
        // The search starts at the host and not at the page, so the row is found wherever under
        // the host the picker was placed.
        if (auto *row = host->findChild<ListTile *>(QStringLiteral("place-visit-V1")))
            Q_EMIT row->activated();
    }
    return host;
}

// Two builders give the five entries; the lambdas fix their flags, because a gallery entry is
// called without arguments.
inline QList<GalleryScreen> visitPickersGalleryScreens()
{
    return {
        { QStringLiteral("visit-estimate-visits"), [] { return galleryVisitEstimate(false); } },
        { QStringLiteral("visit-estimate-lines"), [] { return galleryVisitEstimate(true); } },
        { QStringLiteral("visit-done-picker"), [] { return galleryVisitPicker(false); } },
        { QStringLiteral("visit-place-picker"), [] { return galleryVisitPicker(true); } },
        { QStringLiteral("visit-place-picker-changes"),
            [] { return galleryVisitPicker(true, true); } },
    };
}

} // namespace lapidor::test
