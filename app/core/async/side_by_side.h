#pragma once

#include <thread>
#include <vector>

namespace lapidor {

// Runs run(0) … run(runs - 1) at once, run(0) on the calling thread and each other on a thread
// of its own, and returns when all have ended. run must not throw: a run keeps its failure for
// the caller to look at after.
template <class Run> void runSideBySide(int runs, const Run &run)
{
    std::vector<std::thread> helpers;
    helpers.reserve(runs > 1 ? std::size_t(runs - 1) : 0);
    for (int index = 1; index < runs; ++index)
        helpers.emplace_back([&run, index] { run(index); });
    run(0);
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace lapidor
