/*
 * Reads a benchmark's arguments and prints its results as text. For each figure, Row fetches both
 * sides' rounds from values_, SpreadOf reduces them to median and range, and the ratio is Tarvik's
 * median over the anchor's.
 */
#include "round_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

void PrintHeading(int readers, int connected, int rounds, const std::string& loadAtStart) {
  std::printf("\n%d readers (%d connected), medians of %d interleaved rounds (lowest-highest), load %s at the start, "
              "%s at the end\n",
              readers, connected, rounds, loadAtStart.c_str(), LoadAverage().c_str());
}

RunArguments ParseRunArguments(int argc, char** argv, std::vector<int> readers) {
  RunArguments a;
  // Text that is no number reads as 0 and so becomes one round.
  if (argc > 1) a.rounds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) a.seconds = std::atof(argv[2]);
  for (int i = 3; i < argc; ++i) a.counts.push_back(std::atoi(argv[i]));
  if (a.counts.empty()) a.counts = std::move(readers);
  return a;
}

namespace {

struct Spread {
  double median = 0, low = 0, high = 0;
};

// Takes a copy, so sorting leaves the stored rounds in order. An even count takes the upper
// middle: 1, 2, 3, 4 gives 3.
Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  f >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void Rounds::Row(const std::string& figure, const char* what, const char* unit) const {
  auto of = [&](Side side) {
    const auto it = values_[side].find(figure);
    return it == values_[side].end() ? Spread{} : SpreadOf(it->second);
  };
  const Spread t = of(kTarvik), a = of(kAnchor);
  // Small figures (a CPU share near zero) keep two decimals.
  auto text = [](const Spread& s) {
    char out[64];
    // The highest value picks the form for all three numbers: 9.5 prints two decimals, 12 one.
    const char* form = s.high < 10 ? "%.2f (%.2f-%.2f)" : "%.1f (%.1f-%.1f)";
    std::snprintf(out, sizeof out, form, s.median, s.low, s.high);
    return std::string(out);
  };
  // A side without rounds prints zeros, and a zero anchor median gives ratio 0.00 instead of a
  // division by zero.
  std::printf("  %-40s Tarvik %-30s anchor %-30s ratio %5.2fx  %s\n", what, text(t).c_str(), text(a).c_str(),
              a.median != 0 ? t.median / a.median : 0.0, unit);
}

}  // namespace bench
