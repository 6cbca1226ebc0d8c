#pragma once

// Readers of the values of a lead document, its history entries and activities, shared by
// every lead record so that they all read the same way.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace lapidor {

// A text member trimmed and cut to a sane length; none when it is missing, not a text or
// blank. Never a type error.
std::optional<QString> leadText(const Json &object, std::string_view key);

// A date member: ISO-8601 text with or without a zone; none for anything else or text that
// does not parse.
std::optional<DateTime> leadDate(const Json &object, std::string_view key);

// A number member cut to an integer towards zero; none when missing or null. Anything else,
// and a number outside the integer range, is a TypeError.
std::optional<qint64> leadTruncatedInt(const Json &object, std::string_view key);

// A date as the lead document stores it: ISO-8601 text (no zone for local times).
Json leadDateJson(const DateTime &time);
Json leadDateJson(const std::optional<DateTime> &time);

// A copy of the document with every member of fields put in: an existing key keeps its place
// and takes the new value, a new key goes last, every other key stays as it was.
Json mergeLeadFields(Json document, const Json &fields);

} // namespace lapidor
