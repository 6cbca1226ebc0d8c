#include "features/catalog/domain/catalog_taxonomy.h"

#include <QFileInfo>
#include <QImage>
#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_taxonomy {

namespace {

const QStringList fixedSlugs { u"monuments"_s, u"fences"_s, u"accessories"_s, u"bronze-letters"_s };

QStringList slugsOf(const QList<CatalogCategory> &categories)
{
    QStringList slugs;
    for (const CatalogCategory &category : categories)
        slugs << category.slug;
    return slugs;
}

QStringList titlesOf(const CatalogCategory &category)
{
    QStringList titles;
    for (const CatalogSubcategory &subcategory : category.subcategories)
        titles << subcategory.title;
    return titles;
}

// "x00" … "x<n-1>": names that sort as they are numbered.
QStringList numberedSlugs(int n)
{
    QStringList slugs;
    for (int i = n - 1; i >= 0; --i)
        slugs << u"x%1"_s.arg(i, 2, 10, QLatin1Char('0'));
    return slugs;
}

} // namespace

class TestCatalogTaxonomy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedTable()
    {
        const QList<CatalogCategory> &fixed = fixedCatalogCategories();
        QCOMPARE(slugsOf(fixed), fixedSlugs);
        QCOMPARE(fixed[0].title, u"Памятники"_s);
        QCOMPARE(fixed[0].icon, u"account_balance"_s);
        QCOMPARE(titlesOf(fixed[1]),
            (QStringList {
                u"Гранитные"_s, u"Кованые"_s, u"Металлические"_s, u"Нержавеющая сталь"_s }));
        QCOMPARE(fixed[2].allSlugs(),
            (QStringList { u"accessories-sculptures"_s, u"accessories-vases"_s,
                u"accessories-granite-vases"_s, u"accessories-medallions"_s,
                u"accessories-lamps"_s }));
        QCOMPARE(fixed[3].icon, u"text_fields"_s);

        int mapped = 0;
        for (const CatalogCategory &category : fixed) {
            for (const CatalogSubcategory &subcategory : category.subcategories) {
                QCOMPARE(subcategory.slugs.size(), 1);
                QVERIFY(!subcategory.icon.has_value());
                QVERIFY(isMappedCatalogSlug(subcategory.slugs.first()));
                ++mapped;
            }
        }
        QCOMPARE(mapped, 14);
    }

    void resolvesCategories_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("otherTitles"); // empty: no extra category

        QTest::newRow("empty catalogue") << QStringList {} << QStringList {};
        QTest::newRow("only mapped slugs, some categories absent")
            << QStringList { u"monuments-single"_s, u"fences-metal"_s } << QStringList {};
        QTest::newRow("duplicates and empty slugs, sorted by code units")
            << QStringList { u"stone__vases"_s, u""_s, u"monuments-double"_s, u"garden-benches"_s,
                   u"stone__vases"_s, u""_s, u"Zeta"_s, u"ящики"_s, u"2-plates"_s }
            << QStringList { u"2 plates"_s, u"Zeta"_s, u"Garden benches"_s, u"Stone vases"_s,
                   u"Ящики"_s };
    }

    void resolvesCategories()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, otherTitles);

        const QList<CatalogCategory> categories = resolveCategories(present);
        QCOMPARE(categories.mid(0, 4), fixedCatalogCategories());
        if (otherTitles.isEmpty()) {
            QCOMPARE(categories.size(), 4);
            QVERIFY(!buildOtherCategory(present).has_value());
            return;
        }
        QCOMPARE(categories.size(), 5);
        const CatalogCategory &other = categories[4];
        QCOMPARE(other.slug, u"other"_s);
        QCOMPARE(other.title, u"Прочее"_s);
        QCOMPARE(other.icon, u"more_horiz"_s);
        QCOMPARE(titlesOf(other), otherTitles);
        QCOMPARE(other.allSlugs(), unmappedSlugs(present));
        for (const CatalogSubcategory &subcategory : other.subcategories)
            QCOMPARE(subcategory.icon, std::optional<QString>(u"more_horiz"_s));
    }

    void otherCategoryIsCutAtThirty()
    {
        // Exactly 30: all kept, nothing logged.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        const auto thirty = buildOtherCategory(numberedSlugs(30));
        QVERIFY(thirty.has_value());
        QCOMPARE(thirty->subcategories.size(), 30);
    }

    void otherCategoryCutIsLogged()
    {
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"обрезана до 30 слагов \\(отброшено 1\\)"_s));
        const auto cut = buildOtherCategory(numberedSlugs(31));
        QVERIFY(cut.has_value());
        QCOMPARE(cut->subcategories.size(), 30);
        QCOMPARE(cut->subcategories.first().slugs, QStringList { u"x00"_s });
        QCOMPARE(cut->subcategories.last().slugs, QStringList { u"x29"_s }); // x30 dropped
    }

    void humanizesSlugs_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("title");
        QTest::newRow("dashes") << u"garden-benches"_s << u"Garden benches"_s;
        QTest::newRow("doubled underscore") << u"stone__vases"_s << u"Stone vases"_s;
        QTest::newRow("outer dashes") << u"-plates-"_s << u"Plates"_s;
        QTest::newRow("mixed separators") << u"a_b-c"_s << u"A b c"_s;
        QTest::newRow("only the first character changes") << u"new-York"_s << u"New York"_s;
        QTest::newRow("Cyrillic") << u"вазы_малые"_s << u"Вазы малые"_s;
        QTest::newRow("first outside the BMP") << u"𐐨-x"_s << u"𐐀 x"_s;
        QTest::newRow("empty") << u""_s << u""_s;
        QTest::newRow("only separators come back as they were") << u"-_-"_s << u"-_-"_s;
    }

    void humanizesSlugs()
    {
        QFETCH(QString, slug);
        QFETCH(QString, title);
        QCOMPARE(humanizeSlug(slug), title);
    }

    void sumsSlugCounts_data()
    {
        QTest::addColumn<QStringList>("slugs");
        QTest::addColumn<qint64>("sum");
        QTest::newRow("all missing") << QStringList { u"a"_s, u"b"_s } << qint64(0);
        QTest::newRow("empty list") << QStringList {} << qint64(0);
        QTest::newRow("some present") << QStringList { u"monuments-single"_s, u"nope"_s,
            u"monuments-double"_s } << qint64(12);
        QTest::newRow("listed twice counts twice")
            << QStringList { u"monuments-single"_s, u"monuments-single"_s } << qint64(10);
    }

    void sumsSlugCounts()
    {
        QFETCH(QStringList, slugs);
        QFETCH(qint64, sum);
        const QMap<QString, qint64> counts { { u"monuments-single"_s, 5 },
            { u"monuments-double"_s, 7 }, { u"fences-metal"_s, 3 } };
        QCOMPARE(sumSlugCounts(counts, slugs), sum);
    }

    void everyTileHasAPicture()
    {
        const QString source = qEnvironmentVariable("LAPIDOR_SOURCE_DIR");
        if (source.isEmpty())
            QSKIP("LAPIDOR_SOURCE_DIR is not set");
        QStringList pictures { catalogCategoryPicture(*buildOtherCategory({ u"x"_s })) };
        for (const CatalogCategory &category : fixedCatalogCategories()) {
            pictures << catalogCategoryPicture(category);
            for (const CatalogSubcategory &subcategory : category.subcategories)
                pictures << catalogSubcategoryPicture(subcategory);
        }
        QCOMPARE(pictures.size(), 1 + 4 + 14);
        for (const QString &picture : std::as_const(pictures)) {
            const QString path = source + u'/' + picture;
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(440, 420));
            QVERIFY2(QFileInfo(path).size() < 40 * 1024, qPrintable(path));
        }
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogTaxonomy)
} // namespace tst_catalog_taxonomy
#include "tst_catalog_taxonomy.moc"
