/*
 * Shows a product family's variant count on a pill that starts hidden. A new code replaces the
 * subscription to the old one, and a count not yet known is requested; the answer arrives through
 * that same subscription and ends in showCount.
 */
#include "features/catalog/presentation/catalog_variant_badge.h"

#include "core/state/consumer.h"
#include "features/catalog/presentation/catalog_state_providers.h"

namespace lapidor {

CatalogVariantBadge::CatalogVariantBadge(ProviderContainer &container, QWidget *parent)
    : Pill([] { return Pill::overPhoto(0.6); }, parent), m_container(container)
{
    setIconName(QStringLiteral("layers"));
    setRadius(6);
    setPadding(6, 3);
    hide();
}

void CatalogVariantBadge::setFamilyCode(const QString &code)
{
    if (code == m_code && m_scope)
        return;
    m_code = code;
    // Ends the old code's subscription first, so that a late count for it cannot show under the
    // new code.
    delete m_scope;
    m_scope = nullptr;
    showCount(0);
    if (code.isEmpty())
        return;
    m_scope = new QObject(this);
    // -1: no entry yet.
    const auto entry = catalogVariantCountsProvider.select(
        [code](const CatalogVariantCounts &counts) { return counts.value(code, -1); });
    observe(m_scope, m_container, entry, [this](int count) { showCount(qMax(count, 0)); });
    if (m_container.read(entry) < 0)
        m_container.read(catalogVariantCountsProvider.notifier())->request(code);
}

void CatalogVariantBadge::showCount(int count)
{
    // A count of 1 is treated like 0, as there is nothing else to choose from.
    const int shown = count > 1 ? count : 0;
    if (shown == m_count && isHidden() == (shown == 0))
        return;
    m_count = shown;
    if (shown > 0)
        setText(QString::number(shown) + QStringLiteral(" вар."));
    setVisible(shown > 0);
    Q_EMIT visibilityChanged();
}

} // namespace lapidor
