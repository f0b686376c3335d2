// The rows of the server benchmarks: for each figure, Tarvik's median over
// the rounds and the anchor's, from the same run, their ratio, and each
// side's spread (lowest to highest round); and the machine's load.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

// The load average over 1, 5 and 15 minutes, as /proc/loadavg has it.
std::string LoadAverage();

// The heading of one reader count's rows, with the load at its start and now.
void PrintHeading(int readers, int connected, int rounds, const std::string& loadAtStart);

// The server benchmarks' command line: [rounds=3] [seconds=1] [readers...],
// the reader counts `readers` when none are named.
struct RunArguments {
  int rounds = 3;
  double seconds = 1.0;
  std::vector<int> counts;
};
RunArguments ParseRunArguments(int argc, char** argv, std::vector<int> readers);

class Rounds {
 public:
  enum Side { kTarvik = 0, kAnchor = 1 };
  void Add(Side side, const std::string& figure, double value) { values_[side][figure].push_back(value); }
  // Prints `figure` as the row `what`, in `unit`.
  void Row(const std::string& figure, const char* what, const char* unit) const;

 private:
  std::map<std::string, std::vector<double>> values_[2];
};

}  // namespace bench
