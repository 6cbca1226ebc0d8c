#pragma once

#include "features/bundles/data/bundles_remote_datasource.h"

#include <memory>

namespace lapidor {

class BackendApiClient;
class Clock;

// The server's bundle shape (lines nested with their catalogue item) read as a CatalogBundle.
// TypeError for a non-text id, a line that is not an object, a code or name of another kind, or
// a discount that is not a number. `now` stands for a missing or unreadable date. A discount
// strictly between 0 and 100 gives the discounted price as the form computes it.
CatalogBundle bundleFromBackend(const Json &server, const DateTime &now);

// The body of an update: only the keys the server takes, in the order `changes` holds them.
Json bundleUpdateBody(const Json &changes);

// The key of a line post of a creation: the creation's key + "/items/" + the line's index.
QString bundleLineIdempotencyKey(const QString &creationKey, qsizetype lineIndex);

class BundleBackendDatasource final : public BundlesRemoteDatasource
{
public:
    BundleBackendDatasource(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);

    static CatalogBundle fromBackend(const Json &server, const DateTime &now)
    {
        return bundleFromBackend(server, now);
    }

    QCoro::Task<QList<CatalogBundle>> getBundles(std::optional<QString> search = {}) override;
    QCoro::Task<CatalogBundle> getBundle(QString id) override;
    QCoro::Task<CatalogBundle> createBundle(CreateCatalogBundleDto dto, QString idempotencyKey,
        LineFailureCleanup cleanup = LineFailureCleanup::AnyFailure) override;
    QCoro::Task<CatalogBundle> updateBundle(QString id, Json changes) override;
    QCoro::Task<void> deleteBundle(QString id) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
