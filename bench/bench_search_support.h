#pragma once

// What the benches of an offline search beside a bare SQLiteCpp baseline share.

#include "bench_interleaved.h"

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Runs the task on the calling thread's event loop until it has a result.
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

// The console report, then each measured benchmark's median time as a multiple of the
// baseline's median, with the goal named.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string baseline, std::vector<std::string> measured, std::string goal)
        : m_baseline(std::move(baseline))
        , m_measured(std::move(measured))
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
        const auto base = m_medians.find(m_baseline);
        if (base == m_medians.end() || base->second <= 0)
            return;
        for (const std::string &name : m_measured) {
            const auto it = m_medians.find(name);
            if (it == m_medians.end())
                continue;
            std::printf("%s: %.2f ms, SQLiteCpp + nlohmann baseline: %.2f ms, ratio %.2fx "
                        "(medians of interleaved repetitions; goal: %s)\n",
                name.c_str(), it->second, base->second, it->second / base->second, m_goal.c_str());
        }
    }

private:
    std::string m_baseline;
    std::vector<std::string> m_measured;
    std::string m_goal;
    std::map<std::string, double> m_medians;
};
