// The self-test results of one board and probe-selector position as text:
// the range file read into their limits, and the results written as a test
// report (the result file) in the range file's layout. All text goes
// through Protocol; this module decides which sections, labels and lines
// exist, in which order, under which hardware conditions (T3Base, the
// amplifier state), and which result group each line belongs to.
//
// Reading fills limits only and leaves the values alone. The range file's
// version line is "Version " and the software version (T3Tester), its
// sections "CFast Table:", "HFCal:", "Test Results:", "Modifications:",
// the AD/DA board sections and "END of SELFTEST". Operator messages go to
// the console and to alerts; progress lines only with test output on
// (ADMeasure::TestWriteMode). Main thread only.
#pragma once

#include <span>

#include "selftest/TestResultsBlock.h"

namespace T3Protocol {

// Reads the range file into the limits of the results, the nominal C-fast
// noise (T3MakeAuto::Nominal) and the HF ranges' allowed deviations, and
// the AD/DA board's correction factors into ADMeasure. TRUE when the whole
// file was read; also stored as the results' RangeFileRead.
bool ReadProtocol(std::span<const char> fileName, TestResultsBlock::MuxTestResults& mux,
                  TestResultsBlock::SelfTestResults& selfTest,
                  std::span<TestResultsBlock::HFRangeResult, TestResultsBlock::kHFRanges> hf);

// The identification from the amplifier state; Tested and
// RecordsNotLoaded cleared.
void FillInfo(TestResultsBlock::SelfTestResults& selfTest);

// Writes the report (to the terminal, and to the file when a name is
// given, replacing it whole). created: a result file with the summary,
// the line of records that did not load (WriteRecords) and without the
// connections of a block they were not run for; else a template ending in
// "END of SELFTEST". TestErrors is reset first.
// FALSE when the file could not be written (Protocol::FileError).
bool WriteProtocol(std::span<const char> fileName, const TestResultsBlock::MuxTestResults& mux,
                   const TestResultsBlock::SelfTestResults& selfTest, bool toPrinter, bool created,
                   bool withTriggerTest, bool withDigitalIOTest, bool withNoiseTest,
                   int testNumber);

// The report's header lines for the identification.
void WriteHeader(bool created, int testNumber, const TestResultsBlock::Identification& info);
// "Trigger test" as a check result, or counted as not performed.
void WriteTriggerTest(const Protocol::CheckResult& check);
// A position whose records did not load when its full test looked for
// them (info.RecordsNotLoaded): the block "Records" with "not loaded",
// counted as not measured for that reason (the summary names it), so that
// the file and the test's verdict count it alike. Nothing for one whose
// records loaded.
void WriteRecords(const TestResultsBlock::Identification& info);
// The reference-gain trim's block: "RefGainTrimDac" with the trims found
// without and with V-ref x2, each judged (-1 where its search found no
// null), but for one the test could not find with the board not at fault
// (NaN with its reason), which reads "not found" and why, not judged (one
// whose range's records did not load is counted as not measured); then
// "RefGainTrimSpan" with the span at 3995 and at 100. The full test
// reports the block as the board's file has it, so that what the file
// judges counts where the test's verdict is made.
void WriteRefGainTrim(const TestResultsBlock::RefGainTrimValues& trim);

}  // namespace T3Protocol
