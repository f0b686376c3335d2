// The substitute SDK's fingerprints: synthetic images of fingers (each
// finger distinct, each press of it slightly shifted and noisy), the
// 400-byte features computed from any 8-bit image, and their comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace substitute {

constexpr size_t kGrid = 20;                   // features: 20 x 20 cells
constexpr size_t kFeatureBytes = kGrid * kGrid;  // 400
using Features = std::vector<uint8_t>;

// Press `press` of finger `finger` as a width x height 8-bit image.
std::vector<uint8_t> FingerImage(uint32_t finger, uint32_t press, uint32_t width, uint32_t height);

// The mean brightness of each cell, stretched to 0-255.
Features FeaturesOf(const uint8_t* image, uint32_t width, uint32_t height);

// How unlike two feature sets are: the least mean difference of the cells
// over shifts of up to two cells. Presses of one finger stay below 12,
// different fingers above 20 (measured over 30 fingers).
uint32_t Distance(const Features& a, const Features& b);

// The largest distance still accepted at a security level (1 to 9).
uint32_t Threshold(uint32_t securityLevel);

// A quality 0-100 of a press, from the spread of its features.
uint8_t Quality(const Features& f);

}  // namespace substitute
