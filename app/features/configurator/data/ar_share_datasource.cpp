/*
 * Uploads a GLB model to the server, turns the reply into an id and a public link, and deletes the
 * model again by that id. publish() reports refusals as ArShareException with a text ready for the
 * user, while remove() answers with true or false. The provider derives the origin for fallback
 * links from the same client that does the uploading.
 */
#include "features/configurator/data/ar_share_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/path_encoding.h"

#include <QLoggingCategory>

namespace lapidor {

Q_LOGGING_CATEGORY(lcArShare, "lapidor.configurator.ar_share", QtWarningMsg)

namespace {

const QString arSharePath = QStringLiteral("/ar-share");

} // namespace

ArShareBackendDatasource::ArShareBackendDatasource(
    std::shared_ptr<BackendApiClient> client, QString viewerBase)
    : m_client(std::move(client))
    , m_viewerBase(std::move(viewerBase))
{
}

// Sizes are counted in units of 1024 * 1024 bytes, so 33554432 bytes read as 32.0.
QString arShareTooLargeMessage(qint64 size)
{
    const double mib = double(size) / (1024.0 * 1024.0);
    return QStringLiteral("Модель слишком тяжёлая для AR-выгрузки: ") + QString::number(mib, 'f', 1)
        + QStringLiteral(" МБ (максимум ~31 МБ). Упростите сцену и попробуйте снова.");
}

// Statuses with a remedy of their own get their own text; another one, such as 500, falls through
// to the general message with its number.
QString arShareStatusMessage(int status)
{
    if (status == 401 || status == 403)
        return QStringLiteral("AR-выгрузка недоступна: сессия не авторизована. Войдите и повторите.");
    if (status == 413)
        return QStringLiteral("Сервер отклонил модель: слишком большой файл. Упростите сцену и попробуйте снова.");
    return QStringLiteral("AR-выгрузка не удалась (HTTP ") + QString::number(status)
        + QStringLiteral("). Проверьте связь и повторите.");
}

QCoro::Task<ArShareHandle> ArShareBackendDatasource::publish(QByteArray glb)
{
    // Refused before any request: the server would only read the whole body to say no.
    if (glb.size() > arShareMaxBytes)
        throw ArShareException(arShareTooLargeMessage(glb.size()));
    // Kept alive by the coroutine frame, whatever happens to the datasource meanwhile.
    const std::shared_ptr<BackendApiClient> client = m_client;
    const QString viewerBase = m_viewerBase;
    Json reply;
    // Only the client's BackendApiException is reworded here; other exceptions travel to the
    // awaiting caller unchanged.
    try {
        reply = co_await client->uploadMultipart(arSharePath, std::move(glb),
            QStringLiteral("monument.glb"), QStringLiteral("model/gltf-binary"));
    } catch (const BackendApiException &error) {
        throw ArShareException(arShareStatusMessage(error.statusCode()));
    }
    // An upload without an id counts as failed, because remove() could not name the model
    // afterwards.
    const std::optional<QString> id = jsonNonEmptyText(reply, "id");
    if (!id)
        throw ArShareException(
            QStringLiteral("AR-выгрузка не удалась: сервер не вернул идентификатор модели."));
    // A missing or blank link falls back to the viewer address built from the id, which is encoded
    // to stay a single path segment.
    QString url = jsonNonEmptyText(reply, "url").value_or(QString()).trimmed();
    if (url.isEmpty())
        url = viewerBase + QStringLiteral("/ar/") + encodePathSegment(*id);
    co_return ArShareHandle { *id, url };
}

QCoro::Task<bool> ArShareBackendDatasource::remove(ArShareHandle handle)
{
    // A local copy, so the client outlives the datasource while the request is suspended.
    const std::shared_ptr<BackendApiClient> client = m_client;
    try {
        co_await client->deleteResource(arSharePath + QLatin1Char('/') + encodePathSegment(handle.id));
        co_return true;
    } catch (const BackendApiException &error) {
        if (error.statusCode() == 404)
            co_return true; // gone already: expired, or removed by the server
        qCCritical(lcArShare).noquote() << "AR: не удалось удалить модель " + handle.id << error.toString();
    } catch (...) {
        // Catches whatever else is thrown, so the caller gets false and needs no handler of its
        // own.
        qCCritical(lcArShare).noquote() << "AR: не удалось удалить модель " + handle.id
                                        << describeError(std::current_exception());
    }
    co_return false;
}

QString deriveBase(const QString &backendBaseUrl)
{
    QString base = backendBaseUrl;
    // Slashes go first, or "/api/" would not match the suffix below. "host/api//" becomes
    // "host/api" and then "host", while "host/api/v1" is left as it is.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.endsWith(QLatin1String("/api")))
        base.chop(4);
    return base;
}

const Provider<std::shared_ptr<ArShareDatasource>> arShareDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<ArShareDatasource> {
        // The origin of the server the client calls, so that fallback links and the allowed
        // links of "Открыть" always name the server that holds the model.
        std::shared_ptr<BackendApiClient> client = ref.watch(backendApiClientProvider);
        // The base must be read before the next line moves the client away.
        const QString viewerBase = deriveBase(client->baseUrl());
        return std::make_shared<ArShareBackendDatasource>(std::move(client), viewerBase);
    },
    "arShareDatasourceProvider"
};

} // namespace lapidor
