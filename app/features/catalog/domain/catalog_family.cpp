/*
 * Derives a product family from an item's article code and thins a list to one item per family;
 * the key builds on the code and the collapse on the key, so a change to the pattern reaches all
 * three.
 */
#include "features/catalog/domain/catalog_family.h"

#include <QRegularExpression>
#include <QSet>

namespace lapidor {

QString catalogFamilyCode(const CatalogItem &item)
{
    // Anchored with \A...\z: "$" alone would also match before a final line feed.
    static const QRegularExpression variantSuffix(
        QRegularExpression::anchoredPattern(QStringLiteral("(.+-\\d+)-\\d+")));
    // Only the last suffix goes: A-1-2-3 gives A-1-2.
    const QRegularExpressionMatch match = variantSuffix.match(item.code);
    return match.hasMatch() ? match.captured(1) : item.code;
}

QString catalogFamilyKey(const CatalogItem &item)
{
    return catalogFamilyCode(item).toLower();
}

QList<CatalogItem> collapseCatalogVariants(const QList<CatalogItem> &items)
{
    QList<CatalogItem> kept;
    QSet<QString> families;
    for (const CatalogItem &item : items) {
        // Skipped before its key is recorded, so a tagged variant never blocks a later untagged
        // item of its family.
        if (item.tags.contains(QLatin1String("variant")))
            continue;
        const QString key = catalogFamilyKey(item);
        if (families.contains(key))
            continue;
        families.insert(key);
        kept.append(item);
    }
    return kept;
}

} // namespace lapidor
