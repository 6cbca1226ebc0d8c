#pragma once

#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class CatalogDetailHeader;
class CatalogVariantSelection;
class InWindowDialog;
class PageHeader;
class ProviderContainer;
class StateView;
enum class VariantResolution;

// The page of one catalogue item ("/catalog/:id"): its photos, favourite and menu in a
// collapsing header, the variants of its product family, what is known about the shown item,
// the actions on it and similar items. Favourite, edit and delete act on the route's item
// even while a variant is shown.
class CatalogDetailScreen : public QWidget
{
    Q_OBJECT

public:
    CatalogDetailScreen(ProviderContainer &container, AppRouter &router, QString itemId,
        QWidget *parent = nullptr);
    ~CatalogDetailScreen() override;

    QString routeItemId() const { return m_itemId; }
    CatalogVariantSelection &selection() const { return *m_selection; }
    // Null until the item has loaded.
    CatalogDetailHeader *header() const { return m_header; }

    // Back where the page came from, or to the catalogue when nothing is under it.
    void backToCatalog();
    // Asks whether to delete the route's item and does it.
    void showDeleteDialog();
    void showImageZoom(const QStringList &images, int index);

private:
    void showItem(const AsyncValue<CatalogItem> &item);
    void buildBody();
    void refreshBody();
    void toggleFavorite();
    QCoro::Task<void> runFavoriteToggle(
        QString itemId, std::optional<QString> image, QString name);
    void openDeleteDialog();
    QCoro::Task<void> runDelete(QPointer<InWindowDialog> dialog, QPointer<QWidget> host);

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_itemId;
    CatalogVariantSelection *m_selection;
    QStackedWidget *m_pages;
    PageHeader *m_frameBar;
    StateView *m_state;
    QScrollArea *m_scroll = nullptr;
    CatalogDetailHeader *m_header = nullptr;
    QWidget *m_variantControls = nullptr;
    QVBoxLayout *m_resolvedSlot = nullptr;
    QVBoxLayout *m_similarSlot = nullptr;
    QPointer<QWidget> m_resolvedArea;
    QPointer<QWidget> m_similar;
    std::optional<CatalogItem> m_routeItem;
    // What the resolved area and the similar strip were built for.
    std::optional<CatalogItem> m_shownFor;
    std::optional<VariantResolution> m_resolutionShown;
    bool m_ownerShown = false;
    QString m_similarKey;
    bool m_deleting = false;
};

} // namespace lapidor
