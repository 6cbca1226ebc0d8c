/*
 * Pictures the catalogue picker sheet over an empty page, with stela models or with landscaping
 * services. Both lists are made in memory and given to their providers on every call, and the flag
 * only selects the settings the sheet is opened with. The items are chosen for variety: long codes
 * and names, several units, a fractional price, and a picture that fails to load.
 */
#pragma once

#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "gallery/gallery_screens.h"

namespace lapidor::test {

inline CatalogItem galleryPickerItem(const QString &code, const QString &group, const QString &name,
    double price, const QString &uom = QStringLiteral("pcs"), const QStringList &images = {})
{
    CatalogItem item;
    // The id is derived from the code, for example id-BLG-13 for BLG-13, so distinct codes are
    // enough to keep the ids distinct.
    item.id = QStringLiteral("id-") + code;
    item.code = code;
    item.group = group;
    item.name = name;
    item.uom = uom;
    item.basePrice = price;
    item.images = images;
    return item;
}

// The configurator's picker open over a page, with models (some without pictures, one whose
// picture cannot be had) or with landscaping services.
inline std::unique_ptr<QWidget> galleryConfiguratorPicker(bool models)
{
    const QString single = QStringLiteral("monuments-single");
    // A path to a file that is not there, so the item does have a picture listed but loading it
    // fails; this differs from the other items, whose image list is empty.
    const QStringList lost { QStringLiteral("file:///nowhere/stela.png") };
    // PM-12-2 carries the lost picture and the fractional price; PM-61-1 has an overlong code and
    // is the only one from another group.
    const QList<CatalogItem> stelae {
        galleryPickerItem(QStringLiteral("PM-11-1"), single, QStringLiteral("Стела «Классика»"), 520),
        galleryPickerItem(QStringLiteral("PM-12-2"), single, QStringLiteral("Стела «Арка»"), 610.5,
            QStringLiteral("pcs"), lost),
        galleryPickerItem(QStringLiteral("PM-13-1"), single, QStringLiteral("Стела «Сердце»"), 575),
        galleryPickerItem(QStringLiteral("PM-61-1-ОЧЕНЬ-ДЛИННЫЙ-АРТИКУЛ"),
            QStringLiteral("monuments-exclusive"), QStringLiteral("Памятник «Лебедь»"), 2480),
        galleryPickerItem(QStringLiteral("PM-14-1"), single, QStringLiteral("Стела «Свеча»"), 498),
    };
    // One item for each unit: square metres, the default pieces, and running metres. The last one
    // has a name long enough to strain its row.
    const QList<CatalogItem> services {
        galleryPickerItem(QStringLiteral("BLG-13"), QStringLiteral("services"),
            QStringLiteral("Тротуарная плитка со стяжкой"), 52, QStringLiteral("sqm")),
        galleryPickerItem(QStringLiteral("BLG-30"), QStringLiteral("services"),
            QStringLiteral("Установка скамейки"), 35),
        galleryPickerItem(QStringLiteral("BLG-35"), QStringLiteral("services"),
            QStringLiteral("Укладка искусственного газона по периметру участка с подготовкой основания"),
            16, QStringLiteral("mtr")),
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        configuratorModelsProvider.overrideWithValue(stelae),
        landscapingServicesProvider.overrideWithValue(services),
    });
    auto *page = new QWidget;
    host->hold(page);
    host->resize(1400, 900);
    // The page has its full size on screen before the sheet opens over it.
    host->show();
    QCoreApplication::processEvents();
    CatalogPickerSheet::open(page, *host->container,
        models ? stelaModelPickerSettings(1) : landscapingServicePickerSettings());
    // Lets the opened sheet load its items and lay itself out before the host is returned.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> configuratorPickerGalleryScreens()
{
    return {
        { QStringLiteral("configurator-picker-models"), [] { return galleryConfiguratorPicker(true); } },
        { QStringLiteral("configurator-picker-services"), [] { return galleryConfiguratorPicker(false); } },
    };
}

} // namespace lapidor::test
