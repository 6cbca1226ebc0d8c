#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The fixed two-level taxonomy the catalogue screen shows over the raw group slugs. Group
// slugs it does not cover are gathered in an extra category "Прочее", so that no group becomes
// unreachable. Icons are Material icon names (core/theme/material_icons.h).

struct CatalogSubcategory
{
    QString title; // the screen also identifies the open subcategory by it
    QStringList slugs; // group slugs whose items belong here
    std::optional<QString> icon; // none: the category's icon

    friend bool operator==(const CatalogSubcategory &, const CatalogSubcategory &) = default;
};

struct CatalogCategory
{
    QString slug;
    QString title;
    QString icon;
    QList<CatalogSubcategory> subcategories; // at least one

    // The slugs of all subcategories, in order.
    QStringList allSlugs() const;

    friend bool operator==(const CatalogCategory &, const CatalogCategory &) = default;
};

// The picture of a category tile: "assets/categories/<slug>.png" under the data folder.
QString catalogCategoryPicture(const CatalogCategory &category);
// The picture of a subcategory tile, named after its first slug; empty without slugs.
QString catalogSubcategoryPicture(const CatalogSubcategory &subcategory);

// The four fixed categories, in display order.
const QList<CatalogCategory> &fixedCatalogCategories();

// Whether a fixed category covers the slug.
bool isMappedCatalogSlug(const QString &slug);

// The fixed categories (all four, whether or not their slugs occur), then the extra category
// when some slug of the catalogue is not mapped.
QList<CatalogCategory> resolveCategories(const QStringList &presentSlugs);

// The extra category "other": one subcategory per unmapped slug, at most 30 (the 30 first in
// code unit order; cutting is logged).
std::optional<CatalogCategory> buildOtherCategory(const QStringList &presentSlugs);

// The distinct non-empty slugs no fixed category covers, sorted by UTF-16 code units.
QStringList unmappedSlugs(const QStringList &presentSlugs);

// A display title: "_" read as "-", pieces between dashes joined by single spaces, the first
// character in upper case (garden-benches → "Garden benches"). A slug without pieces comes
// back unchanged.
QString humanizeSlug(const QString &slug);

// The sum of the counts of the listed slugs; a missing slug counts 0, a repeated one twice.
qint64 sumSlugCounts(const QMap<QString, qint64> &counts, const QStringList &slugs);

} // namespace lapidor
