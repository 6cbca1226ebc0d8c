/*
 * Turns the bytes of one feed page into row changes plus the cursor and hasMore values. A bad
 * record costs only itself: its failure is caught inside the loop, while a page that cannot be
 * parsed throws before anything is decoded. Members of an unexpected kind count as absent.
 */
#include "core/offline/sync/sync_page.h"

#include "core/network/backend_api_client.h"
#include "core/utils/date_time.h"

namespace lapidor {

namespace {

std::optional<std::string> nonEmptyText(const Json &value)
{
    // The kind is tested first because get_ref throws on a value that is not a string.
    if (!value.is_string() || value.get_ref<const Json::string_t &>().empty())
        return std::nullopt;
    return value.get<std::string>();
}

// Unlike nonEmptyText, this keeps an empty string as a value.
std::optional<QString> textMember(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const Json::string_t &>());
}

} // namespace

SyncPage decodeSyncPage(const QByteArray &utf8Text, const EntitySyncHandler::Normalizer &normalize)
{
    Json page = BackendApiClient::parseJsonObject(utf8Text);
    SyncPage decoded;
    if (auto items = page.find("items"); items != page.end() && items->is_array()) {
        decoded.changes.reserve(items->size());
        const LocalZoneMemo zone; // records repeat their dates: one zone lookup each
        for (Json &element : *items) {
            // Such elements enter neither counter.
            if (!element.is_object())
                continue;
            const auto id = element.find("id");
            std::optional<std::string> entityId
                = id == element.end() ? std::nullopt : nonEmptyText(*id);
            if (!entityId) {
                ++decoded.skipped;
                continue;
            }
            // Counted before normalising, so a malformed record is in both counters: one good, one
            // malformed and one without an id give received 2, skipped 2.
            ++decoded.received;
            const auto deleted = element.find("deleted");
            // Only a boolean true deletes; a text "true" goes on to the normaliser.
            if (deleted != element.end() && deleted->is_boolean() && deleted->get<bool>()) {
                decoded.changes.push_back({ std::move(*entityId), std::nullopt });
                continue;
            }
            try {
                // The record is not read again: the normaliser may take its members.
                std::string json = jsonDumpUtf8(normalize(std::move(element)));
                // The id is moved only after normalising and dumping succeeded, so the catch block
                // can still name the record.
                decoded.changes.push_back({ std::move(*entityId), std::move(json) });
            } catch (const std::exception &e) {
                decoded.malformed.append(
                    { QString::fromStdString(*entityId), QString::fromUtf8(e.what()) });
                ++decoded.skipped;
            }
        }
    }
    // Unusable ids here are dropped uncounted. An id also present in items gets its deletion last.
    if (auto deletedIds = page.find("deletedIds");
        deletedIds != page.end() && deletedIds->is_array()) {
        for (const Json &element : *deletedIds)
            if (auto id = nonEmptyText(element))
                decoded.changes.push_back({ std::move(*id), std::nullopt });
    }
    if (const auto cursor = page.find("cursor"); cursor != page.end() && cursor->is_object()) {
        decoded.cursorIsObject = true;
        decoded.cursorId = textMember(*cursor, "id");
        decoded.cursorUpdatedAt = textMember(*cursor, "updatedAt");
    }
    const auto hasMore = page.find("hasMore");
    decoded.hasMore = hasMore != page.end() && hasMore->is_boolean() && hasMore->get<bool>();
    return decoded;
}

} // namespace lapidor
