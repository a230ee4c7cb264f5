#pragma once

// The board test's blocks on a simulated rack of one board of a given
// letter, noise on, tester mode on, every limit open until a test sets
// them; the report goes to a file and the notebook.

#include <functional>
#include <string>
#include <vector>

#include "BlockValues_fixture.h"
#include "SelftestRack_fixture.h"
#include "selftest/T3Tester.h"
#include "selftest/TestResultsBlock.h"

// The report's lines of one run.
struct BlockRun {
  bool passed = false;
  std::string report;
  std::string notebook;
};

// The board of the parameter's AD/DA board with the letter and hardware
// version of the class.
class BoardBlocks : public SelftestRack {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Configure(AmplifierRackConfig& config) override;
  virtual char BoardLetter() const { return 'R'; }
  virtual std::uint16_t HardwareVersion() const { return 0x4000; }

  // Runs the block on the results, written to "Report.txt".
  BlockRun Run(const std::function<bool()>& block);

  // Every MeasuredValue of a group, in member order.
  template <class Group>
  static std::vector<Protocol::MeasuredValue*> Values(Group& group) {
    std::vector<Protocol::MeasuredValue*> values;
    for (const BlockValue& v : ValuesOf(group)) values.push_back(v.value);
    return values;
  }
  // The limits of the multiplexer's and the five blocks' values open.
  void OpenLimits();

  unsigned seed_ = 7;
  TestResultsBlock::SelfTestResults results_{};
  T3Tester::TesterModeSave save_;
};

std::size_t Count(const std::string& text, const std::string& what);

// A rack of boards whose every board carries the first one's letter.
void RackOfLikeBoards(AmplifierRackConfig& config, int boards, char letter);
// The program's own count of the boards on the first rack.
void CountBoards(int boards);
// The same of a tetral rack of four boards wired as one multi-board
// amplifier, whose channels go by each board's place in it.
void CountTetralRack();
