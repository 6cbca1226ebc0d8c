/*
 * Shows the page of one customer in two variants, one with all the data and one with as little as
 * possible. The demo records are made first, then changed for the variant, and only then copied
 * into the provider overrides of the host, so later changes to them would have no effect. The
 * orders reach the page through a function in the feature entries, which is set for the full
 * variant alone. The screen asks for everything through the container, and customerGalleryAnswer
 * turns each ready value into a task.
 */
#pragma once

#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/storage/secure_storage_provider.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"

namespace lapidor::test {

// Named coroutines: a coroutine lambda's captures die with the lambda.
template <typename T> QCoro::Task<T> customerGalleryAnswer(T value)
{
    // The value is a parameter taken by copy, so it lives in the coroutine frame for as long as
    // the task does.
    co_return value;
}

inline Customer demoGalleryCustomer()
{
    Customer customer;
    customer.id = QStringLiteral("c1");
    customer.fullName = QStringLiteral("Иванова Мария Петровна");
    customer.phone = QStringLiteral("+375 (29) 123-45-67");
    customer.email = QStringLiteral("maria.ivanova@example.com");
    customer.address = QStringLiteral("Минск, ул. Садовая, д. 5, кв. 12");
    customer.notes = QStringLiteral("Звонить после 18:00. Просила показать эскизы стел из "
                                    "габбро-диабаза и прислать расчёт на почту.");
    return customer;
}

// Both records carry the customer id c1 given by demoGalleryCustomer, so the two functions have to
// agree on it.
inline QList<Deceased> demoGalleryDeceased()
{
    Deceased father;
    father.id = QStringLiteral("d1");
    father.customerId = QStringLiteral("c1");
    father.fullName = QStringLiteral("Иванов Пётр Семёнович");
    father.birthDate = DateTime::utc(1941, 6, 22);
    father.deathDate = DateTime::utc(2019, 11, 30);
    father.cemetery = QStringLiteral("Северное кладбище");
    // Starts as a copy of the father, so the customer id carries over, but so does every other
    // field. What the mother should not have is cleared by hand, and a field added to the father
    // above would show up here as well.
    Deceased mother = father;
    mother.id = QStringLiteral("d2");
    mother.fullName = QStringLiteral("Иванова Анна Ивановна");
    mother.birthDate.reset();
    mother.deathDate = DateTime::utc(2020, 3, 5);
    mother.cemetery.reset();
    return { father, mother };
}

// full: the orders feature is there and the customer has all the data.
inline std::unique_ptr<QWidget> galleryCustomerDetail(bool full)
{
    // Local copies that the sparse variant strips down before they are captured below.
    Customer customer = demoGalleryCustomer();
    QList<Deceased> deceased = demoGalleryDeceased();
    auto entries = std::make_shared<FeatureEntries>();
    if (full) {
        CustomerOrdersPage page;
        // The third order has no amount, which is different from an amount of zero.
        page.orders = {
            { QStringLiteral("o1"), QStringLiteral("З-2024-0128"), QStringLiteral("PRODUCING"),
                2450.0, QStringLiteral("BYN") },
            { QStringLiteral("o2"), QStringLiteral("З-2023-0412"), QStringLiteral("COMPLETED"),
                1380.5, QStringLiteral("BYN") },
            { QStringLiteral("o3"), QStringLiteral("З-2024-0133"), QStringLiteral("QUOTE"),
                std::nullopt, QStringLiteral("BYN") },
        };
        // Larger than the three orders listed, so the page holds only part of the orders: 3 of 12.
        page.total = 12;
        // Left unset in the other branch, and an empty function is how the orders feature is
        // absent there. The page is captured by value, and each call passes on a fresh copy of it.
        entries->customerOrders
            = [page](ProviderContainer &, QString) { return customerGalleryAnswer(page); };
    } else {
        // A text without digits in place of a number, so the page also meets a phone that cannot
        // be dialled. The email and the notes are reset to no value, not to empty text.
        customer.phone = QStringLiteral("нет телефона");
        customer.email.reset();
        customer.notes.reset();
        deceased.clear();
    }
    // The entries are passed as a pointer to const, so they must be filled in before this point;
    // those who read the provider cannot change them.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
        customerProvider.overrideWith([customer](const QString &) {
            return FutureProvider<Customer>::Builder(
                [customer](Ref &) { return customerGalleryAnswer(customer); });
        }),
        deceasedByCustomerProvider.overrideWith([deceased](const QString &) {
            return FutureProvider<QList<Deceased>>::Builder(
                [deceased](Ref &) { return customerGalleryAnswer(deceased); });
        }),
    });
    // Uses the id of the demo customer, though the overrides above ignore the id and would answer
    // any other in the same way.
    host->hold(new CustomerDetailScreen(*host->container, *host->router, customer.id));
    return host;
}

inline QList<GalleryScreen> customerDetailGalleryScreens()
{
    return {
        { QStringLiteral("customer-detail"), [] { return galleryCustomerDetail(true); } },
        { QStringLiteral("customer-detail-sparse"), [] { return galleryCustomerDetail(false); } },
    };
}

} // namespace lapidor::test
