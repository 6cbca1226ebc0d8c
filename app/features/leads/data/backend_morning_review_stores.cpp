/*
 * Keeps the morning review on the backend: the marks of a day, the daily snapshots of keys and the
 * keys already resolved. Each store method starts one request through a free coroutine that holds
 * the client and its arguments by value. Reads pass a decoder to the client that accepts partly
 * unusable answers, dropping what does not fit, while writes are wrapped so that refusals arrive
 * as state errors. The two stores share no state beyond the client they are given.
 */
#include "features/leads/data/backend_morning_review_stores.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"

namespace lapidor {

namespace {

const QString reviewPath = QStringLiteral("/morning-review");

// A missing "marks", or one that is no list, gives an empty result and no error, so callers cannot
// tell it from a day without marks.
ReviewMarks marksOf(const Json &answer)
{
    ReviewMarks marks;
    const auto list = answer.find("marks");
    if (list == answer.end() || !list->is_array())
        return marks;
    for (const Json &item : *list) {
        if (std::optional<ReviewMark> mark = ReviewMark::fromMap(item))
            marks.insert(mark->key(), std::move(*mark));
    }
    return marks;
}

QCoro::Task<ReviewMarks> fetchMarks(std::shared_ptr<BackendApiClient> client, QString day)
{
    co_return co_await client->getDecoded(reviewPath, { { QStringLiteral("day"), day } }, &marksOf);
}

QCoro::Task<void> putMark(std::shared_ptr<BackendApiClient> client, ReviewMark mark)
{
    // The key is taken from the same mark as the data, so the two parts of the body agree. On
    // reading, marksOf works the key out again from the data.
    co_await client->putJsonUnread(reviewPath + QStringLiteral("/mark"),
        Json { { "key", toJson(mark.key()) }, { "data", mark.toMap() } });
}

QCoro::Task<void> postSnapshot(
    std::shared_ptr<BackendApiClient> client, QString day, QStringList keys)
{
    // Starts as an explicit array, so that an empty key list is sent as [] and not as null.
    Json list = Json::array();
    for (const QString &key : keys)
        list.push_back(toJson(key));
    co_await client->postJson(reviewPath + QStringLiteral("/days/snapshot"),
        Json { { "day", toJson(day) }, { "keys", std::move(list) } });
}

// The text elements of a list; others are skipped.
QStringList textsOf(const Json &list)
{
    QStringList texts;
    for (const Json &item : list) {
        if (item.is_string())
            texts.append(saneText(asString(item)));
    }
    return texts;
}

QMap<QString, QStringList> snapshotsOf(const Json &answer)
{
    QMap<QString, QStringList> snapshots;
    const auto days = answer.find("days");
    if (days == answer.end() || !days->is_object())
        return snapshots;
    // Days are kept even when their value is unusable: {"d1": ["a", 3], "d2": null} gives "a" for
    // d1 and an empty list for d2. A caller can so tell a day with an empty snapshot from one that
    // is absent.
    for (const auto &[day, keys] : days->items())
        snapshots.insert(
            QString::fromStdString(day), keys.is_array() ? textsOf(keys) : QStringList());
    return snapshots;
}

QSet<QString> resolvedOf(const Json &answer)
{
    const auto keys = answer.find("keys");
    if (keys == answer.end() || !keys->is_array())
        return {};
    const QStringList texts = textsOf(*keys);
    // The set drops repeated keys and the server's order: ["a", "b", "a"] becomes the two keys a
    // and b.
    return QSet<QString>(texts.cbegin(), texts.cend());
}

QCoro::Task<QMap<QString, QStringList>> fetchSnapshots(
    std::shared_ptr<BackendApiClient> client, QString firstDay)
{
    // The first day goes out as given, with no check of its form here. The same holds for
    // fetchResolved.
    co_return co_await client->getDecoded(reviewPath + QStringLiteral("/days"),
        { { QStringLiteral("from"), firstDay } }, &snapshotsOf);
}

QCoro::Task<QSet<QString>> fetchResolved(std::shared_ptr<BackendApiClient> client, QString firstDay)
{
    co_return co_await client->getDecoded(reviewPath + QStringLiteral("/resolved"),
        { { QStringLiteral("from"), firstDay } }, &resolvedOf);
}

} // namespace

BackendMorningReviewStore::BackendMorningReviewStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<ReviewMarks> BackendMorningReviewStore::forDay(QString day)
{
    return fetchMarks(m_client, std::move(day));
}

QCoro::Task<void> BackendMorningReviewStore::resolve(ReviewMark mark)
{
    return rejectAsState(putMark(m_client, std::move(mark)));
}

BackendMorningReviewDebtStore::BackendMorningReviewDebtStore(
    std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<void> BackendMorningReviewDebtStore::snapshot(QString day, QStringList keys)
{
    // Only the request's success or refusal matters to the caller; the body of the server's answer
    // is dropped in postSnapshot.
    return rejectAsState(postSnapshot(m_client, std::move(day), std::move(keys)));
}

QCoro::Task<QMap<QString, QStringList>> BackendMorningReviewDebtStore::snapshotsSince(
    QString firstDay)
{
    return fetchSnapshots(m_client, std::move(firstDay));
}

QCoro::Task<QSet<QString>> BackendMorningReviewDebtStore::resolvedSince(QString firstDay)
{
    return fetchResolved(m_client, std::move(firstDay));
}

} // namespace lapidor
