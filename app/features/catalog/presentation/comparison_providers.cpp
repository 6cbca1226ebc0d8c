/*
 * Keeps the ids marked for comparison and loads their items concurrently. loadComparisonItems
 * watches the list and the repository, and readComparisonItems waits for the reads to end before
 * it sorts the outcomes into items, ids gone for good and temporary failures. Gone ids are removed
 * through the notifier, which changes the watched list and so leads to a new load of the rest. A
 * shared flag, cleared when the computation is disposed, keeps an outdated result from editing the
 * list.
 */
#include "features/catalog/presentation/comparison_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "features/catalog/data/catalog_repository_providers.h"

#include <QLoggingCategory>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcCatalogComparison, "lapidor.catalog.comparison", QtWarningMsg)

namespace lapidor {

namespace {

// What became of one read: readOne fills item on success and error on failure.
struct ReadOutcome
{
    std::optional<CatalogItem> item;
    std::exception_ptr error;
    quint64 finishedAs = 0; // the order in which the reads ended
};

// Never fails: the failure is part of the outcome, so that one failing read does not cut the
// wait for the others short.
QCoro::Task<ReadOutcome> readOne(
    std::shared_ptr<CatalogRepository> repository, QString id, std::shared_ptr<quint64> finished)
{
    ReadOutcome outcome;
    try {
        outcome.item.emplace(co_await repository->getItem(id));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    // The counter is shared by the reads of one load: the first to end gets 0, the next 1.
    outcome.finishedAs = (*finished)++;
    co_return outcome;
}

QCoro::Task<QList<CatalogItem>> readComparisonItems(std::shared_ptr<CatalogRepository> repository,
    QStringList ids, std::weak_ptr<NotifierBase> list, std::shared_ptr<bool> current)
{
    if (ids.isEmpty())
        co_return QList<CatalogItem> {};

    auto finished = std::make_shared<quint64>(0);
    std::vector<QCoro::Task<ReadOutcome>> reads;
    reads.reserve(size_t(ids.size()));
    for (const QString &id : std::as_const(ids))
        reads.push_back(readOne(repository, id, finished)); // all start now
    QList<ReadOutcome> outcomes;
    outcomes.reserve(ids.size());
    // Awaited in the order of the ids, whichever read ends first, so outcomes[i] belongs to
    // ids[i].
    for (auto &read : reads)
        outcomes.append(co_await std::move(read));

    QStringList gone;
    std::optional<qsizetype> firstFailure;
    QList<CatalogItem> items;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const ReadOutcome &outcome = outcomes[i];
        if (outcome.item) {
            items.append(*outcome.item);
            continue;
        }
        // A gone item does not fail the result: with ids A, B, C and a 404 for B, the result is A
        // and C, and B is queued for removal.
        if (isPermanentlyMissingComparisonItem(outcome.error)) {
            qCWarning(lcCatalogComparison).noquote()
                << QStringLiteral("Позиция сравнения недоступна навсегда: ") + ids[i]
                    + QStringLiteral(": ") + describeError(outcome.error);
            gone.append(ids[i]);
            continue;
        }
        qCWarning(lcCatalogComparison).noquote()
            << QStringLiteral("Временная ошибка загрузки позиции сравнения: ") + ids[i]
                + QStringLiteral(": ") + describeError(outcome.error);
        // First in time, not in the list: if ids[0] failed with finishedAs 2 and ids[1] with 1,
        // the error of ids[1] is thrown.
        if (!firstFailure || outcome.finishedAs < outcomes[*firstFailure].finishedAs)
            firstFailure = i;
    }

    // Queued before the rethrow below, so gone ids leave the list even when another item failed
    // temporarily.
    if (!gone.isEmpty()) {
        // After this computation has delivered its result; skipped when it is no longer the
        // current one (the list or the repository changed, or it was invalidated).
        QTimer::singleShot(0, [list, current, gone] {
            // Checked once, before the loop: the first removal already changes the watched list,
            // yet the other gone ids still have to go.
            if (!*current)
                return;
            if (auto notifier = std::static_pointer_cast<ComparisonNotifier>(list.lock())) {
                for (const QString &id : gone)
                    notifier->removeItem(id);
            }
        });
    }
    if (firstFailure)
        std::rethrow_exception(outcomes[*firstFailure].error);
    co_return items;
}

} // namespace

QStringList ComparisonNotifier::build(Ref &ref)
{
    // The value is not used; watching it makes a change of user or tenant run build again, and its
    // empty list replaces the marks.
    ref.watch(authProvider.select(&userAndTenantKey));
    return {};
}

bool ComparisonNotifier::toggleItem(const QString &id)
{
    QStringList ids = state();
    // Removal is tried before the limit is checked, so a marked id can leave a full list. With
    // four marked, toggling one of them leaves three, while a fifth id changes nothing.
    if (ids.removeAll(id) > 0) {
        setState(std::move(ids));
        return true;
    }
    if (ids.size() >= maxItems)
        return false;
    ids.append(id);
    setState(std::move(ids));
    return true;
}

void ComparisonNotifier::removeItem(const QString &id)
{
    QStringList ids = state();
    if (ids.removeAll(id) > 0)
        setState(std::move(ids));
}

void ComparisonNotifier::clear()
{
    setState({});
}

bool isPermanentlyMissingComparisonItem(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr; the pointer must not be
        // null.
        std::rethrow_exception(error);
    } catch (const BackendApiException &e) {
        // A backend exception is judged by its status alone; the text is searched only for other
        // errors.
        return e.statusCode() == 404 || e.statusCode() == 403;
    } catch (...) {
        return describeError(error).contains(QLatin1String("Catalog item not found"));
    }
}

QCoro::Task<QList<CatalogItem>> loadComparisonItems(Ref &ref)
{
    QStringList ids = ref.watch(comparisonProvider);
    auto repository = ref.watch(catalogRepositoryProvider);
    // Read, not watched: the notifier serves only to edit the list later, and the weak pointer
    // does not keep it alive.
    std::weak_ptr<NotifierBase> list = ref.read(comparisonProvider.notifier());
    auto current = std::make_shared<bool>(true);
    ref.onDispose([current] { *current = false; });
    return readComparisonItems(std::move(repository), std::move(ids), std::move(list), current);
}

const NotifierProvider<ComparisonNotifier> comparisonProvider {
    [] { return std::make_shared<ComparisonNotifier>(); }, "comparisonProvider"
};

const FutureProvider<QList<CatalogItem>> comparisonItemsProvider {
    [](Ref &ref) { return loadComparisonItems(ref); }, "comparisonItemsProvider"
};

} // namespace lapidor
