/*
 * Reads an order's stored versions and appends new ones over the REST client. Recording is
 * optimistic: it reads the latest version, has nextOrderVersion compare the order with it, and
 * posts the proposal together with the seq it was built on. A 409 means that another version came
 * first, so the proposal is built again on that one and posted once more. The helpers settle which
 * malformed answers count as absent and which fail the call.
 */
#include "features/orders/data/order_versions_store.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"
#include "features/orders/domain/order.h"

#include <algorithm>

namespace lapidor {

namespace {

QString versionsPathOf(const QString &orderId)
{
    return QStringLiteral("/orders/") + encodePathSegment(orderId) + QStringLiteral("/versions");
}

// The readable records of an answer's "items", in the server's order.
QList<OrderVersion> versionItemsOf(const Json &answer)
{
    QList<OrderVersion> versions;
    const auto items = answer.find("items");
    if (items == answer.end() || !items->is_array())
        return versions;
    for (const Json &element : *items) {
        if (!element.is_object())
            continue;
        // A record that reads as none is dropped, but a TypeError from fromJson is not caught here
        // and fails the whole read.
        if (std::optional<OrderVersion> version = OrderVersion::fromJson(element))
            versions.append(std::move(*version));
    }
    return versions;
}

// A member that reads as a version; a mistyped one counts as absent here, where the caller
// has a fallback.
std::optional<OrderVersion> versionMemberOf(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto member = object.find(key);
    if (member == object.end() || !member->is_object())
        return std::nullopt;
    try {
        return OrderVersion::fromJson(*member);
    } catch (const TypeError &) {
        return std::nullopt;
    }
}

// The "latest" a conflict answer names; none when its body is no JSON or names none.
std::optional<OrderVersion> latestOfConflict(const QString &body)
{
    try {
        return versionMemberOf(jsonParse(body.toUtf8()), "latest");
    } catch (const FormatException &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<OrderVersion>> readLatestVersion(
    std::shared_ptr<BackendApiClient> client, QString path)
{
    co_return co_await client->getDecoded(path,
        { { QStringLiteral("limit"), QStringLiteral("1") } },
        [=](const Json &answer) -> std::optional<OrderVersion> {
            QList<OrderVersion> versions = versionItemsOf(answer);
            if (versions.isEmpty())
                return std::nullopt;
            // Relies on the server sending the newest version first: with a limit of 1 there is
            // nothing to sort, unlike in list().
            return versions.first();
        });
}

std::optional<QString> nonEmptyOrNone(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

BackendOrderVersionsStore::BackendOrderVersionsStore(std::shared_ptr<BackendApiClient> client,
    QString userId, QString userFullName, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_userId(std::move(userId))
    , m_userFullName(std::move(userFullName))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<OrderVersion>> BackendOrderVersionsStore::list(QString orderId)
{
    const auto client = m_client;
    co_return co_await client->getDecoded(versionsPathOf(orderId), {}, [=](const Json &answer) {
        QList<OrderVersion> versions = versionItemsOf(answer);
        // Puts the highest seq first whatever order the server used: 2, 5, 3 becomes 5, 3, 2.
        std::stable_sort(versions.begin(), versions.end(),
            [](const OrderVersion &a, const OrderVersion &b) { return a.seq > b.seq; });
        return versions;
    });
}

QCoro::Task<std::optional<OrderVersion>> BackendOrderVersionsStore::recordIfChanged(
    Order order, std::optional<QString> docType, std::optional<QString> docNumber)
{
    // Copies: the store may go while the requests run.
    const auto client = m_client;
    const auto clock = m_clock;
    const std::optional<QString> by = nonEmptyOrNone(m_userId);
    const std::optional<QString> byName = nonEmptyOrNone(m_userFullName);
    const QString path = versionsPathOf(order.id);

    std::optional<OrderVersion> latest = co_await readLatestVersion(client, path);
    // Has no end condition of its own: attempt 0 may go round once after a 409, and attempt 1
    // leaves by co_return or by an exception.
    for (int attempt = 0;; ++attempt) {
        const std::optional<OrderVersion> next
            = nextOrderVersion(order, latest, clock->now(), by, byName, docType, docNumber);
        // Checked on the retry too: when the version that came first already matches the order,
        // nothing more is posted.
        if (!next)
            co_return std::nullopt;
        // baseSeq tells the server which version the proposal follows: 4 when the latest seq is 4,
        // and 0 when the order has none yet.
        const Json body { { "baseSeq", latest ? latest->seq : 0 }, { "snapshot", next->toJson() } };
        // Carries the body out of the handler, because co_await is not allowed inside a catch
        // block and the retry may need another request.
        QString conflict;
        try {
            const Json answer = co_await client->postJson(path, body);
            // The server numbers the versions, so its snapshot is preferred; the local proposal is
            // returned when the answer holds no readable one.
            co_return versionMemberOf(answer, "snapshot").value_or(*next);
        } catch (const BackendApiException &error) {
            if (error.statusCode() != 409 || attempt > 0)
                throw;
            conflict = error.body();
        }
        // Someone stored a version first: retry once against theirs.
        latest = latestOfConflict(conflict);
        // A conflict that names no readable latest version costs one more read; if that finds none
        // either, the retry posts baseSeq 0.
        if (!latest)
            latest = co_await readLatestVersion(client, path);
    }
}

} // namespace lapidor
