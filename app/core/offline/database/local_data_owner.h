#pragma once

#include "core/offline/database/app_database.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

// Whose data the local database holds: "<tenant id>/<user id>" of the session that last used
// it, in a plain file beside the database file ("<file>.owner"; no secret in it). A session
// that ends without a wipe (the server refused it) keeps its unsent changes for the same
// user's next sign-in; a sign-in of anyone else wipes first. A database without a file
// (in memory) has no owner. Reading a missing or empty file gives none.
QCoro::Task<std::optional<QString>> readLocalDataOwner(std::shared_ptr<AppDatabase> database);
QCoro::Task<void> writeLocalDataOwner(std::shared_ptr<AppDatabase> database, QString owner);
QCoro::Task<void> removeLocalDataOwner(std::shared_ptr<AppDatabase> database);

// The owner text of a session.
QString localDataOwnerKey(const QString &tenantId, const QString &userId);

} // namespace lapidor
