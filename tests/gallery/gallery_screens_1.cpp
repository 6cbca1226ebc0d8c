// The gallery's screens, part 1 of 3 (see gallery_screens.h).

#include "gallery/gallery_screens.h"

#include "gallery/admin_gallery.h"
#include "gallery/calculator_gallery.h"
#include "gallery/catalog_card_gallery.h"
#include "gallery/catalog_detail_gallery.h"
#include "gallery/catalog_form_editors_gallery.h"
#include "gallery/catalog_form_gallery.h"
#include "gallery/catalog_gallery.h"
#include "gallery/catalog_sheets_gallery.h"
#include "gallery/catalog_variants_gallery.h"
#include "gallery/comparison_gallery.h"
#include "gallery/configurator_back_gallery.h"
#include "gallery/configurator_engraving_gallery.h"
#include "gallery/configurator_gallery.h"
#include "gallery/configurator_plot_gallery.h"
#include "gallery/configurator_preview3d_gallery.h"
#include "gallery/configurator_widgets_gallery.h"
#include "gallery/configurator_works_gallery.h"
#include "gallery/custom_fields_gallery.h"
#include "gallery/customer_detail_gallery.h"
#include "gallery/customers_gallery.h"
#include "gallery/deceased_gallery.h"
#include "gallery/documents_gallery.h"
#include "gallery/favorites_gallery.h"
#include "gallery/orders_gallery.h"
#include "gallery/orders_list_gallery.h"
#include "gallery/service_form_gallery.h"
#include "gallery/settings_gallery.h"
#include "gallery/staff_gallery.h"

namespace lapidor::test {

QList<GalleryScreen> galleryScreens()
{
    // These builders take no arguments, so the functions themselves convert to build without a
    // lambda.
    QList<GalleryScreen> screens {
        { QStringLiteral("login"), galleryLogin },
        { QStringLiteral("login-tenant-choice"), galleryLoginTenantChoice },
        { QStringLiteral("invite-registration"), galleryInviteRegistration },
        { QStringLiteral("invites"), galleryInvites },
        { QStringLiteral("page-not-found"), galleryPageNotFound },
        { QStringLiteral("notifications"), galleryNotifications },
    };
    // The order of these three calls is the order of the areas in the final list. A part that is
    // not added here does not reach the gallery, even though its source compiles.
    screens += galleryScreensPart1();
    screens += galleryScreensPart2();
    screens += galleryScreensPart3();
    return screens;
}

// Collects the areas whose headers are included above. An area needs two things to appear here,
// its include and its line below; with the include alone it compiles but stays out of the list.
QList<GalleryScreen> galleryScreensPart1()
{
    QList<GalleryScreen> screens;
    // The lists are appended in the order written, so moving a line moves that area's screens
    // within the gallery and changes nothing else here.
    screens += serviceFormGalleryScreens();
    screens += settingsGalleryScreens();
    screens += staffGalleryScreens();
    screens += adminGalleryScreens();
    screens += catalogGalleryScreens();
    screens += catalogSheetsGalleryScreens();
    screens += catalogCardGalleryScreens();
    screens += catalogDetailGalleryScreens();
    screens += catalogVariantsGalleryScreens();
    screens += catalogFormEditorsGalleryScreens();
    screens += catalogFormGalleryScreens();
    screens += comparisonGalleryScreens();
    screens += configuratorGalleryScreens();
    screens += configuratorEngravingGalleryScreens();
    screens += configuratorWidgetsGalleryScreens();
    screens += configuratorWorksGalleryScreens();
    screens += configuratorBackGalleryScreens();
    screens += configuratorPlotGalleryScreens();
    screens += configuratorPreview3dGalleryScreens();
    screens += customFieldsGalleryScreens();
    screens += customerDetailGalleryScreens();
    screens += deceasedGalleryScreens();
    screens += customersGalleryScreens();
    // Adds three entries: the filled list, the held swipe and the empty list.
    screens += favoritesGalleryScreens();
    screens += calculatorGalleryScreens();
    screens += ordersGalleryScreens();
    screens += ordersListGalleryScreens();
    screens += documentsGalleryScreens();
    return screens;
}

} // namespace lapidor::test
