// The walk through the customers and what hangs on them: a synchronisation pulls the
// card index into the cache, a customer found by phone gets a deceased person and extra
// values, favourites come and go, a favourite bundle opens, an epitaph is copied, and an
// order paid partly in dollars takes a payment.

#include "walkthrough.h"

#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/sync/sync_service.h"
#include "core/platform/clipboard_service.h"
#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/widgets/form_text_field.h"
#include "features/bundles/presentation/bundle_detail_screen.h"
#include "features/customers/data/customers_providers.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "features/templates/presentation/epitaph_card.h"
#include "features/templates/presentation/epitaph_screen.h"
#include "support/database_file.h"
#include "support/run_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_customers {

class TestWalkthroughCustomers : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughCustomers()
        : Walkthrough(u"customers"_s)
    { }

private:
private Q_SLOTS:
    // A synchronisation, as the account bar's button starts it, pulls the organisation's
    // customers, deceased persons, orders, payments and production tasks into the cache.
    void syncPulledCustomers()
    {
        QVERIFY(m_window);
        const QString db = databasePath();
        runTask(m_container->read(syncServiceProvider)->fullSync());
        QTRY_VERIFY(countCachedRows(db, u"customer"_s) >= 150);
        QTRY_VERIFY(countCachedRows(db, u"deceased"_s) > 100);
        // Orders and payments come in their client form, readable by the cache's readers.
        QTRY_VERIFY(countCachedRows(db, u"order"_s) >= 40);
        QTRY_VERIFY(countCachedRows(db, u"payment"_s) >= 40);
        // So do the production tasks of those orders.
        QTRY_VERIFY(countCachedRows(db, u"task"_s) >= 100);
        const QList<QueueFileRow> queued = readQueueRows(db);
        QVERIFY(std::none_of(queued.begin(), queued.end(),
            [](const QueueFileRow &row) { return row.entityType == u"customer"_s; }));
    }

    // The owner finds a customer by a phone typed otherwise than it is stored, records a
    // deceased person, edits the extra values, and removes a favourite and takes it back.
    void customerCardIndex()
    {
        QVERIFY(m_window);
        // A customer whose phone is stored with brackets and dashes, typed as digit groups.
        const Json page = backendJson(u"/customers?page=1&pageSize=100"_s);
        QVERIFY(page.is_object() && page["items"].is_array());
        QString customerId;
        QString customerName;
        QString typed;
        for (const Json &customer : page["items"]) {
            const QString phone = QString::fromStdString(customer.value("phone", Json()).is_string()
                    ? customer["phone"].get<std::string>()
                    : std::string());
            QString digits = phone;
            digits.remove(QRegularExpression(u"[^0-9]"_s));
            if (phone.contains(u'(') && digits.startsWith(u"375"_s) && digits.size() == 12) {
                customerId = QString::fromStdString(customer["id"].get<std::string>());
                customerName = QString::fromStdString(customer["fullName"].get<std::string>());
                typed = digits.left(3) + u' ' + digits.mid(3, 2) + u' ' + digits.mid(5);
                break;
            }
        }
        QVERIFY2(!customerId.isEmpty(), "no seeded customer with a formatted phone");

        router().go(u"/customers"_s);
        QTRY_VERIFY(shown<QWidget>(u"customers-list"_s));
        QTRY_VERIFY(!shown<QWidget>(u"customers-list"_s)->findChildren<QWidget *>().isEmpty());
        shot(u"customers-list"_s);

        auto *search = shown<QLineEdit>(u"customers-search"_s);
        QVERIFY(search);
        search->setFocus();
        typeText(search, typed);
        const QString cardName = u"customer-card-"_s + customerId;
        QTRY_VERIFY(shown<QWidget>(cardName));
        // Only the customers of that phone are left.
        QTRY_VERIFY(m_container->read(customersListProvider).valueOrNull()
            && m_container->read(customersListProvider).valueOrNull()->total <= 3);
        shot(u"customers-found-by-phone"_s);

        tap(shown<QWidget>(cardName));
        QTRY_VERIFY(shown<QWidget>(u"customer-detail-screen"_s));
        QTRY_VERIFY(shown<QWidget>(u"deceased-title"_s)
            && shown<QLabel>(u"deceased-title"_s)->text().startsWith(u"Усопшие ("_s));
        QTRY_VERIFY(shown<QWidget>(u"custom-values-card"_s));
        const QString titleBefore = shown<QLabel>(u"deceased-title"_s)->text();
        shot(u"customer-detail"_s);

        // A deceased person with a name only.
        tap(shown<QPushButton>(u"deceased-add"_s));
        QTRY_VERIFY(shown<QWidget>(u"deceased-form-screen"_s));
        auto *fullName = shown<QLineEdit>(u"deceased-form-full-name"_s);
        QVERIFY(fullName);
        fullName->setText(u"Ковальчук Пётр Андреевич"_s);
        shot(u"deceased-form"_s);
        tap(shown<QPushButton>(u"deceased-form-submit"_s));
        QTRY_VERIFY(!shown<QWidget>(u"deceased-form-screen"_s));
        QTRY_VERIFY(shown<QLabel>(u"deceased-title"_s)
            && shown<QLabel>(u"deceased-title"_s)->text() != titleBefore);
        bool listed = false;
        QTRY_VERIFY((listed = [this] {
            for (auto *label : m_window->findChildren<QLabel *>(u"deceased-name"_s)) {
                if (label->isVisible() && label->text() == u"Ковальчук Пётр Андреевич"_s)
                    return true;
            }
            return false;
        }()));

        // The extra values: the relative's phone, kept masked in the log.
        QTRY_VERIFY(shown<QPushButton>(u"custom-values-edit"_s)
            && shown<QPushButton>(u"custom-values-edit"_s)->isEnabled());
        tap(shown<QPushButton>(u"custom-values-edit"_s));
        QTRY_VERIFY(shown<QWidget>(u"custom-values-dialog"_s));
        FormTextField *relative = nullptr;
        for (auto *field :
            shown<QWidget>(u"custom-values-dialog"_s)->findChildren<FormTextField *>()) {
            if (field->edit()->accessibleName().startsWith(u"Телефон родственника"_s))
                relative = field;
        }
        QVERIFY(relative);
        relative->setText(u"+375 (29) 555-01-02"_s);
        shot(u"custom-values-edit"_s);
        tap(shown<QPushButton>(u"custom-values-save"_s));
        QTRY_VERIFY(!shown<QWidget>(u"custom-values-dialog"_s));
        const Json values
            = backendJson(u"/custom-fields/values?entity=customer&entityId="_s + customerId);
        QVERIFY2(QString::fromStdString(values.dump()).contains(u"+375 (29) 555-01-02"_s),
            values.dump().c_str());
        shot(u"customer-detail-edited"_s);

        // A favourite removed by its heart, then taken back from the notice.
        const int favouritesBefore = int(favoriteIdsOnBackend().size());
        router().go(u"/favorites"_s);
        QTRY_VERIFY(shown<QWidget>(u"favorite-heart"_s));
        shot(u"favorites"_s);
        tap(shown<QWidget>(u"favorite-heart"_s));
        QTRY_VERIFY(shown<QPushButton>(u"snack-bar-action"_s));
        QTRY_COMPARE(int(favoriteIdsOnBackend().size()), favouritesBefore - 1);
        shot(u"favorites-removed"_s);
        tap(shown<QPushButton>(u"snack-bar-action"_s));
        QTRY_COMPARE(int(favoriteIdsOnBackend().size()), favouritesBefore);

        // The owner keeps the extra fields in the settings.
        router().go(u"/settings"_s);
        QTRY_VERIFY(shown<QWidget>(u"settings-custom-fields"_s));
        tap(shown<QWidget>(u"settings-custom-fields"_s));
        QTRY_VERIFY(shown<QWidget>(u"custom-fields-section-customer"_s));
        shot(u"custom-fields"_s);
    }

    // A bundle among the favourites opens its card.
    void favouriteBundleOpens()
    {
        QVERIFY(m_window);
        router().go(u"/favorites"_s);
        const auto bundleCard = [this]() -> FavoriteCard * {
            auto *favourites = shown<FavoritesScreen>();
            if (!favourites || !favourites->showsList())
                return nullptr;
            for (FavoriteCard *card : favourites->cards()) {
                if (card->favorite().itemType == FavoriteItemType::bundle)
                    return card;
            }
            return nullptr;
        };
        QTRY_VERIFY(bundleCard());
        const QString bundleId = bundleCard()->favorite().itemId;
        tap(bundleCard());
        QTRY_VERIFY(shown<BundleDetailScreen>() && shown<BundleDetailScreen>()->body());
        QCOMPARE(shown<BundleDetailScreen>()->bundleId(), bundleId);
        const Json served = backendJson(u"/catalog/bundles/"_s + bundleId);
        QVERIFY2(served.is_object(), "the favourite bundle is not on the backend");
        QCOMPARE(requireChild<QLabel>(shown<BundleDetailScreen>(), u"bundle-detail-name"_s)->text(),
            QString::fromStdString(served.value("name", std::string())));
        shot(u"favourite-bundle"_s);
    }

    // An epitaph of the library goes to the clipboard whole from its card.
    void epitaphCopied()
    {
        QVERIFY(m_window);
        router().go(u"/epitaph"_s);
        const auto copyable = [this]() -> EpitaphCard * {
            auto *library = shown<EpitaphScreen>();
            if (!library || !library->showsList())
                return nullptr;
            for (EpitaphCard *card : library->cards()) {
                if (card->copyButton())
                    return card;
            }
            return nullptr;
        };
        QTRY_VERIFY(copyable());
        shot(u"epitaphs"_s);
        EpitaphCard *card = copyable();
        m_clipboard->setText(QString());
        tap(card->copyButton());
        QTRY_COMPARE(noticeText(), u"Эпитафия скопирована в буфер обмена"_s);
        QVERIFY(!card->text().isEmpty());
        QCOMPARE(m_clipboard->text(), card->text());
        const Json served = backendJson(u"/epitaph?lang=ru&active=true"_s);
        QVERIFY(served.is_array());
        QVERIFY2(std::any_of(served.begin(), served.end(),
                     [&](const Json &epitaph) {
                         return QString::fromStdString(epitaph.value("text", std::string()))
                             == card->text();
                     }),
            "not one of the backend's epitaphs");
    }

    // An order paid partly in dollars: its payments card keeps the dollars apart, a payment is
    // recorded from the card, and the payments page lists it.
    void orderPayments()
    {
        QVERIFY(m_window);
        const Json usd = backendJson(u"/finance/payments?page=1&pageSize=500&method=CARD"_s);
        QString orderId;
        if (usd.is_object() && usd["items"].is_array()) {
            for (const Json &payment : usd["items"]) {
                if (payment.value("currency", std::string()) == "USD") {
                    orderId = QString::fromStdString(payment["orderId"].get<std::string>());
                    break;
                }
            }
        }
        QVERIFY2(!orderId.isEmpty(), "no seeded order paid in dollars");

        router().go(u"/orders/"_s + orderId);
        QTRY_VERIFY(shown<QWidget>(u"order-payments-other-USD"_s));
        auto *scroll = shown<QScrollArea>(u"order-detail-scroll"_s);
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-payments-card"_s), 0, 0);
        shot(u"order-payments"_s);

        const int rows = int(shown<QWidget>(u"order-payments-card"_s)
                                 ->findChildren<QWidget *>(u"order-payment-row"_s)
                                 .size());
        QTRY_VERIFY(shown<QPushButton>(u"order-payments-add"_s)
            && shown<QPushButton>(u"order-payments-add"_s)->isEnabled());
        tap(shown<QPushButton>(u"order-payments-add"_s));
        QTRY_VERIFY(shown<QLineEdit>(u"add-payment-amount"_s));
        auto *amount = shown<QLineEdit>(u"add-payment-amount"_s);
        amount->setFocus();
        typeText(amount, u"25,50"_s);
        shot(u"add-payment"_s);
        tap(shown<QPushButton>(u"add-payment-save"_s));
        // A paid-up order asks before going over its total.
        QTRY_VERIFY(
            !shown<QWidget>(u"add-payment-dialog"_s) || shown<QWidget>(u"add-payment-excess"_s));
        if (auto *excess = shown<QWidget>(u"add-payment-excess"_s)) {
            shot(u"add-payment-excess"_s);
            for (QPushButton *button : excess->findChildren<QPushButton *>())
                if (button->text() == u"Сохранить"_s)
                    tap(button);
        }
        QTRY_COMPARE(int(shown<QWidget>(u"order-payments-card"_s)
                             ->findChildren<QWidget *>(u"order-payment-row"_s)
                             .size()),
            rows + 1);
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-payments-card"_s), 0, 0);
        shot(u"order-payment-added"_s);
        // The order's ERIP invoices stand under its payments.
        QTRY_VERIFY(shown<QWidget>(u"erip-show-qr"_s) || shown<QWidget>(u"erip-empty"_s)
            || shown<QWidget>(u"erip-issue"_s));
        scroll->ensureWidgetVisible(shown<QWidget>(u"order-erip-card"_s), 0, 0);
        shot(u"order-erip"_s);

        // The page writes its payments into the cache before it shows them: let the database
        // work of the steps before finish first.
        QVERIFY(drainDatabaseWork(hangLimitMs));
        router().go(u"/payments"_s);
        QTRY_VERIFY(shown<QWidget>(u"payment-card"_s));
        shot(u"payments"_s);
    }
};

LAPIDOR_TEST_MAIN(TestWalkthroughCustomers)
} // namespace tst_walkthrough_customers

#include "tst_walkthrough_customers.moc"
