/*
 * Makes test fingerprints by arithmetic and compares them. FingerImage draws soft blobs and a
 * ridge-like wave from the finger's number, then shifts and roughens them by the press; FeaturesOf
 * reduces an image to 20 x 20 cell averages; Distance compares two such sets, and Threshold gives
 * the limit for a level. Nothing is kept between calls, so the same numbers yield the same image.
 */
#include "simulated_finger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace substitute {

namespace {

// A small deterministic generator: the same seed, the same fingers.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 31 bits are returned, since the low bits of such a generator repeat after short
    // cycles.
    return static_cast<uint32_t>(state >> 33);
  }
  double Unit() { return (Next() % 10000) / 10000.0; }
};

}  // namespace

std::vector<uint8_t> FingerImage(uint32_t finger, uint32_t press, uint32_t width, uint32_t height) {
  Random shape(finger + 1);
  struct Blob {
    double x, y, r, a;
  };
  std::vector<Blob> blobs(8);
  for (Blob& b : blobs) {
    b.x = shape.Unit() * width;
    b.y = shape.Unit() * height;
    b.r = (0.12 + 0.15 * shape.Unit()) * std::min(width, height);
    b.a = (shape.Unit() < 0.5 ? -1 : 1) * (60 + 60 * shape.Unit());
  }
  const double period = 7 + 3 * shape.Unit(), angle = shape.Unit() * 3.14159;
  // A second generator, so that the press changes only shift and noise while the finger's shape
  // stays the same.
  Random take(finger * 7919ull + press + 17);
  const double dx = static_cast<double>(take.Next() % 7) - 3, dy = static_cast<double>(take.Next() % 7) - 3;
  std::vector<uint8_t> image(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const double px = x - dx, py = y - dy;
      double v = 128;
      for (const Blob& b : blobs) {
        const double d2 = ((px - b.x) * (px - b.x) + (py - b.y) * (py - b.y)) / (b.r * b.r);
        v += b.a * std::exp(-d2);
      }
      v += 25 * std::sin((px * std::cos(angle) + py * std::sin(angle)) * 6.2832 / period);
      v += static_cast<double>(take.Next() % 21) - 10;  // noise of the press
      // Clamped first, because converting an out-of-range double to a byte is undefined.
      image[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  return image;
}

Features FeaturesOf(const uint8_t* image, uint32_t width, uint32_t height) {
  std::vector<double> mean(kFeatureBytes, 0);
  for (size_t cy = 0; cy < kGrid; ++cy)
    for (size_t cx = 0; cx < kGrid; ++cx) {
      // 260 pixels give cells 13 wide; an image narrower than 20 still gets at least one column in
      // each cell.
      const size_t x0 = cx * width / kGrid, x1 = std::max(x0 + 1, (cx + 1) * width / kGrid);
      const size_t y0 = cy * height / kGrid, y1 = std::max(y0 + 1, (cy + 1) * height / kGrid);
      double sum = 0;
      size_t n = 0;
      for (size_t y = y0; y < y1 && y < height; ++y)
        for (size_t x = x0; x < x1 && x < width; ++x, ++n) sum += image[y * width + x];
      mean[cy * kGrid + cx] = n ? sum / static_cast<double>(n) : 0;
    }
  const auto [low, high] = std::minmax_element(mean.begin(), mean.end());
  // A flat image would divide by zero; with a span of 1 it becomes all zeros.
  const double span = std::max(1.0, *high - *low);
  Features f(kFeatureBytes);
  for (size_t i = 0; i < kFeatureBytes; ++i) f[i] = static_cast<uint8_t>(std::lround((mean[i] - *low) * 255 / span));
  return f;
}

uint32_t Distance(const Features& a, const Features& b) {
  // 255 is above every threshold, so features of the wrong size never match.
  if (a.size() != kFeatureBytes || b.size() != kFeatureBytes) return 255;
  uint32_t best = 255;
  for (int sy = -2; sy <= 2; ++sy)
    for (int sx = -2; sx <= 2; ++sx) {
      uint64_t sum = 0, n = 0;
      for (int y = 0; y < static_cast<int>(kGrid); ++y)
        for (int x = 0; x < static_cast<int>(kGrid); ++x) {
          const int bx = x + sx, by = y + sy;
          // Cells shifted off the grid are left out of the mean; a shift of two both ways still
          // compares 18 x 18 = 324.
          if (bx < 0 || by < 0 || bx >= static_cast<int>(kGrid) || by >= static_cast<int>(kGrid)) continue;
          sum += static_cast<uint64_t>(std::abs(a[y * kGrid + x] - b[by * kGrid + bx]));
          ++n;
        }
      best = std::min(best, static_cast<uint32_t>(sum / std::max<uint64_t>(n, 1)));
    }
  return best;
}

uint32_t Threshold(uint32_t securityLevel) {
  const uint32_t level = std::clamp<uint32_t>(securityLevel, 1, 9);
  return 30 - 2 * level;  // 28 at the lowest level, 12 at the highest
}

uint8_t Quality(const Features& f) {
  if (f.empty()) return 0;
  double mean = 0, spread = 0;
  for (uint8_t v : f) mean += v;
  mean /= static_cast<double>(f.size());
  for (uint8_t v : f) spread += std::abs(v - mean);
  spread /= static_cast<double>(f.size());
  // A mean deviation of 40 gives quality 60; from 67 up it is 100.
  return static_cast<uint8_t>(std::clamp(spread * 1.5, 0.0, 100.0));
}

}  // namespace substitute
