// Every row of every table, under both kinds of arithmetic.
//
// For each number of steps from 2 to 32767 and each of its rows, computes
// the row's value with the floating-point unit and with the software
// arithmetic and compares them (the value and both stores), and counts what
// two shortcuts would give instead: IEEE double without the stores, and the
// extended format without the stores. Runs over every core, with a progress
// line on standard error.
//
//   build/tools/tabrix-sweep [first-pasos [last-pasos]]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "arith/row_value.hpp"

namespace {

using tabrix::arith::Arithmetic;
using tabrix::arith::ArithmeticKind;
using tabrix::arith::ComputeRowValue;
using tabrix::arith::RowValue;

constexpr Arithmetic kUnit{ArithmeticKind::UnitArithmetic, tabrix::arith::kControlWord387};
constexpr Arithmetic kSoftware{ArithmeticKind::SoftwareArithmetic,
                               tabrix::arith::kControlWordSoftware};

struct Counts {
  std::uint64_t rows = 0;
  std::uint64_t kindsDiffer = 0;      // unit and software differ anywhere
  std::uint64_t storesDiffer = 0;     // other bits in a store
  std::uint64_t doubleDiffers = 0;    // double without the stores
  std::uint64_t extendedDiffers = 0;  // extended without the stores
  std::uint64_t doubleMiddle127 = 0;
  std::uint64_t extendedMiddle127 = 0;
  std::uint64_t otherRowsDiffer = 0;     // a shortcut differing off the middle row
  std::uint64_t doubleStoresDiffer = 0;  // double with the two stores

  Counts& operator+=(const Counts& o) {
    rows += o.rows;
    kindsDiffer += o.kindsDiffer;
    storesDiffer += o.storesDiffer;
    doubleDiffers += o.doubleDiffers;
    extendedDiffers += o.extendedDiffers;
    doubleMiddle127 += o.doubleMiddle127;
    extendedMiddle127 += o.extendedMiddle127;
    otherRowsDiffer += o.otherRowsDiffer;
    doubleStoresDiffer += o.doubleStoresDiffer;
    return *this;
  }
};

int DoubleWithoutStores(int paso, int pasos) {
  double angle = paso * M_PI / (pasos - 1);
  return static_cast<int>(std::nearbyint((std::cos(angle) + 1) / 2 * 255));
}

// Keeps 40 significant bits, adding 1 when the first dropped bit is 1, as
// the store into the 6-byte real does.
double Store40(double x) {
  if (x == 0) return 0;
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // 0.5 <= m < 1
  double scaled = std::ldexp(m, 40);
  double kept = std::floor(scaled);
  if (scaled - kept >= 0.5) kept += 1;
  return std::ldexp(kept, exponent - 40);
}

int DoubleWithStores(int paso, int pasos) {
  double a = paso * M_PI / (pasos - 1);
  a = Store40(std::cos(a) + 1);
  a = Store40(a / 2 * 255);
  return static_cast<int>(std::nearbyint(a));
}

int ExtendedWithoutStores(int paso, int pasos) {
  const long double pi = 3.14159265358979323851280895940618620443274267017841339111328125L;
  long double a = static_cast<long double>(paso) * pi;
  a /= static_cast<long double>(pasos - 1);
  a = cosl(a) + 1.0L;
  a = a / 2.0L * 255.0L;
  return static_cast<int>(nearbyintl(a));
}

void SweepOne(int pasos, Counts& c) {
  const int middle = pasos % 2 == 1 ? (pasos - 1) / 2 : -1;
  bool doubleWrong = false;
  bool extendedWrong = false;
  for (int paso = 0; paso < pasos; ++paso) {
    auto p = static_cast<std::int16_t>(paso);
    auto n = static_cast<std::int16_t>(pasos);
    RowValue unit = ComputeRowValue(kUnit, p, n);
    RowValue soft = ComputeRowValue(kSoftware, p, n);
    ++c.rows;
    if (unit.valor != soft.valor || unit.error != soft.error) {
      if (c.kindsDiffer++ < 10) {
        std::fprintf(stderr, "\ndiffer: pasos %d paso %d unit %d software %d\n", pasos, paso,
                     unit.valor, soft.valor);
      }
    }
    if (!(unit.escala == soft.escala) || !(unit.cosPlusOne == soft.cosPlusOne)) ++c.storesDiffer;
    int d = DoubleWithoutStores(paso, pasos);
    int e = ExtendedWithoutStores(paso, pasos);
    if (DoubleWithStores(paso, pasos) != unit.valor) ++c.doubleStoresDiffer;
    if (d != unit.valor) {
      ++c.doubleDiffers;
      if (paso == middle)
        doubleWrong = true;
      else
        ++c.otherRowsDiffer;
    }
    if (e != unit.valor) {
      ++c.extendedDiffers;
      if (paso == middle)
        extendedWrong = true;
      else
        ++c.otherRowsDiffer;
    }
  }
  if (doubleWrong) ++c.doubleMiddle127;
  if (extendedWrong) ++c.extendedMiddle127;
}

}  // namespace

int main(int argc, char** argv) {
  int first = argc > 1 ? std::atoi(argv[1]) : 2;
  int last = argc > 2 ? std::atoi(argv[2]) : 32767;
  if (first < 2 || last > 32767 || first > last) {
    std::fprintf(stderr, "usage: %s [first-pasos [last-pasos]], 2 <= first <= last <= 32767\n",
                 argv[0]);
    return 2;
  }
  unsigned threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  // Each worker takes the counts in ascending order, so the "first" lists of
  // a worker are ascending; they are merged below.
  std::atomic<int> next{first};
  std::atomic<std::uint64_t> rowsDone{0};
  const auto lo = static_cast<std::uint64_t>(first);
  const auto hi = static_cast<std::uint64_t>(last);
  const std::uint64_t totalRows = (hi * (hi + 1) - (lo - 1) * lo) / 2;
  std::vector<Counts> counts(threads);
  std::vector<std::vector<int>> doubleFirst(threads), extendedFirst(threads);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (;;) {
        // Largest counts first keeps the cores busy to the end.
        int k = next.fetch_add(1);
        if (k > last) return;
        int pasos = last - (k - first);
        Counts one;
        SweepOne(pasos, one);
        counts[t] += one;
        if (one.doubleMiddle127) doubleFirst[t].push_back(pasos);
        if (one.extendedMiddle127) extendedFirst[t].push_back(pasos);
        rowsDone += one.rows;
      }
    });
  }
  std::thread progress([&] {
    while (rowsDone.load() < totalRows) {
      std::fprintf(stderr, "\r%" PRIu64 " of %" PRIu64 " rows (%.1f%%)", rowsDone.load(), totalRows,
                   100.0 * static_cast<double>(rowsDone.load()) / static_cast<double>(totalRows));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  for (auto& th : pool) th.join();
  progress.join();
  std::fprintf(stderr, "\r%" PRIu64 " of %" PRIu64 " rows (100%%)\n", rowsDone.load(), totalRows);

  Counts all;
  std::vector<int> dFirst, eFirst;
  for (unsigned t = 0; t < threads; ++t) {
    all += counts[t];
    dFirst.insert(dFirst.end(), doubleFirst[t].begin(), doubleFirst[t].end());
    eFirst.insert(eFirst.end(), extendedFirst[t].begin(), extendedFirst[t].end());
  }
  std::sort(dFirst.begin(), dFirst.end());
  std::sort(eFirst.begin(), eFirst.end());
  std::printf("pasos %d to %d: %" PRIu64 " rows\n", first, last, all.rows);
  std::printf("unit and software give other values on %" PRIu64 " rows\n", all.kindsDiffer);
  std::printf("unit and software store other bits in escala on %" PRIu64 " rows\n",
              all.storesDiffer);
  std::printf("double without the stores differs on %" PRIu64 " rows: the middle row of %" PRIu64
              " odd counts gives 127",
              all.doubleDiffers, all.doubleMiddle127);
  for (std::size_t i = 0; i < dFirst.size() && i < 8; ++i)
    std::printf("%s%d", i ? ", " : " (first ", dFirst[i]);
  std::printf("%s\n", dFirst.empty() ? "" : ")");
  std::printf("extended without the stores differs on %" PRIu64 " rows: the middle row of %" PRIu64
              " odd counts gives 127",
              all.extendedDiffers, all.extendedMiddle127);
  for (std::size_t i = 0; i < eFirst.size() && i < 8; ++i)
    std::printf("%s%d", i ? ", " : " (first ", eFirst[i]);
  std::printf("%s\n", eFirst.empty() ? "" : ")");
  std::printf("a shortcut differs off the middle rows on %" PRIu64 " rows\n", all.otherRowsDiffer);
  std::printf("double with the two stores differs on %" PRIu64 " rows\n", all.doubleStoresDiffer);
  return all.kindsDiffer == 0 ? 0 : 1;
}
