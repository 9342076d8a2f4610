#pragma once
// The statistic the table reports: on a shared machine other work only ever
// adds time, so the fastest repetition is the least disturbed one.

#include <algorithm>
#include <vector>

namespace QRL {
namespace bench {

inline double fastestOf(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

}  // namespace bench
}  // namespace QRL

// BENCHMARK(f)->Name("case/phase/impl")->QRL_BENCH_STATS;
#define QRL_BENCH_STATS ComputeStatistics("min", &::QRL::bench::fastestOf)
