// The procedure guard on the path without failure, against the same work unguarded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/checked.h"
#include "services/handler.h"

namespace {

// The sines scaled by 1000 stay within -1000 to 1000, far inside the 32-bit range, so no
// conversion overflows and both benchmarks get identical input.
std::vector<double> values(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<double>(i)) * 1000.0;
  return v;
}

void BM_Unguarded(benchmark::State& state) {
  auto v = values(4096);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (double x : v) sum += vorel::toInt32(x);
    // Without this use of the sum the compiler could drop the whole loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

void BM_GuardedEveryStep(benchmark::State& state) {
  auto v = values(4096);
  for (auto _ : state) {
    // Built once per pass, so its setup cost is spread over 4096 guarded steps.
    vorel::Handler h("DatenAnzeigen # ");
    std::int64_t sum = 0;
    for (double x : v) h([&] { sum += vorel::toInt32(x); });
    benchmark::DoNotOptimize(sum);
  }
  // Counts conversions, 4096 per pass, so the rates compare directly.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.size()));
}

BENCHMARK(BM_Unguarded);
BENCHMARK(BM_GuardedEveryStep);

}  // namespace

BENCHMARK_MAIN();
