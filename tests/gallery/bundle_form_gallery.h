/*
 * Builds the gallery pictures of the bundle form: creating, editing, and each of the two again
 * after a button press. An entry of bundleFormGalleryScreens pairs a name with a function, so no
 * widget is built until that function is called. galleryBundleForm replaces the providers with
 * fixed answers, puts the form into a page held by the host, waits until the form is ready and
 * then presses the named button, if there is one. The form is given the host's container, so the
 * overrides have to be in place before it is constructed.
 */
#pragma once

#include "core/widgets/bottom_sheet.h"
#include "core/widgets/in_window_dialog.h"
#include "features/bundles/presentation/bundle_form_screen.h"
#include "features/bundles/presentation/bundle_screen_providers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/services/data/service_providers.h"
#include "gallery/gallery_screens.h"
#include "support/fake_item_catalog.h"
#include "support/widget_helpers.h"

#include <QPushButton>

namespace lapidor::test {

inline CatalogBundle galleryFormBundle()
{
    CatalogBundle bundle;
    bundle.id = QStringLiteral("b1");
    bundle.code = QStringLiteral("BND_STD_01");
    bundle.name = QStringLiteral("Комплект «Стандарт»: стела, тумба, цветник и установка под ключ");
    bundle.description
        = QStringLiteral("Базовый набор для одиночного памятника из габбро-диабаза.");
    bundle.items = {
        BundleLineItem { QStringLiteral("p1"), QStringLiteral("product"),
            QStringLiteral("Стела «Классика» 100×50×5, габбро-диабаз"), 1, 1450, std::nullopt },
        BundleLineItem { QStringLiteral("p2"), QStringLiteral("product"),
            QStringLiteral("Цветник гранитный 100×50"), 2, 320.5, 5.0 },
        BundleLineItem { QStringLiteral("s1"), QStringLiteral("service"),
            QStringLiteral("Установка памятника"), 1, 600, std::nullopt },
    };
    // Written by hand, so it has to change together with the lines above: 1450 + 2 × 320.5 less 5
    // percent (608.95) + 600 = 2658.95. The bundle's own 10 percent is not taken off here.
    bundle.totalPrice = 2658.95;
    bundle.discountPercent = 10;
    bundle.tags
        = { QStringLiteral("хит"), QStringLiteral("одиночный"), QStringLiteral("сезон 2026") };
    bundle.createdAt = DateTime::utc(2026, 1, 10, 9);
    bundle.updatedAt = bundle.createdAt;
    return bundle;
}

// A page that takes what the form opened over its window (the sheet, the line dialog) with it.
class BundleFormGalleryPage : public QWidget
{
public:
    ~BundleFormGalleryPage() override
    {
        // The dialogs are looked up after the sheets are deleted, so a dialog that was a child of
        // a sheet is already gone and is not deleted twice.
        qDeleteAll(window()->findChildren<BottomSheet *>());
        qDeleteAll(window()->findChildren<InWindowDialog *>());
    }
};

// open: the object name of a button the gallery presses once the form is on screen.
inline std::unique_ptr<QWidget> galleryBundleForm(
    std::optional<QString> id, const QString &press = QString())
{
    auto catalog = std::make_shared<FakeItemCatalog>();
    const QStringList names { QStringLiteral("Стела «Классика» 100×50×5, габбро-диабаз"),
        QStringLiteral("Стела «Волна» 120×60×8, карельский красный"),
        QStringLiteral("Цветник гранитный 100×50"), QStringLiteral("Ваза гранитная"),
        QStringLiteral("Тумба 50×20×15") };
    // Gives ids p0 to p4 and codes PM-10 to PM-14, priced 650, 1060.5, 1471, 0 and 2292: the vase
    // is the one item with a zero price.
    for (int i = 0; i < names.size(); ++i)
        catalog->items.append(FakeItemCatalog::item(QStringLiteral("p%1").arg(i),
            QStringLiteral("PM-%1").arg(10 + i), names.at(i), i == 3 ? 0 : 650 + 410.5 * i));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogRepositoryProvider.overrideWithValue(std::shared_ptr<CatalogRepository>(catalog)),
        catalogServicesFilteredProvider.overrideWith([](const ServiceFilters &) {
            return [](Ref &) -> QCoro::Task<QList<CatalogService>> { co_return {}; };
        }),
        catalogBundleProvider.overrideWith([](const QString &) {
            // The id is ignored: whichever bundle is asked for, the answer is the one above.
            return [](Ref &) -> QCoro::Task<CatalogBundle> { co_return galleryFormBundle(); };
        }),
    });
    auto *page = new BundleFormGalleryPage;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new BundleFormScreen(*host->container, *host->router, std::move(id));
    layout->addWidget(form);
    host->hold(page);
    waitUntil([form] { return form->isReady(); });
    if (!press.isEmpty()) {
        // Queued with the form as its context, so the call is dropped if the form is destroyed
        // first. An object name that matches no button presses nothing and reports nothing, which
        // leaves the plain form in the picture.
        QMetaObject::invokeMethod(
            form,
            [form, press] {
                if (auto *button = form->findChild<QPushButton *>(press))
                    button->click();
            },
            Qt::QueuedConnection);
    }
    // Delivers the queued click, so the host is returned with the button already pressed.
    QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> bundleFormGalleryScreens()
{
    return {
        { QStringLiteral("bundle-form-create"), [] { return galleryBundleForm(std::nullopt); } },
        { QStringLiteral("bundle-form-edit"),
            [] { return galleryBundleForm(QStringLiteral("b1")); } },
        { QStringLiteral("bundle-form-line-dialog"),
            [] {
                return galleryBundleForm(QStringLiteral("b1"), QStringLiteral("bundle-line-edit"));
            } },
        { QStringLiteral("bundle-form-add-line"),
            [] { return galleryBundleForm(std::nullopt, QStringLiteral("bundle-form-add")); } },
    };
}

} // namespace lapidor::test
