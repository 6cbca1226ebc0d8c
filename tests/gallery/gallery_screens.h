#pragma once

#include "core/router/app_router.h"
#include "core/router/missing_route_param_screen.h"
#include "core/router/screen_registry.h"
#include "core/state/container.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/notifications/presentation/notifications_screen.h"
#include "gallery/gallery_auth.h"
#include "support/fake_clock.h"

#include <QList>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace lapidor::test {

// A screen of the program as the gallery renders it: at 1400, 800 and 480 px wide, in both
// themes. build makes the screen ready to show (fakes and data of its own).
struct GalleryScreen
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
};

// Owns the providers (and router) of the screen it holds; the screen goes first.
class GalleryHost : public QWidget
{
public:
    explicit GalleryHost(std::vector<Override> overrides = {})
        : container(std::make_unique<ProviderContainer>(std::move(overrides)))
        , router(std::make_shared<AppRouter>(*container, std::make_shared<ScreenRegistry>()))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~GalleryHost() override
    {
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }
    void hold(QWidget *screen) { layout()->addWidget(screen); }

    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRouter> router;
};

inline std::unique_ptr<QWidget> galleryPageNotFound()
{
    auto host = std::make_unique<GalleryHost>();
    host->hold(new MissingRouteParamScreen(*host->container, *host->router,
        QStringLiteral("Нет параметра: id")));
    return host;
}

inline std::unique_ptr<QWidget> galleryNotifications()
{
    StaffNotificationsList list;
    list.unread = 1;
    list.items = {
        StaffNotice { QStringLiteral("n1"), QStringLiteral("Новый заказ №128"),
            QStringLiteral("Заказ оформлен менеджером, ждёт запуска в производство."),
            std::nullopt },
        StaffNotice { QStringLiteral("n2"), QStringLiteral("Монтаж перенесён"),
            QStringLiteral("Клиент попросил перенести монтаж на следующую неделю."),
            DateTime::utc(2026, 3, 2, 9) },
    };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        staffNotificationsProvider.overrideWithValue(list),
    });
    host->hold(new NotificationsScreen(*host->container));
    return host;
}
} // namespace lapidor::test

// Each area's screens, built on the struct above.
#include "gallery/admin_gallery.h"
#include "gallery/catalog_card_gallery.h"
#include "gallery/catalog_detail_gallery.h"
#include "gallery/catalog_form_editors_gallery.h"
#include "gallery/catalog_form_gallery.h"
#include "gallery/catalog_gallery.h"
#include "gallery/catalog_sheets_gallery.h"
#include "gallery/catalog_variants_gallery.h"
#include "gallery/comparison_gallery.h"
#include "gallery/conversations_gallery.h"
#include "gallery/lead_feed_gallery.h"
#include "gallery/lead_rotation_gallery.h"
#include "gallery/configurator_ar_gallery.h"
#include "gallery/configurator_back_gallery.h"
#include "gallery/configurator_engraving_gallery.h"
#include "gallery/configurator_forms_gallery.h"
#include "gallery/configurator_gallery.h"
#include "gallery/configurator_plot_gallery.h"
#include "gallery/configurator_preview3d_gallery.h"
#include "gallery/configurator_widgets_gallery.h"
#include "gallery/configurator_works_gallery.h"
#include "gallery/custom_fields_gallery.h"
#include "gallery/customer_detail_gallery.h"
#include "gallery/deceased_gallery.h"
#include "gallery/calculator_gallery.h"
#include "gallery/documents_gallery.h"
#include "gallery/customers_gallery.h"
#include "gallery/favorites_gallery.h"
#include "gallery/order_history_gallery.h"
#include "gallery/order_cards_gallery.h"
#include "gallery/order_lines_gallery.h"
#include "gallery/configurator_picker_gallery.h"
#include "gallery/order_form_gallery.h"
#include "gallery/order_detail_gallery.h"
#include "gallery/order_qr_gallery.h"
#include "gallery/order_status_gallery.h"
#include "gallery/orders_gallery.h"
#include "gallery/orders_list_gallery.h"
#include "gallery/order_pdf_view_gallery.h"
#include "gallery/payments_gallery.h"
#include "gallery/payroll_gallery.h"
#include "gallery/order_erip_gallery.h"
#include "gallery/service_form_gallery.h"
#include "gallery/services_gallery.h"
#include "gallery/bundle_form_gallery.h"
#include "gallery/settings_gallery.h"
#include "gallery/shifts_gallery.h"
#include "gallery/staff_gallery.h"
#include "gallery/supplier_material_gallery.h"
#include "gallery/supplier_documents_gallery.h"
#include "gallery/configurator_persons_gallery.h"
#include "gallery/stela_forms_gallery.h"
#include "gallery/production_gallery.h"
#include "gallery/stock_gallery.h"
#include "gallery/kanban_gallery.h"
#include "gallery/lead_sla_gallery.h"
#include "gallery/installations_gallery.h"
#include "gallery/offline_map_gallery.h"
#include "gallery/bundles_templates_gallery.h"
#include "gallery/epitaphs_gallery.h"
#include "gallery/lead_board_gallery.h"
#include "gallery/lead_stats_gallery.h"
#include "gallery/leads_gallery.h"
#include "gallery/site_visit_dialogs_gallery.h"
#include "gallery/site_visits_day_gallery.h"
#include "gallery/morning_gallery.h"
#include "gallery/templates_gallery.h"
#include "gallery/training_gallery.h"
#include "gallery/visit_forms_gallery.h"
#include "gallery/visit_pickers_gallery.h"
#include "gallery/training_attest_gallery.h"

namespace lapidor::test {

// The screens in the gallery; each screen adds itself here.
inline QList<GalleryScreen> galleryScreens()
{
    QList<GalleryScreen> screens {
        { QStringLiteral("login"), galleryLogin },
        { QStringLiteral("login-tenant-choice"), galleryLoginTenantChoice },
        { QStringLiteral("invite-registration"), galleryInviteRegistration },
        { QStringLiteral("invites"), galleryInvites },
        { QStringLiteral("page-not-found"), galleryPageNotFound },
        { QStringLiteral("notifications"), galleryNotifications },
    };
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
    screens += favoritesGalleryScreens();
    screens += calculatorGalleryScreens();
    screens += ordersGalleryScreens();
    screens += ordersListGalleryScreens();
    screens += documentsGalleryScreens();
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
    screens += installationsGalleryScreens();
    screens += offlineMapGalleryScreens();
    screens += servicesGalleryScreens();
    screens += bundleFormGalleryScreens();
    screens += bundlesTemplatesGalleryScreens();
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
    screens += trainingAttestGalleryScreens();
    return screens;
}

} // namespace lapidor::test
