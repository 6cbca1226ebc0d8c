/*
 * Decides which item of a product family a page describes, from the route's item, the loaded
 * family list and a debounced choice. setRouteItem subscribes to the variants of the item's
 * family, and each answer lands in m_variants and is announced with changed(). selectVariant
 * leaves m_selectedId alone until the debounce has run out, so effectiveItem and resolution answer
 * for the earlier id meanwhile. A selected id that a loaded family lacks is dropped later from the
 * event loop, not inside resolution().
 */
#include "features/catalog/presentation/catalog_variant_selection.h"

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/presentation/catalog_state_providers.h"

#include <QPointer>
#include <QTimer>

namespace lapidor {

CatalogVariantSelection::CatalogVariantSelection(
    ProviderContainer &container, QString routeItemId, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_routeItemId(std::move(routeItemId))
{
}

// The timer handle and the subscription end with the members; nothing fires afterwards.
CatalogVariantSelection::~CatalogVariantSelection() = default;

void CatalogVariantSelection::setRouteItem(const CatalogItem &routeItem)
{
    m_routeItem = routeItem;
    const QString code = catalogFamilyCode(routeItem);
    // With the same code and a live subscription only the stored item is replaced: the list stays
    // and nothing is loaded or emitted here.
    if (code != m_familyCode || !m_variantsSubscription.isActive())
        follow(code);
}

void CatalogVariantSelection::follow(const QString &familyCode)
{
    // The old list goes together with its subscription, so variants of the previous family are not
    // searched under the new code.
    m_variantsSubscription.close();
    m_familyCode = familyCode;
    m_variants = AsyncValue<QList<CatalogItem>>::loading();
    if (familyCode.isEmpty()) {
        Q_EMIT changed();
        return;
    }
    QPointer<CatalogVariantSelection> self(this);
    m_variantsSubscription = m_container.listen(
        catalogVariantsProvider(familyCode),
        [self](const AsyncValue<QList<CatalogItem>> &next) {
            if (self)
                self->showVariants(next);
        },
        true);
}

void CatalogVariantSelection::showVariants(const AsyncValue<QList<CatalogItem>> &variants)
{
    m_variants = variants;
    Q_EMIT changed();
}

QString CatalogVariantSelection::currentId() const
{
    return m_selectedId.value_or(m_routeItemId);
}

void CatalogVariantSelection::selectVariant(const QString &id)
{
    if (id == currentId())
        return;
    // Replacing the handle cancels the timer of an earlier tap.
    m_debounceTimer = m_clock->singleShot(debounce, [this, id] { applySelection(id); });
}

void CatalogVariantSelection::applySelection(const QString &id)
{
    // The current id may have changed during the wait: if a stale selection was reset to the route
    // item while a tap on that same item was waiting, there is nothing left to apply.
    if (id == currentId())
        return;
    m_selectedId = id;
    Q_EMIT selectionApplied();
    Q_EMIT changed();
}

const CatalogItem *CatalogVariantSelection::loadedVariant(const QString &id) const
{
    // The returned pointer points into m_variants, so it holds only until the next answer or
    // family replaces that list.
    const QList<CatalogItem> *variants = m_variants.valueOrNull();
    if (!variants)
        return nullptr;
    for (const CatalogItem &variant : *variants) {
        if (variant.id == id)
            return &variant;
    }
    return nullptr;
}

CatalogItem CatalogVariantSelection::effectiveItem() const
{
    if (!m_routeItem)
        return {};
    const CatalogItem &routeItem = *m_routeItem;
    if (m_familyCode.isEmpty() || currentId() == routeItem.id)
        return routeItem;
    // A failed reload keeps the earlier list, but a failure shows the route item.
    if (m_variants.hasError())
        return routeItem;
    const CatalogItem *variant = loadedVariant(currentId());
    return variant ? *variant : routeItem;
}

VariantResolution CatalogVariantSelection::resolution()
{
    if (!m_routeItem || m_familyCode.isEmpty() || !m_selectedId)
        return VariantResolution::Resolved;
    if (*m_selectedId == m_routeItem->id)
        return VariantResolution::Resolved;
    if (m_variants.isLoading())
        return VariantResolution::Pending;
    if (m_variants.hasError() || !m_variants.hasValue())
        return VariantResolution::Failed;
    if (loadedVariant(*m_selectedId))
        return VariantResolution::Resolved;
    // The reset emits changed(), so it is queued instead of run inside a redraw; the answer is
    // pending until then, and resolved once the selection is empty.
    scheduleStaleVariantReset(*m_selectedId);
    return VariantResolution::Pending;
}

void CatalogVariantSelection::scheduleStaleVariantReset(const QString &id)
{
    // Asked on every redraw: one reset per id at a time.
    if (m_pendingStaleId == id)
        return;
    m_pendingStaleId = id;
    QTimer::singleShot(0, this, [this, id] {
        m_pendingStaleId.reset();
        // Another variant may have been applied while the reset was queued; that newer choice
        // stays.
        if (m_selectedId != id)
            return;
        m_selectedId.reset();
        Q_EMIT selectionApplied();
        Q_EMIT changed();
    });
}

void CatalogVariantSelection::retry()
{
    // The subscription stays open, so the new answer arrives through showVariants.
    if (!m_familyCode.isEmpty())
        m_container.invalidate(catalogVariantsProvider(m_familyCode));
}

} // namespace lapidor
