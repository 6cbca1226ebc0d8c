// The gallery's screens, part 2 of 3 (see gallery_screens.h).

#include "gallery/gallery_screens.h"

#include "gallery/configurator_ar_gallery.h"
#include "gallery/configurator_forms_gallery.h"
#include "gallery/configurator_persons_gallery.h"
#include "gallery/configurator_picker_gallery.h"
#include "gallery/installations_gallery.h"
#include "gallery/kanban_gallery.h"
#include "gallery/offline_map_gallery.h"
#include "gallery/order_cards_gallery.h"
#include "gallery/order_detail_gallery.h"
#include "gallery/order_erip_gallery.h"
#include "gallery/order_form_gallery.h"
#include "gallery/order_history_gallery.h"
#include "gallery/order_lines_gallery.h"
#include "gallery/order_pdf_view_gallery.h"
#include "gallery/order_qr_gallery.h"
#include "gallery/order_status_gallery.h"
#include "gallery/payments_gallery.h"
#include "gallery/payroll_gallery.h"
#include "gallery/production_gallery.h"
#include "gallery/services_gallery.h"
#include "gallery/stela_forms_gallery.h"
#include "gallery/stock_gallery.h"
#include "gallery/supplier_documents_gallery.h"
#include "gallery/supplier_material_gallery.h"

namespace lapidor::test {

// Second share of the areas, appended to the list by galleryScreens after part 1. It follows the
// same pattern as the other parts: each area's header offers a function that returns its entries,
// and this function joins them in the order written. It keeps no state, so calling it again gives
// a fresh list of the same areas.
QList<GalleryScreen> galleryScreensPart2()
{
    QList<GalleryScreen> screens;
    // An area taken out here should lose its include above as well, since the headers hold inline
    // code that would still be compiled into this unit.
    screens += orderCardsGalleryScreens();
    screens += orderLinesGalleryScreens();
    screens += orderFormGalleryScreens();
    screens += orderDetailGalleryScreens();
    screens += orderQrGalleryScreens();
    screens += orderStatusGalleryScreens();
    screens += orderPdfViewGalleryScreens();
    screens += paymentsGalleryScreens();
    screens += payrollGalleryScreens();
    screens += orderEripGalleryScreens();
    screens += orderHistoryGalleryScreens();
    screens += supplierMaterialGalleryScreens();
    screens += supplierDocumentsGalleryScreens();
    screens += configuratorPickerGalleryScreens();
    screens += configuratorFormsGalleryScreens();
    screens += configuratorPersonsGalleryScreens();
    screens += stelaFormsGalleryScreens();
    screens += configuratorArGalleryScreens();
    screens += productionGalleryScreens();
    screens += stockGalleryScreens();
    screens += kanbanGalleryScreens();
    // Brings 18 entries through one call, as installationsGalleryScreens itself joins four lists:
    // 9 for the scheduler, 3 for violations, 4 for routes and 2 for voice notes.
    screens += installationsGalleryScreens();
    screens += offlineMapGalleryScreens();
    screens += servicesGalleryScreens();
    return screens;
}

} // namespace lapidor::test
