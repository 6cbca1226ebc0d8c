/*
 * Builds the complete configurator screen over providers with fixed answers, then brings it to a
 * priced design through its model, without any clicks. The order is: construct the screen on the
 * host's container and router, apply the picked model, make the choices, finish the build, and
 * hand the screen to the host.
 */
#pragma once

#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/catalog_configurator_screen.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/presentation/configurator_model.h"
#include "gallery/configurator_forms_gallery.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

namespace lapidor::test {

// The configurator with a model picked and a closed flower bed, as a manager prices it.
inline std::unique_ptr<QWidget> galleryConfigurator()
{
    CatalogItem model;
    model.id = u"m-1"_qs;
    model.code = u"ПВ-104"_qs;
    model.group = u"monuments-single"_qs;
    model.name = u"Памятник вертикальный «Классика» с арочным верхом"_qs;
    model.basePrice = 1850;
    // The catalogue providers get fixed values, so the picture does not depend on stored data: one
    // model and the gallery's forms, with the other lists left empty.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        configuratorModelsProvider.overrideWithValue(QList<CatalogItem> { model }),
        medallionPricesProvider.overrideWithValue(MedallionPriceList {}),
        blgWorksProvider.overrideWithValue(BlgWorkList {}),
        stelaContoursProvider.overrideWithValue(QMap<QString, Json> {}),
        stelaFormsProvider.overrideWithValue(galleryStelaFormCatalog()),
        decorAssetsProvider.overrideWithValue(QSet<QString> {}),
    });
    auto *screen = new CatalogConfiguratorScreen(*host->container, *host->router, std::nullopt);
    // The same item is in the overridden model list, so the picked model is also one that the
    // catalogue knows.
    screen->model()->applyPickedModel(model);
    screen->model()->update([](ConfiguratorState &s) {
        choose(s, MonumentChoice::CvetnikType, u"закрытый"_qs);
        s.monument.plateText = u"Помним / Любим"_qs;
    });
    // Called once the design is in place, so the build ends with the picked model and the choices
    // already in the state.
    screen->finishBuild();
    host->hold(screen);
    return host;
}

inline QList<GalleryScreen> configuratorGalleryScreens()
{
    return { { QStringLiteral("configurator"), galleryConfigurator } };
}

} // namespace lapidor::test
