#pragma once

#include "core/state/async_value.h"
#include "features/inventory/presentation/stock_providers.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QProgressBar;
class QStackedWidget;

namespace lapidor {

class InventoryEmptyPage;
class LazyColumn;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// The material directory ("Материалы"): one card per document with its code, name, unit and
// unit cost, in server order.
//
// Object names: "inventory-materials-tab", "materials-progress", "materials-state",
// "materials-list", "materials-empty" (see InventoryEmptyPage), and per document
// "material-card" with "material-card-title" and "material-card-subtitle".
class MaterialsTab : public QWidget
{
    Q_OBJECT

public:
    explicit MaterialsTab(ProviderContainer &container, QWidget *parent = nullptr);
    ~MaterialsTab() override;

    // Pull-to-refresh and both buttons: a forced load under the guard, or a wait for the load
    // running when another reload holds it.
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return m_refreshing; }

private:
    void onMaterialsChanged(const AsyncValue<MaterialsListResult> *previous,
        const AsyncValue<MaterialsListResult> &next);
    void setRefreshing(bool refreshing);
    void render();

    ProviderContainer &m_container;
    std::shared_ptr<RefreshGuard> m_guard;
    bool m_refreshing = false;
    // The documents on show, so that a repeated value does not rebuild the cards.
    std::optional<QList<Json>> m_shown;

    QProgressBar *m_progress;
    QStackedWidget *m_pages;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    LazyColumn *m_list;
    InventoryEmptyPage *m_empty;
};

// One material document's card of the materials tab.
QWidget *makeMaterialCard(const Json &document);

} // namespace lapidor
