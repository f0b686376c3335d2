#include "round_rows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace bench {

namespace {

struct Spread {
  double median = 0, low = 0, high = 0;
};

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
    const char* form = s.high < 10 ? "%.2f (%.2f-%.2f)" : "%.1f (%.1f-%.1f)";
    std::snprintf(out, sizeof out, form, s.median, s.low, s.high);
    return std::string(out);
  };
  std::printf("  %-40s Tarvik %-30s anchor %-30s ratio %5.2fx  %s\n", what, text(t).c_str(), text(a).c_str(),
              a.median != 0 ? t.median / a.median : 0.0, unit);
}

}  // namespace bench
