// Writing one board's results as a test report in the range file's layout.

#include <cmath>

#include "amplifier/T3Base.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "foundation/Decode.h"
#include "foundation/Strings.h"
#include "selftest/CText.h"
#include "selftest/Protocol.h"
#include "selftest/T3Protocol.h"
#include "selftest/T3TestExternal.h"
#include "selftest/T3ProtocolLabels.h"
#include "selftest/T3Tester.h"

namespace T3Protocol {

namespace {

using namespace TestResultsBlock;
using Protocol::MeasuredValue;

// Overload resolution picks the Protocol writer from the group's type at compile time, which is
// what lets Block below take any of these four types. A further value type needs its own overload
// here before Block will compile for it.
void WriteOne(const TransferValues& v) { Protocol::WriteTransfer(v); }
void WriteOne(const SpanValues& v) { Protocol::WriteSpan(v); }
void WriteOne(const FrequencyResponseValues& v) { Protocol::WriteFQ(v); }
void WriteOne(const ExponentialValues& v) { Protocol::WriteExponential(v); }

// Groups must point to at least count consecutive elements, since nothing here checks the length.
// A single group is passed by its address with a count of 1, and part of an array by an offset
// pointer, as for CSlowToTest + 3.
template <class Group>
void Block(const char* label, const Group* groups, int count) {
  Protocol::PutString(CText(label));
  for (int i = 0; i < count; ++i) WriteOne(groups[i]);
}

// Further values of a block, each on a new line after the indent.
void IndentedValue(const char* indent, const MeasuredValue& value) {
  Protocol::WriteLn();
  Protocol::WriteString(CText(indent));
  Protocol::WriteRealValue(value);
}

// Has to keep the line break and indent of IndentedValue, so that gains and plain values line up
// alike under their labels; the number itself goes through WriteGain.
void IndentedGain(const char* indent, const MeasuredValue& value) {
  Protocol::WriteLn();
  Protocol::WriteString(CText(indent));
  Protocol::WriteGain(value);
}

// A block whose first value stands on the label's line.
void LabelledValue(const char* label, const MeasuredValue& value) {
  Protocol::PutString(CText(label));
  Protocol::WriteRealValue(value);
}

void LabelledGain(const char* label, const MeasuredValue& value) {
  Protocol::PutString(CText(label));
  Protocol::WriteGain(value);
}

// TRUE as soon as one of the given bits is set, so a mask of several bits would mean "any of
// them", not "all of them". The callers here pass one bit each.
bool HasHardware(std::uint16_t bits) { return (T3Base::HardwareVersion & bits) != 0; }

void WriteCFastTable() {
  // These point into the global nominal values, not into the results handed to the report, so the
  // table shows what is loaded when the report is written. The order has to match kLabels, as the
  // loop pairs the two by index.
  const MeasuredValue* const values[] = {&T3MakeAuto::Nominal.Med10kHz,
                                         &T3MakeAuto::Nominal.Med30kHz,
                                         &T3MakeAuto::Nominal.High30kHz};
  static constexpr const char* kLabels[] = {" med,  10 kHz:", " med,  30 kHz:", " high, 30 kHz:"};
  Protocol::PutString("CFast Table:");
  for (int i = 0; i < 3; ++i) {
    Protocol::WriteLn();
    Protocol::WriteString(CText(kLabels[i]));
    // NaN stands for a range without a calibration. It is caught here and written as plain text,
    // so it does not reach WriteReal as a number.
    if (std::isnan(values[i]->Value)) {
      Protocol::WriteString(" not calibrated");
    } else {
      Protocol::WriteReal(values[i]->Value, 12, -3, false);
    }
  }
  Protocol::WriteLn();
}

void WriteCurrentMonitor(const CurrentMonitorResults& cm) {
  // LastF1Filter gives an index, so one is added to get a count: a last index of 5 means the six
  // filters 0 to 5. The same count bounds both Filter 1 arrays and the output amplifier's filters,
  // which must all hold that many entries.
  const int filters = T3Tester::LastF1Filter() + 1;
  Protocol::PutString("Filter1 Response");
  Protocol::WriteRisetime(cm.Filter1RiseTime);
  for (int i = 0; i < filters; ++i) {
    Protocol::WriteTransfer(cm.Filter1Transfer[i]);
    Protocol::WriteFQ(cm.Filter1Response[i]);
  }
  Block("Probe Offset Dac", &cm.ProbeOffsetDac, 1);
  Block("Slow Tau", cm.SlowTau, 4);
  Block("HF Comp", cm.HFComp, 3);
  LabelledGain("HF", cm.HFGain);
  Block("Probe To IMon1", &cm.ProbeToIMon1, 1);
  Block("Output Amp", cm.OutputAmp, 6);
  Block("Output Amp Filter", cm.OutputAmpFilter, filters);
  Block("Filter 2", cm.Filter2, 3);
  Block("Clipping", &cm.Clipping, 1);
}

// Takes the whole results, not the current clamp part alone, because the clipping check at the end
// is kept outside the stimulus path's values.
void WriteCurrentClamp(const SelfTestResults& st) {
  const CurrentClampResults& cc = st.StimulusPath.CurrentClamp;
  Block("CC FeedThru", &cc.CCFeedThru, 1);
  LabelledValue("CCStepResponse", cc.CCStepResponse[0]);
  IndentedValue("              ", cc.CCStepResponse[1]);
  // Bit 0x100 decides which of two sets of current clamp values the report shows: gains and
  // tracking with it, VMon and stimulus gains without it. The set left out is not mentioned in the
  // report.
  if (HasHardware(0x100)) {
    Block("CCGains", cc.CCGains, 4);
    LabelledValue("CCTracking", cc.CCTracking[0]);
    // Value 0 already stands on the label's line, so the indented ones start at 1.
    for (int i = 1; i < kCCTrackingValues; ++i) IndentedValue("              ", cc.CCTracking[i]);
  } else {
    LabelledGain("CCVmon", cc.CCVmon);
    LabelledGain("CCStim", cc.CCStim[0]);
    IndentedGain("      ", cc.CCStim[1]);
    IndentedGain("      ", cc.CCStim[2]);
  }
  Protocol::WriteBool("CC-ClippingTest", st.CCClippingCheck, true);
}

void WriteStimulusPath(const SelfTestResults& st) {
  const StimulusPathResults& sp = st.StimulusPath;
  Block("Stim Buffer", &sp.StimBuffer, 1);
  Block("Stim Scaling", sp.StimScaling, 2);
  Block("Stim Dac And Filter", sp.StimDacAndFilter, 2);
  Block("Stim Filter", sp.StimFilter, 2);
  WriteCurrentClamp(st);
  Block("G-Leak", sp.GLeak, 2);
  LabelledValue("G-Leak FeedThru", sp.GLeakFeedThru);
  Block("V-ref", &sp.Vref, 1);
  // The same bit 0x4000 admits the VmonFilter block in WriteItems, so both blocks appear or are
  // missing together.
  if (HasHardware(0x4000)) Block("V-ref_x2", &sp.VrefX2, 1);
  Block("Vp Offset Dac", &sp.VpOffsetDac, 1);
  LabelledGain("Stim to 10pF", sp.StimTo10pF);
  // Boards with the reference gain trim leave these two blocks out; the same question makes
  // WriteItems add the trim values near the end of the report.
  if (!T3Panel::HasRefGainTrim()) {
    Block("R Series", sp.RSeries, 4);
    Block("Rs comp tau", sp.RsCompTau, 2);
  }
}

void WriteCFastCSlow(const CFastCSlowResults& cf) {
  Block("CFastAmp1_10pF", cf.CFastAmp1_10pF, 5);
  Block("CFastAmp2_10pF", cf.CFastAmp2_10pF, 6);
  // Asked of the current amplifier state, not of the results. Like the hardware bits, it must
  // still describe the tested board when the report is written, or blocks appear that do not
  // belong to it.
  if (T3Types::State.HasCFastHigh) {
    Block("CFastAmp1_100pF", cf.CFastAmp1_100pF, 5);
    Block("CFastAmp2_100pF", cf.CFastAmp2_100pF, 6);
  }
  Block("CFastTaus", cf.CFastTaus, 6);
  Block("CSlow", cf.CSlow, 6);
  Block("GSeries", cf.GSeries, 4);
  Block("Rs factor", &cf.RsFactor, 1);
  // One array of six groups holds both tests: elements 0 to 2 belong to 1 pF, and 3 to 5 to 10 pF
  // on the next line.
  Block("CSlow to 1 pF", cf.CSlowToTest, 3);
  Block("CSlow to 10 pF", cf.CSlowToTest + 3, 3);
}

// The connections as a result report has them only where they were
// tested: a value never measured would read as a failed cable.
void WriteExternal(const SelfTestResults& st, bool created) {
  const Identification& info = st.Info;
  const ExternalResults& ext = st.External;
  // With created FALSE the section is written even for a test that did not run; with created TRUE
  // it is dropped then. A tetral rack leaves it out in both cases.
  if (info.TetralRack || (created && ext.End == ConnectionTestEnd::kNotRun)) return;
  // Puts the failed line of an incomplete connection test ahead of the values, and writes nothing
  // when every cable was measured.
  T3TestExternal::WriteEnd(ext);
  struct Connection {
    const char* label;
    int index;
  };
  // The three tables differ in their channel texts alone. Their indices follow the same order, so
  // the values come out in one sequence whichever table is taken.
  const Connection multiLow[] = {{"Dac1/2 to Test Input", kTestInput},
                                 {"Dac-3 to Stim Input", kStimInput},
                                 {"VMon to ADC-0/2/4", kVMonToAdc},
                                 {"IMon1 to Adc-6", kIMon1ToAdc},
                                 {"IMon2 to Adc-1/3/5", kIMon2ToAdc}};
  const Connection multiHigh[] = {{"Dac1/2 to Test Input", kTestInput},
                                  {"Dac-3 to Stim Input", kStimInput},
                                  {"VMon to ADC-1/3/5", kVMonToAdc},
                                  {"IMon1 to Adc-0", kIMon1ToAdc},
                                  {"IMon2 to Adc-2/4/6", kIMon2ToAdc}};
  const Connection single[] = {{"Dac-0 to Test Input", kTestInput},
                               {"Dac-1 to Stim Input", kStimInput},
                               {"VMon to Adc-0", kVMonToAdc},
                               {"IMon1 to Adc-1", kIMon1ToAdc},
                               {"IMon2 to Adc-2", kIMon2ToAdc}};
  // A reference to an array of exactly five, so a table of another length will not compile. The
  // comparison relies on the numeric order of the amplifier kinds: those numbered below KindTlv4
  // take multiLow, and KindTlv4 and those above it take multiHigh.
  const Connection(&layout)[5] = !info.MultiBoard              ? single
                                 : info.AmplKind < T3Types::KindTlv4 ? multiLow
                                                                     : multiHigh;
  for (const Connection& connection : layout) {
    Block(connection.label, &ext.Connection[connection.index], 1);
  }
  if (HasHardware(0x40)) {
    // A count of 2 also writes the element after kVMonToVMonAdc. This relies on the x100
    // connection, which ExternalAdcTest measures under the same bit 0x200, having the next index.
    Block("VMon to VMonAdc", &ext.Connection[kVMonToVMonAdc], HasHardware(0x200) ? 2 : 1);
    Block("IMon2 to IMonAdc", &ext.Connection[kIMon2ToIMonAdc], 1);
  }
  // The sample-and-hold is tested on these kinds alone; the external CC
  // stimulus is given on them as the range file has it, and on any board
  // whose test measured it, where the status counts it too.
  const bool tlv4 = info.AmplKind == T3Types::KindTlv4 || info.AmplKind == T3Types::KindTlv4Plus;
  if (tlv4) {
    Block("TestDac-S&H", ext.SampleAndHoldStep, 2);
    for (const SpanValues& span : ext.SampleAndHoldFeedThru) Protocol::WriteSpan(span);
  }
  if (tlv4 || ext.ExtCCStimMeasured) Block("ExtCCStim", &ext.Connection[kExtCCStim], 1);
  Protocol::WriteLn();
}

// The parameter is a reference to an array of kDacTests elements, so a caller cannot pass fewer.
// Done becomes the check's Performed member, which tells a test that was not run from one that
// failed.
void WriteDacTests(const DacTestResult (&tests)[kDacTests]) {
  for (int i = 0; i < kDacTests; ++i) {
    Protocol::WriteBool(CText(kDacTestLabels[i]), {tests[i].Passed, tests[i].Done}, false);
  }
}

void WriteProbe(const ProbeTestResults& pr) {
  // Ranges are indexed 0 low, 1 medium, 2 high. A TLV1 probe is reported without the low range, so
  // each part below has to start at medium for it.
  const bool tlv1 = pr.IsTlv1Probe;
  Block(tlv1 ? "TLV1: Input10M" : "TLV3: Input10M", &pr.Input10M, 1);
  Block("CMR", &pr.CMR, 1);
  if (tlv1) {
    LabelledValue("Offsets - med :", pr.Offsets[1]);
  } else {
    LabelledValue("Offsets - low :", pr.Offsets[0]);
    IndentedValue("        - med :", pr.Offsets[1]);
  }
  IndentedValue("        - high:", pr.Offsets[2]);
  static constexpr const char* kProbeOut[] = {"ProbeOut -   0V:", "         -   5V:",
                                              "         - diff:"};
  for (int i = 0; i < 3; ++i) {
    if (i == 0) {
      Protocol::PutString(CText(kProbeOut[i]));
    } else {
      Protocol::WriteLn();
      Protocol::WriteString(CText(kProbeOut[i]));
    }
    Protocol::WriteRealScaled("", pr.ProbeOut[i], 1000, 9, 2);
  }
  // For a TLV1 probe first is 1, giving the two groups 1 and 2; otherwise it is 0 and all three
  // are written. Offset and count have to change together to stay inside the arrays.
  const int first = tlv1 ? 1 : 0;
  Block("Test1pF", pr.Test1pF + first, 3 - first);
  Block("Test10pF", pr.Test10pF + first, 3 - first);
  static constexpr const char* kNoise[] = {"Noise   - low :", "        - med :", "        - high:"};
  for (int r = first; r < 3; ++r) {
    if (r == first) {
      // The first line must carry the word "Noise". Since kNoise[1] begins with blanks for use
      // below a low line, a report starting at medium needs its own text here.
      Protocol::PutString(CText(r == 0 ? kNoise[0] : "Noise   - med :"));
    } else {
      Protocol::WriteLn();
      Protocol::WriteString(CText(kNoise[r]));
    }
    // Band 0 shares the line with the label and bands 1 to 3 follow indented: four values per
    // range, hence eight for a TLV1 probe and twelve for the other.
    Protocol::WriteRealValue(pr.Noise[r][0]);
    for (int band = 1; band < 4; ++band) IndentedValue("               ", pr.Noise[r][band]);
  }
}

// A check that was asked for: its result, or a counted failure when it was
// not performed.
void WriteAskedCheck(const char* text, const Protocol::CheckResult& check) {
  if (check.Performed) {
    Protocol::WriteBool(CText(text), check, true);
  } else {
    char line[Protocol::kLineSize] = "";
    Strings::Assign(line, CText(text));
    Strings::Concat(line, " FAILED: NOT PERFORMED");
    Protocol::Flush();
    Protocol::WriteLn();
    Protocol::WriteLn();
    Protocol::WriteString(line);
    // The line went out as plain text, with no check result handed over to be judged, so the error
    // count and the failed mark are set by hand. Without them a test that was asked for and
    // skipped would pass unnoticed.
    ++Protocol::TestErrors;
    Protocol::MarkFailed();
  }
  Protocol::WriteLn();
}

void WriteNoiseTest(const NoiseTestResults& noise) {
  Protocol::PutString("NoiseTest");
  Protocol::WriteLn();
  Protocol::WriteRealScaled("Noise20 ", noise.Noise20, 1, 12, -3);
  Protocol::WriteLn();
  Protocol::WriteRealScaled("Noise100", noise.Noise100, 1, 12, -3);
  Protocol::WriteLn();
}

// The order of the calls is the layout of the report. The three "with" flags add sections the
// caller asked for, while the hardware bits and the trim question add those the board has.
void WriteItems(const MuxTestResults& mux, const SelfTestResults& st, bool created,
                bool withTriggerTest, bool withDigitalIOTest, bool withNoiseTest, int testNumber) {
  WriteHeader(created, testNumber, st.Info);
  WriteCFastTable();
  if (created) WriteRecords(st.Info);
  if (!created) Protocol::PutString("Test Results:");
  Block("MuxTransfer", mux.Transfer, 4);
  WriteCurrentMonitor(st.CurrentMonitor);
  Block("Mux Source", &st.Filter2.MuxSource, 1);
  Block("F2 Response", st.Filter2.F2Response, 6);
  Block("Offset Dac", &st.Filter2.OffsetDac, 1);
  if (HasHardware(0x4000)) Block("VmonFilter", &st.Filter2.VmonFilter, 1);
  Block("Out 1 pF", &st.Integrator.Out1pF, 1);
  Block("Out 10 pF", &st.Integrator.Out10pF, 1);
  Block("Auto Zero", &st.Integrator.AutoZero, 1);
  WriteStimulusPath(st);
  WriteCFastCSlow(st.CFastCSlow);
  WriteExternal(st, created);
  WriteDacTests(st.DacTests);
  WriteProbe(st.Probe);
  if (withTriggerTest) WriteTriggerTest(st.TriggerCheck);
  if (withDigitalIOTest) WriteAskedCheck("Digital-IO test", st.DigitalIOCheck);
  if (withNoiseTest) WriteNoiseTest(st.NoiseTest);
  if (T3Panel::HasRefGainTrim()) WriteRefGainTrim(st.Probe.RefGainTrim);
  Protocol::WriteLn();
  // WriteErrorNumber has to follow all the sections, because each of them may still raise the
  // counts it reports. With created FALSE a fixed closing text takes its place.
  if (created) {
    Protocol::WriteErrorNumber();
  } else {
    Protocol::PutString("END of SELFTEST");
  }
  Protocol::WriteLn();
  Protocol::Flush();
}

}  // namespace

void WriteHeader(bool created, int testNumber, const Identification& info) {
  char line1[Protocol::kLineSize] = "";
  // On a unit with several boards the test number goes on the first board's report alone: test 12
  // gives "Test # 12" for board 1 and an empty line for board 2. A number of zero or less also
  // leaves the line empty.
  if (testNumber > 0 && info.BoardNumber <= 1) {
    Strings::Assign(line1, "Test # ");
    Decode::Integer(testNumber, line1, 0);
  }
  char line2[Protocol::kLineSize] = "";
  Strings::Assign(line2, info.Title);
  Strings::Concat(line2, " Serial # ");
  // Without a serial number a row of dots holds its place. Both branches are converted to spans
  // because the array and the literal have no common type of their own.
  Strings::Concat(line2, info.SerialNumber[0] != 0 ? std::span<const char>(info.SerialNumber)
                                                   : std::span<const char>("............"));
  Strings::Concat(line2, " - ");
  // A lone character has no end mark, so it is made into a terminated text before it is joined to
  // the line.
  const char letter[2] = {info.BoardVersion, 0};
  Strings::Concat(line2, letter);
  if (info.MultiBoard) {
    Strings::Concat(line2, ", ");
    Decode::Integer(info.BoardNumber, line2, 6);
    Strings::Concat(line2, ". board");
  }
  if (info.Selector > 0) {
    Strings::Concat(line2, ", Selector = ");
    Decode::Integer(info.Selector, line2, 0);
  }
  Protocol::WriteHeader(created, line1, line2, T3Tester::RangeVersion);
}

void WriteTriggerTest(const Protocol::CheckResult& check) { WriteAskedCheck("Trigger test", check); }

void WriteRecords(const Identification& info) {
  if (!info.RecordsNotLoaded) return;
  Protocol::PutString("Records ");
  Protocol::WriteString("   not loaded");
  // Missing records are counted as something not measured, apart from TestErrors, so they do not
  // show up as a fault of the board.
  Protocol::CountNotMeasured(Protocol::NotMeasuredReason::kNoRecords);
}

void WriteRefGainTrim(const RefGainTrimValues& trim) {
  // A trim the test could not find, the board not at fault, says so and
  // why; it is no value of the board to judge. One its range's records
  // were missing for counts as not measured: the board was not wholly
  // checked. A NaN without a reason is judged, and fails.
  const auto adjusted = [&trim](int vrefX2) {
    // Value holds four numbers: the spans at 0 and 1, the trim DAC settings at 2 and 3. NotFound
    // has entries for the settings alone, hence vrefX2 without the offset of 2 there.
    const MeasuredValue& value = trim.Value[2 + vrefX2];
    const TrimNotFound why = trim.NotFound[vrefX2];
    // Both conditions are needed: a real number is judged even if a reason is recorded, and a NaN
    // marked kFound goes on to be judged as well.
    if (std::isnan(value.Value) && why != TrimNotFound::kFound) {
      const bool noRecords = why == TrimNotFound::kNoRecords;
      Protocol::WriteString(CText(noRecords ? "   not found (its stimulus range's records did not load)"
                                            : "   not found (the test was cut short)"));
      if (noRecords) Protocol::CountNotMeasured(Protocol::NotMeasuredReason::kNoRecords);
    } else {
      Protocol::WriteRealValue(value);
    }
  };
  Protocol::PutString("RefGainTrimDac ");
  adjusted(0);
  adjusted(1);
  // The spans come after the settings in the report although they come first in the array.
  LabelledValue("RefGainTrimSpan ", trim.Value[0]);
  Protocol::WriteRealValue(trim.Value[1]);
}

// Returns whether the output went without a file error, not whether the board passed; failures are
// in Protocol::TestErrors. An empty file name means that no file is opened or closed.
bool WriteProtocol(std::span<const char> fileName, const MuxTestResults& mux,
                   const SelfTestResults& selfTest, bool toPrinter, bool created,
                   bool withTriggerTest, bool withDigitalIOTest, bool withNoiseTest,
                   int testNumber) {
  const bool toFile = Strings::Length(fileName) > 0;
  // The counters are shared by all reports. They start from zero here so that the error number at
  // the end covers this board's report and no earlier one.
  Protocol::TestErrors = 0;
  Protocol::Warnings = 0;
  Protocol::NotMeasured = {};
  Protocol::Buffering = true;
  Protocol::WriteToPrinter = toPrinter;
  if (toFile) Protocol::OpenOutFile(fileName);
  WriteItems(mux, selfTest, created, withTriggerTest, withDigitalIOTest, withNoiseTest, testNumber);
  // WriteItems ends with a flush, so the buffered lines are written out before the file is closed.
  // Buffering and printing are switched off after that, leaving later output unaffected by this
  // report's settings.
  if (toFile) Protocol::CloseOutFile();
  Protocol::Buffering = false;
  Protocol::WriteToPrinter = false;
  return !Protocol::FileError;
}

}  // namespace T3Protocol
