/*
 * Loads the marks and the debt of the morning review for a given day and keeps three outcomes
 * apart: a read value, an empty value while nobody is signed in, and nullopt when the read failed.
 * The store providers follow the signed-in user, and the families pass the current store and the
 * day to a coroutine. The coroutines catch failures themselves, so a watcher sees a finished value
 * without content, not an error.
 */
#include "features/leads/data/morning_review_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/backend_morning_review_stores.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

// The threshold leaves debug and info messages of this category off unless logging rules turn them
// on.
Q_LOGGING_CATEGORY(lcMorningReview, "lapidor.leads.review", QtWarningMsg)

// The screens show an unknown value as a notice; the cause goes to the log only.
void logUnknown(const char *what, const QString &day)
{
    // Rethrows the exception being handled to learn its type, so this may be called from inside a
    // catch block only; elsewhere the bare throw ends the program.
    try {
        throw;
    } catch (const std::exception &error) {
        qCWarning(lcMorningReview).noquote() << what << day << "unknown:" << error.what();
    } catch (...) {
        qCWarning(lcMorningReview).noquote() << what << day << "unknown";
    }
}

QCoro::Task<std::optional<ReviewMarks>> loadMarks(
    std::shared_ptr<MorningReviewStore> store, QString day)
{
    if (!store)
        co_return ReviewMarks {};
    try {
        // The day is copied into the call, not moved, because the log line in the catch block
        // still needs it.
        co_return co_await store->forDay(day);
    } catch (...) {
        logUnknown("review marks of", day);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ReviewDebt>> loadDebt(
    std::shared_ptr<MorningReviewDebtStore> store, QString today)
{
    if (!store)
        co_return ReviewDebt {};
    try {
        // Worked out inside the try, so that a day it cannot handle also ends as unknown.
        const QString from = reviewDebtFrom(today);
        // One read after the other, as the debt needs both.
        const QMap<QString, QStringList> snapshots = co_await store->snapshotsSince(from);
        // If this read fails, the snapshots already read are dropped: a debt without the resolved
        // keys would count settled rows as open.
        const QSet<QString> resolved = co_await store->resolvedSince(from);
        co_return reviewDebt(snapshots, resolved, today);
    } catch (...) {
        logUnknown("review debt of", today);
    }
    co_return std::nullopt;
}

} // namespace

const Provider<std::shared_ptr<MorningReviewStore>> morningReviewStoreProvider {
    [](Ref &ref) -> std::shared_ptr<MorningReviewStore> {
        if (!ref.watch(authProvider.select(authUser)))
            return nullptr;
        return std::make_shared<BackendMorningReviewStore>(ref.watch(backendApiClientProvider));
    },
    "morningReviewStoreProvider"
};

const Provider<std::shared_ptr<MorningReviewDebtStore>> morningReviewDebtStoreProvider {
    [](Ref &ref) -> std::shared_ptr<MorningReviewDebtStore> {
        if (!ref.watch(authProvider.select(authUser)))
            return nullptr;
        return std::make_shared<BackendMorningReviewDebtStore>(ref.watch(backendApiClientProvider));
    },
    "morningReviewDebtStoreProvider"
};

const ProviderFamily<FutureProvider<std::optional<ReviewMarks>>, QString> morningReviewProvider
    = FutureProvider<std::optional<ReviewMarks>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &day) {
            return loadMarks(ref.watch(morningReviewStoreProvider), day);
        },
        "morningReviewProvider");

const ProviderFamily<FutureProvider<std::optional<ReviewDebt>>, QString> morningReviewDebtProvider
    = FutureProvider<std::optional<ReviewDebt>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &today) {
            return loadDebt(ref.watch(morningReviewDebtStoreProvider), today);
        },
        "morningReviewDebtProvider");

} // namespace lapidor
