#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace lapidor {

// Whether the item a selected variant stands for is known: resolved (the route item, or the
// variant found in its family), pending (not known yet) or failed (the family could not be
// loaded while a variant is selected).
enum class VariantResolution { Resolved, Pending, Failed };

// The execution variant chosen on an item's page. The route keeps the id of the item that was
// opened; the selection decides which item of its product family the page describes. It lives
// as long as its owner (the page): destroying it cancels a selection still waiting.
class CatalogVariantSelection : public QObject
{
    Q_OBJECT

public:
    // Quick taps on several variants select only the last one.
    static constexpr std::chrono::milliseconds debounce { 200 };

    CatalogVariantSelection(ProviderContainer &container, QString routeItemId,
        QObject *parent = nullptr);
    ~CatalogVariantSelection() override;

    ProviderContainer &container() const { return m_container; }
    QString routeItemId() const { return m_routeItemId; }

    // The item loaded for the route; follows the variants of its family code.
    void setRouteItem(const CatalogItem &routeItem);
    const std::optional<CatalogItem> &routeItem() const { return m_routeItem; }
    // The family code of the route item; empty before it is known.
    QString familyCode() const { return m_familyCode; }
    // The family's variants as last seen (loading before the first answer).
    const AsyncValue<QList<CatalogItem>> &variants() const { return m_variants; }

    // The selected id, else the route's item id.
    QString currentId() const;
    std::optional<QString> selectedId() const { return m_selectedId; }
    // Takes effect after the debounce, unless another id comes first; the current id is
    // ignored.
    void selectVariant(const QString &id);
    bool isSelectionWaiting() const { return m_debounceTimer.isActive(); }

    // The item the page describes (a default item before the route item is set).
    CatalogItem effectiveItem() const;
    // A selection that has left its family is dropped after the current frame.
    VariantResolution resolution();
    // Loads the family again.
    void retry();

Q_SIGNALS:
    // The family loaded, failed or reloaded, or the selection changed: redraw.
    void changed();
    // A selection took effect or was dropped: the page shows its first photo.
    void selectionApplied();

private:
    void follow(const QString &familyCode);
    void showVariants(const AsyncValue<QList<CatalogItem>> &variants);
    void applySelection(const QString &id);
    void scheduleStaleVariantReset(const QString &id);
    const CatalogItem *loadedVariant(const QString &id) const;

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    QString m_routeItemId;
    std::optional<CatalogItem> m_routeItem;
    QString m_familyCode;
    AsyncValue<QList<CatalogItem>> m_variants = AsyncValue<QList<CatalogItem>>::loading();
    ProviderSubscription m_variantsSubscription;
    std::optional<QString> m_selectedId;
    std::optional<QString> m_pendingStaleId;
    TimerHandle m_debounceTimer;
};

} // namespace lapidor
