#pragma once

#include "core/utils/json.h"
#include "support/fake_backend.h"

#include <QList>
#include <QStringList>

#include <mutex>

namespace lapidor::test {

// The server's site visits as GET /api/site-visits lists them: those planned from the query's
// "from" up to its "to", compared as the texts the client sends. Every period asked is noted.
struct SiteVisitsListing
{
    std::mutex mutex;
    QList<Json> visits;
    QStringList periods; // "from|to" of every list asked

    void serveList(FakeBackend &server)
    {
        server.on(QStringLiteral("GET"), QStringLiteral("/api/site-visits"),
            [this](const RecordedRequest &request) {
                std::lock_guard lock(mutex);
                const QString from = request.queryValue(QStringLiteral("from")).value_or(QString());
                const QString to = request.queryValue(QStringLiteral("to")).value_or(QString());
                periods << from + u'|' + to;
                Json items = Json::array();
                for (const Json &visit : std::as_const(visits)) {
                    const QString at = asString(visit["plannedAt"]);
                    if (at >= from && at < to)
                        items.push_back(visit);
                }
                return FakeReply::json(Json { { "items", items } });
            });
    }

    void add(Json visit)
    {
        std::lock_guard lock(mutex);
        visits.append(std::move(visit));
    }
};

} // namespace lapidor::test
