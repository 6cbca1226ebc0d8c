#pragma once

// The items marked for comparison (at most four) and the provider that loads them.

#include "core/state/providers.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>

namespace lapidor {

// The marked item ids in marking order, without repeats. The list belongs to one user in one
// organisation: it starts empty again whenever "<user id>|<tenant id>" changes, and lives for
// the whole run otherwise (it is not among the providers sign-out resets).
class ComparisonNotifier : public Notifier<QStringList>
{
public:
    static constexpr int maxItems = 4;

    QStringList build(Ref &ref) override;

    // Removes a marked id, or appends an unmarked one while fewer than four are marked. False
    // only when the id was not marked and the list is full.
    bool toggleItem(const QString &id);
    void removeItem(const QString &id);
    void clear();
};

extern const NotifierProvider<ComparisonNotifier> comparisonProvider;

// Whether a failed read means the item is gone for good for this user: HTTP 404 or 403, or an
// error saying "Catalog item not found".
bool isPermanentlyMissingComparisonItem(const std::exception_ptr &error);

// The marked items in the order of the ids, read all at once. Items gone for good are left
// out and leave the list shortly after (unless the result was recomputed meanwhile); any
// other failure of any item fails the whole result with the first such failure. Kept alive;
// recomputed when the list or the repository changes.
QCoro::Task<QList<CatalogItem>> loadComparisonItems(Ref &ref);
extern const FutureProvider<QList<CatalogItem>> comparisonItemsProvider;

} // namespace lapidor
