#pragma once

#include "core/offline/database/app_database.h"
#include "core/offline/sync/sync_handlers.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace lapidor {

// One page of a type's change feed, decoded: the row changes to write and what steers the
// walk. Made off the UI thread (see decodeSyncPage); only this crosses to it.
struct SyncPage
{
    // In page order: each record normalised, or its deletion; then the page's deletedIds.
    std::vector<CacheRowChange> changes;
    int received = 0; // records with an id, deletions included
    int skipped = 0; // records without an id, and malformed ones
    QList<QPair<QString, QString>> malformed; // id, why: for the log
    bool cursorIsObject = false;
    std::optional<QString> cursorId; // the cursor's id when it is a text
    std::optional<QString> cursorUpdatedAt; // the cursor's time when it is a text
    bool hasMore = false;
};

// Parses a change-feed page (UTF-8 JSON text, an object) and normalises its records with the
// type's normaliser. Throws as BackendApiClient::parseJsonObject does for a page that is not
// a JSON object; a record that fails to normalise is skipped. Runs on any thread.
SyncPage decodeSyncPage(const QByteArray &utf8Text, const EntitySyncHandler::Normalizer &normalize);

} // namespace lapidor
