#pragma once

#include "core/state/async_value.h"
#include "features/services/domain/service_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace lapidor {

class AddToOrderSection;
class AppRouter;
class InWindowDialog;
class NetworkImageView;
class PageHeader;
class ProviderContainer;
class StateView;

// The service's pictures in a 250 px strip, one whole picture a page; the arrow keys, the wheel
// and a drag page through them. With two or more pictures, dots at the bottom and a counter
// ("2/5") in the top right corner tell where one is.
//
// Object name: "service-gallery".
class ServiceImagesGallery : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 250;

    ServiceImagesGallery(
        ProviderContainer &container, const QStringList &images, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    void setCurrentIndex(int index);
    int count() const { return int(m_pages.size()); }
    // Dots and counter are shown only with two or more pictures.
    bool showsMarks() const { return count() >= 2; }
    QString counterText() const;
    NetworkImageView *page(int index) const { return m_pages.value(index); }
    // Where the wide dot stands: the current index once its 200 ms move has ended.
    qreal dotPosition() const { return m_dotPosition; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<NetworkImageView *> m_pages;
    QWidget *m_marks;
    QVariantAnimation *m_dotMove;
    qreal m_dotPosition = 0;
    int m_index = 0;
    int m_pressX = -1;
};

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
    StateView *stateView() const { return m_state; }
    QToolButton *menuButton() const { return m_menu; }
    // Null until the service has loaded.
    ServiceImagesGallery *gallery() const;
    AddToOrderSection *addSection() const;
    QWidget *body() const { return m_body; }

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
    PageHeader *m_header;
    QToolButton *m_menu;
    QStackedWidget *m_pages;
    StateView *m_state;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_body;
};

} // namespace lapidor
