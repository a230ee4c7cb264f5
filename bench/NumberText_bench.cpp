// Number texts against the C library they are built on: Decode::Scientific
// and Decode::Fixed against snprintf, Encode::Real against strtod, on the
// same values in one process. What matters is the ratio printed at the end
// (our time / the C library's time), not the absolute times.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/RunTimes.h"
#include "foundation/Decode.h"
#include "foundation/Encode.h"

namespace {

// Each benchmark walks one fixed set of 256 values per iteration, so a peer pair does the same
// work and their times can be divided. The value and text tables are built on first use and then
// shared. After the runs, PrintRatios looks the times up by benchmark name and prints one line per
// pair.
constexpr int kValues = 256;
constexpr int kScientificWidth = 15;  // 9 significant digits
constexpr int kFixedWidth = 20;
constexpr int kFixedDecimals = 6;

using Text = std::array<char, 64>;

// Log-uniform magnitudes with random signs. Fixed values stay below 1e9 so
// that every one of them fits its field and none falls back to Scientific.
std::vector<double> Values(double lowExponent, double highExponent) {
  // The fixed seed restarts the sequence on each call, so both value sets come from the same
  // draws, scaled to their own exponent range.
  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> exponent(lowExponent, highExponent);
  std::vector<double> values;
  for (int i = 0; i < kValues; ++i) {
    const double x = std::pow(10.0, exponent(random));
    // Signs alternate by index, so exactly 128 of the 256 values are negative.
    values.push_back(i % 2 == 0 ? x : -x);
  }
  return values;
}

const std::vector<double>& ScientificValues() {
  static const std::vector<double> values = Values(-300.0, 300.0);
  return values;
}

const std::vector<double>& FixedValues() {
  // The largest magnitude is about 7.9e8: nine digits, a point, six decimals and a sign take 17 of
  // the 20 columns.
  static const std::vector<double> values = Values(-3.0, 8.9);
  return values;
}

const std::vector<Text>& RealTexts() {
  static const std::vector<Text> texts = [] {
    std::vector<Text> result;
    for (const double x : ScientificValues()) {
      Text text{};
      // 17 significant digits are enough to identify any double. The longest text here has 24
      // characters, such as a negative value with a three-digit exponent, and fits the 64 with its
      // terminator.
      std::snprintf(text.data(), text.size(), "%.17G", x);
      result.push_back(text);
    }
    return result;
  }();
  return texts;
}

void DecodeScientific(benchmark::State& state) {
  Text text{};
  for (auto _ : state) {
    for (const double x : ScientificValues()) {
      text[0] = '\0';
      Decode::Scientific(x, text, kScientificWidth);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void SnprintfScientific(benchmark::State& state) {
  Text text{};
  for (auto _ : state) {
    for (const double x : ScientificValues()) {
      // The 7 columns taken off are sign, leading digit, point and a four-character exponent,
      // leaving 8 decimals. The width is only a minimum: a negative value with a three-digit
      // exponent takes 16 characters.
      std::snprintf(text.data(), text.size(), "%*.*E", kScientificWidth, kScientificWidth - 7, x);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void DecodeFixed(benchmark::State& state) {
  Text text{};
  for (auto _ : state) {
    for (const double x : FixedValues()) {
      text[0] = '\0';
      Decode::Fixed(x, text, kFixedWidth, kFixedDecimals);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void SnprintfFixed(benchmark::State& state) {
  Text text{};
  for (auto _ : state) {
    for (const double x : FixedValues()) {
      std::snprintf(text.data(), text.size(), "%*.*f", kFixedWidth, kFixedDecimals, x);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void EncodeReal(benchmark::State& state) {
  for (auto _ : state) {
    for (const Text& text : RealTexts()) {
      double x = 0.0;
      // Both the returned result and the parsed value are kept alive, so the compiler cannot drop
      // the conversion.
      benchmark::DoNotOptimize(Encode::Real(text, x));
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const Text& text : RealTexts()) {
      char* end = nullptr;
      benchmark::DoNotOptimize(std::strtod(text.data(), &end));
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(DecodeScientific);
BENCHMARK(SnprintfScientific);
BENCHMARK(DecodeFixed);
BENCHMARK(SnprintfFixed);
BENCHMARK(EncodeReal);
BENCHMARK(Strtod);

struct Pair {
  const char* ours;
  const char* peer;
};

// The names must match the registered functions exactly, as they are the lookup keys; a misspelt
// one silently loses its row.
constexpr std::array<Pair, 3> kPairs = {{
    {"DecodeScientific", "SnprintfScientific"},
    {"DecodeFixed", "SnprintfFixed"},
    {"EncodeReal", "Strtod"},
}};

void PrintRatios(const RunTimes& times) {
  std::printf("\n%-18s %12s %-20s %12s %8s\n", "ours", "ns/item", "peer", "ns/item", "ratio");
  for (const Pair& pair : kPairs) {
    // Seconds gives the time of one iteration, which covers 256 values: 25.6 us becomes 100 ns per
    // item.
    const double ours = times.Seconds(pair.ours) * 1e9 / kValues;
    const double peer = times.Seconds(pair.peer) * 1e9 / kValues;
    // A benchmark filtered out on the command line reads as 0, so its pair is skipped rather than
    // divided by zero.
    if (ours <= 0.0 || peer <= 0.0) continue;
    std::printf("%-18s %12.1f %-20s %12.1f %8.2f\n", pair.ours, ours, pair.peer, peer, ours / peer);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, PrintRatios); }
