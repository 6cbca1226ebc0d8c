/*
 * Builds two gallery pages that show an order's materials card above the owner's margin card: an
 * order in production with shortages, and a cancelled one with an empty report. Each entry holds a
 * callable, so a page is built when that callable runs. The figures reach the cards through
 * provider overrides that answer with fixed values, while the order itself is handed over by
 * setOrder once both cards are in the layout.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/deal_margin_providers.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_materials_card.h"
#include "features/orders/presentation/owner_deal_margin.h"
#include "gallery/gallery_screens.h"

#include <QVBoxLayout>

namespace lapidor::test {

// A null name or unit becomes an absent optional, not an empty string, so a card can tell "not
// given" from "given as blank".
inline MaterialRequirement galleryRequirement(const char *id, const char *name, double qty,
    const char *uom, std::optional<double> available)
{
    return MaterialRequirement { QString::fromUtf8(id),
        qty, name ? std::optional(QString::fromUtf8(name)) : std::nullopt,
        uom ? std::optional(QString::fromUtf8(uom)) : std::nullopt, available };
}

// Status and currency are the caller's; the id, number, dates and single line stay the same for
// both pages.
inline Order galleryCardsOrder(OrderStatus status, QString currency)
{
    Order order;
    order.id = QStringLiteral("ord-cards");
    order.orderNumber = QStringLiteral("ORD-2026-0188");
    order.status = status;
    order.currency = std::move(currency);
    order.createdAt = DateTime::utc(2026, 3, 2, 9);
    order.updatedAt = order.createdAt;
    OrderItem line;
    line.id = QStringLiteral("l1");
    line.catalogItemId = QStringLiteral("stone");
    line.name = QStringLiteral("Памятник вертикальный из габбро-диабаза");
    line.qty = 1;
    order.items = { line };
    return order;
}

// The materials card and the owner's margin of one order on a page, as the detail shows them.
inline std::unique_ptr<QWidget> galleryOrderCards(OrderStatus status,
    MaterialAvailabilityReport report, DealMargin margin, const QString &currency)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        isOwnerProvider.overrideWithValue(true),
        orderMaterialsProvider.overrideWith([report](const OrderMaterialsKey &) {
            // The key is ignored, so whatever order the card asks about gets this report. It is
            // captured by value because the provider may be read after this function has returned.
            return FutureProvider<MaterialAvailabilityReport>::Builder(
                [report](Ref &) -> QCoro::Task<MaterialAvailabilityReport> { co_return report; });
        }),
        dealMarginProvider.overrideWith([margin](const DealMarginKey &) {
            return FutureProvider<DealMargin>::Builder(
                [margin](Ref &) -> QCoro::Task<DealMargin> { co_return margin; });
        }),
    });
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *materials = new OrderMaterialsCard(*host->container, content);
    auto *owner = new OwnerDealMargin(*host->container, content);
    column->addWidget(materials);
    column->addWidget(owner);
    column->addStretch();
    const Order order = galleryCardsOrder(status, currency);
    materials->setOrder(order);
    owner->setOrder(order);
    host->hold(pageScrollArea(content, QStringLiteral("order-cards-page"), nullptr));
    return host;
}

inline QList<GalleryScreen> orderCardsGalleryScreens()
{
    MaterialAvailabilityReport shortages;
    // Four cases in one list: m1 needs 1.26 and has 0.84, so 0.42 is lacking; m2 is well covered;
    // m3 has no known stock; m-7f3a needs exactly the 2 it has and comes without name or unit.
    shortages.requirements = {
        galleryRequirement("m1", "Габбро-диабаз, плита 80 мм", 1.26, "м²", 0.84),
        galleryRequirement("m2", "Клей эпоксидный для камня", 0.4, "кг", 2.5),
        galleryRequirement("m3", "Краска для гравировки, золото", 0.125, "л", std::nullopt),
        galleryRequirement("m-7f3a", nullptr, 2, nullptr, 2),
    };
    shortages.unreadableCatalogItems = 1;
    MaterialAvailabilityReport noNorms;
    return {
        { QStringLiteral("order-cards-producing"),
            [shortages] {
                // Here the first figure is above the second, 4850 against 3120.5. The cancelled
                // page turns this round with 900 against 1240, so the margin card is seen with a
                // difference of either sign.
                return galleryOrderCards(OrderStatus::producing, shortages,
                    DealMargin { 4850, 3120.5, 3, 4 }, QStringLiteral("BYN"));
            } },
        { QStringLiteral("order-cards-cancelled"),
            [noNorms] {
                return galleryOrderCards(OrderStatus::cancelled, noNorms,
                    DealMargin { 900, 1240, 2, 2 }, QStringLiteral("EUR"));
            } },
    };
}

} // namespace lapidor::test
