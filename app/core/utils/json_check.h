#pragma once

#include "core/utils/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lapidor {

// Reads the text as jsonParse does, with the same errors, without building the value: for an
// answer that must be JSON but is not used. Gives the kind of the top-level value.
Json::value_t jsonCheck(QByteArrayView text, int maxDepth = jsonMaxDepth);

// jsonCheck for a caller that reads one member of the answer: with the kind, the text value of
// the top-level object's member `key` (the last one when the key repeats, as jsonParse keeps
// it); none when there is no such text.
struct JsonCheckedMember
{
    Json::value_t kind;
    std::optional<std::string> text;
};
JsonCheckedMember jsonCheckMember(
    QByteArrayView text, std::string_view key, int maxDepth = jsonMaxDepth);

namespace detail {

// jsonParse by the JSON library's own reader alone: the value or error jsonParse promises, at
// several times the cost. jsonParse falls back to it for every text its fast reader refuses.
Json jsonParseStepwise(QByteArrayView text, int maxDepth = jsonMaxDepth);

} // namespace detail

} // namespace lapidor
