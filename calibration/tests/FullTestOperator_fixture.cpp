#include "calibration/tests/FullTestOperator_fixture.h"

#include <cstdio>
#include <optional>

#include "amplifier/T3Types.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3TestUt.h"
#include "dialogs/Alert.h"
#include "platform/KeyCodes.h"
#include "platform/headless/Headless.h"
#include "shell/MacEnv.h"
#include "sim/amplifier/AmplifierRackWiring.h"
#include "sim/amplifier/ProbeBench.h"

namespace FullTestOperator {

Bench bench;

namespace {

constexpr int kAll = 3;
constexpr int kContinue = 3;  // of the operator's requests
constexpr int kCancelScale = 2;  // of "No SCALE file loaded." and a chip without records

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

AmplifierRack& Rack() { return SimulatedHardware::Rack()->Rack(0); }
int Board() { return T3Types::State.Board % AmplifierRack::kBoards; }

struct Cable {
  bool input;
  FrontInput in;
  FrontOutput out;
  int end;
};

// A line of the "External Test" dialog as the cable it asks for.
std::optional<Cable> CableOf(const std::string& line) {
  int n = 0;
  char what[32] = "";
  if (std::sscanf(line.c_str(), "Dac-%d to Ext. Stim. Input %2s", &n, what) == 2) {
    return Cable{true, std::string_view(what) == "CC" ? FrontInput::kTest : FrontInput::kStimulus, {}, n};
  }
  if (std::sscanf(line.c_str(), "Adc-%d to %31s", &n, what) != 2) return std::nullopt;
  const std::string_view output(what);
  const FrontOutput out = output == "V-Monitor"  ? FrontOutput::kVoltageMonitor
                          : output == "FILTER-1" ? FrontOutput::kFilter1
                                                 : FrontOutput::kFilter2;
  return Cable{false, {}, out, n};
}



void PlugListedCables() {
  T3TestUt::ConnectionLines lines{};
  T3TestUt::ConnectionsOf(lines);
  AmplifierConnections& cables = Rack().Connections();
  for (const auto& text : lines) {
    const std::string line(text.data());
    if (!bench.forgotten.empty() && Has(line, bench.forgotten)) continue;
    const std::optional<Cable> cable = CableOf(line);
    if (!cable) continue;
    if (cable->input) {
      cables.PlugInput(Board(), cable->in, cable->end);
    } else {
      cables.PlugOutput(Board(), cable->out, cable->end);
    }
  }
}

// Clicks the alert on screen's button, then "Done" (Return; "Cancel":
// Escape) in the "External Test" dialog after it, with the cables plugged.
// The alert takes scripted input before anything else.
void ClickAndGoThroughTheExternalTest(int button) {
  // The measurements' waits without a step queued asked the program to
  // quit; the operator is still there.
  MacEnv::Terminated = false;
  PlugListedCables();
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

}  // namespace

int Operator(std::string_view message) {
  if (bench.answerLeftOver) Alert::ClearAnswers();
  bench.answerLeftOver = false;
  // A new board: no records on its chip nor in files.
  if (Has(message, "No SCALE") || Has(message, "from EEPROM failed")) return kCancelScale;
  if (Has(message, "all or the active")) return kAll;
  if (Has(message, "shield")) {
    Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::kShielded));
    if (Has(message, "Model Circuit shortly")) ClickAndGoThroughTheExternalTest(kContinue);
    return kContinue;
  }
  if (Has(message, "remove now all BNC")) Rack().Connections().PullAll();
  if (Has(message, "10 MOhm position")) Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::k10MOhm));
  if (Has(message, "0.5 GOhm position")) Rack().SwitchModelCircuit(Board(), CellOf(ModelCircuit::k500MOhm));
  if (Has(message, "set the switch to the") || Has(message, "Probe gain wrong")) return kContinue;
  if (Has(message, "Connection test failed:")) {
    ++bench.connectionFailures;
    if (bench.plugOnFailure) bench.forgotten.clear();
    if (bench.onFailure == kRepeat) ClickAndGoThroughTheExternalTest(kRepeat);
    return bench.onFailure;
  }
  if (Has(message, "Status of ")) {
    bench.statuses.emplace_back(message);
    if (!bench.atStatus.empty()) {
      MacEnv::Terminated = false;
      Headless::RunScript(bench.atStatus);
      bench.answerLeftOver = true;
    }
    return 3;
  }
  return 1;
}

}  // namespace FullTestOperator
