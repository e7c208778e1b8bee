// Rows per second of ComputeRowValue under both kinds of arithmetic, beside
// a plain double cosine loop as the floor.
//
//   cmake -S . -B build-bench -DTABRIX_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench -j && build-bench/bench/tabrix-bench

#include <benchmark/benchmark.h>

#include <cmath>

#include "arith/row_value.hpp"

namespace {

using tabrix::arith::Arithmetic;
using tabrix::arith::ArithmeticKind;

constexpr std::int16_t kPasos = 4096;

void RowValues(benchmark::State& state, Arithmetic arith) {
  std::int16_t paso = 0;
  for (auto _ : state) {
    auto row = tabrix::arith::ComputeRowValue(arith, paso, kPasos);
    benchmark::DoNotOptimize(row);
    if (++paso == kPasos) paso = 0;
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Unit(benchmark::State& state) {
  RowValues(state, {ArithmeticKind::UnitArithmetic, tabrix::arith::kControlWord387});
}
void BM_Software(benchmark::State& state) {
  RowValues(state, {ArithmeticKind::SoftwareArithmetic, tabrix::arith::kControlWordSoftware});
}

// The floor: the same value in double, without the stores.
void BM_DoubleCosine(benchmark::State& state) {
  int paso = 0;
  for (auto _ : state) {
    double a = paso * M_PI / (kPasos - 1);
    int v = static_cast<int>(std::nearbyint((std::cos(a) + 1) / 2 * 255));
    benchmark::DoNotOptimize(v);
    if (++paso == kPasos) paso = 0;
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Unit);
BENCHMARK(BM_Software);
BENCHMARK(BM_DoubleCosine);

}  // namespace

BENCHMARK_MAIN();
