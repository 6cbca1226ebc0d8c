/*
 * Loads and saves one settings object through the REST client, using the same path and the same
 * "value" wrapper both ways. Reading falls back to the defaults when the wrapper holds no object,
 * while saving rewords a refusal for the user.
 */
#include "features/orders/data/erip_settings_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/utils/errors.h"
#include "core/utils/json.h"

namespace lapidor {

namespace {

const QString eripSettingsPath = QStringLiteral("/settings/erip");

} // namespace

BackendEripSettingsStore::BackendEripSettingsStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the store may be dropped while a call waits.

QCoro::Task<EripSettings> BackendEripSettingsStore::load()
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(eripSettingsPath);
    const auto value = answer.find("value");
    // A missing "value", a null and an array all miss this branch and end in the defaults below; a
    // failed request does not, as its exception leaves the coroutine earlier.
    if (value != answer.end() && value->is_object())
        co_return EripSettings::fromMap(&*value);
    co_return EripSettings::fromMap(nullptr);
}

QCoro::Task<void> BackendEripSettingsStore::save(EripSettings settings)
{
    const auto client = m_client;
    Json body = Json::object();
    body["value"] = settings.toMap();
    try {
        co_await client->putJson(eripSettingsPath, std::move(body));
    } catch (const BackendApiException &error) {
        // Two statuses are translated; the bare throw below passes on the caught exception itself,
        // with its status intact.
        if (error.statusCode() == 401 || error.statusCode() == 403)
            throw StateError(QStringLiteral("настройки ЕРИП меняет только администратор"));
        throw;
    }
}

} // namespace lapidor
