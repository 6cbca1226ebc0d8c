/*
 * Reads and changes installations through the backend's JSON API, keeping no state between calls.
 * getAll asks for a window of dates around today and sorts what comes back; create posts a record
 * and returns the stored one if it can be read. reschedule takes two requests: it reads the stored
 * object, lays the computed update over it and puts the whole back. The other changes are single
 * requests.
 */
#include "features/tasks/data/installation_backend_datasource.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"
#include "features/tasks/domain/installation_calendar.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcInstallations, "lapidor.installations", QtWarningMsg)

const QString installationsPath = QStringLiteral("/installations");

// Encoding keeps an id within its own segment: "a/b" becomes "a%2Fb" and does not add a level to
// the path.
QString installationPath(const QString &id)
{
    return installationsPath + QLatin1Char('/') + encodePathSegment(id);
}

} // namespace

InstallationBackendDatasource::InstallationBackendDatasource(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<InstallationsListResult> InstallationBackendDatasource::getAll()
{
    const auto client = m_client;
    // Both ends of the window come from this one reading, so they cannot fall on different days
    // around midnight.
    const DateTime today = m_clock->now().toLocal();
    const DateTime from = DateTime::local(today.year() - 1, today.month(), today.day());
    const DateTime to = DateTime::local(today.year() + 2, today.month(), today.day());
    co_return co_await client->getDecoded(installationsPath,
        { { QStringLiteral("from"), from.toIso8601() }, { QStringLiteral("to"), to.toIso8601() } },
        [=](const Json &answer) {
            InstallationsListResult result;
            if (const auto items = answer.find("items");
                items != answer.end() && items->is_array()) {
                for (const Json &element : *items) {
                    if (element.is_object())
                        result.items += Installation::fromJson(element);
                }
            }
            // Earliest first, whatever order the server used; records with equal dates have no
            // fixed order among themselves.
            std::sort(result.items.begin(), result.items.end(),
                [](const Installation &a, const Installation &b) {
                    return a.scheduledDate < b.scheduledDate;
                });
            const auto truncated = answer.find("truncated");
            result.truncated
                = truncated != answer.end() && truncated->is_boolean() && truncated->get<bool>();
            return result;
        });
}

QCoro::Task<std::optional<Installation>> InstallationBackendDatasource::create(
    Installation installation)
{
    const auto client = m_client;
    const Json answer
        = co_await client->postJson(installationsPath, Json { { "data", installation.toJson() } });
    const auto data = answer.find("data");
    // The post has succeeded by now, so a missing record is logged and returned as none. An
    // exception would look like a failed create and invite a second one.
    if (data == answer.end() || !data->is_object()) {
        qCWarning(lcInstallations) << "create: stored, but the answer carries no record";
        co_return std::nullopt;
    }
    std::optional<Installation> stored;
    // Only these two reading errors become none; other exceptions reach the caller.
    try {
        stored = Installation::fromJson(*data);
    } catch (const TypeError &error) {
        qCWarning(lcInstallations)
            << "create: stored, but the record does not read:" << error.what();
    } catch (const FormatException &error) {
        qCWarning(lcInstallations)
            << "create: stored, but the record does not read:" << error.what();
    }
    co_return stored;
}

QCoro::Task<void> InstallationBackendDatasource::setStatus(QString id, QString status)
{
    const auto client = m_client;
    co_await client->putJson(
        installationPath(id) + QStringLiteral("/status"), Json { { "status", status } });
}

QCoro::Task<void> InstallationBackendDatasource::reschedule(
    QString id, std::optional<QString> byName, QString reason, DateTime to)
{
    const auto client = m_client;
    const auto clock = m_clock;
    const QString path = installationPath(id);
    const Json answer = co_await client->getJson(path);
    const auto data = answer.find("data");
    // Ends before anything is written, so a missing record is not created by the put below.
    if (data == answer.end() || !data->is_object())
        throw StateError(QStringLiteral("Монтаж не найден"));
    Json stored = *data;
    const Json update = installationRescheduleUpdate(
        Installation::fromJson(stored), byName, clock->now(), reason, to);
    // Replaces whole values at the top level: a key in the update takes the place of the stored
    // one, nested content included. Keys the update lacks stay as the server sent them, even those
    // Installation does not know.
    for (const auto &[key, value] : update.items())
        stored[key] = value;
    co_await client->putJson(path, Json { { "data", std::move(stored) } });
}

QCoro::Task<void> InstallationBackendDatasource::remove(QString id)
{
    const auto client = m_client;
    co_await client->postJson(installationPath(id) + QStringLiteral("/delete"), Json::object());
}

} // namespace lapidor
