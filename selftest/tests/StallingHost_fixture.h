// A simulated QRN 5+5 unit's lines as a loaded machine reaches them: after
// the program waited a short while (the hold's settling before a tracking
// drift's first reading, among others) its next conversion holds the
// program up kStall more on the virtual clock, as a host that lost the
// processor would be late. While armed, as often as it is given (every
// time when negative); longer waits (the tracking's return to the hold,
// the settling of a set-up) are not stalled. Given a window of its own, it
// stalls the first frame after waits of that length instead (the hold's
// word after the tracking's return to the hold).
#pragma once

#include <algorithm>
#include <atomic>

#include "foundation/platform/Clock.h"
#include "sim/QRN55SimWiring.h"

class StallingHost : public QRN55SimWiring {
 public:
  static constexpr double kStall = 0.01;
  static constexpr double kShortestPause = 0.005;
  static constexpr double kLongestPause = 0.02;

  explicit StallingHost(QRN55SimWiring& wiring, int stalls = -1, bool armed = true,
                        double shortestPause = kShortestPause, double longestPause = kLongestPause)
      : wiring_(wiring), stalls_(stalls), armed_(armed), shortestPause_(shortestPause), longestPause_(longestPause) {}
  void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
    wiring_.Frame(outputs, inputs);
    // A sweep's frames keep the instants it started with.
    const double pause = outputs.clock_seconds - last_;
    last_ = std::max(last_, outputs.clock_seconds);
    if (!armed_ || stalls_ == 0 || pause <= shortestPause_ || pause >= longestPause_) return;
    Platform::Advance(kStall);
    // The stall is the host's own lateness, no pause of the program.
    last_ += kStall;
    ++stalled_;
    if (stalls_ > 0) --stalls_;
  }
  std::uint8_t ClippingLines(double clock_seconds) override { return wiring_.ClippingLines(clock_seconds); }
  void Arm(bool armed) { armed_ = armed; }
  int Stalled() const { return stalled_; }

 private:
  QRN55SimWiring& wiring_;
  double last_ = 0.0;
  std::atomic<int> stalls_;
  std::atomic<bool> armed_;
  double shortestPause_;
  double longestPause_;
  std::atomic<int> stalled_{0};
};
