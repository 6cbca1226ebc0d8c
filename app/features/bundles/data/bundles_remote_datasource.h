#pragma once

#include "core/utils/json.h"
#include "features/bundles/domain/bundle_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// What a failed line post of a creation does to the bundle just made.
enum class LineFailureCleanup {
    AnyFailure, // a save in the form: the bundle goes whatever the failure
    RefusalOnly, // a replay: only a refusal for good; a temporary failure is retried whole
};

// The bundles on the server, under "/catalog/bundles".
class BundlesRemoteDatasource
{
public:
    virtual ~BundlesRemoteDatasource() = default;

    // Every page of the active bundles, filtered by the search text and sorted by lower-cased
    // name.
    virtual QCoro::Task<QList<CatalogBundle>> getBundles(std::optional<QString> search = {}) = 0;
    virtual QCoro::Task<CatalogBundle> getBundle(QString id) = 0;
    // The bundle and then its lines; each request carries a key derived from idempotencyKey, so
    // that a repeated creation gets the same bundle and lines. A failed line post deletes the
    // new bundle (as `cleanup` says) before the failure passes on.
    virtual QCoro::Task<CatalogBundle> createBundle(CreateCatalogBundleDto dto,
        QString idempotencyKey, LineFailureCleanup cleanup = LineFailureCleanup::AnyFailure)
        = 0;
    // Only the whitelisted keys of `changes` reach the server.
    virtual QCoro::Task<CatalogBundle> updateBundle(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteBundle(QString id) = 0;
};

} // namespace lapidor
