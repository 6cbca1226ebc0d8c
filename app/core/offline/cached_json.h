#pragma once

#include "core/utils/json.h"

#include <QString>

#include <string>

namespace lapidor {

// Helpers of the local datasources that read cached JSON rows.

// Whether the cached record is a tombstone ("deleted" true): reads count it as absent.
bool isMarkedDeleted(const Json &json);

// Whether the member is a text equal to wanted.
bool jsonTextEquals(const Json &json, const char *key, const std::string &wanted);

// The member as the compact cache JSON writes it ("key":"value"), for
// AppDatabase::getCachedEntitiesMatchingJson.
QString cachedJsonMemberFragment(const char *key, const QString &value);

} // namespace lapidor
