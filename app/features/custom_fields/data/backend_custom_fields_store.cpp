/*
 * Carries custom field definitions, record values and change logs between the app and the server
 * as JSON over the REST client. The class methods are thin: each hands a copy of the shared client
 * and its arguments to a free coroutine, which builds the request and converts the answer. Reads
 * return that coroutine's task directly, so failures reach the caller unchanged, while writes pass
 * theirs through rejectAsArgument. Nothing is stored between calls except the client pointer.
 */
#include "features/custom_fields/data/backend_custom_fields_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"

namespace lapidor {

namespace {

const QString fieldsPath = QStringLiteral("/custom-fields/fields");
const QString valuesPath = QStringLiteral("/custom-fields/values");
const QString logPath = QStringLiteral("/custom-fields/log");

// Shared by the values and log reads, so both name a record to the server in the same way.
QueryParams recordQuery(CustomFieldEntity entity, const QString &recordId)
{
    return { { QStringLiteral("entity"), customFieldEntityCode(entity) },
        { QStringLiteral("entityId"), recordId } };
}

// The client is taken by value here and in the coroutines below: the coroutine frame then owns a
// reference, and the request can finish even if the store is destroyed meanwhile.
QCoro::Task<QList<CustomField>> readFields(std::shared_ptr<BackendApiClient> client)
{
    co_return co_await client->getListDecoded(fieldsPath, {}, [=](const Json &list) {
        QList<CustomField> fields;
        for (const Json &element : list) {
            if (!element.is_object())
                continue;
            // A definition without an id is still read and gets an empty one; fromMap decides
            // whether the rest is usable.
            const QString id = jsonOptString(element, "id").value_or(QString());
            if (std::optional<CustomField> field = CustomField::fromMap(id, element))
                fields.append(std::move(*field));
        }
        return fields;
    });
}

QCoro::Task<CustomValues> readValues(
    std::shared_ptr<BackendApiClient> client, CustomFieldEntity entity, QString recordId)
{
    const Json answer = co_await client->getJson(valuesPath, recordQuery(entity, recordId));
    CustomValues values;
    const auto member = answer.find("values");
    // An answer without a "values" object means a record with no values, not a failure.
    if (member == answer.end() || !member->is_object())
        co_return values;
    for (const auto &[key, value] : member->items()) {
        // Numbers, booleans and nulls are skipped, since CustomValues holds text only.
        if (value.is_string())
            values.insert(QString::fromStdString(key), asString(value));
    }
    co_return values;
}

QCoro::Task<QList<CustomValueChange>> readLog(
    std::shared_ptr<BackendApiClient> client, CustomFieldEntity entity, QString recordId)
{
    co_return co_await client->getListDecoded(
        logPath, recordQuery(entity, recordId), [=](const Json &list) {
            QList<CustomValueChange> changes;
            for (const Json &element : list) {
                if (!element.is_object())
                    continue;
                // The time is parsed here and passed in separately; a missing or unreadable one
                // leaves the entry in the log without a time.
                const std::optional<QString> at = jsonOptString(element, "at");
                changes.append(CustomValueChange::fromMap(
                    element, at ? DateTime::tryParse(*at) : std::nullopt));
            }
            return changes;
        });
}

QCoro::Task<void> postField(std::shared_ptr<BackendApiClient> client, CustomField field)
{
    Json body { { "id", field.id } };
    // The map needs a name of its own: items() only refers to it, and a temporary would be gone
    // before the loop body ran.
    const Json map = field.toMap();
    // toMap writes no "id" key, so this copy cannot overwrite the id set above.
    for (const auto &[key, value] : map.items())
        body[key] = value;
    co_await client->postJson(fieldsPath, body);
}

QCoro::Task<void> removeField(std::shared_ptr<BackendApiClient> client, QString fieldId)
{
    // The id is encoded before joining because it has to stay a single segment of the path.
    co_await client->deleteResource(fieldsPath + QLatin1Char('/') + encodePathSegment(fieldId));
}

QCoro::Task<void> postValues(std::shared_ptr<BackendApiClient> client, CustomFieldEntity entity,
    QString recordId, CustomValues values, QList<CustomValueChange> changes)
{
    // Starting from an explicit object makes a record without values go out as {} rather than
    // null; the explicit array below does the same for an empty change list.
    Json valueMap = Json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        valueMap[it.key().toStdString()] = it.value();
    Json changeList = Json::array();
    for (const CustomValueChange &change : changes)
        changeList.push_back(change.toMap());
    const Json body {
        { "entity", customFieldEntityCode(entity) },
        { "entityId", recordId },
        { "values", valueMap },
        { "changes", changeList },
    };
    co_await client->postJson(valuesPath, body);
}

} // namespace

BackendCustomFieldsStore::BackendCustomFieldsStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<CustomField>> BackendCustomFieldsStore::fields()
{
    return readFields(m_client);
}

QCoro::Task<CustomValues> BackendCustomFieldsStore::values(
    CustomFieldEntity entity, QString recordId)
{
    return readValues(m_client, entity, std::move(recordId));
}

QCoro::Task<QList<CustomValueChange>> BackendCustomFieldsStore::log(
    CustomFieldEntity entity, QString recordId)
{
    return readLog(m_client, entity, std::move(recordId));
}

QCoro::Task<void> BackendCustomFieldsStore::saveField(CustomField field)
{
    // The field is moved into the coroutine's own parameter, so nothing refers to this call's
    // arguments once it has returned.
    return rejectAsArgument(postField(m_client, std::move(field)));
}

QCoro::Task<void> BackendCustomFieldsStore::deleteField(QString fieldId)
{
    return rejectAsArgument(removeField(m_client, std::move(fieldId)));
}

QCoro::Task<void> BackendCustomFieldsStore::saveValues(CustomFieldEntity entity, QString recordId,
    CustomValues values, QList<CustomValueChange> changes)
{
    return rejectAsArgument(
        postValues(m_client, entity, std::move(recordId), std::move(values), std::move(changes)));
}

} // namespace lapidor
