#pragma once

#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/utils/json.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// What the benches of offline reads share: a task run to its end on the event loop, and a
// report of each measured benchmark's median as a multiple of the baseline's, from Google
// Benchmark's repetitions or from interleaved pairs.

template <typename T> T runOnEventLoop(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<T> *out) -> QCoro::Task<void> {
        *out = co_await std::move(inner);
    }(std::move(task), &result);
    QEventLoop loop;
    while (!result)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*result);
}

// The longest time the thread's event loop went without turning while the task ran to its end:
// how long the UI would have been frozen. A zero timer notes every turn.
template <typename T> double longestLoopGapMs(QCoro::Task<T> task)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    runOnEventLoop(std::move(task));
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

// The console report, then "<name>: <median> ms, <baselineText>: <median> ms, ratio <r>x
// (medians of interleaved repetitions; goal: <goal>)" for each measured benchmark, against the
// one baseline or against its own.
class MedianRatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string measured;
        std::string baseline;
        std::string baselineText;
    };

    MedianRatioReporter(std::string baseline, std::string baselineText,
        std::vector<std::string> measured, std::string goal)
        : m_goal(std::move(goal))
    {
        for (std::string &name : measured)
            m_pairs.push_back({ std::move(name), baseline, baselineText });
    }
    MedianRatioReporter(std::vector<Pair> pairs, std::string goal)
        : m_pairs(std::move(pairs))
        , m_goal(std::move(goal))
    { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Pair &pair : m_pairs) {
            const auto base = m_medians.find(pair.baseline);
            const auto it = m_medians.find(pair.measured);
            if (base == m_medians.end() || base->second <= 0 || it == m_medians.end())
                continue;
            std::printf("%s: %.2f ms, %s: %.2f ms, ratio %.2fx (medians of interleaved "
                        "repetitions; goal: %s)\n",
                pair.measured.c_str(), it->second, pair.baselineText.c_str(), base->second,
                it->second / base->second, m_goal.c_str());
        }
    }

private:
    std::vector<Pair> m_pairs;
    std::string m_goal;
    std::map<std::string, double> m_medians;
};

// Each side's median and 90th percentile over the pairs, and the median of the ratios of the
// pairs' two times.
struct PairedFigures
{
    int pairs = 0;
    double measuredMs = 0;
    double baselineMs = 0;
    double measuredP90Ms = 0;
    double baselineP90Ms = 0;
    double ratio = 0;
};

// Times `pairs` runs of each side (after a few not counted), the two run back to back in an
// order drawn anew for every pair. A change in the machine's load then falls on both runs of a
// pair, and a run that a busy machine delayed (a thread woken late) moves a median by one
// place, where it moves the mean of a repetition by its whole delay.
inline PairedFigures interleavedPairs(
    const std::function<void()> &measured, const std::function<void()> &baseline, int pairs)
{
    constexpr int warmUp = 10;
    std::mt19937 random(std::random_device {}());
    std::bernoulli_distribution measuredFirst;
    const auto timed = [](const std::function<void()> &run) {
        QElapsedTimer clock;
        clock.start();
        run();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> measuredMs;
    std::vector<double> baselineMs;
    std::vector<double> ratios;
    for (int i = -warmUp; i < pairs; ++i) {
        double a = 0;
        double b = 0;
        if (measuredFirst(random)) {
            a = timed(measured);
            b = timed(baseline);
        } else {
            b = timed(baseline);
            a = timed(measured);
        }
        if (i < 0)
            continue;
        measuredMs.push_back(a);
        baselineMs.push_back(b);
        ratios.push_back(a / b);
    }
    const auto quantile = [](std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        return values[size_t(q * double(values.size() - 1) + 0.5)];
    };
    return { pairs, quantile(measuredMs, 0.5), quantile(baselineMs, 0.5), quantile(measuredMs, 0.9),
        quantile(baselineMs, 0.9), quantile(ratios, 0.5) };
}

// "<name>: <median> ms, <baselineText>: <median> ms, ratio <r>x (medians of <n> interleaved
// pairs; 90th percentiles <a> and <b> ms; goal: <goal>)"
inline void printPairedFigures(
    const PairedFigures &figures, const char *name, const char *baselineText, const char *goal)
{
    std::printf("%s: %.2f ms, %s: %.2f ms, ratio %.2fx (medians of %d interleaved pairs; 90th "
                "percentiles %.2f and %.2f ms; goal: %s)\n",
        name, figures.measuredMs, baselineText, figures.baselineMs, figures.ratio, figures.pairs,
        figures.measuredP90Ms, figures.baselineP90Ms, goal);
}

// A database file in a temporary folder holding `count` cached rows of one entity type, each
// made by jsonOf(i) and kept under its "id"; read by every benchmark of a run.
struct CachedRowsFile
{
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<lapidor::AppDatabase> database;

    CachedRowsFile(
        const QString &entityType, int count, const std::function<lapidor::Json(int)> &jsonOf)
    {
        path = dir.filePath(QStringLiteral("lapidor.db"));
        database = std::make_shared<lapidor::AppDatabase>(lapidor::createDatabaseConnection(path));
        QList<lapidor::CachedEntityInput> rows;
        for (int i = 0; i < count; ++i) {
            const lapidor::Json json = jsonOf(i);
            rows.append({ QString::fromStdString(json["id"].get<std::string>()),
                lapidor::jsonDumpString(json) });
        }
        runOnEventLoop([](std::shared_ptr<lapidor::AppDatabase> db, QString type,
                           QList<lapidor::CachedEntityInput> input) -> QCoro::Task<bool> {
            co_await db->upsertCachedEntities(type, std::move(input));
            co_return true;
        }(database, entityType, std::move(rows)));
    }
};
