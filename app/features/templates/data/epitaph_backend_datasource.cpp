#include "features/templates/data/epitaph_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/utils/errors.h"

#include <cmath>

namespace lapidor {

namespace {

// A whole count from a number, fractions cut off; 0 when the key is missing.
qint64 serverCount(const Json &object)
{
    const auto it = object.find("count");
    if (it == object.end() || it->is_null())
        return 0;
    const double count = std::trunc(asNum(*it));
    // A count no list can have is as unreadable as a text in its place.
    if (!(std::fabs(count) < 9.0e18))
        throw TypeError(QStringLiteral("Key \"count\": %1 is out of range").arg(count));
    return qint64(count);
}

} // namespace

EpitaphBackendDatasource::EpitaphBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<EpitaphListResult> EpitaphBackendDatasource::list(
    std::optional<QString> category, QString languageCode)
{
    // The client leaves out empty values: no category and no language are not sent.
    co_return co_await m_client->getListDecoded(QStringLiteral("/epitaph"),
        { { QStringLiteral("category"), category }, { QStringLiteral("lang"), languageCode },
            { QStringLiteral("active"), QStringLiteral("true") } },
        [=](const Json &answer) {
            EpitaphListResult result;
            for (const Json &element : answer) {
                if (element.is_object())
                    result.items.append(element);
            }
            return result;
        });
}

QCoro::Task<QList<Json>> EpitaphBackendDatasource::getCategories()
{
    co_return co_await m_client->getListDecoded(
        QStringLiteral("/epitaph/categories"), {}, [=](const Json &answer) {
            QList<Json> categories;
            for (const Json &element : answer) {
                if (!element.is_object())
                    continue;
                const auto name = element.find("category");
                if (name == element.end() || name->is_null())
                    continue;
                categories.append(epitaphCategoryObject(asString(*name), serverCount(element)));
            }
            return categories;
        });
}

} // namespace lapidor
