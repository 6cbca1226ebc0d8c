/*
 * Gathers requested family codes in a queue and publishes their counts batch by batch as new
 * state. The first request schedules a drain, a coroutine that runs until the queue is empty and
 * so also serves codes added while it waits. m_draining keeps it to one drain at a time, and
 * m_disposed, set when the provider goes, stops it.
 */
#include "features/catalog/presentation/catalog_variant_counts_notifier.h"

#include "core/async/detached.h"
#include "features/catalog/data/catalog_repository_providers.h"

#include <QTimer>

#include <stdexcept>
#include <vector>

namespace lapidor {

namespace {

// A failed look-up counts 0, so that its badge stops asking.
QCoro::Task<int> countOrZero(std::shared_ptr<CatalogRepository> repository, QString familyCode)
{
    try {
        // Awaited inside the try, so that a failure arriving later is caught as well.
        co_return co_await repository->getVariantCount(familyCode);
    } catch (...) {
        co_return 0;
    }
}

} // namespace

CatalogVariantCounts CatalogVariantCountsNotifier::build(Ref &ref)
{
    m_queue.clear();
    m_requested.clear();
    m_draining = false;
    m_disposed = false;
    // A weak pointer, so that the dispose callback does not keep the notifier alive.
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    ref.onDispose([weak] {
        if (auto self = std::static_pointer_cast<CatalogVariantCountsNotifier>(weak.lock()))
            self->m_disposed = true;
    });
    return {};
}

void CatalogVariantCountsNotifier::request(const QString &familyCode)
{
    if (familyCode.isEmpty() || m_disposed || m_requested.contains(familyCode))
        return;
    m_requested.insert(familyCode);
    m_queue.append(familyCode);
    if (m_draining)
        return;
    // Set when scheduling, not when the drain starts; otherwise each request of the same turn
    // would schedule its own.
    m_draining = true;
    scheduleDrain();
}

void CatalogVariantCountsNotifier::scheduleDrain()
{
    // After the current turn of the event loop, so that every card built in the same frame
    // joins the queue before the first look-up starts.
    std::weak_ptr<NotifierBase> weak = weak_from_this();
    QTimer::singleShot(0, [weak] {
        if (auto self = std::static_pointer_cast<CatalogVariantCountsNotifier>(weak.lock()))
            launchDetached(self->drain(), QStringLiteral("catalogue variant counts"));
    });
}

QCoro::Task<void> CatalogVariantCountsNotifier::drain()
{
    auto self = keepSelf(this);
    try {
        while (!m_queue.isEmpty() && !m_disposed) {
            // Ten queued codes go out as 4, 4 and 2.
            const QStringList batch = m_queue.mid(0, batchSize);
            m_queue.remove(0, batch.size());

            // The look-ups of one batch run together; only reaching the repository can fail
            // the batch as a whole.
            std::vector<QCoro::Task<int>> lookups;
            bool batchFailed = false;
            try {
                auto repository = ref().read(catalogRepositoryProvider);
                if (!repository)
                    throw std::runtime_error("no catalogue repository");
                lookups.reserve(batch.size());
                for (const QString &code : batch)
                    lookups.push_back(countOrZero(repository, code));
            } catch (const std::exception &) {
                batchFailed = true;
            }
            CatalogVariantCounts results;
            for (qsizetype i = 0; i < qsizetype(lookups.size()); ++i)
                results.insert(batch[i], co_await std::move(lookups[size_t(i)]));

            if (m_disposed)
                break; // the results belong to a provider that is gone

            // Copied after the awaits, so that it includes anything set meanwhile.
            CatalogVariantCounts next = state();
            if (batchFailed) {
                bool added = false;
                for (const QString &code : batch) {
                    // Counts already known are kept; only codes without an entry get 0.
                    if (!next.contains(code)) {
                        next.insert(code, 0);
                        added = true;
                    }
                }
                if (added)
                    setState(std::move(next));
            } else {
                for (auto it = results.cbegin(); it != results.cend(); ++it)
                    next.insert(it.key(), it.value());
                setState(std::move(next));
            }
        }
    } catch (...) {
        // Without this reset, later requests would queue their codes but start no drain.
        m_draining = false;
        throw;
    }
    m_draining = false;
}

} // namespace lapidor
