#pragma once

#include "core/state/async_value.h"
#include "features/services/domain/service_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>

class QToolButton;

namespace lapidor {

class AddToOrderSection;
class DetailPageFrame;
class ImagePager;
class AppRouter;
class InWindowDialog;
class NetworkImageView;
class ProviderContainer;
class StateView;

// The card of one service ("/services/:id"): pictures, price, category, price type, duration,
// linked groups, description, tags, status and the add-to-order section; its menu edits or
// deletes the service.
//
// Object names: "service-detail-screen", "service-detail-menu" (shown once loaded),
// "service-detail-state", "service-detail-scroll", "service-detail-price",
// "service-info-<caption>", "service-no-images", "service-delete-dialog" with
// "service-delete-confirm".
class ServiceDetailScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds deleteLimit { 15 };

    ServiceDetailScreen(ProviderContainer &container, AppRouter &router, QString serviceId,
        QWidget *parent = nullptr);
    ~ServiceDetailScreen() override;

    QString serviceId() const { return m_serviceId; }
    StateView *stateView() const;
    QToolButton *menuButton() const;
    // Null until the service has loaded.
    ImagePager *gallery() const;
    AddToOrderSection *addSection() const;
    QWidget *body() const;

    // Opens the menu; its entries are "edit" and "delete".
    void openMenu();
    // Asks whether to delete the service, after the current turn (the menu closes first).
    void showDeleteDialog();

    // "150.00 BYN/ч"
    static QString priceDisplayText(const CatalogService &service);
    // "2.0 ч"
    static QString durationText(double hours);

private:
    void showService(const AsyncValue<CatalogService> &value);
    void buildBody(const CatalogService &service);
    void back();
    void openDeleteDialog();
    QCoro::Task<void> runDelete(QPointer<InWindowDialog> dialog);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_serviceId;
    DetailPageFrame *m_frame;
};

} // namespace lapidor
