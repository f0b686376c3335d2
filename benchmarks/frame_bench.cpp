// What a request costs: building an 8-character frame next to zeroing the
// 160000-byte transmit buffer, which each request used to pay. Prints both
// and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/cBioProtocol.h"
#include "transport/cMidiaController.h"

namespace {

void BuildEightCharacterFrame(benchmark::State& state) {
  tarvik::cMidiaController media;  // no transport: measures the build only
  auto protocol = std::make_unique<tarvik::cBioProtocol>(&media);
  uint8_t address = 0;
  for (auto _ : state) {
    protocol->SendCommand(address++, 0x00);
    benchmark::DoNotOptimize(protocol->TransmitBuffer().Data());
  }
}
BENCHMARK(BuildEightCharacterFrame);

void BuildSixtyFourByteBannerFrame(benchmark::State& state) {
  tarvik::cMidiaController media;
  auto protocol = std::make_unique<tarvik::cBioProtocol>(&media);
  std::vector<uint8_t> banner(64, ' ');
  for (auto _ : state) {
    protocol->SendBlock(0x01, 0x26, banner.data(), 64);
    benchmark::DoNotOptimize(protocol->TransmitBuffer().Data());
  }
}
BENCHMARK(BuildSixtyFourByteBannerFrame);

void ZeroWholeBuffer(benchmark::State& state) {
  std::vector<uint8_t> buffer(tarvik::FrameBuffer::kSize, 1);
  for (auto _ : state) {
    std::memset(buffer.data(), 0, buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ZeroWholeBuffer);

// Console output, then the ratio of the zeroing to the 8-character build.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double build = nanoseconds_["BuildEightCharacterFrame"];
    const double zero = nanoseconds_["ZeroWholeBuffer"];
    if (build > 0 && zero > 0)
      std::printf("\nbuild an 8-character frame: %.1f ns\nzero 160000 bytes:          %.1f ns\nratio zeroing/build:        %.0fx\n",
                  build, zero, zero / build);
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
