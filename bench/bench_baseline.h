#pragma once

// The bare sides the benches measure against, and how they sum up their runs.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "core/utils/json.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Cache rows (id, JSON text already in UTF-8) of one type inserted with one prepared
// statement, a commit per page of pageSize rows, as a synchronisation page is written.
inline void bareInsertCacheRows(SQLite::Database &db, const char *entityType,
    const std::vector<std::pair<std::string, std::string>> &rows, size_t pageSize)
{
    SQLite::Statement insert(db,
        R"(INSERT INTO "cached_entities" )"
        R"(("entity_type", "entity_id", "json_data", "synced_at") )"
        R"(VALUES (?, ?, ?, ?))");
    for (size_t first = 0; first < rows.size(); first += pageSize) {
        SQLite::Transaction transaction(db);
        const size_t end = std::min(rows.size(), first + pageSize);
        for (size_t i = first; i < end; ++i) {
            insert.bind(1, entityType);
            insert.bind(2, rows[i].first);
            insert.bind(3, rows[i].second);
            insert.bind(4, static_cast<int64_t>(1'767'225'600));
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
}

// The bare GET of a JSON answer with the manager: the bearer token, the answer read whole; a
// failure ends the bench.
inline QByteArray bareGet(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &token)
{
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("authorization", "Bearer " + token);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    const bool failed = reply->error() != QNetworkReply::NoError;
    reply->deleteLater();
    if (failed) {
        std::fprintf(stderr, "bare fetch failed: %s\n", qPrintable(url.toString()));
        std::exit(1);
    }
    return body;
}

// The bare pull of one change feed: each page fetched with the manager (GET feedUrl with limit
// and the last page's cursor id as afterId, the bearer token, the answer read whole), parsed
// with jsonParse, and its items written as they came (each item's JSON text under its id,
// one prepared statement, a commit per page); no mapping, checks or bookkeeping. Gives the
// number of rows written.
inline int bareFetchParseWrite(QNetworkAccessManager &manager, const QString &feedUrl,
    const QByteArray &token, int pageSize, SQLite::Database &db, const char *entityType)
{
    SQLite::Statement insert(db,
        R"(INSERT OR REPLACE INTO "cached_entities" )"
        R"(("entity_type", "entity_id", "json_data", "synced_at") )"
        R"(VALUES (?, ?, ?, ?))");
    int written = 0;
    std::string after;
    for (;;) {
        QUrl url(feedUrl);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("limit"), QString::number(pageSize));
        if (!after.empty())
            query.addQueryItem(QStringLiteral("afterId"), QString::fromStdString(after));
        url.setQuery(query);
        const lapidor::Json page = lapidor::jsonParse(bareGet(manager, url, token));
        SQLite::Transaction transaction(db);
        for (const lapidor::Json &item : page["items"]) {
            insert.bind(1, entityType);
            insert.bind(2, item["id"].get<std::string>());
            insert.bind(3, lapidor::jsonDumpUtf8(item));
            insert.bind(4, static_cast<int64_t>(1'767'225'600));
            insert.exec();
            insert.reset();
            ++written;
        }
        transaction.commit();
        if (!page.value("hasMore", false))
            return written;
        after = page["cursor"]["id"].get<std::string>();
    }
}

inline double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
