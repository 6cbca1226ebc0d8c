/*
 * Shows the catalogue screen at three depths: categories, subcategories and the item list. The
 * host feeds a fake backend with groups, seven items and empty favourites, signs in as a manager,
 * and writes navigation, filters and comparison marks into the providers before it makes the
 * screen. The screen list supplies these three inputs through a small factory helper.
 */
#pragma once

#include "core/storage/secure_storage_keys.h"
#include "features/catalog/presentation/catalog_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The catalogue screen of a signed-in manager over a small catalogue, at the place nav and
// filters put it; the screen goes before the session.
class CatalogGalleryHost : public QWidget
{
public:
    // Marks the items m-1 up to m-compared for comparison, so compared should stay within the
    // seven items built below; the default of 0 marks none.
    CatalogGalleryHost(const CatalogNav &nav, const CatalogFilters &filters, int compared = 0)
    {
        auto group = [](const char *id, int count) {
            return Json { { "id", id }, { "name", id }, { "count", count } };
        };
        m_session.backend.on("GET", "/api/catalog/groups",
            FakeReply::json(Json::array({ group("monuments-single", 21),
                group("monuments-double", 12), group("monuments-exclusive", 3),
                group("monuments-complex", 1), group("fences-granite", 8),
                group("fences-forged", 4), group("accessories-vases", 17),
                group("bronze-letters", 33), group("garden-benches", 2) })));
        Json items = Json::array();
        const char *stones[] = { "Габбро", "Дымовский", "Капустинский", "Шанси Блэк" };
        // Values vary with i: item 1 costs 1450 + 380 = 1830 and takes stones[1], item 4 wraps
        // round to stones[0], and item 7 costs 4110 and takes stones[3]. Even numbers are in
        // stock, so both stock states appear.
        for (int i = 1; i <= 7; ++i) {
            const std::string id = "m-" + std::to_string(i);
            items.push_back(Json { { "id", id }, { "code", "ПМ-" + std::to_string(100 + i) },
                { "group", "monuments-double" },
                { "name", "Памятник двойной №" + std::to_string(i) }, { "uom", "шт" },
                { "basePrice", 1450 + 380 * i }, { "material", "Гранит" },
                { "stoneName", stones[i % 4] }, { "inStock", i % 2 == 0 },
                { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-01T00:00:00Z" } });
        }
        // The reply is built once from the whole list, so the filters do not narrow it; total has
        // to be kept in step with the loop above.
        m_session.backend.on("GET", "/api/catalog/items",
            FakeReply::json(Json { { "items", items }, { "total", 7 }, { "pages", 1 } }));
        m_session.backend.on("GET", "/api/favorites", FakeReply::json(Json::array()));
        m_session.backend.on("GET", "/api/favorites/check", FakeReply::json(Json { { "favorite", false } }));
        m_session.start(QStringLiteral("/catalog"));
        m_session.settle();
        m_session.signIn(QStringLiteral("MANAGER"));
        ProviderContainer &container = *m_session.container;
        // State is set before the screen exists, so its first build already sees the chosen place
        // and filters.
        container.read(catalogNavProvider.notifier())->setState(nav);
        container.read(catalogFiltersProvider.notifier())->setState(filters);
        for (int i = 1; i <= compared; ++i)
            container.read(comparisonProvider.notifier())->toggleItem(QStringLiteral("m-%1").arg(i));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new CatalogScreen(container, *m_session.router);
        layout->addWidget(m_page);
        // Let the counts and the first items arrive.
        waitUntil([] { return false; }, 300);
    }
    ~CatalogGalleryHost() override
    {
        // Members are destroyed before the QWidget base deletes its children, so leaving the page
        // to the base would let it outlive the session.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

inline QList<GalleryScreen> catalogGalleryScreens()
{
    const auto at = [](CatalogNav nav, CatalogFilters filters, int compared = 0) {
        // Captures by value, because the returned factory runs after at and its parameters are
        // gone.
        return [nav, filters, compared] {
            return std::make_unique<CatalogGalleryHost>(nav, filters, compared);
        };
    };
    CatalogFilters doubles;
    // The slug is the group the seven items carry, and it goes with the subcategory title used for
    // the items screen.
    doubles.groupSlugs = { QStringLiteral("monuments-double") };
    doubles.stoneNames = { QStringLiteral("Габбро") };
    return {
        { QStringLiteral("catalog-categories"), at({}, {}) },
        { QStringLiteral("catalog-subcategories"),
            at({ QStringLiteral("monuments"), std::nullopt, false }, {}) },
        { QStringLiteral("catalog-items"),
            at({ QStringLiteral("monuments"), QStringLiteral("Двойные"), false }, doubles, 2) },
    };
}

} // namespace lapidor::test
