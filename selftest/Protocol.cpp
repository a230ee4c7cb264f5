// The report side of Protocol: module state, routing, the line buffer,
// number formats, the value and group writers and the report file.

#include "selftest/Protocol.h"

#include <algorithm>
#include <memory>

#include "foundation/Decode.h"
#include "foundation/FileReplace.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "selftest/CText.h"
#include "foundation/TermIO.h"
#include "selftest/TestIO.h"
#include "shell/MacEnv.h"

namespace Protocol {

// Raised by PutAndCompare for each value outside its limits and by WriteBool for each failed
// check. WriteSingle compares it before and after a value to learn whether that value failed.
std::int32_t TestErrors = 0;
std::int32_t Warnings = 0;
// One count per NotMeasuredReason, indexed through Slot and in step with kReasons.
std::array<std::int32_t, kNotMeasuredReasons> NotMeasured{};
bool DoCompare = true;
bool ShowLimits = true;
bool Buffering = false;
bool ErrorsOnly = false;
bool WriteToFile = false;
bool WriteToPrinter = false;
bool FileError = false;
char TesterName[81] = "";
void (*WriteStateProc)() = DummyWriteState;
char CurrentLabel[kLineSize] = "";

char OutputBuffer[kBufferLines][kLineSize] = {};
// Marks by line which ones an errors-only report keeps. Without buffering OutputIndex does not
// move on, and its one mark serves the current line.
bool Failed[kBufferLines] = {};
std::int32_t OutputIndex = 0;

namespace {

// The report file being written; nil while none is open.
std::unique_ptr<FileReplace::Replacement> outFile;

// The title of the block being written, and whether its missing limits
// have been reported.
char blockTitle[kLineSize] = "";
bool missingReported = false;

void EmptyBuffer() {
  for (int i = 0; i < kBufferLines; ++i) {
    OutputBuffer[i][0] = 0;
    Failed[i] = false;
  }
  OutputIndex = 0;
}

// The next buffered line, cleared; line 31 is reused.
void NextBufferedLine() {
  // At the last line the index stays put and the line is cleared, so further lines overwrite each
  // other instead of running past the array.
  if (OutputIndex < kBufferLines - 1) ++OutputIndex;
  OutputBuffer[OutputIndex][0] = 0;
}

void WriteOut(int line) {
  TestIO::WriteLine(OutputBuffer[line]);
  if (!WriteToFile) return;
  std::int32_t count = Strings::Length(OutputBuffer[line]);
  // A failed write turns file output off for the rest of the report while the console goes on.
  // CloseOutFile then sees WriteToFile off and does not commit the incomplete file.
  if (!IOBytes::WriteLine(outFile->handle, count, OutputBuffer[line])) {
    FileError = true;
    WriteToFile = false;
  }
}

void FlushOut(bool errorsOnly) {
  if (!Buffering) return;
  if (errorsOnly) {
    bool anyFailed = false;
    for (int i = 1; i <= OutputIndex; ++i) anyFailed = anyFailed || Failed[i];
    if (anyFailed) {
      for (int i = 1; i <= OutputIndex; ++i) {
        if (i <= 2 || Failed[i]) WriteOut(i);
      }
    }
  } else {
    for (int i = 1; i <= OutputIndex; ++i) WriteOut(i);
  }
  OutputIndex = 0;
  OutputBuffer[0][0] = 0;
  Failed[0] = false;
}

// How one member of a group is written and how its limits are.
struct MemberFormat {
  const char* label;
  const char* name;
  // Applied for display only, to the value and its limits alike: 1000 shows volts as millivolts.
  double factor;
  int width;
  // Zero or more gives that many decimals; a negative number selects scientific notation, as in
  // FormatReal.
  int digits;
  const char* limitLabel;
  int limitWidth;
  int limitDigits;
};

// Once per block, after the line of the first value that was not checked:
// a line that says so, kept in an errors-only report too.
void ReportMissingLimits(std::span<const MeasuredValue* const> values) {
  // Does nothing when comparing is off, or when this block has had its line already; PutString
  // opens the next block and allows a new one.
  if (!DoCompare || missingReported) return;
  if (std::ranges::none_of(values, [](const MeasuredValue* value) { return LimitsMissing(*value); })) return;
  missingReported = true;
  ++Warnings;
  WriteLn();
  WriteString("limits missing: ");
  WriteString(blockTitle);
  WriteString(" not checked");
  // The mark only keeps this line in an errors-only report. It adds to Warnings, not to
  // TestErrors.
  MarkFailed();
}

// Both arrays share N, so a format list and a member list of different lengths do not compile.
// Their order must agree too, which nothing checks.
template <std::size_t N>
void WriteGroup(const MemberFormat (&formats)[N], const MeasuredValue* const (&members)[N]) {
  WriteLn();
  for (std::size_t i = 0; i < N; ++i) {
    const MemberFormat& f = formats[i];
    PutAndCompare(CText(f.label), CText(f.name), *members[i], f.factor, f.width, f.digits);
  }
  // The WriteLn above cleared this mark, so it is set here only if a member of this group failed.
  if (Failed[OutputIndex]) {
    WriteFailed();
    if (ShowLimits) {
      WriteLn();
      for (std::size_t i = 0; i < N; ++i) {
        const MemberFormat& f = formats[i];
        WriteLimits(CText(f.limitLabel), *members[i], f.factor, f.limitWidth, f.limitDigits, "");
      }
      // The limits stand on a line of their own, which needs its own mark to be kept in an
      // errors-only report.
      MarkFailed();
    }
  }
  ReportMissingLimits(members);
}

// Writes one value on the current line, without starting a new one, with its limits in brackets
// behind it if it fails. WriteGroup puts them on a separate line instead.
void WriteSingle(std::span<const char> label, std::span<const char> name,
                 const MeasuredValue& value, double factor, int width, int digits) {
  const std::int32_t errors = TestErrors;
  PutAndCompare(label, name, value, factor, width, digits);
  // A value fails by its own limits alone: its line may be marked already,
  // by the value before it there or by the report of missing limits.
  if (TestErrors > errors) {
    if (ShowLimits) WriteLimits(" (", value, factor, width, digits, ") ");
    WriteFailed();
  }
  const MeasuredValue* const values[] = {&value};
  ReportMissingLimits(values);
}

}  // namespace

void DummyWriteState() {}

void InitModule() {
  // Dropped without a Commit, unlike in CloseOutFile: a report still open at this point does not
  // replace the old file.
  if (outFile) outFile.reset();
  TestErrors = 0;
  Warnings = 0;
  NotMeasured = {};
  blockTitle[0] = 0;
  missingReported = false;
  DoCompare = true;
  ShowLimits = true;
  Buffering = false;
  ErrorsOnly = false;
  WriteToFile = false;
  WriteToPrinter = false;
  FileError = false;
  TesterName[0] = 0;
  WriteStateProc = DummyWriteState;
  CurrentLabel[0] = 0;
  UnreadIsMissing = false;
  EmptyBuffer();
  CloseInFile();
  InputBuffer[0] = 0;
  InPosition = 0;
  ForgetCalibFactors();
}

void WriteString(std::span<const char> text) {
  if (Buffering) {
    Strings::Concat(OutputBuffer[OutputIndex], text);
  } else {
    TestIO::WriteString(text);
  }
}

void WriteLn() {
  if (Buffering) {
    NextBufferedLine();
  } else {
    TestIO::WriteLn();
  }
  // Cleared in both modes, since without buffering the same slot is used again for the next line.
  Failed[OutputIndex] = false;
}

void WriteLine(std::span<const char> text) {
  WriteLn();
  WriteString(text);
}

// Appends to the buffer whatever Buffering says, then ends count lines. A count of 0 leaves the
// line open: Save(0, "Date - ") followed by Save(1, date) gives one line.
void Save(int count, std::span<const char> text) {
  Strings::Concat(OutputBuffer[OutputIndex], text);
  for (int i = 0; i < count; ++i) {
    NextBufferedLine();
    Failed[OutputIndex] = false;
  }
}

namespace {

// The text of WriteReal.
void FormatReal(double x, int width, int digits, bool trim, std::span<char> text) {
  text[0] = 0;
  if (digits >= 0) {
    // Fixed notation, for zero or more decimals.
    Decode::Fixed(x, text, width, digits);
  } else if (-digits + 7 <= width) {
    char number[kLineSize] = "";
    Decode::Scientific(x, number, -digits + 7);
    // Pads on the left to the full width: digits of -3 ask for a number 10 wide, so a width of 12
    // gets two blanks ahead of it.
    for (int i = Strings::Length(number); i < width && i < kLineSize - 1; ++i) {
      Strings::Concat(text, " ");
    }
    Strings::Concat(text, number);
  } else {
    // The scientific form does not fit, so the field is filled with stars: digits of -3 need 10
    // places, and a width of 9 gives nine stars.
    for (int i = 0; i < width && i < kLineSize - 1; ++i) Strings::Concat(text, "*");
  }
  if (trim) Strings::TrimLeading(text, ' ');
}

// What stands in a value's field when it was not measured.
constexpr char kNotMeasured[] = "not measured";

// Each reason a value was not measured as the summary and the notebook
// give it, whether the operator is to test again, and whether it leaves
// the board not wholly checked, by NotMeasuredReason.
struct Reason {
  const char* text;
  bool testAgain;
  bool unchecked;
};
// Slot turns a reason straight into an index, so the rows must follow the order of the enum's
// values. A reason without a row would have a null text, which CText cannot take.
constexpr std::array<Reason, kNotMeasuredReasons> kReasons = {{
    {"", false, false},
    {"the computer fell behind real time; test again", true, false},
    {"the board's stimulus DAC is its test DAC at its place in the rack", false, false},
    {"the board's records did not load", false, true},
}};

std::size_t Slot(NotMeasuredReason reason) { return static_cast<std::size_t>(reason); }

bool AnyNotMeasured() {
  return std::ranges::any_of(NotMeasured, [](std::int32_t count) { return count > 0; });
}

// Whether a value was not measured for a reason that has the mark.
bool AnyNotMeasuredFor(bool Reason::*mark) {
  for (std::size_t reason = 0; reason < kReasons.size(); ++reason) {
    if (kReasons[reason].*mark && NotMeasured[reason] > 0) return true;
  }
  return false;
}

// Writes a value's field, a blank ahead of it where neither the field nor
// what stands before it (the name, else the label, else the line so far)
// has one: a number as wide as its field ran into its name.
void WriteField(std::span<const char> before, std::span<const char> field) {
  const int length = Strings::Length(before);
  // The length test guards the index of the last character when nothing stands before the field.
  // "Gain" followed by "12345.678" gets a blank between them; a field that was padded on the left
  // brings its own.
  const bool apart = field[0] == ' ' || (length > 0 && before[static_cast<std::size_t>(length - 1)] == ' ');
  if (!apart) WriteString(" ");
  WriteString(field);
}

}  // namespace

void WriteReal(double x, int width, int digits, bool trim) {
  char text[kLineSize] = "";
  FormatReal(x, width, digits, trim, text);
  WriteString(text);
}

void Flush() { FlushOut(ErrorsOnly); }

// Starts a new line after flushing, but opens no new block: the title and the note of reported
// missing limits stay as they were.
void PutText(std::span<const char> text) {
  Flush();
  WriteLn();
  WriteString(text);
}

void PutString(std::span<const char> text) {
  Strings::Assign(blockTitle, text);
  // Trimmed because the title is put in the middle of the line about missing limits.
  Strings::TrimTrailing(blockTitle, ' ');
  missingReported = false;
  Flush();
  WriteLn();
  WriteLn();
  WriteString(text);
}

bool OpenOutFile(std::span<const char> name) {
  // A report still open is finished and committed first; the buffer is then emptied so that none
  // of its lines reach the new file.
  if (outFile) CloseOutFile();
  EmptyBuffer();
  outFile = std::make_unique<FileReplace::Replacement>();
  const bool opened = FileReplace::Begin(name, nullptr, *outFile);
  if (!opened) outFile.reset();
  WriteToFile = opened;
  // A successful opening also clears the error left by an earlier report.
  FileError = !opened;
  return opened;
}

void CloseOutFile() {
  if (outFile) {
    WriteLn();
    // Everything still buffered is written here, even in an errors-only report, and before the
    // commit so that the file holds it.
    FlushOut(false);
    // A write that failed stopped file output: the report in the file is
    // not whole, so the old file stays.
    if (WriteToFile && !FileReplace::Commit(*outFile)) FileError = true;
    outFile.reset();
  }
  WriteToFile = false;
  EmptyBuffer();
}

void WriteHeader(bool created, std::span<const char> line1, std::span<const char> line2,
                 std::span<const char> title) {
  if (!WriteToFile && !WriteToPrinter) return;
  // Ends the line in progress and leaves a blank one before the header.
  Save(2, "");
  if (Strings::Length(line1) > 0) Save(1, line1);
  if (Strings::Length(line2) > 0) Save(1, line2);
  Save(0, "Test Protocol - ");
  Save(1, title);
  char date[kLineSize] = "";
  RealTime::ToDate(RealTime::GetCalendarTime(), date, true, true);
  Save(0, "Date - ");
  Save(1, date);
  if (Strings::Length(TesterName) > 0) {
    Save(0, "Tested by: ");
    Save(1, TesterName);
  }
  if (created) {
    Save(0, "Created by ");
    Save(1, MacEnv::Version);
  } else {
    static constexpr char kLegend[][kLineSize] = {
        "Units:    Gain    : dimensionless ratio",
        "          Offset  : mV",
        "          Noise   : mV rms",
        "          Max     : maximum range in mV",
        "          Min     : minimum range in mV",
        "          Offset  : offset from zero in mV at mid-range",
        "          Noise   : mV rms",
        "          Fo      : Hz",
        "          Q       : dimensionless",
        "          Tau     : micro-seconds",
        "          Amp     : ",
        "          Base    : ",
    };
    Save(1, "");
    for (const auto& line : kLegend) Save(1, line);
  }
  // The header has no marked lines, so an errors-only flush would drop it; false writes it
  // regardless.
  FlushOut(false);
}

// Writes label, name and value on the current line and compares the value with its limits. The
// comparison uses the value as stored; the factor affects only what is shown.
void PutAndCompare(std::span<const char> label, std::span<const char> name,
                   const MeasuredValue& value, double factor, int width, int digits) {
  const bool measured = value.Unmeasured == NotMeasuredReason::kMeasured;
  if (ErrorsOnly && value.Value == 0.0 && measured) return;
  WriteString(label);
  // WriteField has to know what the field will follow: the name, else the label, else the buffered
  // line. Without buffering the line so far is not known and counts as empty, so a blank is added
  // if the field has none.
  const std::span<const char> before = Strings::Length(name) > 0    ? name
                                       : Strings::Length(label) > 0 ? label
                                       : Buffering                  ? std::span<const char>(OutputBuffer[OutputIndex])
                                                                    : std::span<const char>("");
  char text[kLineSize] = "";
  // A value that was not measured is not compared: it raises the count for its reason, not
  // TestErrors.
  if (!measured) {
    WriteString(name);
    // Right-aligned like a number. The text has 12 characters, so a width of 14 puts two blanks
    // ahead and a width of 9 none.
    for (int i = Strings::Length(kNotMeasured); i < width && i < kLineSize - 1; ++i) Strings::Concat(text, " ");
    Strings::Concat(text, kNotMeasured);
    WriteField(before, text);
    CountNotMeasured(value.Unmeasured);
    return;
  }
  // Written so that a value that is not a number fails as well.
  const bool failed =
      DoCompare && !LimitsMissing(value) && !(value.Value >= value.Lower && value.Value <= value.Upper);
  if (failed) {
    MarkFailed();
    char capitals[kLineSize] = "";
    Strings::Capitalize(name, capitals);
    // Stays on for the capitalized name and the number after it, and is switched off once both are
    // written.
    TermIO::SetHighlight(true);
    WriteString(capitals);
    ++TestErrors;
  } else {
    WriteString(name);
  }
  FormatReal(factor * value.Value, width, digits, false, text);
  WriteField(before, text);
  TermIO::SetHighlight(false);
  if (value.Bound == ValueBound::kAtLeast) WriteString(" at least");
  if (value.Bound == ValueBound::kAtMost) WriteString(" at most");
}

// Takes the same factor as the value, so that both are shown in one unit: limits of -0.002 and
// 0.002 with factor 1000 and two digits read -2.00/2.00.
void WriteLimits(std::span<const char> label, const MeasuredValue& value, double factor,
                 int width, int digits, std::span<const char> closing) {
  WriteString(label);
  WriteReal(factor * value.Lower, width, digits, true);
  WriteString("/");
  WriteReal(factor * value.Upper, width, digits, true);
  WriteString(closing);
}

void WriteFailed() {
  // An errors-only report leaves the word out; the highlight is switched off either way.
  if (!ErrorsOnly) {
    WriteString("  ");
    TermIO::SetHighlight(true);
    WriteString("FAILED");
  }
  TermIO::SetHighlight(false);
}

void WriteRealScaled(std::span<const char> label, const MeasuredValue& value, double factor,
                     int width, int digits) {
  WriteSingle(label, "", value, factor, width, digits);
}

// Label and name are empty, so the blank before the number depends on the line written so far.
// Digits of -3 in a width of 12 give scientific notation.
void WriteRealValue(const MeasuredValue& value) { WriteSingle("", "", value, 1, 12, -3); }

void WriteGain(const MeasuredValue& value) { WriteSingle(" ", "Gain", value, 1, 9, 3); }

void WriteTransfer(const TransferValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Gain", 1, 9, 3, " Gain ", 9, 3},
      {"    ", "Offset", 1000, 9, 2, "  Offset ", 9, 2},
      {"    ", "Noise", 1000, 7, 2, "  Noise ", 9, 2},
  };
  WriteGroup(kFormats, {&v.Gain, &v.Offset, &v.Noise});
}

void WriteOffsetDac(const OffsetDacValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Dac", 1, 9, 2, " Dac ", 9, 3},
      {"    ", "Offset", 1000, 9, 2, "  Offset ", 9, 2},
      {"    ", "Noise", 1000, 7, 2, "  Noise ", 7, 2},
  };
  WriteGroup(kFormats, {&v.Dac, &v.Offset, &v.Noise});
}

// Names that end in a blank keep the number apart by themselves, so WriteField adds none after
// them.
void WriteSpan(const SpanValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Min ", 1000, 8, 1, " Min ", 8, 1},
      {"   ", "Max ", 1000, 8, 1, "  Max ", 8, 1},
      {"   ", "Offset ", 1000, 9, 2, "  Offset ", 9, 2},
      {"   ", "Noise", 1000, 7, 2, "  Noise ", 8, 2},
  };
  WriteGroup(kFormats, {&v.Minimum, &v.Maximum, &v.Offset, &v.Noise});
}

void WriteFQ(const FrequencyResponseValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Fo", 1, 11, -3, " Fo ", 11, -3},
      {"    ", " Q", 1, 7, 2, "    Q ", 7, 2},
  };
  WriteGroup(kFormats, {&v.Fo, &v.Q});
}

// Values are shown with three decimals but their limits in scientific notation.
void WriteRisetime(const RiseTimeValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Amp", 1, 7, 3, " Amp ", 11, -3},
      {"    ", " y1", 1, 7, 3, "    y1 ", 11, -3},
      {"    ", " y2", 1, 7, 3, "    y2 ", 11, -3},
      {"    ", " y3", 1, 7, 3, "    y3 ", 11, -3},
  };
  WriteGroup(kFormats, {&v.Amp, &v.Y1, &v.Y2, &v.Y3});
}

// Tau is shown in microseconds by the factor 1e6: 0.00008 s reads 80.00.
void WriteExponential(const ExponentialValues& v) {
  static constexpr MemberFormat kFormats[] = {
      {" ", "Tau", 1e6, 9, 2, " Tau ", 9, 2},
      {"   ", "Amp", 1, 9, 2, "  Amp ", 9, 2},
      {"   ", "Base", 1, 9, 2, "  Base ", 9, 2},
  };
  WriteGroup(kFormats, {&v.Tau, &v.Amp, &v.Base});
}

void WriteBool(std::span<const char> text, const CheckResult& check, bool blankLine) {
  // A check that was not performed leaves no trace: no line, no flush and no error.
  if (!check.Performed) return;
  Flush();
  if (blankLine) WriteLn();
  WriteLn();
  WriteString(text);
  if (check.Passed) {
    WriteString(" is OK");
  } else {
    ++TestErrors;
    WriteFailed();
    // Marked after WriteLn has moved to this line, so that an errors-only report keeps it.
    MarkFailed();
  }
}

void MarkFailed() { Failed[OutputIndex] = true; }

// Writes the summary from the counts gathered since InitModule: failures first, then warnings,
// then one line for each reason that occurred. With comparing off there is nothing to sum up.
void WriteErrorNumber() {
  if (!DoCompare) return;
  if (TestErrors < 1) {
    // Values not measured may hold errors of their own.
    if (AnyNotMeasured()) {
      PutString("No error conditions found among the values measured.");
    } else {
      PutString("No error conditions found.");
    }
  } else {
    char text[kLineSize] = "Failed parameters: ";
    Decode::Integer(TestErrors, text, 0);
    PutString(text);
  }
  if (Warnings > 0) {
    char text[kLineSize] = "Warnings: ";
    Decode::Integer(Warnings, text, 0);
    Strings::Concat(text, " (limits missing, values not checked)");
    PutText(text);
  }
  for (std::size_t reason = 0; reason < kReasons.size(); ++reason) {
    if (NotMeasured[reason] == 0) continue;
    char text[kLineSize] = "Not measured: ";
    Decode::Integer(NotMeasured[reason], text, 0);
    Strings::Concat(text, " (");
    Strings::Concat(text, CText(kReasons[reason].text));
    Strings::Concat(text, ")");
    PutText(text);
  }
}

void CountNotMeasured(NotMeasuredReason reason) {
  // Counted only while comparing, like failures and warnings.
  if (DoCompare) ++NotMeasured[Slot(reason)];
}

bool TestAgain() { return AnyNotMeasuredFor(&Reason::testAgain); }

bool Unchecked() { return AnyNotMeasuredFor(&Reason::unchecked); }

// Goes to the console line directly, past the report buffer, and counts nothing; the summary knows
// only what CountNotMeasured was given.
void TellNotMeasured(std::span<const char> what, NotMeasuredReason reason) {
  char text[kLineSize] = "";
  Strings::Assign(text, what);
  Strings::Concat(text, " not measured: ");
  Strings::Concat(text, CText(kReasons[Slot(reason)].text));
  Strings::Concat(text, ".");
  ConsoleLine(text);
}

}  // namespace Protocol
