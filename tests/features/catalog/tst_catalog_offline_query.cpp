/*
 * Checks how the catalogue is paged and filtered from a list in memory, with no backend or
 * database involved. The paging table runs paginateCatalogOffline over 45 plain items. The filter
 * table runs queryCatalogOffline over five hand-made items, whose differences in case, stock,
 * price and tags decide the expected ids. The last test pins the order of the steps: items are
 * sorted and collapsed to one per product family before price bounds apply.
 */
#include "features/catalog/domain/catalog_offline_query.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_offline_query {

namespace {

// Builds an active-looking item with the fields every test needs. Without a code the id is used,
// so items with different ids do not end up sharing a code.
CatalogItem item(const QString &id, const QString &name, const QString &code = {})
{
    CatalogItem item;
    item.id = id;
    item.code = code.isEmpty() ? id : code;
    item.group = u"monuments"_s;
    item.name = name;
    item.uom = u"pcs"_s;
    item.basePrice = 100;
    item.createdAt = DateTime::utc(2024, 1, 1);
    item.updatedAt = item.createdAt;
    return item;
}

// Keeps the order of the items, so comparing ids checks sorting as well as selection.
QStringList idsOf(const QList<CatalogItem> &items)
{
    QStringList ids;
    for (const CatalogItem &item : items)
        ids.append(item.id);
    return ids;
}

// A small catalogue with one of everything the filters look at.
QList<CatalogItem> catalogue()
{
    QList<CatalogItem> items;

    // The codes of a and b differ in letter case and in their last part, yet both belong to one
    // family. Changing the part before the last dash would split them and alter most expected
    // lists.
    CatalogItem a = item(u"a"_s, u"Стела Гранит"_s, u"PM-10-1"_s);
    a.material = u"Гранит"_s;
    a.stoneName = u"Габбро"_s;
    a.inStock = true;
    a.tags = { u"Мужской"_s };
    a.basePrice = 500;
    a.createdAt = DateTime::utc(2024, 3, 1);
    items.append(a);

    // Same family as a, later in name order.
    CatalogItem b = item(u"b"_s, u"Стела Мрамор"_s, u"pm-10-2"_s);
    b.material = u"мрамор"_s;
    b.stoneName = u"Каррара"_s;
    b.tags = { u"женский"_s, u"sale"_s };
    b.basePrice = 300;
    b.createdAt = DateTime::utc(2024, 5, 1);
    items.append(b);

    // Has plain values for stock and price, but its attributes call both unknown. The stock and
    // price filters therefore drop it, while sorting by price still uses the 50.
    CatalogItem c = item(u"c"_s, u"Ваза"_s, u"VZ-1"_s);
    c.group = u"accessories"_s;
    c.inStock = false;
    c.basePrice = 50;
    c.attributes = Json { { "availability", "unknown" }, { "priceStatus", "unknown" } };
    c.createdAt = DateTime::utc(2023, 1, 1);
    items.append(c);

    // Left out by its tag whatever the query asks, so it appears in no expected list, not even for
    // its own group or for inactive items.
    CatalogItem d = item(u"d"_s, u"Оградка"_s, u"OG-1"_s);
    d.group = u"fences"_s;
    d.active = false;
    d.tags = { u"variant"_s };
    d.basePrice = 900;
    items.append(d);

    CatalogItem e = item(u"e"_s, u"Плита"_s, u"СТЕЛА-9"_s); // its code starts like a's name
    e.basePrice = 700;
    e.tags = { u"sale"_s };
    e.createdAt = DateTime::utc(2024, 7, 1);
    items.append(e);
    return items;
}

} // namespace

class TestCatalogOfflineQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pages_data();
    void pages();
    void filters_data();
    void filters();
    void collapseRunsBeforePriceAndTags();
};

void TestCatalogOfflineQuery::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("firstIndex");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("nextPage"); // 0 for none

    // 45 items.
    QTest::newRow("first") << 1 << 20 << 0 << 20 << true << 2;
    // Page 3 starts at index (3 - 1) * 20 = 40, which leaves 5 of the 45 items.
    QTest::newRow("last partial page") << 3 << 20 << 40 << 5 << false << 0;
    QTest::newRow("past the end") << 4 << 20 << 0 << 0 << false << 0;
    QTest::newRow("page 0 is the first") << 0 << 20 << 0 << 20 << true << 2;
    QTest::newRow("negative page is the first") << -3 << 20 << 0 << 20 << true << 2;
    // A size of 0 is replaced by 20 before the start is worked out, so page 2 begins at index 20.
    QTest::newRow("page size 0 pages by 20") << 2 << 0 << 20 << 20 << true << 3;
    // 3 pages of 15 end exactly at item 45, so a full page alone must not be taken as a sign of
    // more.
    QTest::newRow("exact fit has no more") << 3 << 15 << 30 << 15 << false << 0;
    QTest::newRow("one page holds all") << 1 << 100 << 0 << 45 << false << 0;
}

void TestCatalogOfflineQuery::pages()
{
    QFETCH(int, page);
    QFETCH(int, pageSize);
    QFETCH(int, firstIndex);
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    QFETCH(int, nextPage);

    QList<CatalogItem> items;
    for (int i = 0; i < 45; ++i)
        items.append(item(QString::number(i), u"item"_s));

    const CatalogCursorResponse response = paginateCatalogOffline(items, page, pageSize);
    QCOMPARE(response.total, qint64(45));
    // The expected page is a slice of the input, so paging must not reorder anything. Past the end
    // the slice has length 0 and is empty.
    QCOMPARE(response.items, items.mid(firstIndex, count));
    QCOMPARE(response.hasMore, hasMore);
    // Pages count from 1, which leaves 0 free in the table to stand for no next page.
    QCOMPARE(response.nextPage,
        nextPage == 0 ? std::optional<int>() : std::optional<int>(nextPage));
}

void TestCatalogOfflineQuery::filters_data()
{
    QTest::addColumn<CatalogItemsQuery>("query");
    QTest::addColumn<QStringList>("ids");

    // The family of a and b collapses to its first member in the filtered order; d carries the
    // tag "variant" and is always left out.
    QTest::newRow("no filter: by name, collapsed")
        << CatalogItemsQuery {} << QStringList { u"c"_s, u"e"_s, u"a"_s };
    QTest::newRow("one group")
        << CatalogItemsQuery { .groups = { u"accessories"_s } } << QStringList { u"c"_s };
    QTest::newRow("same group twice")
        << CatalogItemsQuery { .groups = { u"accessories"_s, u"accessories"_s } }
        << QStringList { u"c"_s };
    QTest::newRow("two groups")
        << CatalogItemsQuery { .groups = { u"accessories"_s, u"fences"_s } }
        << QStringList { u"c"_s };
    QTest::newRow("group slugs are exact")
        << CatalogItemsQuery { .groups = { u"Accessories"_s } } << QStringList {};
    // a and b match by name and collapse to a. The code of e starts with the same word but is not
    // looked at once a name matches.
    QTest::newRow("names win over codes, any case")
        << CatalogItemsQuery { .searchPrefix = u"стела"_s } << QStringList { u"a"_s };
    QTest::newRow("search falls back to codes")
        << CatalogItemsQuery { .searchPrefix = u"vz"_s } << QStringList { u"c"_s };
    // No name starts with "стела-", dash included, so the search moves on to codes and finds e.
    QTest::newRow("code search ignores case")
        << CatalogItemsQuery { .searchPrefix = u"сТеЛа-"_s } << QStringList { u"e"_s };
    QTest::newRow("empty search is no filter")
        << CatalogItemsQuery { .searchPrefix = u""_s } << QStringList { u"c"_s, u"e"_s, u"a"_s };
    QTest::newRow("material ignores case; b represents the family now")
        << CatalogItemsQuery { .material = u"МРАМОР"_s } << QStringList { u"b"_s };
    QTest::newRow("in stock")
        << CatalogItemsQuery { .inStock = true } << QStringList { u"a"_s };
    // b appears here because a, being in stock, is filtered out before the family collapses.
    QTest::newRow("not in stock drops unknown availability")
        << CatalogItemsQuery { .inStock = false } << QStringList { u"e"_s, u"b"_s };
    QTest::newRow("stone names ignore case")
        << CatalogItemsQuery { .stoneNames = { u"каррара"_s, u"нет"_s } }
        << QStringList { u"b"_s };
    QTest::newRow("purposes match tags ignoring case")
        << CatalogItemsQuery { .purposes = { u"Женский"_s } } << QStringList { u"b"_s };
    QTest::newRow("inactive only")
        << CatalogItemsQuery { .active = false } << QStringList {};
    // The cheapest member leads its family: b at 300 comes before a at 500, so b stays and a goes.
    // Descending order reverses this.
    QTest::newRow("price ascending")
        << CatalogItemsQuery { .sortBy = CatalogSortMode::priceAsc }
        << QStringList { u"c"_s, u"b"_s, u"e"_s };
    QTest::newRow("price descending")
        << CatalogItemsQuery { .sortBy = CatalogSortMode::priceDesc }
        << QStringList { u"e"_s, u"a"_s, u"c"_s };
    QTest::newRow("newest first")
        << CatalogItemsQuery { .sortBy = CatalogSortMode::newest }
        << QStringList { u"e"_s, u"b"_s, u"c"_s };
    // Even a bound of 0, which any price here would meet, removes c because its price is unknown.
    QTest::newRow("min price drops unknown prices")
        << CatalogItemsQuery { .priceMin = 0 } << QStringList { u"e"_s, u"a"_s };
    QTest::newRow("max price")
        << CatalogItemsQuery { .priceMax = 600 } << QStringList { u"a"_s };
    // One matching tag is enough: e has "sale" and a has "Мужской". b also has "sale" but has
    // already collapsed into a.
    QTest::newRow("tags are exact")
        << CatalogItemsQuery { .tags = { u"sale"_s, u"Мужской"_s } }
        << QStringList { u"e"_s, u"a"_s };
    QTest::newRow("product family is not a filter")
        << CatalogItemsQuery { .productFamily = u"OG-1"_s }
        << QStringList { u"c"_s, u"e"_s, u"a"_s };
}

void TestCatalogOfflineQuery::filters()
{
    QFETCH(CatalogItemsQuery, query);
    QFETCH(QStringList, ids);

    const CatalogCursorResponse response = queryCatalogOffline(catalogue(), 20, query);
    QCOMPARE(idsOf(response.items), ids);
    // The total counts what is left after filtering and collapsing: 3 for the empty query, not the
    // 5 items put in.
    QCOMPARE(response.total, qint64(ids.size()));
}

void TestCatalogOfflineQuery::collapseRunsBeforePriceAndTags()
{
    // a stands for the family; it fails the price bound, so the family is gone although b
    // (same family, cheaper) would pass.
    const CatalogCursorResponse cheap
        = queryCatalogOffline(catalogue(), 20, { .priceMax = 400 });
    // a at 500 and e at 700 are over the bound, and c is dropped for its unknown price although
    // its 50 would fit.
    QCOMPARE(idsOf(cheap.items), QStringList {});

    // Sorted by price first, b leads the family and passes.
    const CatalogCursorResponse sorted = queryCatalogOffline(
        catalogue(), 20, { .priceMax = 400, .sortBy = CatalogSortMode::priceAsc });
    // Ascending order puts b at 300 ahead of a, so the same bound of 400 now keeps the family.
    QCOMPARE(idsOf(sorted.items), QStringList { u"b"_s });
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogOfflineQuery)
} // namespace tst_catalog_offline_query
#include "tst_catalog_offline_query.moc"
