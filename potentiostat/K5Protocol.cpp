/*
 * Writes the Results record as text and reads limits back from such text, both through a single
 * walk over the sections. VisitSections calls a Visitor for each keyword and value; Writer turns
 * the calls into Protocol output, Reader into searches and reads, so a change to the walk changes
 * both directions. Write wraps the walk in header, markers and error count; Read looks for the
 * version text and start marker before it and the end marker after it. They share global state:
 * Results, PKTypes::State for the current ranges, and Protocol's file position and FileError.
 */
#include "potentiostat/K5Protocol.h"

#include <cstring>
#include <string_view>

#include "acquisition/ADMeasure.h"
#include "dialogs/Alert.h"
#include "foundation/Strings.h"
#include "foundation/TermIO.h"
#include "potentiostat/K5Measure.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/PKTypes.h"
#include "selftest/Protocol.h"

namespace K5Protocol {

ResultsRecord Results;

namespace {

// The span carries a length and no terminating zero, and it does not own the characters: they must
// outlive its use, as the literals passed below do.
std::span<const char> Text(std::string_view text) { return {text.data(), text.size()}; }

// One pass over the sections in file order; the writer and the reader are
// its two visitors, so both keep the same order by construction.
class Visitor {
 public:
  virtual ~Visitor() = default;
  virtual void Section(std::string_view keyword) = 0;
  virtual void Transfer(TransferValues& values) = 0;
  virtual void OffsetDac(OffsetDacValues& values) = 0;
  virtual void Frequency(ExponentialValues& tau, FrequencyResponseValues& corner) = 0;
  virtual void Value(MeasuredValue& value) = 0;
  // A value on a line of its own after a label; the reader finds it by key.
  virtual void Labelled(std::string_view label, std::string_view key, MeasuredValue& value) = 0;
};

template <typename Group, std::size_t N>
void Transfers(Visitor& visitor, Group (&groups)[N]) {
  for (Group& group : groups) visitor.Transfer(group);
}

template <std::size_t N>
void OffsetDacs(Visitor& visitor, OffsetDacValues (&groups)[N]) {
  for (OffsetDacValues& group : groups) visitor.OffsetDac(group);
}

// Each tau is followed by its own corner: taus[0], corners[0], taus[1], corners[1]. Sharing one N
// makes arrays of unequal length a compile error.
template <std::size_t N>
void Frequencies(Visitor& visitor, ExponentialValues (&taus)[N], FrequencyResponseValues (&corners)[N]) {
  for (std::size_t i = 0; i < N; ++i) visitor.Frequency(taus[i], corners[i]);
}

void Single(Visitor& visitor, std::string_view keyword, MeasuredValue& value) {
  visitor.Section(keyword);
  visitor.Value(value);
}

// The ranges the State's version supports, clipped to the record.
template <typename Each>
void SupportedRanges(Each each) {
  // The version comes from State, not from Results.Version, so a file must be read under the same
  // supported ranges it was written with, or the walk asks for more or fewer groups than the
  // section holds.
  const char version = PKTypes::State.Version;
  // The record's 12 entries cap the last index at 11. With a first range of 2 and a
  // MinCurrentRange of 14, ranges 2 to 11 are visited, ten groups; with a first range beyond the
  // last, none are.
  const int last = std::min<int>(K5Panel::MinCurrentRange(version), kCurrentRanges - 1);
  for (int range = K5Panel::MaxCurrentRange(version); range <= last; ++range) each(range);
}

// The call order and the keyword texts are the file format: a section added, moved or renamed here
// no longer matches files already on disk, and the text from MakeRangeVersion is what can tell
// such files apart.
void VisitSections(Visitor& visitor) {
  ResultsRecord& r = Results;
  visitor.Section("MuxTransfer");
  Transfers(visitor, r.MuxTransfer);
  visitor.Labelled("10VRef", "10VRef", r.TenVRef);
  visitor.Section("InitDacFactor");
  Transfers(visitor, r.InitDacFactor);
  visitor.Section("InitSubtrDacFactor");
  Transfers(visitor, r.InitSubtrDacFactor);
  visitor.Section("StimScale");
  Transfers(visitor, r.StimScale);
  visitor.Section("StimFilter");
  Transfers(visitor, r.StimFilter);
  visitor.Section("StimFilterFreq");
  Frequencies(visitor, r.StimFilterTau, r.StimFilterFreq);
  Single(visitor, "InternalGround", r.InternalGround);
  visitor.Section("WorkingElectrodeOffsetDac");
  OffsetDacs(visitor, r.WorkingElectrodeOffsetDac);
  visitor.Section("CurrentOutputAmplifier");
  Transfers(visitor, r.CurrentOutputAmplifier);
  visitor.Section("CurrentOutFactor");
  // Groups are stored under their range number, not packed from zero, so entries of unsupported
  // ranges are neither written nor read and keep what they held.
  SupportedRanges([&](int range) { visitor.Transfer(r.CurrentOutFactor[range]); });
  visitor.Section("CurrentOffsetDac");
  SupportedRanges([&](int range) { visitor.OffsetDac(r.CurrentOffsetDac[range]); });
  visitor.Section("VoltageOutputAmplifier");
  Transfers(visitor, r.VoltageOutputAmplifier);
  visitor.Section("OffsetVoltageAmplifierDac");
  OffsetDacs(visitor, r.OffsetVoltageAmplifierDac);
  visitor.Section("CurrentFilter");
  Transfers(visitor, r.CurrentFilter);
  visitor.Section("CurrentFilterFreq");
  Frequencies(visitor, r.CurrentFilterTau, r.CurrentFilterFreq);
  visitor.Section("VoltageFilter");
  Transfers(visitor, r.VoltageFilter);
  visitor.Section("VoltageFilterFreq");
  Frequencies(visitor, r.VoltageFilterTau, r.VoltageFilterFreq);
  Single(visitor, "InitDacOffset", r.InitDacOffset);
  Single(visitor, "SubtrDacOffset", r.SubtrDacOffset);
  Single(visitor, "CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  visitor.Section("ControlAmpOffsetDac_Pot");
  OffsetDacs(visitor, r.ControlAmpOffsetDac[0]);
  visitor.Section("ControlAmpOffsetDac_Gal");
  OffsetDacs(visitor, r.ControlAmpOffsetDac[1]);
  visitor.Section("ControlAmplifierFreq");
  Frequencies(visitor, r.ControlAmplifierTau, r.ControlAmplifierFreq);
  visitor.Section("ClampGain");
  Transfers(visitor, r.ClampGain);
  visitor.Section("IRCompGain");
  Transfers(visitor, r.IRCompGain);
  Single(visitor, "IRCompFixOffset", r.IRCompFixOffset);
  visitor.Section("SubtrDacFactor");
  // Both rows carry the same three labels, so only their order in the file tells the
  // potentiostatic values, written first, from the galvanostatic ones. Each key must stay a part
  // of its label, because Writer prints the label and Reader searches for the key. "5kOhm " does
  // not occur in "500kOhm ", so the keys cannot match each other's labels.
  for (auto& row : r.SubtrDacFactor) {
    visitor.Labelled("   Feedback = 50Ohm ", "50Ohm ", row[0]);
    visitor.Labelled("   Feedback = 5kOhm ", "5kOhm ", row[1]);
    visitor.Labelled("   Feedback = 500kOhm ", "500kOhm ", row[2]);
  }
  Single(visitor, "CMR1", r.CMR1);
  Single(visitor, "CMR2", r.CMR2);
  Single(visitor, "MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  Single(visitor, "OCPOffsetDac", r.OCPOffsetDac);
}

class Writer final : public Visitor {
 public:
  void Section(std::string_view keyword) override { Protocol::PutString(Text(keyword)); }
  void Transfer(TransferValues& values) override { Protocol::WriteTransfer(values); }
  void OffsetDac(OffsetDacValues& values) override { Protocol::WriteOffsetDac(values); }
  void Frequency(ExponentialValues& tau, FrequencyResponseValues& corner) override {
    Protocol::WriteExponential(tau);
    Protocol::WriteFQ(corner);
  }
  void Value(MeasuredValue& value) override { Protocol::WriteRealValue(value); }
  void Labelled(std::string_view label, std::string_view, MeasuredValue& value) override {
    Protocol::WriteLn();
    Protocol::WriteString(Text(label));
    Protocol::WriteRealValue(value);
  }
};

class Reader final : public Visitor {
 public:
  void Section(std::string_view keyword) override {
    // CurrentLabel is set before the search, so it already names this section while FindString
    // looks for the keyword.
    Strings::Assign(Protocol::CurrentLabel, keyword);
    Protocol::FindString(Text(keyword));
  }
  void Transfer(TransferValues& values) override { Protocol::ReadTransfer(values); }
  void OffsetDac(OffsetDacValues& values) override { Protocol::ReadOffsetDac(values); }
  void Frequency(ExponentialValues& tau, FrequencyResponseValues& corner) override {
    // Must follow the order in Writer::Frequency: tau first, then corner.
    Protocol::ReadExponential(tau);
    Protocol::ReadFQ(corner);
  }
  void Value(MeasuredValue& value) override { Protocol::ReadRealValue(value, 1); }
  void Labelled(std::string_view, std::string_view key, MeasuredValue& value) override {
    Protocol::FindString(Text(key));
    Protocol::ReadRealValue(value, 1);
  }
};

bool TestOutput() { return ADMeasure::TestWriteMode != 0; }

void ConsoleFailed() { TermIO::WriteLine(" failed."); }

}  // namespace

void InitModule() { Results = {}; }

void FillInfo() {
  const PKTypes::PKState& state = PKTypes::State;
  Strings::Assign(Results.BoardName, {state.Name, sizeof state.Name});
  // The whole field is cleared first because the copy covers only the source's size; bytes behind
  // it would otherwise keep parts of an earlier number. The source must not be larger than the 16
  // bytes here.
  std::memset(Results.SerialNumber, 0, sizeof Results.SerialNumber);
  std::memcpy(Results.SerialNumber, state.SerialNumber, sizeof state.SerialNumber);
  Results.Version = state.Version;
  Results.Reserved = 0;
}

// Write puts this text in the header and Read searches for it, so changing it makes Read ask about
// files written with the old text.
void MakeRangeVersion(std::span<char> text) {
  Strings::Assign(text, "Version ");
  Strings::Concat(text, "1.0");
}

void WriteHeader(bool reportMode) {
  char title[80] = {};
  Strings::Assign(title, Results.BoardName);
  Strings::Concat(title, " Serial # ");
  if (Results.SerialNumber[0] == 0) {
    Strings::Concat(title, "............");
  } else {
    Strings::ConcatEscaped(title, Results.SerialNumber);
  }
  Strings::Concat(title, " - ");
  // The single letter gets a terminator here so that it can be appended as text.
  const char version[2] = {Results.Version, 0};
  Strings::ConcatEscaped(title, version);
  char versionText[80] = {};
  MakeRangeVersion(versionText);
  Protocol::WriteHeader(reportMode, title, "", versionText);
}

bool Write(std::span<const char> fileName, bool toPrinter, bool reportMode, int) {
  Protocol::TestErrors = 0;
  Protocol::Warnings = 0;
  Protocol::NotMeasured = {};
  Protocol::Buffering = true;
  Protocol::WriteToPrinter = toPrinter;
  const bool toFile = Strings::Length(fileName) > 0;
  if (toFile) Protocol::OpenOutFile(fileName);
  WriteHeader(reportMode);
  if (!reportMode) {
    Protocol::WriteLn();
    Protocol::Save(1, "Test Results:");
  }
  Writer writer;
  VisitSections(writer);
  Protocol::WriteLn();
  // The calibration parameters stand between the last section and the end marker. The walk in Read
  // has no step for them; its search for the end marker comes next.
  K5Measure::WriteCalibrationParameters();
  if (!reportMode) {
    Protocol::WriteLn();
    Protocol::Save(1, "END of SELFTEST");
    Protocol::WriteLn();
  }
  Protocol::WriteErrorNumber();
  Protocol::WriteLn();
  // The flush comes while the file is still open and the buffering and printer flags still stand;
  // only then is the file closed and are the flags cleared. Both flags end as false whatever they
  // were before the call.
  Protocol::Flush();
  if (toFile) Protocol::CloseOutFile();
  Protocol::Buffering = false;
  Protocol::WriteToPrinter = false;
  return !Protocol::FileError;
}

bool Read(std::span<const char> fileName) {
  char versionText[80] = {};
  MakeRangeVersion(versionText);
  if (TestOutput()) {
    TermIO::WriteLn();
    TermIO::WriteString("Reading '");
    TermIO::WriteString(fileName);
    TermIO::WriteString("'...");
  }
  Protocol::OpenInFile(fileName);
  // A failed open prints a message here only in test output, while the version and marker failures
  // below print in either case.
  if (Protocol::FileError) {
    if (TestOutput()) ConsoleFailed();
    return false;
  }
  Protocol::FindString(versionText);
  // A negative InPosition after the search means that the version text was not found.
  if (Protocol::InPosition < 0) {
    ConsoleFailed();
    TermIO::WriteLine("ERROR (5): invalid range file version!");
    TermIO::WriteString("       Tester ");
    TermIO::WriteString(versionText);
    TermIO::WriteLn();
    Alert::Beep();
    const bool anyway = Alert::YesNo("ERROR (5): Invalid Range File Version!  Load anyway?", false);
    // Closed before the answer is acted on, so No leaves no file open and Yes can open it again
    // from the start.
    Protocol::CloseInFile();
    if (!anyway) {
      Protocol::FileError = true;
      return false;
    }
    // The version search read to the end (a file error there): the sections
    // are read from the start again.
    Protocol::FileError = false;
    if (!Protocol::OpenInFile(fileName)) {
      ConsoleFailed();
      return false;
    }
  }
  if (!Protocol::FindBeginning("Test Results:", "ERROR (1) reading range file.")) {
    ConsoleFailed();
    return false;
  }
  Reader reader;
  // Reader's calls return nothing and do not stop the walk, so a failed read shows no earlier than
  // the end-marker search or the FileError test after the close.
  VisitSections(reader);
  if (!Protocol::FindBeginning("END of SELFTEST", "ERROR (2) reading range file: end string not found!")) {
    ConsoleFailed();
    return false;
  }
  Protocol::CloseInFile();
  if (Protocol::FileError) {
    ConsoleFailed();
  } else if (TestOutput()) {
    TermIO::WriteLine(" successful.");
  }
  return !Protocol::FileError;
}

}  // namespace K5Protocol
