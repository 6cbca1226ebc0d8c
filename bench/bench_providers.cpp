// Benchmarks of the provider container. Run: build/bench/lapidor_bench
#include "core/state/providers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <deque>

using namespace lapidor;

namespace {

class Source : public Notifier<int>
{
public:
    int build(Ref &) override { return 0; }
    void set(int v) { setState(v); }
};

const NotifierProvider<Source> sourceProvider{[] { return std::make_shared<Source>(); }};

// A chain of providers, each watching the one before it.
std::deque<Provider<int>> &chain(int length)
{
    static std::deque<Provider<int>> links;
    while (int(links.size()) < length) {
        const int index = int(links.size());
        links.emplace_back([index](Ref &ref) {
            if (index == 0)
                return ref.watch(sourceProvider) + 1;
            return ref.watch(links[index - 1]) + 1;
        });
    }
    return links;
}

// Changing the source of a watched chain rebuilds every link and notifies the listener.
void BM_WatchedChainRebuild(benchmark::State &state)
{
    const int length = int(state.range(0));
    auto &links = chain(length);
    ProviderContainer container;
    int seen = 0;
    auto sub = container.listen(links[length - 1], [&](const int &v) { seen = v; });
    auto source = container.read(sourceProvider.notifier());
    int value = 0;
    for (auto _ : state) {
        source->set(++value);
        benchmark::DoNotOptimize(seen);
    }
    if (seen != value + length)
        state.SkipWithError("chain did not propagate");
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_WatchedChainRebuild)->Arg(10)->Arg(100);

// Invalidating the root of an unlistened chain drops it; the next read rebuilds it all.
void BM_InvalidatedChainRead(benchmark::State &state)
{
    const int length = int(state.range(0));
    auto &links = chain(length);
    ProviderContainer container;
    for (auto _ : state) {
        container.invalidate(sourceProvider);
        for (auto &link : links)
            container.invalidate(link);
        benchmark::DoNotOptimize(container.read(links[length - 1]));
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_InvalidatedChainRead)->Arg(10)->Arg(100);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
