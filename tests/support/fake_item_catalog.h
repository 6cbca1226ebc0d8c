/*
 * Stands in for the catalogue where code under test only searches or lists items. The test fills
 * the public items list, and getItems records the request, then filters that list by prefix in its
 * stored order. The other repository calls throw, so a test that strays into them fails instead of
 * passing on made-up data. The static item helper builds entries to put in the list.
 */
#pragma once

#include "core/utils/errors.h"
#include "features/catalog/domain/catalog_repository.h"

#include <QList>
#include <QString>

#include <stdexcept>
#include <utility>

namespace lapidor::test {

// A catalogue that only lists: every getItems answers the items whose name starts with the
// search prefix (all without one), or fails with a StateError when the prefix is failPrefix.
// The requests are kept.
class FakeItemCatalog final : public CatalogRepository
{
public:
    QList<CatalogItem> items;
    QList<std::pair<int, CatalogItemsQuery>> queries;
    QString failPrefix = QStringLiteral("сбой");

    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override
    {
        // Recorded before the failure check, so refused requests are counted too.
        queries.append({ pageSize, query });
        if (query.searchPrefix == failPrefix)
            throw StateError(QStringLiteral("Каталог недоступен"));
        CatalogCursorResponse page;
        for (const CatalogItem &item : items) {
            // Case is ignored here, though the failPrefix comparison above is exact. With items
            // Anna and Boris, prefix "an" keeps only Anna.
            if (!query.searchPrefix || item.name.startsWith(*query.searchPrefix, Qt::CaseInsensitive))
                page.items.append(item);
        }
        // Counts the matches, not the whole catalogue; pageSize is recorded but does not cut the
        // page.
        page.total = page.items.size();
        co_return page;
    }
    // Not a coroutine, so the exception leaves the call itself rather than waiting in a task.
    QCoro::Task<CatalogItem> getItem(QString) override { throw unused(); }
    QCoro::Task<QList<CatalogGroup>> getGroups() override { throw unused(); }
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString) override { throw unused(); }
    QCoro::Task<int> getVariantCount(QString) override { throw unused(); }
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto) override { throw unused(); }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override { throw unused(); }
    QCoro::Task<CatalogItem> updateItem(QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteItem(QString) override { throw unused(); }
    // The same id on every call, so tests can expect it literally.
    QString generateItemId() const override { return QStringLiteral("new"); }

    // An item of the catalogue with what a list shows.
    static CatalogItem item(const QString &id, const QString &code, const QString &name,
        double basePrice, std::optional<double> priceFrom = std::nullopt,
        const QString &uom = QStringLiteral("шт"))
    {
        CatalogItem made;
        made.id = id;
        made.code = code;
        made.name = name;
        made.uom = uom;
        made.group = QStringLiteral("monuments");
        made.basePrice = basePrice;
        made.priceFrom = priceFrom;
        // A fixed date keeps made items equal from run to run.
        made.createdAt = DateTime::utc(2026, 1, 1, 9);
        made.updatedAt = made.createdAt;
        return made;
    }

private:
    static std::logic_error unused() { return std::logic_error("not used by this fake"); }
};

} // namespace lapidor::test
