/*
 * Shows an order's proposal history, its saved versions and the ERIP settings dialog, all over
 * stores kept in memory. One order is the base: events and versions are made for it and put into a
 * pair of stores, and the host overrides the store providers with them before a screen is created.
 * Two of the five entries also open a dialog through a queued call, once the page is in its host.
 * Some amounts are written out by hand, so a changed price does not carry over to all of them.
 */
#pragma once

#include "core/auth/auth_providers.h"
#include "features/orders/data/erip_providers.h"
#include "features/orders/data/erip_settings_store.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/presentation/erip_settings_tile.h"
#include "features/orders/presentation/kp_history_screen.h"
#include "features/orders/presentation/order_versions_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

namespace lapidor::test {

// A proposal history and versions kept in memory, as the server would list them.
class GalleryKpEventsStore final : public KpEventsStore
{
public:
    // Kept newest first; list returns it as it stands, without sorting.
    QList<KpEvent> events;

    QCoro::Task<QList<KpEvent>> list(QString) override { co_return events; }
    QCoro::Task<void> add(QString, KpEvent event) override
    {
        // Goes to the front to keep the newest first.
        events.prepend(event);
        co_return;
    }
    // The same user as in the events of galleryHistoryData, so those events belong to the one who
    // is looking at them.
    QString userId() const override { return u"u-1"_qs; }
    QString userFullName() const override { return u"Алексей Дубровский"_qs; }
    // Later than the newest event, 12 March at 15:10, so an event stamped with this time does
    // belong at the front.
    DateTime now() const override { return DateTime::utc(2025, 3, 14, 9, 30); }
};

// Returns the versions it was filled with, whatever the order id, and never adds to them.
class GalleryVersionsStore final : public OrderVersionsStore
{
public:
    QList<OrderVersion> versions;

    QCoro::Task<QList<OrderVersion>> list(QString) override { co_return versions; }
    QCoro::Task<std::optional<OrderVersion>> recordIfChanged(
        Order, std::optional<QString>, std::optional<QString>) override
    {
        // Nothing is compared or stored: the answer is no version, and the list stays as it was
        // filled.
        co_return std::nullopt;
    }
};

// Holds the stores by their concrete types, so that events and versions can be filled in or
// cleared directly. The host hands them on as the interfaces, and since ownership is shared, they
// outlive the function that made them.
struct GalleryHistoryStores
{
    std::shared_ptr<GalleryKpEventsStore> kp = std::make_shared<GalleryKpEventsStore>();
    std::shared_ptr<GalleryVersionsStore> versions = std::make_shared<GalleryVersionsStore>();
};

// Loads the same path and code each time. A save completes but keeps nothing, so the next load
// gives these values again.
class GalleryEripSettingsStore final : public EripSettingsStore
{
public:
    QCoro::Task<EripSettings> load() override
    {
        EripSettings settings;
        settings.servicePath = u"Система «Расчёт» (ЕРИП) → Ритуальные услуги → Минская обл. → Гранит-Демо"_qs;
        settings.serviceCode = u"4445551"_qs;
        co_return settings;
    }
    QCoro::Task<void> save(EripSettings) override { co_return; }
};

// The line id comes from the code, "PM-12-line" for PM-12, so codes must differ within the order.
// The total is quantity by unit price: 42 signs at 4.5 give 189.
inline OrderItem galleryHistoryLine(const QString &code, const QString &name, double qty, double unit)
{
    OrderItem item;
    item.id = code + u"-line"_qs;
    item.orderId = u"o-1"_qs;
    item.code = code;
    item.name = name;
    item.uom = u"шт"_qs;
    item.qty = qty;
    item.unitPrice = unit;
    item.totalPrice = qty * unit;
    return item;
}

// A contract for a granite monument whose engraving grew after the last sending.
inline Order galleryHistoryOrder()
{
    Order order;
    order.id = u"o-1"_qs;
    order.orderNumber = u"ORD-2025-0147"_qs;
    // The order of these four matters: galleryHistoryData picks them by index, 0 for the monument,
    // 1 for the portrait, 2 for the inscription and 3 for the installation. A line put in between
    // would end up in the wrong version.
    order.items = { galleryHistoryLine(u"PM-12"_qs, u"Памятник «Классика», габбро-диабаз 100×50×8"_qs, 1, 2450),
        galleryHistoryLine(u"GRAV-P"_qs, u"Гравировка портрета"_qs, 1, 380),
        galleryHistoryLine(u"GRAV-T"_qs, u"Гравировка надписи, знак"_qs, 42, 4.5),
        galleryHistoryLine(u"UST-01"_qs, u"Установка на кладбище «Северное»"_qs, 1, 520) };
    // Repeats the prices and quantities above by hand, 2450 + 380 + 189 + 520 = 3539, so a change
    // there has to be made here too.
    order.totalAmount = 2450 + 380 + 42 * 4.5 + 520;
    return order;
}

// The quantity is passed separately because a version may hold another count than the order has
// now. Code, name, unit and price are those of the current item.
inline VersionLine galleryVersionLine(const OrderItem &item, double qty)
{
    return VersionLine { item.code, item.name, item.uom, qty, kop(item.unitPrice), kop(item.unitPrice * qty) };
}

// Fills a fresh pair of stores with five events and two versions, both newest first. The order
// must have at least four lines, as they are read by index without a check.
inline std::shared_ptr<GalleryHistoryStores> galleryHistoryData(const Order &order)
{
    auto stores = std::make_shared<GalleryHistoryStores>();
    // The author common to all events; both lambdas below copy it and add their own fields.
    const KpEventDetails by { std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"u-1"_qs,
        u"Алексей Дубровский"_qs };
    // A sending carries a channel and a total in kopecks, so 297000 stands for 2970.00.
    auto sent = [&](KpChannel channel, const DateTime &at, qint64 total, const QString &comment) {
        KpEventDetails details = by;
        details.comment = comment;
        details.totalKopecks = total;
        details.currency = u"BYN"_qs;
        details.lines = 3;
        return newKpEvent(KpEventType::sent, at, channel, details);
    };
    // The customer's side has no channel, and its total, currency and line count stay unset.
    auto answer = [&](KpEventType type, const DateTime &at, const QString &comment) {
        KpEventDetails details = by;
        details.comment = comment;
        return newKpEvent(type, at, std::nullopt, details);
    };
    stores->kp->events = {
        answer(KpEventType::visit, DateTime::utc(2025, 3, 12, 15, 10),
            u"Хочет вместе посмотреть место на кладбище до установки"_qs),
        sent(KpChannel::email, DateTime::utc(2025, 3, 11, 8, 5), 340000, QString()),
        answer(KpEventType::revise, DateTime::utc(2025, 3, 10, 17, 40),
            u"Просит добавить гравировку портрета и надписи"_qs),
        answer(KpEventType::seen, DateTime::utc(2025, 3, 9, 19, 2), QString()),
        sent(KpChannel::viber, DateTime::utc(2025, 3, 9, 11, 30), 297000,
            u"Первый вариант: памятник и установка, без гравировки"_qs),
    };
    const QList<OrderItem> &items = order.items;
    OrderVersion first;
    first.seq = 1;
    first.at = DateTime::utc(2025, 3, 9, 10, 0);
    first.lines = { galleryVersionLine(items[0], 1), galleryVersionLine(items[3], 1) };
    // The monument and the installation: 2450 + 520 = 2970, in kopecks.
    first.totalKopecks = 297000;
    first.byName = u"Алексей Дубровский"_qs;
    // Starts as a copy, so the author's name carries over; number, time, lines and total are
    // replaced, and only this version gets a document.
    OrderVersion second = first;
    second.seq = 2;
    second.at = DateTime::utc(2025, 3, 11, 8, 0);
    // The inscription has 30 signs here against 42 in the order, so the order is 12 signs ahead of
    // its newest version.
    second.lines = { galleryVersionLine(items[0], 1), galleryVersionLine(items[1], 1),
        galleryVersionLine(items[2], 30), galleryVersionLine(items[3], 1) };
    second.totalKopecks = 340000 + 13500;
    second.docType = u"contract"_qs;
    second.docNumber = u"14/2025"_qs;
    stores->versions->versions = { second, first };
    return stores;
}

// Each store is converted to its interface explicitly, since the providers deal in pointers to the
// interfaces. The settings store has no state to fill, so it is made on the spot.
inline std::unique_ptr<GalleryHost> galleryHistoryHost(std::shared_ptr<GalleryHistoryStores> stores)
{
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        authProvider.overrideWith([] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
        kpEventsStoreProvider.overrideWithValue(std::shared_ptr<KpEventsStore>(stores->kp)),
        orderVersionsStoreProvider.overrideWithValue(std::shared_ptr<OrderVersionsStore>(stores->versions)),
        eripSettingsStoreProvider.overrideWithValue(
            std::shared_ptr<EripSettingsStore>(std::make_shared<GalleryEripSettingsStore>())),
    });
}

inline std::unique_ptr<QWidget> galleryKpHistory(bool empty)
{
    const Order order = galleryHistoryOrder();
    auto stores = galleryHistoryData(order);
    // Only the events go; the order and its versions stay as on the full page.
    if (empty)
        stores->kp->events.clear();
    auto host = galleryHistoryHost(stores);
    host->hold(new KpHistoryScreen(*host->container, order));
    return host;
}

inline std::unique_ptr<QWidget> galleryOrderVersions(bool openFirst)
{
    const Order order = galleryHistoryOrder();
    auto host = galleryHistoryHost(galleryHistoryData(order));
    auto *screen = new OrderVersionsScreen(*host->container, order);
    host->hold(screen);
    if (openFirst) {
        // Queued, so the row is looked for after the screen is in its host and the pending events
        // before this one have been handled.
        QMetaObject::invokeMethod(
            screen,
            [screen] {
                // The row is found by object name, where 2 is the number of the newer version, and
                // activated by method name, as it is known here only as a QWidget. If there is no
                // such row, the page is shown without the dialog.
                if (auto *row = screen->findChild<QWidget *>(u"version-2"_qs))
                    QMetaObject::invokeMethod(row, "activated");
            },
            Qt::QueuedConnection);
    }
    return host;
}

// The dialog of the ERIP tile over a bare page.
inline std::unique_ptr<QWidget> galleryEripDialog()
{
    // Empty stores are enough, as the page holds nothing but the tile, whose settings come from
    // their own store.
    auto host = galleryHistoryHost(std::make_shared<GalleryHistoryStores>());
    auto *tile = new EripSettingsTile(*host->container);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(tile);
    column->addStretch(1);
    host->hold(page);
    // Clicked from the event loop, when the host already holds the page that the dialog opens
    // over.
    QMetaObject::invokeMethod(tile, [tile] { tile->click(); }, Qt::QueuedConnection);
    return host;
}

inline QList<GalleryScreen> orderHistoryGalleryScreens()
{
    return {
        { QStringLiteral("kp-history"), [] { return galleryKpHistory(false); } },
        { QStringLiteral("kp-history-empty"), [] { return galleryKpHistory(true); } },
        { QStringLiteral("order-versions"), [] { return galleryOrderVersions(false); } },
        { QStringLiteral("order-version-dialog"), [] { return galleryOrderVersions(true); } },
        { QStringLiteral("erip-settings-dialog"), galleryEripDialog },
    };
}

} // namespace lapidor::test
