// The operator at the screen during the Calibrate menu's full test on the
// simulated rack (SimulatedHardware), for the tests and the benchmark that
// run the program: the rack's bench does what the requests ask (its drills
// in the rack file: "bench.cable_left_off = filter2"), they answer the
// questions and go through the "External Test" dialog; what they were
// shown is kept. Install Operator as the alerts' answer procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace FullTestOperator {

// The answers to "Connection test failed:".
inline constexpr int kGoOn = 2;
inline constexpr int kRepeat = 3;

struct Bench {
  // The bench's cable left off goes in at "Connection test failed:".
  bool plugOnFailure = false;
  int onFailure = kRepeat;
  bool abortExternalTest = false;
  // Steps queued as the choice of all probes or the active one comes up,
  // and as the status alert comes up (a snapshot of it, its answer).
  std::string atChoice;
  std::string atStatus;
  std::vector<std::string> statuses;
  int connectionFailures = 0;
  int externalDialogs = 0;
  // An alert answered by a click leaves the answer the seam queued for it.
  bool answerLeftOver = false;
};
extern Bench bench;

int Operator(std::string_view message);

}  // namespace FullTestOperator
