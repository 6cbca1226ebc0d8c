#pragma once

#include "core/state/providers.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lapidor {

// Family code → number of items in that family, for the variant badges of the item cards.
using CatalogVariantCounts = QHash<QString, int>;

// Fills the variant counts lazily: cards request the codes they show, and the codes requested
// within one turn of the event loop are looked up together, four at a time, so that a long
// grid does not fire one request per card at once. Each code is looked up at most once per
// life of the provider, even when its look-up failed (it then counts 0).
class CatalogVariantCountsNotifier : public Notifier<CatalogVariantCounts>
{
public:
    static constexpr int batchSize = 4;

    CatalogVariantCounts build(Ref &ref) override;

    // Queues the code unless it is empty, already requested or the provider is gone, and
    // starts a drain when none is scheduled or running.
    void request(const QString &familyCode);

private:
    QCoro::Task<void> drain();
    void scheduleDrain();

    QStringList m_queue;
    QSet<QString> m_requested;
    bool m_draining = false;
    bool m_disposed = false;
};

} // namespace lapidor
