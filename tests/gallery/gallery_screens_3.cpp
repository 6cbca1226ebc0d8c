// The gallery's screens, part 3 of 3 (see gallery_screens.h).

#include "gallery/gallery_screens.h"

#include "gallery/bundle_form_gallery.h"
#include "gallery/bundles_templates_gallery.h"
#include "gallery/conversations_gallery.h"
#include "gallery/epitaphs_gallery.h"
#include "gallery/lead_board_gallery.h"
#include "gallery/lead_feed_gallery.h"
#include "gallery/lead_rotation_gallery.h"
#include "gallery/lead_sla_gallery.h"
#include "gallery/lead_stats_gallery.h"
#include "gallery/leads_gallery.h"
#include "gallery/morning_gallery.h"
#include "gallery/shifts_gallery.h"
#include "gallery/site_visit_dialogs_gallery.h"
#include "gallery/site_visits_day_gallery.h"
#include "gallery/templates_gallery.h"
#include "gallery/training_attest_gallery.h"
#include "gallery/training_gallery.h"
#include "gallery/visit_forms_gallery.h"
#include "gallery/visit_pickers_gallery.h"

namespace lapidor::test {

// Last share of the areas, appended after parts 1 and 2, so its entries close the gallery's list.
// A new area goes here with an include above and a line below.
QList<GalleryScreen> galleryScreensPart3()
{
    QList<GalleryScreen> screens;
    screens += bundleFormGalleryScreens();
    screens += bundlesTemplatesGalleryScreens();
    // Adds six entries, five of the list screen and one of a single epitaph page.
    screens += epitaphsGalleryScreens();
    screens += leadStatsGalleryScreens();
    screens += templatesGalleryScreens();
    screens += conversationsGalleryScreens();
    screens += leadSlaGalleryScreens();
    screens += leadFeedGalleryScreens();
    screens += leadsGalleryScreens();
    screens += siteVisitDialogsGalleryScreens();
    screens += siteVisitsDayGalleryScreens();
    screens += morningGalleryScreens();
    screens += leadRotationGalleryScreens();
    screens += shiftsGalleryScreens();
    screens += leadBoardGalleryScreens();
    screens += visitFormsGalleryScreens();
    screens += trainingGalleryScreens();
    screens += visitPickersGalleryScreens();
    // Lines added after this one come at the very end of the whole gallery, because galleryScreens
    // appends this part last.
    screens += trainingAttestGalleryScreens();
    return screens;
}

} // namespace lapidor::test
