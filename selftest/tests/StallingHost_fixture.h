// A simulated QRN 5+5 unit's lines as a loaded machine reaches them: after
// the program waited a short while (the hold's settling before a tracking
// drift's first reading, among others) its next conversion holds the
// program up kStall (or the stall it is given) more on the virtual clock,
// as a host that lost the processor would be late: the conversion is taken
// on time, the program goes on late. While armed, as often as it is given
// (every time when negative); longer waits (the tracking's return to the
// hold, the settling of a set-up) are not stalled. Given a window of its
// own and told to wait for a word, it stalls instead the first frame after
// waits of that length that plays the amplifier a new word (the hold's
// word after the tracking's return to the hold): the word goes out on
// time, the program learns late that it has.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "foundation/platform/Clock.h"
#include "sim/QRN55SimWiring.h"

class StallingHost : public QRN55SimWiring {
 public:
  static constexpr double kStall = 0.01;
  static constexpr double kShortestPause = 0.005;
  static constexpr double kLongestPause = 0.02;

  explicit StallingHost(QRN55SimWiring& wiring, int stalls = -1, bool armed = true,
                        double shortestPause = kShortestPause, double longestPause = kLongestPause,
                        double stall = kStall, bool onNewWord = false)
      : wiring_(wiring),
        stalls_(stalls),
        armed_(armed),
        shortestPause_(shortestPause),
        longestPause_(longestPause),
        stall_(stall),
        onNewWord_(onNewWord) {}
  void Frame(const QRN55SimOutputs& outputs, QRN55SimInputs& inputs) override {
    wiring_.Frame(outputs, inputs);
    // A sweep's frames keep the instants it started with.
    const double pause = outputs.clock_seconds - last_;
    last_ = std::max(last_, outputs.clock_seconds);
    const bool newWord = outputs.tlv_digital != word_;
    word_ = outputs.tlv_digital;
    if (pause > shortestPause_ && pause < longestPause_) {
      due_ = armed_ && stalls_ != 0;
    } else if (!onNewWord_) {
      due_ = false;
    }
    if (!due_ || (onNewWord_ && !newWord)) return;
    due_ = false;
    Platform::Advance(stall_);
    // The stall is the host's own lateness, no pause of the program.
    last_ += stall_;
    ++stalled_;
    if (stalls_ > 0) --stalls_;
  }
  std::uint8_t ClippingLines(double clock_seconds) override { return wiring_.ClippingLines(clock_seconds); }
  void Arm(bool armed) { armed_ = armed; }
  int Stalled() const { return stalled_; }

 private:
  QRN55SimWiring& wiring_;
  double last_ = 0.0;
  std::uint16_t word_ = 0;
  // A pause of the window has passed while armed, and the frame to stall
  // has not come yet.
  bool due_ = false;
  std::atomic<int> stalls_;
  std::atomic<bool> armed_;
  double shortestPause_;
  double longestPause_;
  double stall_;
  bool onNewWord_;
  std::atomic<int> stalled_{0};
};
