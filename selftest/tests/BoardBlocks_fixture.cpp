/*
 * Prepares a simulated board for the board test's blocks and collects what a block reports. SetUp
 * starts the board before it saves the tester state and opens the limits, and TearDown hands that
 * state back while the rack still stands. Run can be called repeatedly within a test, each call
 * returning its own notebook lines. The counting helpers write program-wide state, not the rack's
 * configuration.
 */
#include "BoardBlocks_fixture.h"

#include "RackBoard.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Types.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Stepping by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void RackOfLikeBoards(AmplifierRackConfig& config, int boards, char letter) {
  config.boards_per_rack = boards;
  // Starts at 1 because board 0 keeps the letter it already has.
  for (int b = 1; b < boards; ++b) config.boards[static_cast<std::size_t>(b)].letter = letter;
}

void CountBoards(int boards) {
  T3Base::T3Boards = boards;
  T3Base::FirstRackBoards = boards;
  T3Types::State.T3Boards = boards;
}

void CountTetralRack() {
  CountBoards(4);
  T3Base::IsTlv3N = true;
  T3Base::TetralRack1 = true;
  T3Types::State.IsTlv3N = true;
}

void BoardBlocks::Configure(AmplifierRackConfig& config) {
  config.boards[0].letter = BoardLetter();
  config.noise = true;
  config.seed = seed_;
}

void BoardBlocks::SetUp() {
  ASSERT_NO_FATAL_FAILURE(SelftestRack::SetUp());
  StartRackBoard(BoardLetter(), Board(), HardwareVersion());
  T3Tester::SetStart(save_);
  T3Protocol::FillInfo(results_);
  OpenLimits();
  Protocol::TestErrors = 0;
}

void BoardBlocks::OpenLimits() {
  ::OpenLimits(results_.CurrentMonitor);
  ::OpenLimits(results_.Filter2);
  ::OpenLimits(results_.Integrator);
  ::OpenLimits(results_.StimulusPath);
  ::OpenLimits(results_.CFastCSlow);
}

void BoardBlocks::TearDown() {
  T3Tester::SetEnd(save_);
  SelftestRack::TearDown();
}

BlockRun BoardBlocks::Run(const std::function<bool()>& block) {
  // Marks where this run begins, so that lines from set-up or an earlier run stay out of the
  // result.
  const std::size_t before = NotebookLines().size();
  Protocol::Buffering = true;
  EXPECT_TRUE(Protocol::OpenOutFile("Report.txt"));
  BlockRun run;
  run.passed = block();
  Protocol::WriteErrorNumber();
  Protocol::CloseOutFile();
  Protocol::Buffering = false;
  // Read only after the file is closed, when the whole report has been written.
  run.report = FileContent("Report.txt");
  const std::vector<std::string> lines = NotebookLines();
  for (std::size_t k = before; k < lines.size(); ++k) run.notebook += lines[k] + "\n";
  return run;
}
