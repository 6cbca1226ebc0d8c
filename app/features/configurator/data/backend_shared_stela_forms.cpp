/*
 * Reads, saves and removes shared stela forms through the REST client. Loading turns the reply's
 * items into a map by code; saving and removing post a body and hand back the server's reply as it
 * came.
 */
#include "features/configurator/data/backend_shared_stela_forms.h"

#include "core/network/backend_api_client.h"

namespace lapidor {

namespace {

const QString stelaFormsPath = QStringLiteral("/configurator/stela-forms");

// A free coroutine that takes the client by value, so a load in progress does not depend on the
// store.
QCoro::Task<QMap<QString, Json>> loadSharedStelaForms(std::shared_ptr<BackendApiClient> client)
{
    const Json reply = co_await client->getJson(stelaFormsPath);
    QMap<QString, Json> forms;
    const auto items = reply.find("items");
    // A reply without an items array means no forms, not a failure.
    if (items == reply.end() || !items->is_array())
        co_return forms;
    for (const Json &item : *items) {
        // Entries that do not decode are skipped, and a repeated code keeps the last one.
        if (auto decoded = decodeSharedStelaForm(item))
            forms.insert(decoded->first, std::move(decoded->second));
    }
    co_return forms;
}

} // namespace

BackendSharedStelaFormStore::BackendSharedStelaFormStore(
    std::shared_ptr<BackendApiClient> client, QString updatedBy)
    : m_client(std::move(client))
    , m_updatedBy(std::move(updatedBy))
{
}

QCoro::Task<QMap<QString, Json>> BackendSharedStelaFormStore::loadAll()
{
    return loadSharedStelaForms(m_client);
}

QCoro::Task<Json> BackendSharedStelaFormStore::save(QString code, Json entry)
{
    // The cleaned form travels as JSON text inside the "form" field.
    const Json body { { "code", code },
        { "data",
            Json { { "code", code }, { "form", jsonDumpUtf8(StelaFormsSync::clean(entry)) },
                { "updatedBy", m_updatedBy } } } };
    return m_client->postJson(stelaFormsPath, body);
}

QCoro::Task<Json> BackendSharedStelaFormStore::remove(QString code)
{
    return m_client->postJson(stelaFormsPath + QStringLiteral("/remove"), Json { { "code", code } });
}

} // namespace lapidor
