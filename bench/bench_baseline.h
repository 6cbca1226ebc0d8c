#pragma once

// The bare sides the benches measure against, and how they sum up their runs.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <cstdint>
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

inline double benchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
