/*
 * Reads and writes engraving templates over the REST client and turns the answers into
 * EngravingTemplate records. Lists go through getListDecoded with one shared decoder, while single
 * records are read from the JSON the server answers with. Two free functions prepare what goes
 * out: one filters the body of an update, the other builds the query of a list. Errors from the
 * client or from reading a record pass to the caller.
 */
#include "features/templates/data/template_backend_datasource.h"

#include "core/network/path_encoding.h"
#include "core/utils/uuid.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

const QString templatesPath = u"/engraving/templates"_s;

// The keys an update may send, in no particular order: the body keeps the caller's order.
constexpr std::string_view updatableTemplateKeys[] = { "category", "name", "text", "imageUrl",
    "tags", "popular", "sortOrder", "active", "deleted" };

QString templatePath(const QString &id)
{
    // The id is encoded on its own, after the slash is added, so that a separator inside an id
    // cannot split it into two path segments.
    return templatesPath + QLatin1Char('/') + encodePathSegment(id);
}

// Elements that are not objects are skipped; an object that does not read fails the list.
QList<EngravingTemplate> templatesFromList(const Json &answer)
{
    QList<EngravingTemplate> templates;
    for (const Json &element : answer) {
        if (element.is_object())
            templates << EngravingTemplate::fromJson(element);
    }
    return templates;
}

// A category given by its text form ("TemplateCategory.frame") goes out as its wire form.
Json categoryForServer(const Json &value)
{
    // A value that is not a text, such as null, goes out as it is.
    if (!value.is_string())
        return value;
    const QString text = asString(value);
    for (const TemplateCategory category : allTemplateCategories) {
        if (text == toString(category))
            return toJson(templateCategoryName(category));
    }
    // A text that matches no category's text form is passed on unchanged, so a value already in
    // its wire form survives and an unknown one is left for the server to judge.
    return value;
}

} // namespace

Json templateUpdateBody(const Json &changes)
{
    // Starts as an empty object, so changes that are not an object give {} and not a null body.
    Json body = Json::object();
    if (!changes.is_object())
        return body;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const std::string_view key = it.key();
        // Unknown keys are dropped without an error: {"name": "A", "id": "7", "sortOrder": 3}
        // becomes {"name": "A", "sortOrder": 3}. A listed key whose value is null is kept.
        if (std::ranges::find(updatableTemplateKeys, key) == std::end(updatableTemplateKeys))
            continue;
        body[it.key()] = key == "category" ? categoryForServer(it.value()) : it.value();
    }
    return body;
}

QueryParams templateListQuery(
    const std::optional<TemplateCategory> &category, const std::optional<QString> &search)
{
    QueryParams query;
    if (category)
        query.emplace_back(u"category"_s, templateCategoryName(*category));
    // Sent with or without the other filters: no category and the search "ros" give active=true,
    // search=ros.
    query.emplace_back(u"active"_s, u"true"_s);
    if (search && !search->isEmpty())
        query.emplace_back(u"search"_s, *search);
    return query;
}

TemplateBackendDatasource::TemplateBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the datasource may go while a call waits.

QCoro::Task<QList<EngravingTemplate>> TemplateBackendDatasource::getTemplates(
    std::optional<TemplateCategory> category, std::optional<QString> search)
{
    const auto client = m_client;
    co_return co_await client->getListDecoded(templatesPath, templateListQuery(category, search),
        [=](const Json &answer) { return templatesFromList(answer); });
}

QCoro::Task<QList<EngravingTemplate>> TemplateBackendDatasource::getPopularTemplates()
{
    const auto client = m_client;
    co_return co_await client->getListDecoded(templatesPath + u"/popular"_s, {},
        [=](const Json &answer) { return templatesFromList(answer); });
}

QCoro::Task<EngravingTemplate> TemplateBackendDatasource::getTemplate(QString id)
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(templatePath(id));
    co_return EngravingTemplate::fromJson(answer);
}

QCoro::Task<EngravingTemplate> TemplateBackendDatasource::createTemplate(
    CreateEngravingTemplateDto dto, QString idempotencyKey)
{
    const auto client = m_client;
    const Json answer = co_await client->postJson(
        templatesPath, dto.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    // The returned template is read from the server's answer, not from the dto, so it carries what
    // the server stored, its id included.
    co_return EngravingTemplate::fromJson(answer);
}

QCoro::Task<EngravingTemplate> TemplateBackendDatasource::createTemplate(
    CreateEngravingTemplateDto dto)
{
    // A fresh key per save: a resend of the same request makes one template.
    return createTemplate(std::move(dto), uuidV4());
}

QCoro::Task<EngravingTemplate> TemplateBackendDatasource::updateTemplate(QString id, Json changes)
{
    const auto client = m_client;
    // The body is filtered here, so callers may pass changes with more keys than the server takes.
    const Json answer = co_await client->putJson(templatePath(id), templateUpdateBody(changes));
    co_return EngravingTemplate::fromJson(answer);
}

QCoro::Task<void> TemplateBackendDatasource::deleteTemplate(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(templatePath(id));
}

} // namespace lapidor
