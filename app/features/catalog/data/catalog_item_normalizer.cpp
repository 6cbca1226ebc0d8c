#include "features/catalog/data/catalog_item_normalizer.h"

#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_record_fields.h"

#include <algorithm>
#include <array>
#include <limits>

namespace lapidor {

namespace {

using namespace catalog::detail;

// The record is not one the quick path writes as it is: the item's own reading converts it
// (a real for an integer) or throws naming the key.
struct NotPlain
{ };

bool isAbsent(const Json *value)
{
    return !value || value->is_null();
}

// ---- Whether a value reads as the field's type without conversion ----

bool plain(const Json *value, Presence, const QString &)
{
    return value && value->is_string();
}

bool plain(const Json *value, Presence, const std::optional<QString> &)
{
    return isAbsent(value) || value->is_string();
}

bool plain(const Json *value, Presence presence, double)
{
    return value ? value->is_number() || (value->is_null() && presence == Presence::Defaulted)
                 : presence == Presence::Defaulted;
}

bool plain(const Json *value, Presence, const std::optional<double> &)
{
    return isAbsent(value) || value->is_number();
}

bool plain(const Json *value, Presence presence, bool)
{
    return value ? value->is_boolean() || (value->is_null() && presence == Presence::Defaulted)
                 : presence == Presence::Defaulted;
}

bool plain(const Json *value, Presence presence, const std::optional<qint64> &)
{
    if (isAbsent(value))
        return presence == Presence::Defaulted;
    return value->is_number_integer()
        && (!value->is_number_unsigned()
            || value->get<Json::number_unsigned_t>()
                <= Json::number_unsigned_t(std::numeric_limits<qint64>::max()));
}

bool plain(const Json *value, Presence, const QStringList &)
{
    if (isAbsent(value))
        return true;
    return value->is_array()
        && std::all_of(value->begin(), value->end(), [](const Json &e) { return e.is_string(); });
}

bool plain(const Json *value, Presence, const std::optional<Json> &)
{
    return isAbsent(value) || value->is_object();
}

// ---- The cached value, taken from the record's member when there is one ----

Json take(Json *value, const QString &)
{
    return std::move(*value);
}

Json take(Json *value, const std::optional<QString> &)
{
    return isAbsent(value) ? Json(nullptr) : std::move(*value);
}

Json take(Json *value, double fallback)
{
    return Json(isAbsent(value) ? fallback : value->get<double>());
}

Json take(Json *value, const std::optional<double> &)
{
    return isAbsent(value) ? Json(nullptr) : Json(value->get<double>());
}

Json take(Json *value, bool fallback)
{
    return Json(isAbsent(value) ? fallback : value->get<bool>());
}

Json take(Json *value, const std::optional<qint64> &)
{
    return isAbsent(value) ? Json(nullptr) : Json(value->get<qint64>());
}

Json take(Json *value, const QStringList &fallback)
{
    return isAbsent(value) ? writeField(fallback) : std::move(*value);
}

Json take(Json *value, const std::optional<Json> &)
{
    return isAbsent(value) ? Json(nullptr) : std::move(*value);
}

// The record's members in the order the item writes them, found first and checked, then
// moved into the cached form; nothing is taken from a record that is not plain.
class ItemBuilder
{
public:
    explicit ItemBuilder(Json &record)
        : m_members(record.get_ref<Json::object_t &>())
    { }

    Json build()
    {
        const CatalogItem defaults;
        m_found[0] = find("id");
        if (!plain(m_found[0], Presence::Required, defaults.id))
            throw NotPlain();
        int index = 1;
        forEachSharedItemField(
            [&](const char *name, Presence presence, const auto &field) {
                Json *value = find(name);
                if (!plain(value, presence, field))
                    throw NotPlain();
                m_found[index++] = value;
            },
            defaults);
        const std::string createdAt = timeText("createdAt");
        const std::string updatedAt = timeText("updatedAt");

        Json item = Json::object();
        auto &members = item.get_ref<Json::object_t &>();
        members.reserve(fieldCount);
        // Keys are known to be distinct: appended without the map's search.
        members.emplace_back("id", take(m_found[0], defaults.id));
        index = 1;
        forEachSharedItemField(
            [&](const char *name, Presence, const auto &field) {
                members.emplace_back(name, take(m_found[index++], field));
            },
            defaults);
        members.emplace_back("createdAt", createdAt);
        members.emplace_back("updatedAt", updatedAt);
        return item;
    }

private:
    static constexpr int fieldCount = 27;

    // The server sends the keys in the item's order: the next member is tried first.
    Json *find(std::string_view key)
    {
        if (m_next < m_members.size()) {
            auto &member = *(m_members.begin() + qsizetype(m_next)); // the map hides the vector's []
            if (member.first == key) {
                ++m_next;
                return &member.second;
            }
        }
        const auto it = std::find_if(m_members.begin(), m_members.end(),
            [key](const auto &member) { return member.first == key; });
        if (it == m_members.end())
            return nullptr;
        m_next = size_t(it - m_members.begin()) + 1;
        return &it->second;
    }

    std::string timeText(std::string_view key)
    {
        const Json *value = find(key);
        if (!value || !value->is_string())
            throw NotPlain();
        const auto &text = value->get_ref<const Json::string_t &>();
        const auto time
            = DateTime::tryParse(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (!time)
            throw NotPlain();
        return time->toIso8601().toStdString();
    }

    Json::object_t &m_members;
    size_t m_next = 0;
    std::array<Json *, fieldCount - 2> m_found {};
};

} // namespace

Json normalizeCatalogItem(Json record)
{
    if (record.is_object()) {
        try {
            return ItemBuilder(record).build();
        } catch (const NotPlain &) {
            // Nothing was taken from the record yet.
        }
    }
    return CatalogItem::fromJson(record).toJson();
}

} // namespace lapidor
