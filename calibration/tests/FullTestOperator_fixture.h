// The operator at the bench during the Calibrate menu's full test on the
// simulated rack (SimulatedHardware), for the tests and the benchmark that
// run the program: they plug the cables the "External Test" dialog lists
// (but the one they forget), pull them when asked, move the model circuit
// as the requests ask and answer the questions; what they were shown is
// kept. Install Operator as the alerts' answer procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace FullTestOperator {

// The answers to "Connection test failed:".
inline constexpr int kGoOn = 2;
inline constexpr int kRepeat = 3;

struct Bench {
  std::string forgotten;  // a part of the dialog's line whose cable stays out
  bool plugOnFailure = false;  // the forgotten cable goes in at "Connection test failed:"
  int onFailure = kRepeat;
  bool abortExternalTest = false;
  // Steps queued as the status alert comes up (a snapshot of it).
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
