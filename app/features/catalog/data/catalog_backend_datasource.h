#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "core/network/backend_api_client.h"
#include "features/catalog/domain/catalog_cursor_response.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_items_query.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace lapidor {

// The catalogue's door to the server: item and group calls read into the catalogue records,
// and a short-lived shared cache of product-family look-ups. It does no offline work, logging
// or retrying; every failure of the client (BackendApiException, NetworkException) and every
// answer of the wrong shape (TypeError, FormatException) reaches the caller unchanged.
// Ids are percent-encoded as path segments.
class CatalogBackendDatasource
{
public:
    // The clock dates the family cache entries.
    CatalogBackendDatasource(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock);
    ~CatalogBackendDatasource();
    CatalogBackendDatasource(const CatalogBackendDatasource &) = delete;
    CatalogBackendDatasource &operator=(const CatalogBackendDatasource &) = delete;

    // GET /catalog/items. An answer without "total" counts the page's items; without "pages"
    // the requested page is the last.
    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query = {});
    QCoro::Task<CatalogItem> getItem(QString id);
    // A non-empty idempotencyKey goes out as the Idempotency-Key header (replayed creations).
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto payload, QString idempotencyKey = {});
    // The payload's JSON with "id" added after its keys, so the server keeps an id given offline.
    QCoro::Task<CatalogItem> createItemWithId(
        QString id, CreateCatalogItemDto payload, QString idempotencyKey = {});
    // PUT with the changed keys as given.
    QCoro::Task<CatalogItem> updateItem(QString id, Json changes);
    QCoro::Task<void> deleteItem(QString id);

    // The list answer carries only names, ids (the name when missing) and counts; the other
    // fields keep their defaults.
    QCoro::Task<QList<CatalogGroup>> getGroups();
    QCoro::Task<CatalogGroup> createGroup(CatalogGroup group, QString idempotencyKey = {});
    QCoro::Task<CatalogGroup> updateGroup(QString id, Json changes);
    QCoro::Task<void> deleteGroup(QString id);

    // The active items of a product family (compared by family key) sorted by code, from the
    // first 50 rows the server gives for it. Callers asking for the same code (exactly as
    // given) within 45 seconds share one request, also while it runs; at most 64 codes are
    // kept, the oldest dropped first, and a failed request is forgotten. An empty code gives
    // an empty list without a request.
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode);

private:
    struct FamilyCache;

    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
    // Shared with running family requests, which may outlive the datasource.
    std::shared_ptr<FamilyCache> m_familyCache;
};

} // namespace lapidor
