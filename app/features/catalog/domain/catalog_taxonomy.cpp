/*
 * Builds the categories shown over raw group slugs and derives titles, picture paths and counts
 * from slugs. The fixed table is made once and feeds a set of its slugs, which decides what counts
 * as mapped. resolveCategories copies the table and adds what buildOtherCategory makes from the
 * slugs left over: unmappedSlugs filters and sorts them, the list is cut to its limit, and
 * humanizeSlug titles each one. Both shared tables are built on first use and only read
 * afterwards.
 */
#include "features/catalog/domain/catalog_taxonomy.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcCatalogTaxonomy, "lapidor.catalog.taxonomy", QtWarningMsg)

namespace lapidor {

namespace {

// Each extra subcategory holds exactly one slug, so this also caps what allSlugs returns for that
// category.
constexpr qsizetype maxOtherSubcategories = 30;

const QString otherIcon = QStringLiteral("more_horiz");
const QString picturesFolder = QStringLiteral("assets/categories/");

CatalogSubcategory single(const QString &title, const QString &slug)
{
    return { title, { slug }, std::nullopt };
}

// A subcategory's first slug names its picture file, so changing a slug here changes the expected
// file too. The bronze letters category and its one subcategory share a slug and therefore a
// picture path.
QList<CatalogCategory> makeFixedCategories()
{
    return {
        { QStringLiteral("monuments"), QStringLiteral("Памятники"),
            QStringLiteral("account_balance"),
            { single(QStringLiteral("Одиночные"), QStringLiteral("monuments-single")),
                single(QStringLiteral("Двойные"), QStringLiteral("monuments-double")),
                single(QStringLiteral("Эксклюзивные"), QStringLiteral("monuments-exclusive")),
                single(QStringLiteral("Комплексы"), QStringLiteral("monuments-complex")) } },
        { QStringLiteral("fences"), QStringLiteral("Ограды"), QStringLiteral("fence"),
            { single(QStringLiteral("Гранитные"), QStringLiteral("fences-granite")),
                single(QStringLiteral("Кованые"), QStringLiteral("fences-forged")),
                single(QStringLiteral("Металлические"), QStringLiteral("fences-metal")),
                single(QStringLiteral("Нержавеющая сталь"), QStringLiteral("fences-stainless")) } },
        { QStringLiteral("accessories"), QStringLiteral("Аксессуары"), QStringLiteral("category"),
            { single(QStringLiteral("Скульптуры"), QStringLiteral("accessories-sculptures")),
                single(QStringLiteral("Вазы"), QStringLiteral("accessories-vases")),
                single(
                    QStringLiteral("Гранитные вазы"), QStringLiteral("accessories-granite-vases")),
                single(QStringLiteral("Медальоны"), QStringLiteral("accessories-medallions")),
                single(QStringLiteral("Лампады"), QStringLiteral("accessories-lamps")) } },
        { QStringLiteral("bronze-letters"), QStringLiteral("Бронзовые буквы"),
            QStringLiteral("text_fields"),
            { single(QStringLiteral("Бронзовые буквы"), QStringLiteral("bronze-letters")) } },
    };
}

// The lambda fills the set once, on the first call, from fixedCatalogCategories. Building the
// fixed table must therefore not call isMappedCatalogSlug, which would re-enter an initialisation
// still in progress.
const QSet<QString> &mappedSlugs()
{
    static const QSet<QString> slugs = [] {
        QSet<QString> all;
        for (const CatalogCategory &category : fixedCatalogCategories()) {
            for (const QString &slug : category.allSlugs())
                all.insert(slug);
        }
        return all;
    }();
    return slugs;
}

} // namespace

QStringList CatalogCategory::allSlugs() const
{
    QStringList slugs;
    for (const CatalogSubcategory &subcategory : subcategories)
        slugs += subcategory.slugs;
    return slugs;
}

QString catalogCategoryPicture(const CatalogCategory &category)
{
    return picturesFolder + category.slug + QStringLiteral(".png");
}

QString catalogSubcategoryPicture(const CatalogSubcategory &subcategory)
{
    if (subcategory.slugs.isEmpty())
        return {};
    return picturesFolder + subcategory.slugs.first() + QStringLiteral(".png");
}

const QList<CatalogCategory> &fixedCatalogCategories()
{
    static const QList<CatalogCategory> categories = makeFixedCategories();
    return categories;
}

bool isMappedCatalogSlug(const QString &slug)
{
    return mappedSlugs().contains(slug);
}

QList<CatalogCategory> resolveCategories(const QStringList &presentSlugs)
{
    // A copy, so appending the extra category leaves the shared fixed list as it was.
    QList<CatalogCategory> categories = fixedCatalogCategories();
    if (std::optional<CatalogCategory> other = buildOtherCategory(presentSlugs))
        categories.append(std::move(*other));
    return categories;
}

std::optional<CatalogCategory> buildOtherCategory(const QStringList &presentSlugs)
{
    QStringList slugs = unmappedSlugs(presentSlugs);
    if (slugs.isEmpty())
        return std::nullopt;
    if (slugs.size() > maxOtherSubcategories) {
        // Counted before the resize, which changes the size: 35 slugs give 5 dropped. The list is
        // already sorted, so the same slugs survive whatever order the caller passed.
        const qsizetype dropped = slugs.size() - maxOtherSubcategories;
        slugs.resize(maxOtherSubcategories);
        qCWarning(lcCatalogTaxonomy).nospace()
            << "Category \"other\" cut to " << maxOtherSubcategories << " slugs (" << dropped
            << " dropped) to keep the group filter within its limit";
    }
    CatalogCategory other { QStringLiteral("other"), QStringLiteral("Прочее"), otherIcon, {} };
    other.subcategories.reserve(slugs.size());
    for (const QString &slug : std::as_const(slugs))
        other.subcategories.append({ humanizeSlug(slug), { slug }, otherIcon });
    return other;
}

QStringList unmappedSlugs(const QStringList &presentSlugs)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &slug : presentSlugs) {
        // The input "", "x", "monuments-single", "x" leaves just one "x".
        if (slug.isEmpty() || isMappedCatalogSlug(slug) || seen.contains(slug))
            continue;
        seen.insert(slug);
        result.append(slug);
    }
    std::sort(result.begin(), result.end()); // QString's < compares UTF-16 code units
    return result;
}

QString humanizeSlug(const QString &slug)
{
    if (slug.isEmpty())
        return slug;
    QString dashed = slug;
    dashed.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList pieces = dashed.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // A slug of separators alone, such as "_-", leaves no pieces; the at(0) calls below need a
    // non-empty title.
    if (pieces.isEmpty())
        return slug;
    QString title = pieces.join(QLatin1Char(' '));
    // The first character, which may be a surrogate pair, in upper case; the rest unchanged.
    const char32_t first = title.at(0).isHighSurrogate() && title.size() > 1
        ? QChar::surrogateToUcs4(title.at(0), title.at(1))
        : char32_t(title.at(0).unicode());
    // Code units taken up by the first character: 2 for a surrogate pair, otherwise 1, so that
    // mid() never cuts a pair in half.
    const qsizetype width = QChar::requiresSurrogates(first) ? 2 : 1;
    const char32_t upper = QChar::toUpper(first);
    return QString::fromUcs4(&upper, 1) + title.mid(width);
}

qint64 sumSlugCounts(const QMap<QString, qint64> &counts, const QStringList &slugs)
{
    qint64 sum = 0;
    // With counts {a: 3}, the slugs a, a, b give 3 + 3 + 0 = 6.
    for (const QString &slug : slugs)
        sum += counts.value(slug, 0);
    return sum;
}

} // namespace lapidor
