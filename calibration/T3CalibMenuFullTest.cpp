// The Calibrate menu's full test: every board (and probe-selector position)
// through the self-tests in one fixed order, the operator's cables in
// between, three verdicts per board, and after failures the protocol files
// and the offer to print them.
//
// The verdicts come from Protocol::TestErrors, which every failed value of
// a test raises; the single tests' own results are not examined. The
// counter is zeroed before each part whose errors make a verdict: the first
// multiplexer run only warms the path up and is not counted. A value whose
// limits are missing is neither passed nor failed: Protocol::Warnings
// counts those blocks alongside, and a part with any is not "OK" either.
// Nor is one with a value the computer could not time (the amplifier's
// current-clamp tracking, when it fell behind real time every time it was
// measured): its verdict asks the operator to test again
// (Protocol::TestAgain), not to call the supplier. A value the board's
// wiring left unmeasured (its stimulus DAC is its test DAC) is nothing to
// test again: the part stays "OK", its file says why. Nor is a position
// whose records do not load wholly checked, whatever its values: the test
// looks for them before it measures, and its report counts the records
// and each value that needed them (a Y board's trim in the other stimulus
// range) as not measured (Protocol::Unchecked).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "acquisition/ZRV.h"
#include "amplifier/T3Auto.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Init.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Scale.h"
#include "amplifier/T3Types.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Files.h"
#include "dialogs/Alert.h"
#include "foundation/IOBase.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "selftest/Protocol.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3TestExternal.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3TestProbe.h"
#include "selftest/T3Tester.h"
#include "selftest/TestBase.h"
#include "shell/Mouse.h"

namespace T3CalibMenu {

bool AmplifierOK = false;
bool ProbeOK = false;
bool ExternalOK = false;
bool AmplifierChecked = false;
bool ProbeChecked = false;
bool ExternalChecked = false;
bool AmplifierMeasured = false;
bool AmplifierRecordsLoaded = false;
bool ProbeRecordsLoaded = false;

namespace {

using Strings::Concat;

// Hardware version bit of the current-clamp tracking.
constexpr std::uint16_t kCCTrackingOption = 0x100;
constexpr int kAbort = 1;
constexpr int kContinue = 2;
constexpr int kRepeat = 3;
// How a board's test ends where it ends the run early. The notebook's last
// line continues the test's first one, "Testing the TLV4_USB ...", with
// "   ... " and the word; the alert that ends the run joins the two
// ("Testing the TLV4_USB ... Aborted."), so that the notebook, the alert
// and a headless run's log say the same. The abort key and the operator's
// Abort cut the test short, as a quit does; where the key or a quit came at
// the status of a complete test, only the run ends there.
constexpr char kContinued[] = "   ... ";
constexpr char kAborted[] = "Aborted.";
constexpr char kQuitAborted[] = "Aborted: the program quits.";
constexpr char kCompleteRunEnds[] = "Complete: the run ends here.";
constexpr char kCompleteQuit[] = "Complete: the program quits.";

std::int32_t Board() { return T3Types::State.Board; }
std::int32_t Position() { return T3Types::State.Selector; }
bool Tetral() { return Results->Info.TetralRack; }
// The operator aborted the run or the program is asked to quit: no further
// part or request begins, and what was cut short gets no verdict.
bool RunEnds() { return T3TestGraphics::RunEnds(); }
std::string_view AbortedWord() { return ZRV::Stopping() ? kQuitAborted : kAborted; }
std::string_view CompleteWord() { return ZRV::Stopping() ? kCompleteQuit : kCompleteRunEnds; }

// "Testing the TLV4_USB ...": the board (and, but with all, the probe)
// whose test begins or ends.
std::string TestingLine(bool all) {
  char name[kTextSize] = {};
  AppendAmplName(name, true, !all);
  return std::string("Testing the ") + name + " ...";
}

// The notebook's last line of a test that ends the run early, and the
// alert's line that says the same.
std::string LastLine(std::string_view word) { return kContinued + std::string(word); }
std::string Said(bool all, std::string_view word) { return TestingLine(all) + " " + std::string(word); }

// "Testing the TLV4/4, 2. amplifier ...": the board after the active one,
// of a run of all.
std::string NextTestingLine() {
  char name[kTextSize] = {};
  AppendBoardName(name, Board() + 1);
  return std::string("Testing the ") + name + " ...";
}

// A run the abort key or a quit ended before a board's test began: nothing
// was tested, and nothing is re-initialised. Nothing is left for the key.
void AbortedBeforeTheTest(bool all) {
  T3TestGraphics::SetRunWorking(false);
  TermIO::WriteLine(std::string_view(LastLine(AbortedWord())));
  Alert::OK(std::string_view(Said(all, AbortedWord())));
}

// After a board's complete test, the amplifier re-initialised. The abort
// key or a quit that came meanwhile ends the run: where boards are left to
// test, its alert names the next one, which goes untested; after the last
// it names the board just tested, complete. Either is named as the rack
// was read before (a quit cuts the re-initialisation short), and the alert
// then says the amplifier was re-initialised. FALSE then.
bool ReinitializedForTheNextBoard(bool all) {
  const bool boardsLeft = all && Board() + 1 < T3Base::T3Boards;
  const std::string testing = boardsLeft ? NextTestingLine() : TestingLine(all);
  ReinitializeTlv3();
  if (!RunEnds()) {
    TellReinitialized(true);
    return true;
  }
  T3TestGraphics::SetRunWorking(false);
  const std::string_view word = boardsLeft ? AbortedWord() : CompleteWord();
  TellReinitialized(true, LastLine(word), testing + " " + std::string(word));
  return false;
}

// Whether the active position's records load from where they live, its
// board's EEPROM or its files, as the probe tests' change of stimulus range
// loads them: an empty chip, a block whose CRC fails, a file refused or
// missing do not. The test goes on with what it had (the preparation's
// defaults, the C-fast table of before), the hardware replayed from it.
bool RecordsLoad() {
  const T3Types::AmplifierState state = T3Types::State;
  const T3Types::BoardState board = T3Base::BoardState;
  const T3Scale::ScaleRecord scale = T3Scale::Scale;
  const auto cFastTable = std::make_unique<T3Scale::CFastTable>(T3Auto::CFastTable);
  const bool scaleLoaded = T3Init::ScaleFileLoaded;
  const bool cFastLoaded = T3Init::CFastFileLoaded;
  const bool loaded = Tlv3Files::LoadScaleFile() && Tlv3Files::LoadCFastFile();
  T3Types::State = state;
  T3Base::BoardState = board;
  T3Scale::Scale = scale;
  T3Auto::CFastTable = *cFastTable;
  T3Init::ScaleFileLoaded = scaleLoaded;
  T3Init::CFastFileLoaded = cFastLoaded;
  T3Panel::LoadTheState();
  return loaded;
}

// The position's records looked for before its values are measured; the
// report's line of records that did not load counts where the position's
// verdict is made, as its file counts it.
void CheckRecords() {
  if (RunEnds()) return;
  Results->Info.RecordsNotLoaded = !RecordsLoad();
  T3Protocol::WriteRecords(Results->Info);
}

// The probe tests of the selected position; FALSE only when the operator
// aborted them. A failed sequence makes the probe verdict "NOT ok".
bool ProbeTests(bool request10M, bool allowCancel) {
  if (T3TestProbe::All(Results->Probe, false, true, request10M, allowCancel)) return true;
  ProbeOK = false;
  return !TestBase::Aborted;
}

// The cable tests, run until they pass, the operator goes on regardless
// ("Continue") or gives up ("Abort": FALSE).
bool ConnectionTests(std::int32_t& connectionErrors) {
  for (;;) {
    if (!Tetral() && !T3TestUt::TestAlert(140, 100)) return false;
    Mouse::SetWaitCursor();
    T3Panel::SetCFastHigh(false);
    T3Panel::SetVrefX2(false);
    UpdateAll();
    if (T3TestUt::ExecuteTests()) (void)T3Tester::Mux(MuxTest->Transfer, true);
    Protocol::TestErrors = 0;
    Protocol::Warnings = 0;
    Results->Info.Tested = true;
    if (T3TestUt::ExecuteTests() && !Tetral()) {
      // Cables it left unmeasured come as a counted failure.
      (void)T3TestExternal::External(*Results);
      if (!T3TestUt::TestDacSH_Alert()) return false;
      (void)T3TestExternal::TestDacSH(*Results);
    }
    connectionErrors = Protocol::TestErrors;
    ExternalOK = connectionErrors == 0;
    ExternalChecked = Protocol::Warnings == 0;
    Protocol::TestErrors = 0;
    // Cables the abort or a quit left unmeasured are nothing to look at,
    // nor to test again.
    if (RunEnds()) return false;
    if (ExternalOK) return true;
    switch (Alert::Choice("Connection test failed:", "Abort", "Continue", "Repeat", kRepeat)) {
      case kContinue:
        UpdateAll();
        return true;
      case kRepeat:
        break;
      default:  // Abort, or the program is asked to quit
        return false;
    }
  }
}

// Everything of the board but its cables; FALSE when aborted.
bool AmplifierAndProbeTests(bool all) {
  Protocol::TestErrors = 0;
  Protocol::Warnings = 0;
  Protocol::NotMeasured = {};
  ProbeOK = true;
  ProbeChecked = true;
  ProbeRecordsLoaded = true;
  if (T3TestUt::ExecuteTests()) {
    const bool ccTracking = (T3Base::HardwareVersion & kCCTrackingOption) != 0;
    CheckRecords();
    (void)T3Tester::Mux(MuxTest->Transfer, true);
    (void)T3Tester::CurrentMonitor(Results->CurrentMonitor);
    (void)T3Tester::Filter2(Results->Filter2);
    (void)T3Tester::Integrator(Results->Integrator);
    (void)T3Tester::StimulusPath(Results->StimulusPath);
    (void)T3Tester::CFastAndSlow(Results->CFastCSlow);
    if (ccTracking) {
      (void)T3CCTest::CCTrack(Results->StimulusPath.CurrentClamp);
      if (!T3TestProbe::Request10MOhmResistor()) return false;
    }
    (void)T3Tester::CCTest(Results->StimulusPath.CurrentClamp);
    if (!ProbeTests(!ccTracking, !all)) return false;
  }
  AmplifierOK = Protocol::TestErrors == 0;
  AmplifierChecked = Protocol::Warnings == 0;
  AmplifierRecordsLoaded = !Protocol::Unchecked();
  AmplifierMeasured = !Protocol::TestAgain();
  return true;
}

// The selector's further positions: only the probe is tested there, so the
// board's own parts of their blocks stay empty, and their protocol files
// have no connections (the first position's file has the board's).
bool FurtherProbePositions() {
  Protocol::TestErrors = 0;
  Protocol::Warnings = 0;
  Protocol::NotMeasured = {};
  while (Position() < T3Base::MaxSelectors) {
    T3Panel::SetSelector(Position() + 1);
    if (!SetResultsAndReadProtocol()) return false;
    Results->Info.Tested = true;
    *MuxTest = {};
    Results->CurrentMonitor = {};
    Results->Filter2 = {};
    Results->Integrator = {};
    Results->StimulusPath = {};
    Results->CFastCSlow = {};
    Results->External = {};
    if (!T3TestUt::ExecuteTests()) continue;
    CheckRecords();
    if (!ProbeTests(true, false)) return false;
  }
  if (Protocol::TestErrors > 0) ProbeOK = false;
  if (Protocol::Warnings > 0) ProbeChecked = false;
  if (Protocol::Unchecked()) ProbeRecordsLoaded = false;
  return true;
}

void ShowStatus(bool all) {
  // Room for every verdict unchecked beside the service lines, or beside
  // a range file's name as long as a path holds and the records' sentence.
  char text[512 + kTextSize] = "Status of ";
  AppendAmplName(text, true, !all);
  Concat(text, ":");
  Concat(text, Alert::LF);
  WriteStatus(text, "    Amplifier:  ", AmplifierOK, AmplifierChecked, AmplifierRecordsLoaded, AmplifierMeasured);
  Concat(text, Alert::LF);
  WriteStatus(text, "    Probe:  ", ProbeOK, ProbeChecked, ProbeRecordsLoaded, true);
  if (!Tetral()) {
    Concat(text, Alert::LF);
    WriteStatus(text, "    Connections:  ", ExternalOK, ExternalChecked, true, true);
  }
  // A board tested as the letter it measured as: a P whose x64 gain is
  // dead passes as an A, which the operator would not see otherwise.
  if (T3Base::IsMeasuredBoard(T3Base::BoardVersion)) {
    const char letter[2] = {T3Base::BoardVersion, 0};
    Concat(text, Alert::LF);
    Concat(text, "    Version:  ");
    Concat(text, Alert::TAB);
    Concat(text, letter);
    Concat(text, ", as measured");
  }
  // Only a failure is the supplier's business, a value left unchecked the
  // range file's, whose limits are missing, and records that did not load
  // a calibration's; a value the computer could not time is the
  // operator's, who tests again.
  const bool passed = AmplifierOK && ProbeOK && (Tetral() || ExternalOK);
  const bool checked = AmplifierChecked && ProbeChecked && (Tetral() || ExternalChecked);
  const bool loaded = AmplifierRecordsLoaded && ProbeRecordsLoaded;
  if (passed && checked && loaded) {
    Alert::Choice(text, "", "", "Ok", 3);
    return;
  }
  Concat(text, Alert::LF);
  if (passed) {
    Concat(text, "Please, print now the protocol file(s):");
    if (!checked) {
      char rangeFile[kTextSize] = {};
      IOBase::ExtractNameFromPath(RangesName, rangeFile);
      Concat(text, " the range file \"");
      Concat(text, rangeFile);
      Concat(text, "\" gives no limits for the values not checked. Complete it, then test again.");
    }
    if (!loaded) {
      Concat(text, checked ? " the" : " The");
      Concat(text, " board's records did not load, so it was not wholly checked. Calibrate it, then test again.");
    }
  } else {
    Concat(text, "Please, print now the protocol file(s), then contact your supplier for service.");
    Concat(text, Alert::LF);
    Concat(text, "Service phone: see your amplifier's manual.");
  }
  Alert::Choice(text, "", "", "Ok", 3);
  // The abort key typed at the status ends the run there: no file is asked
  // for, nothing printed.
  if (RunEnds()) return;
  WriteSomeProtocolFiles(all);
  UpdateAll();
  if (Alert::YesNo("Do you want to print it now?", true) && !RunEnds()) DoPrintProtocolFile();
}

}  // namespace

void WriteStatus(std::span<char> text, std::span<const char> label, bool passed, bool checked, bool loaded,
                 bool measured) {
  Concat(text, label);
  Concat(text, Alert::TAB);
  if (!passed) {
    Concat(text, "NOT ok");
  } else if (!checked) {
    Concat(text, "NOT checked (limits missing)");
  } else if (!loaded) {
    Concat(text, "NOT checked (records not loaded)");
  } else if (!measured) {
    Concat(text, "not measured: the computer fell behind real time; test again");
  } else {
    Concat(text, "OK");
  }
}

bool TestOneBoard(bool all, std::int32_t& connectionErrors) {
  if (!SetResultsAndReadProtocol() || !ConnectionTests(connectionErrors)) return false;
  if (!Tetral()) {
    Alert::Beep();
    Alert::OK("Please, remove now all BNC-cables.");
  }
  if (!AmplifierAndProbeTests(all)) return false;
  if (!all || T3Base::MaxSelectors <= 1) return true;
  return FurtherProbePositions();
}

bool DoTestAll(bool all) {
  TermIO::WriteLn();
  // The abort key or a quit before the board's preparation (at the alert
  // of the board before), during it or at its shield request ends the run
  // before its test, saying so: the boards left would go untested unsaid.
  if (RunEnds() || !PrepareTlv3(false) || !T3TestProbe::RequestRemoveAndShield(true, all) || RunEnds()) {
    if (RunEnds()) AbortedBeforeTheTest(all);
    return false;
  }
  T3TestGraphics::Shutdown();
  TermIO::ClearScreen();
  TermIO::WriteLine(std::string_view(TestingLine(all)));
  std::int32_t connectionErrors = 0;
  const bool passed = TestOneBoard(all, connectionErrors);
  Mouse::SetArrowCursor();
  // What a quit cut short failed for the quit, not for the board: it gets
  // no verdict and no protocol file.
  const bool complete = passed && !ZRV::Stopping();
  if (complete) {
    TermIO::WriteLn();
    ShowStatus(all);
  }
  // The abort key or a quit at the status ends the run as well.
  const bool ended = !complete || RunEnds();
  // After the last board's outcome nothing is left for the abort key.
  if (ended || !all || Board() + 1 >= T3Base::T3Boards) T3TestGraphics::SetRunWorking(false);
  // How the run ended is the notebook's last line, after the lines of the
  // re-initialisation, and the first of the alert after it: a board whose
  // tests were cut short was aborted; one whose test was complete was not,
  // whatever the key at its status ended after it (the protocol files, the
  // boards after it).
  std::string_view word;
  if (!complete) {
    word = AbortedWord();
  } else if (ended) {
    word = CompleteWord();
  }
  if (word.empty()) return ReinitializedForTheNextBoard(all);
  ResetTlv3(true, LastLine(word), Said(all, word));
  return false;
}

void TestAll() {
  // What it would test may be what the next start puts back.
  if (RefusedAfterADiskFault("Full Test")) return;
  const std::int32_t board = Board();
  const std::int32_t position = Position();
  const bool background = Tlv3Base::BackgroundEnabled;
  bool all = false;
  // An abort of an earlier run is not this one's.
  T3TestGraphics::Initialize(false, false, false, false);
  T3TestGraphics::SetRunWorking(true);
  // The abort key or a quit at the question ends the run whatever the
  // answer.
  if (!AllSelector("Test", "4 min", all) || RunEnds()) {
    if (RunEnds()) AbortedBeforeTheTest(all);
    T3TestGraphics::SetRunWorking(false);
    return;
  }
  Tlv3Base::BackgroundEnabled = false;
  T3Tester::TesterModeSave save{};
  T3Tester::SetStart(save);
  if (all && T3Base::MaxSelectors > 0) T3Panel::SetSelector(1);
  while (DoTestAll(all) && all && Board() + 1 < T3Base::T3Boards) SetTlvBoard(Board() + 1);
  SetTlvBoard(board);
  T3Panel::SetSelector(position);
  Tlv3Base::BackgroundEnabled = background;
  UpdateAll();
  T3Tester::SetEnd(save);
  T3TestGraphics::SetRunWorking(false);
  Sync_GUI_ToAmplProc();
  Mouse::SetArrowCursor();
}

}  // namespace T3CalibMenu
