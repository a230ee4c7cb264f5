#include "calibration/tests/FullTestOperator_fixture.h"

#include "calibration/SimulatedHardware.h"
#include "dialogs/Alert.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "sim/amplifier/BenchTechnician.h"

namespace FullTestOperator {

Bench bench;

namespace {

constexpr int kAll = 3;
constexpr int kContinue = 3;  // of the operator's requests
constexpr int kCancelScale = 2;  // of "No SCALE file loaded." and a chip without records

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Clicks the alert on screen's button, then "Done" (Return; "Cancel":
// Escape) in the "External Test" dialog after it, once the bench has
// plugged the cables it lists. The alert takes scripted input before
// anything else.
void ClickAndGoThroughTheExternalTest(int button) {
  // The measurements' waits without a step queued asked the program to
  // quit; the operator is still there.
  MacEnv::Terminated = false;
  ++bench.externalDialogs;
  Headless::ClickItem(button + 1);
  Headless::Wait(0.2);
  if (bench.abortExternalTest) {
    Headless::Key(KeyCodes::kEscape, 27, 0);
  } else {
    Headless::Key(KeyCodes::kReturn, '\r', 0);
  }
  bench.answerLeftOver = true;
}

// The steps go before the answer the seam queues for the box, which is
// then left over.
void QueueSteps(const std::string& steps) {
  if (steps.empty()) return;
  MacEnv::Terminated = false;
  Headless::RunScript(steps);
  bench.answerLeftOver = true;
}

}  // namespace

int Operator(std::string_view message) {
  if (bench.answerLeftOver) Alert::ClearAnswers();
  bench.answerLeftOver = false;
  // A new board: no records on its chip nor in files.
  if (Has(message, "No SCALE") || Has(message, "from EEPROM failed")) return kCancelScale;
  if (Has(message, "all or the active")) {
    QueueSteps(bench.atChoice);
    return kAll;
  }
  if (Has(message, "shield")) {
    if (Has(message, "Model Circuit shortly")) ClickAndGoThroughTheExternalTest(kContinue);
    return kContinue;
  }
  if (Has(message, "set the switch to the") || Has(message, "Probe gain wrong")) return kContinue;
  // A Y board's trim cable and the TLV 4 kinds' sample-and-hold cable:
  // the bench plugs what the request lists.
  if (Has(message, "Set the probe switch to the") || Has(message, "Connect: Dac-0 to Adc-0")) return kContinue;
  if (Has(message, "Connection test failed:")) {
    ++bench.connectionFailures;
    if (bench.plugOnFailure) SimulatedHardware::Technician()->Config().cable_left_off = BenchCable::kNone;
    if (bench.onFailure == kRepeat) ClickAndGoThroughTheExternalTest(kRepeat);
    return bench.onFailure;
  }
  if (Has(message, "Status of ")) {
    bench.statuses.emplace_back(message);
    QueueSteps(bench.atStatus);
    return 3;
  }
  return 1;
}

}  // namespace FullTestOperator
