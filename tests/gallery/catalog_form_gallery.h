/*
 * Shows the item form as a gallery screen on top of a fake backend and a signed-in session. The
 * constructor registers the replies, starts the session, signs in, and then makes the form with
 * the session's container and router. The screen list makes the same host twice, without an item
 * id for a new item and with one for editing.
 */
#pragma once

#include "core/storage/secure_storage_keys.h"
#include "features/catalog/presentation/catalog_form_screen.h"
#include "gallery/gallery_screens.h"
#include "support/sign_in_session.h"

#include <QVBoxLayout>

namespace lapidor::test {

// The item form of a signed-in owner: empty for a new item, or with a demo item loaded.
class CatalogFormGalleryHost : public QWidget
{
public:
    explicit CatalogFormGalleryHost(std::optional<QString> itemId)
    {
        m_session.backend.on("GET", "/api/catalog/groups",
            FakeReply::json(Json::array({ Json { { "id", "monuments-single" }, { "name", "Одиночные памятники" } },
                Json { { "id", "fences-granite" }, { "name", "Гранитные ограды" } } })));
        // The path must end in the id that the edit screen passes, pm-7, or the form would ask for
        // an item that has no reply here. The item's group is likewise one of the two group ids
        // above.
        m_session.backend.on("GET", "/api/catalog/items/pm-7",
            FakeReply::json(Json { { "id", "pm-7" }, { "code", "ПМ-107-2" }, { "group", "monuments-single" },
                { "name", "Памятник вертикальный с цветником" },
                { "description", "Стела, тумба и цветник из карельского гранита, полировка с пяти сторон." },
                { "uom", "pcs" }, { "basePrice", 2450 }, { "minStep", 1 }, { "vatRate", 20 },
                { "images", Json::array() }, { "tags", Json::array({ "хит", "гранит" }) },
                { "attributes", Json { { "costPrice", 1500 }, { "Полировка", "5 сторон" } } },
                { "material", "Гранит" }, { "stoneName", "Карельский гранит" }, { "stoneColor", "Чёрный" },
                { "dimensions", Json { { "stelaW", 500 }, { "stelaH", 1000 }, { "stelaD", 50 },
                                    { "tumbaW", 600 }, { "tumbaH", 150 }, { "tumbaD", 200 } } },
                { "weight", 180 }, { "productionDays", 21 }, { "warrantyYears", 25 },
                { "inStock", false }, { "components", Json::array({ "Стела", "Тумба", "Цветник" }) },
                { "priceFrom", nullptr }, { "priceTo", nullptr }, { "productFamily", "ПМ-107" },
                { "createdAt", "2024-01-01T00:00:00Z" }, { "updatedAt", "2024-01-01T00:00:00Z" } }));
        m_session.start(QStringLiteral("/catalog"));
        m_session.settle();
        m_session.signIn();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Made after sign-in, so the form starts out with the session already in place. The
        // condition of the wait below is constantly false, so it ends by its limit of 300 and not
        // by a result.
        m_page = new CatalogFormScreen(*m_session.container, *m_session.router, itemId);
        layout->addWidget(m_page);
        // Let the groups and the item arrive.
        waitUntil([] { return false; }, 300);
    }
    ~CatalogFormGalleryHost() override
    {
        // The page would otherwise be deleted by the QWidget base, which runs after m_session is
        // destroyed, while the page was made from the session's container and router.
        delete m_page;
        m_session.stop();
    }

private:
    SignInSession m_session;
    QWidget *m_page;
};

inline QList<GalleryScreen> catalogFormGalleryScreens()
{
    return {
        { QStringLiteral("catalog-form-create"),
            [] { return std::make_unique<CatalogFormGalleryHost>(std::nullopt); } },
        { QStringLiteral("catalog-form-edit"),
            [] { return std::make_unique<CatalogFormGalleryHost>(QStringLiteral("pm-7")); } },
    };
}

} // namespace lapidor::test
