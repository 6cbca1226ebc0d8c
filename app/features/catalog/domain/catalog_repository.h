#pragma once

#include "core/utils/json.h"
#include "features/catalog/domain/catalog_cursor_response.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_items_query.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The one way the rest of the application reads and changes the catalogue.
class CatalogRepository
{
public:
    virtual ~CatalogRepository() = default;

    // One page of items. The query's productFamily is not used (families are read with
    // getVariantSiblings).
    virtual QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) = 0;
    virtual QCoro::Task<CatalogItem> getItem(QString id) = 0;
    virtual QCoro::Task<QList<CatalogGroup>> getGroups() = 0;
    // The active items of the family (compared in lower case), sorted by code; an empty code
    // gives an empty list.
    virtual QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode) = 0;
    // The number of getVariantSiblings; 0 for an empty code.
    virtual QCoro::Task<int> getVariantCount(QString familyCode) = 0;

    // Created under a new random id when offline.
    virtual QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto payload) = 0;
    virtual QCoro::Task<CatalogItem> createItemWithId(QString id, CreateCatalogItemDto payload) = 0;
    // changes: JSON keys of CatalogItem with their new values.
    virtual QCoro::Task<CatalogItem> updateItem(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteItem(QString id) = 0;

    // A new random version-4 UUID, for an item whose id must be known before it is saved.
    virtual QString generateItemId() const = 0;
};

} // namespace lapidor
