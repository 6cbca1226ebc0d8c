// Decoding one 500-item page of the catalogue's change feed as the pull does it (parse,
// normalise, write each row's JSON text: decodeSyncPage with the catalogue's normaliser, on
// the database thread in the program), beside a bare nlohmann::json::parse of the same bytes.
// The two sides alternate, each pair in swapped order from the last; the figures are medians.
// Run: build-rel/bench/lapidor_bench_sync_page [pairs]
#include "bench_item.h"
#include "core/offline/sync/sync_handlers.h"
#include "core/offline/sync/sync_page.h"
#include "core/utils/json.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace lapidor;

namespace {

constexpr int pageSize = 500;

// A page as the server sends it: every item key, Cyrillic texts, nested maps, a cursor.
QByteArray pageText()
{
    Json items = Json::array();
    for (int i = 0; i < pageSize; ++i) {
        const std::string id = "item-" + std::to_string(100000 + i);
        items.push_back(benchCatalogItem(id, i));
    }
    const Json page { { "items", std::move(items) }, { "deletedIds", Json::array() },
        { "hasMore", true },
        { "cursor", { { "updatedAt", "2025-06-01T10:00:00.000Z" }, { "id", "item-100499" } } } };
    return jsonDump(page);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class F> double microseconds(F &&run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
    const QByteArray text = pageText();
    const auto normalize = defaultSyncHandlers()->entity(QStringLiteral("catalog_item"))->normalize;

    size_t sink = 0;
    const auto pull = [&] {
        const SyncPage page = decodeSyncPage(text, normalize);
        sink += page.changes.size() + page.changes.back().jsonData->size();
    };
    const auto bare = [&] {
        const nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end());
        sink += parsed.size();
    };
    for (int i = 0; i < 5; ++i) { // warm-up
        pull();
        bare();
    }
    std::vector<double> pullTimes, bareTimes, ratios;
    for (int i = 0; i < pairs; ++i) {
        double p = 0, b = 0;
        if (i % 2) {
            p = microseconds(pull);
            b = microseconds(bare);
        } else {
            b = microseconds(bare);
            p = microseconds(pull);
        }
        pullTimes.push_back(p);
        bareTimes.push_back(b);
        ratios.push_back(p / b);
    }
    std::printf("sync page of %d items, %lld bytes, %d interleaved pairs\n", pageSize,
        static_cast<long long>(text.size()), pairs);
    std::printf("decode as the pull does: median %.0f us; bare nlohmann::json::parse: median "
                "%.0f us\n",
        median(pullTimes), median(bareTimes));
    std::printf("ratio %.2f (median of the pairs' ratios; goal: at most 2.00)\n", median(ratios));
    return sink == 0 ? 1 : 0;
}
