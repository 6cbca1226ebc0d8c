#pragma once

#include "core/async/side_by_side.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lapidor {

// ---- Lists from outside, read record by record ----
// One bad record must not blank a list: the server, an older client or another tool may have
// written any single document.

// The list under `key` of an answer; none when the answer is no object or the member is
// missing or no list (lenient: never a type error).
const Json *jsonListMember(const Json &answer, std::string_view key);
// The same for an object member (a map keyed by id).
const Json *jsonObjectMember(const Json &answer, std::string_view key);

namespace detail {

// The one log line of a record left out of a list: "<what> <where> left out: <reason>".
void logLeftOutRecord(QStringView what, const QString &where, QStringView reason);
// "#3" or "#3 (id p7)" when the element names its id; no number for a negative index.
QString recordPlace(qsizetype index, const Json &element);
// The threads that read one long list side by side.
int parallelReaders();

template <typename Read, typename Where>
auto readRecordAt(Read &read, const Json &element, QStringView what, const Where &where)
    -> decltype(read(element))
{
    try {
        auto record = read(element);
        if (!record)
            logLeftOutRecord(what, where(), u"no usable record");
        return record;
    } catch (const TypeError &error) {
        logLeftOutRecord(what, where(), error.message());
    } catch (const FormatException &error) {
        logLeftOutRecord(what, where(), error.message());
    } catch (const nlohmann::json::exception &error) {
        logLeftOutRecord(what, where(), QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace detail

// One record of outside data: `read(element)` gives it or none. A read that gives none, or meets
// a value of the wrong type (TypeError, FormatException, a type error of the JSON library),
// gives none and a log line naming `what`.
template <typename Read>
auto readRecord(const Json &element, QStringView what, Read read) -> decltype(read(element))
{
    return detail::readRecordAt(
        read, element, what, [&element] { return detail::recordPlace(-1, element); });
}

// How a list treats the ids of its records. A record without an id (an empty `idOf`) is kept
// and never taken for a repeat, unless the list cannot use it without one.
struct RecordIds
{
    // A record without an id is unusable here (nothing could pick or name it): left out.
    bool required = false;
    // Of two records with the same id the later one stays, in the earlier one's place; by
    // default the first stays.
    bool laterWins = false;
};

// Gathers the records of one list from outside, element by element, in order. An element that
// `read` gives none for, or a mistyped one, is left out (readRecord); a repeated non-empty id
// keeps one record (RecordIds). Every record left out has one log line of the same form.
template <typename Record> class RecordCollector
{
public:
    explicit RecordCollector(QStringView what, RecordIds ids = {})
        : m_what(what)
        , m_ids(ids)
    { }

    template <typename Read, typename IdOf> void add(const Json &element, Read read, IdOf idOf)
    {
        const qsizetype index = m_index;
        const auto where = [index, &element] { return detail::recordPlace(index, element); };
        addRead(element, detail::readRecordAt(read, element, m_what, where), idOf);
    }

    // add() of an element whose record has been read already (detail::readRecordAt).
    template <typename IdOf>
    void addRead(const Json &element, std::optional<Record> record, IdOf idOf)
    {
        const qsizetype index = m_index++;
        if (!record)
            return;
        const QString id = idOf(*record);
        if (id.isEmpty()) {
            if (m_ids.required)
                detail::logLeftOutRecord(m_what, detail::recordPlace(index, element), u"no id");
            else
                keep(index, element, std::move(*record));
            return;
        }
        const auto seen = m_seen.constFind(id);
        if (seen != m_seen.cend()) {
            if (m_ids.laterWins) {
                detail::logLeftOutRecord(
                    m_what, m_places.at(*seen), u"repeated id, a later record replaces it");
                m_places[*seen] = detail::recordPlace(index, element);
                m_records[*seen] = std::move(*record);
            } else {
                detail::logLeftOutRecord(
                    m_what, detail::recordPlace(index, element), u"repeated id");
            }
            return;
        }
        m_seen.insert(id, m_records.size());
        keep(index, element, std::move(*record));
    }

    // The records kept so far.
    qsizetype size() const { return m_records.size(); }
    QList<Record> take() { return std::move(m_records); }

private:
    void keep(qsizetype index, const Json &element, Record &&record)
    {
        if (m_ids.laterWins)
            m_places.append(detail::recordPlace(index, element));
        m_records.append(std::move(record));
    }

    QStringView m_what;
    RecordIds m_ids;
    qsizetype m_index = 0;
    // Each non-empty id and the place of its record in m_records.
    QHash<QString, qsizetype> m_seen;
    // Where each kept record came from; kept only when a later record may replace it.
    QList<QString> m_places;
    QList<Record> m_records;
};

// The records of a list (RecordCollector): `read(element)` makes one record or gives none,
// `idOf(record)` gives its id. A missing list gives none.
template <typename Read, typename IdOf>
auto readRecords(const Json *list, QStringView what, Read read, IdOf idOf, RecordIds ids = {})
    -> QList<typename std::invoke_result_t<Read &, const Json &>::value_type>
{
    using Record = typename std::invoke_result_t<Read &, const Json &>::value_type;
    RecordCollector<Record> records(what, ids);
    if (list && list->is_array()) {
        for (const Json &element : *list)
            records.add(element, read, idOf);
    }
    return records.take();
}

// readRecords of a list of thousands, read by several threads: the elements in a few runs side
// by side (the calling thread takes one), each run under a LocalZoneMemo of its own, then
// gathered in order. The same records and log lines, though a mistyped element's may come out
// of order. read and idOf must be safe to run on several threads at once. A list too short for
// two runs is read on the calling thread alone.
template <typename Read, typename IdOf>
auto readRecordsInParallel(const Json *list, QStringView what, Read read, IdOf idOf,
    RecordIds ids = {}) -> QList<typename std::invoke_result_t<Read &, const Json &>::value_type>
{
    using Record = typename std::invoke_result_t<Read &, const Json &>::value_type;
    constexpr qsizetype leastRun = 200;
    const qsizetype count = list && list->is_array() ? qsizetype(list->size()) : 0;
    const int runs = int(std::min<qsizetype>(count / leastRun, detail::parallelReaders()));
    if (runs < 2)
        return readRecords(list, what, std::move(read), std::move(idOf), ids);
    std::vector<std::optional<Record>> records(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(runs));
    const auto readRun = [&](int run) {
        try {
            const LocalZoneMemo zone;
            const qsizetype end = count * (run + 1) / runs;
            for (qsizetype i = count * run / runs; i < end; ++i) {
                const Json &element = (*list)[std::size_t(i)];
                records[std::size_t(i)] = detail::readRecordAt(
                    read, element, what, [i, &element] { return detail::recordPlace(i, element); });
            }
        } catch (...) {
            failures[std::size_t(run)] = std::current_exception();
        }
    };
    runSideBySide(runs, readRun);
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    RecordCollector<Record> gathered(what, ids);
    for (qsizetype i = 0; i < count; ++i)
        gathered.addRead((*list)[std::size_t(i)], std::move(records[std::size_t(i)]), idOf);
    return gathered.take();
}

// The records of a map keyed by id: `read(key, value)` makes one record or gives none. An entry
// read gives none for, one with a value of the wrong type and one with an empty key are left
// out with a log line.
template <typename Read>
auto readKeyedRecords(const Json *map, QStringView what, Read read) -> QHash<QString,
    typename std::invoke_result_t<Read &, const QString &, const Json &>::value_type>
{
    using Record = typename std::invoke_result_t<Read &, const QString &, const Json &>::value_type;
    QHash<QString, Record> records;
    if (!map || !map->is_object())
        return records;
    for (const auto &[key, value] : map->items()) {
        const QString id = QString::fromStdString(key);
        const auto where = [&id] { return QLatin1Char('"') + id + QLatin1Char('"'); };
        if (id.isEmpty()) {
            detail::logLeftOutRecord(what, where(), u"no id");
            continue;
        }
        auto readEntry = [&read, &id](const Json &entry) { return read(id, entry); };
        if (std::optional<Record> record = detail::readRecordAt(readEntry, value, what, where))
            records.insert(id, std::move(*record));
    }
    return records;
}

// A value a record defines as never negative (a count, a budget): a negative one from outside
// reads as absent.
template <typename T> std::optional<T> absentWhenNegative(std::optional<T> value)
{
    if (value && *value < T(0))
        return std::nullopt;
    return value;
}

} // namespace lapidor
