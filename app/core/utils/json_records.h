#pragma once

#include "core/async/side_by_side.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QHash>
#include <QList>
#include <QSet>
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

void logSkippedRecord(QStringView what, const QString &where, const QString &reason);
void logDroppedRecord(QStringView what, const QString &where, QStringView why);
// "#3" or "#3 (id p7)" when the element names its id; no number for a negative index.
QString recordPlace(qsizetype index, const Json &element);
// The threads that read one long list side by side.
int parallelReaders();

template <typename Read, typename Where>
auto readRecordAt(Read &read, const Json &element, QStringView what, const Where &where)
    -> decltype(read(element))
{
    try {
        return read(element);
    } catch (const TypeError &error) {
        logSkippedRecord(what, where(), error.message());
    } catch (const FormatException &error) {
        logSkippedRecord(what, where(), error.message());
    } catch (const nlohmann::json::exception &error) {
        logSkippedRecord(what, where(), QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace detail

// One record of outside data: `read(element)` gives it or none. A read that meets a value of
// the wrong type (TypeError, FormatException, a type error of the JSON library) gives none and
// a log line naming `what`.
template <typename Read>
auto readRecord(const Json &element, QStringView what, Read read) -> decltype(read(element))
{
    return detail::readRecordAt(
        read, element, what, [&element] { return detail::recordPlace(-1, element); });
}

// Gathers the records of one list from outside, element by element, in order: an element that
// `read` gives none for is left out, a mistyped one is skipped with a log line (readRecord), a
// record without an id (an empty `idOf`) is dropped and a repeated id keeps its first record.
template <typename Record> class RecordCollector
{
public:
    explicit RecordCollector(QStringView what)
        : m_what(what)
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
            detail::logDroppedRecord(m_what, detail::recordPlace(index, element), u"no id");
            return;
        }
        if (m_seen.contains(id)) {
            detail::logDroppedRecord(m_what, detail::recordPlace(index, element), u"repeated id");
            return;
        }
        m_seen.insert(id);
        m_records.append(std::move(*record));
    }

    // The records kept so far.
    qsizetype size() const { return m_records.size(); }
    QList<Record> take() { return std::move(m_records); }

private:
    QStringView m_what;
    qsizetype m_index = 0;
    QSet<QString> m_seen;
    QList<Record> m_records;
};

// The records of a list (RecordCollector): `read(element)` makes one record or gives none,
// `idOf(record)` gives its id. A missing list gives none.
template <typename Read, typename IdOf>
auto readRecords(const Json *list, QStringView what, Read read, IdOf idOf)
    -> QList<typename std::invoke_result_t<Read &, const Json &>::value_type>
{
    using Record = typename std::invoke_result_t<Read &, const Json &>::value_type;
    RecordCollector<Record> records(what);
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
auto readRecordsInParallel(const Json *list, QStringView what, Read read, IdOf idOf)
    -> QList<typename std::invoke_result_t<Read &, const Json &>::value_type>
{
    using Record = typename std::invoke_result_t<Read &, const Json &>::value_type;
    constexpr qsizetype leastRun = 200;
    const qsizetype count = list && list->is_array() ? qsizetype(list->size()) : 0;
    const int runs = int(std::min<qsizetype>(count / leastRun, detail::parallelReaders()));
    if (runs < 2)
        return readRecords(list, what, std::move(read), std::move(idOf));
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
    RecordCollector<Record> gathered(what);
    for (qsizetype i = 0; i < count; ++i)
        gathered.addRead((*list)[std::size_t(i)], std::move(records[std::size_t(i)]), idOf);
    return gathered.take();
}

// The records of a map keyed by id: `read(key, value)` makes one record or gives none. A value
// of the wrong type skips its entry with a log line; an empty key is dropped.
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
        if (id.isEmpty())
            continue;
        auto readEntry = [&read, &id](const Json &entry) { return read(id, entry); };
        const auto where = [&id] { return QLatin1Char('"') + id + QLatin1Char('"'); };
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
