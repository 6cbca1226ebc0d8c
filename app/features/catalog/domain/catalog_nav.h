#pragma once

#include <QString>

#include <optional>

namespace lapidor {

// Where the catalogue screen stands in its category taxonomy. The default (no category) is
// the category grid; a category alone its subcategory grid; a category with a subcategory
// title that subcategory's items; a category with showAll every item of the category.
struct CatalogNav
{
    std::optional<QString> categorySlug;
    std::optional<QString> subcategoryTitle;
    bool showAll = false;

    // "CatalogNav(categorySlug: null, subcategoryTitle: null, showAll: false)"
    QString toString() const;

    friend bool operator==(const CatalogNav &, const CatalogNav &) = default;
};

size_t qHash(const CatalogNav &nav, size_t seed = 0);

} // namespace lapidor
