/*
 * Declares the asynchronous interface for listing, reading, creating, updating and deleting
 * bundles, with no word on where they are kept.
 */
#pragma once

#include "core/utils/json.h"
#include "features/bundles/domain/bundle_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// What the bundle screens read and change bundles through.
class BundleRepository
{
public:
    virtual ~BundleRepository() = default;

    virtual QCoro::Task<QList<CatalogBundle>> getBundles(std::optional<QString> search = {}) = 0;
    virtual QCoro::Task<CatalogBundle> getBundle(QString id) = 0;
    // Takes neither an idempotency key nor a cleanup choice, unlike the remote datasource, so
    // callers here cannot set them.
    virtual QCoro::Task<CatalogBundle> createBundle(CreateCatalogBundleDto dto) = 0;
    virtual QCoro::Task<CatalogBundle> updateBundle(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteBundle(QString id) = 0;
};

} // namespace lapidor
