// The walk without links or without the server: lines and status changes, a new customer
// with an order, and a bundle wait in the queue and reach the server once it answers again.

#include "walkthrough.h"

#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/utils/uuid.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_form_screen.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/domain/create_customer_dto.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/domain/order.h"
#include "support/database_file.h"
#include "support/run_task.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_offline {

class TestWalkthroughOffline : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughOffline()
        : Walkthrough(u"offline"_s)
    { }

private:
    // The id of a catalogue item with a price on the backend; empty when there is none.
    QString pricedItemId()
    {
        const Json items = backendJson(u"/catalog/items?page=1&pageSize=50"_s);
        if (items.is_object() && items["items"].is_array()) {
            for (const Json &item : items["items"]) {
                if (item.value("basePrice", Json(0)).is_number()
                    && item["basePrice"].get<double>() > 0)
                    return QString::fromStdString(item["id"].get<std::string>());
            }
        }
        return {};
    }

    // "Добавить в заказ" on an item's page, into the listed order.
    void addItemToOrder(const QString &itemId, const QString &orderId)
    {
        router().go(u"/catalog/"_s + itemId);
        QTRY_VERIFY(shown<QPushButton>(u"detail-add-to-order"_s));
        tap(shown<QPushButton>(u"detail-add-to-order"_s));
        const QString cardName = u"add-to-order-card-"_s + orderId;
        QTRY_VERIFY(shown<QWidget>(cardName));
        auto *tile = shown<QWidget>(cardName)->findChild<QWidget *>(u"add-to-order-order"_s);
        QVERIFY(tile && tile->isEnabled());
        tap(tile);
        QTRY_COMPARE(latestSnackText(m_window.get()), u"Позиция добавлена в заказ"_s);
    }

private Q_SLOTS:
    // A line goes from an item's page into an open order on the server; offline, a line and a
    // status change are queued and reach the server once the links are back.
    void addToOrderOnlineAndOffline()
    {
        QVERIFY(m_window);
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");

        const auto [online, onlineLines] = backendOrder(u"NEW"_s);
        QVERIFY2(!online.isEmpty() && onlineLines >= 0, "no open BYN order on the backend");
        addItemToOrder(itemId, online);
        shot(u"added-to-order"_s);
        QTRY_COMPARE(backendLineCount(online), onlineLines + 1);
        closeNotice();

        // Offline: the cached orders answer, the change waits in the queue.
        const auto [offline, offlineLines] = backendOrder(u"NEW"_s, online);
        QVERIFY2(!offline.isEmpty(), "no second open BYN order on the backend");
        m_links->changeLinks({});
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && !*m_container->read(isOnlineProvider).valueOrNull());
        addItemToOrder(itemId, offline);
        shot(u"added-to-order-offline"_s);
        closeNotice();
        runTask(
            m_container->read(ordersRepositoryProvider)->updateStatus(offline, OrderStatus::quote));
        const QString db = databasePath();
        const QList<QueueFileRow> queued = readQueueRows(db);
        QVERIFY(std::count_if(queued.begin(), queued.end(), [&](const QueueFileRow &row) {
            return row.entityType == u"order_item"_s || row.entityType == u"order_status"_s;
        }) == 2);
        QCOMPARE(backendLineCount(offline), offlineLines);

        m_links->changeLinks({ LinkKind::Wifi });
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && *m_container->read(isOnlineProvider).valueOrNull());
        runTask(m_container->read(syncServiceProvider)->fullSync());
        QTRY_COMPARE(backendLineCount(offline), offlineLines + 1);
        QCOMPARE(QString::fromStdString(
                     backendJson(u"/orders/"_s + offline).value("status", std::string())),
            u"QUOTE"_s);
    }

    // The server goes down while the network stays up: a new customer, an order for them, a
    // line and a status change are queued, not refused. When the server is back the probe finds
    // it and the queue is replayed by itself: each change arrives once, and the cached order
    // carries the server's customer.
    void serverDownAndBack()
    {
        QVERIFY(m_window);
        const QString db = databasePath();
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && *m_container->read(isOnlineProvider).valueOrNull());
        const int queuedBefore = int(readQueueRows(db).size());

        m_relay->stop();
        const QString name = u"Связь Пропала Тестовый"_s;
        CreateCustomerDto customerDto;
        customerDto.fullName = name;
        const Customer customer
            = runTask(m_container->read(customersRepositoryProvider)->createCustomer(customerDto));
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && !*m_container->read(isOnlineProvider).valueOrNull());
        CreateOrderDto orderDto;
        orderDto.customerId = customer.id;
        const Order order
            = runTask(m_container->read(ordersRepositoryProvider)->createOrder(orderDto));
        AddOrderItemDto line;
        line.catalogItemId = itemId;
        line.quantity = 1;
        runTask(m_container->read(ordersRepositoryProvider)->addOrderItem(order.id, line));
        runTask(m_container->read(ordersRepositoryProvider)
                    ->updateStatus(order.id, OrderStatus::quote));

        QStringList queued;
        const QList<QueueFileRow> rows = readQueueRows(db);
        for (qsizetype i = queuedBefore; i < rows.size(); ++i)
            queued << rows[i].entityType + u' ' + rows[i].operation;
        QCOMPARE(queued,
            (QStringList { u"customer CREATE"_s, u"order CREATE"_s, u"order_item CREATE"_s,
                u"order_status UPDATE"_s }));
        const auto onBackend = [this, &name] {
            const Json found = backendJson(
                u"/customers?search="_s + QString::fromUtf8(QUrl::toPercentEncoding(name)));
            return found.is_object() && found["items"].is_array() ? found["items"] : Json::array();
        };
        QCOMPARE(onBackend().size(), size_t(0));

        // Back: the probe finds it and the queue goes by itself, nobody presses anything. The
        // probe waits up to a minute between tries, and the replay comes after it.
        QVERIFY(m_relay->start());
        QVERIFY2(waitUntil(
                     [this] {
                         const auto pending = m_container->read(pendingSyncCountProvider);
                         return pending.valueOrNull() && *pending.valueOrNull() == 0;
                     },
                     2 * hangLimitMs),
            "the queue was not replayed once the server was back");
        const Json customers = onBackend();
        QCOMPARE(customers.size(), size_t(1));
        const QString serverCustomerId
            = QString::fromStdString(customers[0]["id"].get<std::string>());
        const Json served = backendJson(u"/orders/"_s + order.id);
        QVERIFY2(served.is_object(), "the order made offline is not on the backend");
        QCOMPARE(
            QString::fromStdString(served.value("customerId", std::string())), serverCustomerId);
        QCOMPARE(QString::fromStdString(served.value("status", std::string())), u"QUOTE"_s);
        QVERIFY(served["items"].is_array() && served["items"].size() == 1);
        const Json orders = backendJson(u"/orders?customerId="_s + serverCustomerId);
        QCOMPARE(orders.value("total", 0), 1);
        // The replay reads what it made again: the cached order becomes the server's copy,
        // with the server's number and customer.
        const auto cachedOrder
            = [&] { return readCachedJson(db, u"order"_s, order.id).value_or(Json()); };
        QTRY_VERIFY(cachedOrder().is_object()
            && !QString::fromStdString(cachedOrder().value("orderNumber", std::string()))
                    .contains(u"OFFLINE"_s));
        const Json cached = cachedOrder();
        QCOMPARE(QString::fromStdString(cached.value("orderNumber", std::string())),
            QString::fromStdString(served.value("orderNumber", std::string())));
        QCOMPARE(
            QString::fromStdString(cached.value("customerId", std::string())), serverCustomerId);
        QVERIFY2(cached.contains("customer") && cached["customer"].is_object()
                && QString::fromStdString(cached["customer"].value("fullName", std::string()))
                    == name,
            cached.dump().c_str());
    }

    // A bundle made while the links are down waits in the queue; once they are back it reaches
    // the server whole, and the cached copy moves to the server's id.
    void offlineBundleReachesTheServer()
    {
        QVERIFY(m_window);
        const QString db = databasePath();
        const QString itemId = pricedItemId();
        QVERIFY2(!itemId.isEmpty(), "no catalogue item with a price on the backend");
        const QString code = u"OFFLINE-BND-1"_s;
        const auto bundleOnBackend = [this, &code] {
            const Json page = backendJson(u"/catalog/bundles?active=true&pageSize=100&page=1"_s);
            if (page.is_object() && page["items"].is_array()) {
                for (const Json &bundle : page["items"]) {
                    if (bundle.value("code", std::string()) == code.toStdString())
                        return bundle;
                }
            }
            return Json();
        };

        // A run still going reads no rows queued meanwhile: the synchronisation asked for
        // below must be a new one.
        QTRY_VERIFY(!m_container->read(syncServiceProvider)->isRunning());
        m_links->changeLinks({});
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && !*m_container->read(isOnlineProvider).valueOrNull());
        // Made in the form; the line is what the add-line sheet hands over for a product.
        router().go(u"/bundles/create"_s);
        QTRY_VERIFY(shown<BundleFormScreen>() && shown<BundleFormScreen>()->isReady());
        auto *form = shown<BundleFormScreen>();
        const QString name = u"Комплект без связи"_s;
        QTest::keyClicks(requireChild<QLineEdit>(form, u"bundle-form-code"_s), code);
        // Typed as one key press: the test's key clicks know only Latin letters.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, name);
        QCoreApplication::sendEvent(requireChild<QLineEdit>(form, u"bundle-form-name"_s), &typed);
        form->addLine({ itemId, u"product"_s, u"Позиция"_s, 2, 100.0, std::nullopt });
        shot(u"bundle-form-offline"_s);
        tap(requireChild<QPushButton>(form, u"bundle-form-save"_s));
        QTRY_COMPARE(noticeText(), u"Комплект создан"_s);
        QString localId;
        for (const QueueFileRow &row : readQueueRows(db)) {
            if (row.entityType == u"catalog_bundle"_s && row.operation == u"CREATE"_s)
                localId = row.entityId;
        }
        QVERIFY(isUuid(localId));
        QVERIFY(bundleOnBackend().is_null());

        m_links->changeLinks({ LinkKind::Wifi });
        QTRY_VERIFY(m_container->read(isOnlineProvider).valueOrNull()
            && *m_container->read(isOnlineProvider).valueOrNull());
        runTask(m_container->read(syncServiceProvider)->fullSync());
        QTRY_VERIFY(bundleOnBackend().is_object());
        const Json served = bundleOnBackend();
        QCOMPARE(QString::fromStdString(served.value("name", std::string())), name);
        QVERIFY2(served["items"].is_array() && served["items"].size() == 1, served.dump().c_str());
        QCOMPARE(QString::fromStdString(served["items"][0].value("catalogItemId", std::string())),
            itemId);
        QCOMPARE(served["items"][0].value("qty", 0), 2);
        const QString serverId = QString::fromStdString(served.value("id", std::string()));
        QVERIFY(serverId != localId);
        QTRY_VERIFY(!readCachedJson(db, u"catalog_bundle"_s, localId));
        QVERIFY(readCachedJson(db, u"catalog_bundle"_s, serverId));
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughOffline)
} // namespace tst_walkthrough_offline

#include "tst_walkthrough_offline.moc"
