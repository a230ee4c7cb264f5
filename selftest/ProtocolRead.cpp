// The reading side of Protocol: lines, keys, numbers, limit texts,
// the group readers and the board's correction factors.

#include <cmath>
#include <limits>
#include <optional>

#include "acquisition/ADMeasure.h"
#include "acquisition/ZRV.h"
#include "dialogs/Alert.h"
#include "foundation/Encode.h"
#include "foundation/Strings.h"
#include "selftest/CText.h"
#include "foundation/TermIO.h"
#include "selftest/Protocol.h"

namespace Protocol {

// The current line and the read position are shared by the readers below: ReadLine replaces both,
// Find and GetMinMax move the position behind a key, and NextMinMax moves it on over the limit
// text. A reader called in between changes where the next one starts.
char InputBuffer[kLineSize] = "";
std::int32_t InPosition = 0;
bool UnreadIsMissing = false;

namespace {

IOBytes::FileHandle inHandle;
// The correction factors the last board section gave, and the board type
// they are for.
struct KeptFactors {
  ZRVBase::BoardType board;
  double delay, inputTau, outputTau, sampleCorrection;
};
// Empty until ReadCalibFactors gets through for a board type it has a section name for;
// ApplyCalibFactors then does nothing.
std::optional<KeptFactors> keptFactors;
// The key whose limit text is being read, for the warnings.
char currentKey[kLineSize] = "";

// The range test comes first, so a position at the end of the buffer is no blank and is not read.
// A TAB is not a blank here; NextMinMax refuses it.
bool IsBlank(int position) { return position < kLineSize && InputBuffer[position] == ' '; }

// May return kLineSize, so callers test the result before they index InputBuffer with it.
int SkipBlanks(int position) {
  while (IsBlank(position)) ++position;
  return position;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Kept is a "?": it counts as success but x is unchanged, which ReadLimitText must tell from Read
// before it computes limits from a tolerance.
enum class Number { Refused, Kept, Read };

// One number at the read position (see ExtractValue); the position ends
// behind what was read.
Number ExtractNumber(double& x, double factor) {
  if (InPosition < 0) return Number::Refused;
  int p = SkipBlanks(InPosition);
  if (p >= kLineSize) {
    InPosition = p;
    return Number::Refused;
  }
  char text[kLineSize] = "";
  int length = 0;
  bool negative = false;
  bool exponent = false;
  for (; p < kLineSize; ++p) {
    const char c = InputBuffer[p];
    // A run of "?" counts as one. The position ends behind the run, so a separator such as the "/"
    // in "?/5" is found next.
    if (c == '?') {
      while (p < kLineSize && InputBuffer[p] == '?') ++p;
      InPosition = p;
      return p < kLineSize ? Number::Kept : Number::Refused;
    }
    // From here on a minus belongs to the exponent and is copied: "2E-3" gives 0.002. Before it, a
    // minus is only remembered in negative, wherever it stands in the number.
    if (c == 'E' || c == 'e') {
      exponent = true;
      text[length++] = 'E';
    } else if (c == '-' && !exponent) {
      negative = true;
    } else if (c == '+' || c == '.' || c == '-' || IsDigit(c)) {
      text[length++] = c;
    } else {
      break;
    }
  }
  InPosition = p;
  // A length of kLineSize would leave no room for the NUL written next.
  if (length == 0 || length >= kLineSize) return Number::Refused;
  text[length] = 0;
  double number = 0;
  // A result of 0 or more is taken as a refusal, so only a negative one lets the number through.
  if (Encode::Real(text, number) >= 0) return Number::Refused;
  number *= factor;
  // The sign is put back after the scaling: "1.5-" with the factor 0.001 is converted as 1.5,
  // becomes 0.0015 and then -0.0015.
  if (negative) number = -number;
  // Tested after the scaling, so a product that overflows is refused too; x has not been touched
  // up to here.
  if (!std::isfinite(number)) return Number::Refused;
  x = number;
  return Number::Read;
}

}  // namespace

void ConsoleLine(std::span<const char> text) {
  TermIO::Flush();
  TermIO::WriteLine(text);
}

namespace {

// The line names the file's line, as read.
void WarnRefused(const char* why) {
  // Label, key and input line have at most 127 characters each, 381 together, and the fixed words
  // take fewer than 100, so the 512 characters hold the longest warning. Longer wording has to
  // keep within that.
  char line[4 * kLineSize] = "WARNING: limits under \"";
  Strings::Concat(line, CurrentLabel);
  Strings::Concat(line, "\"");
  if (currentKey[0] != 0) {
    Strings::Concat(line, " at \"");
    Strings::Concat(line, currentKey);
    Strings::Concat(line, "\"");
  }
  Strings::Concat(line, " ");
  Strings::Concat(line, std::string_view(why));
  Strings::Concat(line, " in \"");
  Strings::Concat(line, InputBuffer);
  Strings::Concat(line, "\"; limits missing, not checked.");
  ConsoleLine(line);
}

// The separator of a tolerance: '#' or a plus-minus sign in one of its
// codes. Its length, 0 when there is none.
int ToleranceSign(int p) {
  // Taken as unsigned because char may be signed, and then a byte such as 0xB1 would be negative
  // and equal none of the codes.
  const auto c = static_cast<unsigned char>(InputBuffer[p]);
  if (c == '#' || c == 0xB1 || c == 0xF1) return 1;
  if (c == 0xC2 && p + 1 < kLineSize && static_cast<unsigned char>(InputBuffer[p + 1]) == 0xB1) {
    return 2;
  }
  return 0;
}

enum class LimitText { kRead, kUnreadable, kReversed };

// The limit text at the read position into lower and upper (which hold
// the limits as they stand). The file's own numbers may not put the lower
// limit above the upper one; a negative nominal value with a relative
// tolerance only comes out in that order, and is exchanged.
LimitText ReadLimitText(double& lower, double& upper, double factor) {
  const char first = InputBuffer[InPosition];
  if (first == '<') {
    ++InPosition;
    // Starting from upper lets "< ?" keep the upper limit and mirror it into lower. A number
    // replaces it: "< 5" with the factor 0.001 gives -0.005 to 0.005.
    double v = upper;
    if (ExtractNumber(v, factor) == Number::Refused) return LimitText::kUnreadable;
    if (v < 0) return LimitText::kReversed;
    upper = v;
    lower = -upper;
    return LimitText::kRead;
  }
  if (first == '>') {
    ++InPosition;
    // Only lower is written, so upper must hold something sensible on entry; the readers that call
    // SetNoLimits first give it kNoUpper. No order is checked here.
    return ExtractNumber(lower, factor) != Number::Refused ? LimitText::kRead : LimitText::kUnreadable;
  }
  const bool startsNumber = first == '+' || first == '-' || first == '.' || first == '?' ||
                            first == 'E' || first == 'e' || IsDigit(first);
  // The nominal value n is parked in lower until the separator tells whether it is the middle of a
  // tolerance or the lower end of a range.
  if (!startsNumber || ExtractNumber(lower, factor) == Number::Refused) return LimitText::kUnreadable;
  const int p = SkipBlanks(InPosition);
  if (p >= kLineSize - 1) return LimitText::kUnreadable;
  if (const int sign = ToleranceSign(p); sign > 0) {
    InPosition = p + sign;
    double t = 0;
    // Read with the factor 1 because a percentage must not be scaled; an absolute tolerance gets
    // the caller's factor below.
    const Number tolerance = ExtractNumber(t, 1);
    if (tolerance == Number::Refused) return LimitText::kUnreadable;
    if (t < 0) return LimitText::kReversed;
    // The percent sign counts only directly behind the number: "200 # 5%" gives 190 to 210.
    const bool relative = InPosition < kLineSize && InputBuffer[InPosition] == '%';
    if (relative) ++InPosition;
    if (tolerance == Number::Read && relative) {
      // upper is computed first because lower still holds n. For "-10 # 10%" this gives upper -11
      // and lower -9, and the exchange makes it -11 to -9.
      upper = lower * (1 + t / 100);
      lower = lower * (1 - t / 100);
      if (lower > upper) std::swap(lower, upper);
    } else if (tolerance == Number::Read) {
      upper = lower + factor * t;
      lower = lower - factor * t;
    }
  } else if (InputBuffer[p] == '/') {
    InPosition = p + 1;
    if (ExtractNumber(upper, factor) == Number::Refused) return LimitText::kUnreadable;
    if (lower > upper) return LimitText::kReversed;
  } else {
    return LimitText::kUnreadable;
  }
  return LimitText::kRead;
}

void SetNoLimits(MeasuredValue& value) {
  value.Lower = kNoLower;
  value.Upper = kNoUpper;
}

// The members after a key the line lacks or whose limit text was refused:
// the rest of the line is not read, so their limits are missing too.
template <std::size_t N>
bool MissingAfter(std::size_t failed, MeasuredValue* const (&members)[N]) {
  for (std::size_t i = failed + 1; i < N; ++i) SetMissingLimits(*members[i]);
  return false;
}

struct Key {
  const char* key;
  double factor;
};

// keys and members run in parallel. Each key is searched from where the last limit text ended, so
// the table must follow the order of the keys in the line.
template <std::size_t N>
bool ReadGroup(const Key (&keys)[N], MeasuredValue* const (&members)[N]) {
  // Needed before reading, since ">" and "?" leave a limit as it stands: "Gain > 2" has to end as
  // 2 to kNoUpper, not with the limit of an earlier reading.
  for (MeasuredValue* member : members) SetNoLimits(*member);
  if (!ReadLine()) {
    for (MeasuredValue* member : members) SetUnread(*member);
    return false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!GetMinMax(CText(keys[i].key), *members[i], keys[i].factor)) return MissingAfter(i, members);
  }
  return true;
}

// Searches the current line from its start, not from InPosition, so a key already passed in that
// line is found again. Lines read on the way are lost to the caller unless it saved the file
// position.
bool Find(std::span<const char> key, bool ignoreCase) {
  for (;;) {
    const int p = ignoreCase ? Strings::SearchCap(InputBuffer, key, 0)
                             : Strings::Search(InputBuffer, key, 0);
    if (p >= 0) {
      InPosition = p + Strings::Length(key);
      return true;
    }
    if (!ReadLine()) {
      InPosition = -1;
      return false;
    }
  }
}

void WarnFactor(std::span<const char> key) {
  char line[2 * kLineSize] = "WARNING: \"";
  Strings::Concat(line, key);
  Strings::Concat(line, "\" of the board section is not a finite number; the old value stays.");
  ConsoleLine(line);
}

}  // namespace

bool OpenInFile(std::span<const char> name) {
  CloseInFile();
  // An empty current line makes the first search go on to the file's first line instead of finding
  // a key in the last file's text.
  InputBuffer[0] = 0;
  InPosition = 0;
  const bool opened = IOBytes::Open(name, nullptr, IOBytes::ModeRead, inHandle);
  FileError = !opened;
  return opened;
}

void CloseInFile() {
  if (inHandle.open) IOBytes::Close(inHandle);
  InputBuffer[0] = 0;
}

bool GetInputPosition(std::int32_t& position) { return IOBytes::GetPosition(inHandle, position); }

bool SetInputPosition(std::int32_t position) { return IOBytes::SetPosition(inHandle, 0, position); }

bool ReadLine() {
  // Set even when no line follows, so a failed ReadLine leaves the position at 0; only Find turns
  // that into -1. Callers must go by the result.
  InPosition = 0;
  if (!inHandle.open) return false;
  std::int32_t count = kLineSize - 1;
  if (!IOBytes::ReadLine(inHandle, count, InputBuffer)) {
    InputBuffer[0] = 0;
    // The end of the file sets FileError as well, and it stays set until someone resets it, as
    // OpenInFile does on success. Until then each further ReadLine returns FALSE.
    FileError = true;
  }
  return !FileError;
}

bool FindString(std::span<const char> key) { return Find(key, false); }

bool FindStringIgnoringCase(std::span<const char> key) { return Find(key, true); }

bool FindBeginning(std::span<const char> section, std::span<const char> errorText) {
  if (FindString(section)) return true;
  FileError = true;
  Alert::Beep();
  Alert::OK(errorText);
  ConsoleLine(errorText);
  CloseInFile();
  return false;
}

// NaN marks missing limits. It equals nothing, not even itself, so the mark has to be tested with
// LimitsMissing and not by comparison.
void SetMissingLimits(MeasuredValue& value) {
  value.Lower = std::numeric_limits<double>::quiet_NaN();
  value.Upper = std::numeric_limits<double>::quiet_NaN();
}

bool LimitsMissing(const MeasuredValue& value) { return std::isnan(value.Lower) || std::isnan(value.Upper); }

void SetUnread(MeasuredValue& value) {
  if (UnreadIsMissing) {
    SetMissingLimits(value);
  } else {
    SetNoLimits(value);
  }
}

bool GetMinMax(std::span<const char> key, MeasuredValue& value, double factor) {
  if (InPosition < 0) {
    SetUnread(value);
    return false;
  }
  Strings::Assign(currentKey, key);
  const int p = Strings::Search(InputBuffer, key, InPosition);
  if (p < 0) {
    // The line is there but its limit is not: a value the file's layout
    // has a limit for, which nobody set.
    InPosition = -1;
    WarnRefused("not found");
    SetMissingLimits(value);
    return false;
  }
  InPosition = p + Strings::Length(key);
  return NextMinMax(value, factor);
}

bool ExtractValue(double& x, double factor) { return ExtractNumber(x, factor) != Number::Refused; }

bool NextMinMax(MeasuredValue& value, double factor) {
  if (InPosition < 0) {
    SetUnread(value);
    return false;
  }
  InPosition = SkipBlanks(InPosition);
  if (InPosition < kLineSize && InputBuffer[InPosition] == '\t') {
    ConsoleLine("WARNING: TABs are not allowed here! Please uses SPACEs instead.");
    SetMissingLimits(value);
    return false;
  }
  // Work on copies: a text refused halfway, such as "5/x", must not leave its first number in
  // value.
  double lower = value.Lower;
  double upper = value.Upper;
  const LimitText text = InPosition < kLineSize ? ReadLimitText(lower, upper, factor) : LimitText::kUnreadable;
  // Limits kept from before are tested too: "> 2" read into a value whose limits are missing keeps
  // a NaN as upper and is refused.
  if (text != LimitText::kRead || !std::isfinite(lower) || !std::isfinite(upper)) {
    WarnRefused(text == LimitText::kReversed ? "lower limit above the upper one" : "not readable");
    SetMissingLimits(value);
    return false;
  }
  value.Lower = lower;
  value.Upper = upper;
  return true;
}

bool ReadRealValue(MeasuredValue& value, double factor) {
  SetNoLimits(value);
  // Otherwise a warning would name the key of an earlier reading.
  currentKey[0] = 0;
  return NextMinMax(value, factor);
}

bool ReadGain(MeasuredValue& value, bool nextLine) {
  SetNoLimits(value);
  if (nextLine && !ReadLine()) {
    // The position is 0 after a failed ReadLine, so going on to GetMinMax would search the emptied
    // line and warn of a missing key instead of treating the value as unread.
    SetUnread(value);
    return false;
  }
  return GetMinMax("Gain", value, 1);
}

bool ReadTransfer(TransferValues& v) {
  // The factors turn the file's numbers into the stored unit: "Offset < 5" is kept as -0.005 to
  // 0.005.
  static constexpr Key kKeys[] = {{"Gain", 1}, {"Offset", 0.001}, {"Noise", 0.001}};
  return ReadGroup(kKeys, {&v.Gain, &v.Offset, &v.Noise});
}

bool ReadOffsetDac(OffsetDacValues& v) {
  static constexpr Key kKeys[] = {{"Dac", 1}, {"Offset", 0.001}, {"Noise", 0.001}};
  v.Flag = false;
  return ReadGroup(kKeys, {&v.Dac, &v.Offset, &v.Noise});
}

bool ReadSpan(SpanValues& v) {
  static constexpr Key kKeys[] = {{"Min", 0.001}, {"Max", 0.001}, {"Offset", 0.001}, {"Noise", 0.001}};
  return ReadGroup(kKeys, {&v.Minimum, &v.Maximum, &v.Offset, &v.Noise});
}

bool ReadFQ(FrequencyResponseValues& v) {
  // The blank belongs to the key "Q ", so a Q with another character behind it does not match.
  // ReadRisetime does the same with its y keys.
  static constexpr Key kKeys[] = {{"Fo", 1}, {"Q ", 1}};
  return ReadGroup(kKeys, {&v.Fo, &v.Q});
}

bool ReadRisetime(RiseTimeValues& v) {
  static constexpr Key kKeys[] = {{"Amp", 1}, {"y1 ", 1}, {"y2 ", 1}, {"y3 ", 1}};
  return ReadGroup(kKeys, {&v.Amp, &v.Y1, &v.Y2, &v.Y3});
}

bool ReadExponential(ExponentialValues& v) {
  static constexpr Key kKeys[] = {{"Tau", 1e-6}, {"Amp", 1}, {"Base", 1}};
  return ReadGroup(kKeys, {&v.Tau, &v.Amp, &v.Base});
}

void ReadCalibFactors() {
  keptFactors.reset();
  std::int32_t position = 0;
  if (!GetInputPosition(position)) return;
  // Saved because a search that runs to the end of the file sets FileError, which would stop the
  // caller's own reading.
  const bool savedError = FileError;
  // Indexed by the board type, so the order must match the values of ZRVBase::BoardType. A type
  // beyond the table has no section and leaves no factors kept.
  static constexpr const char* kSections[] = {"ZRV24-Calib", "ZRV28-Calib", "QRN2400-Calib",
                                              "QRN55-Calib"};
  const ZRVBase::BoardType board = ZRV::GetBoardType();
  if (board >= std::size(kSections)) return;
  if (FindString(CText(kSections[board]))) {
    struct Factor {
      const char* key;
      double* target;
    };
    const Factor factors[] = {{"DA-AD_Delay", &ADMeasure::DacToAdcDelay},
                              {"InFilterTau", &ADMeasure::InputFilterTau},
                              {"OutFilterTau", &ADMeasure::OutputFilterTau},
                              {"SampleCorr", &ADMeasure::SampleCorrection}};
    // Taken in table order, each search starting at the line of the last key, so keys may share a
    // line but may not stand in an earlier one. The first key not found or not readable ends the
    // loop, and the remaining factors stay as they are.
    for (const Factor& factor : factors) {
      if (!FindString(CText(factor.key))) break;
      // Starts from the present factor so that "?" in the file keeps it.
      double x = *factor.target;
      if (!ExtractValue(x, 1)) {
        WarnFactor(CText(factor.key));
        break;
      }
      *factor.target = x;
    }
  }
  keptFactors = KeptFactors{board, ADMeasure::DacToAdcDelay, ADMeasure::InputFilterTau, ADMeasure::OutputFilterTau,
                            ADMeasure::SampleCorrection};
  FileError = savedError;
  // InputBuffer and InPosition are not put back, only the file position: the caller goes on with
  // ReadLine. If that position cannot be restored, FileError keeps it from reading at the wrong
  // place.
  if (!SetInputPosition(position)) FileError = true;
}

void ApplyCalibFactors() {
  // Factors read for one board type must not reach another, for instance after the board was
  // changed.
  if (!keptFactors || keptFactors->board != ZRV::GetBoardType()) return;
  ADMeasure::DacToAdcDelay = keptFactors->delay;
  ADMeasure::InputFilterTau = keptFactors->inputTau;
  ADMeasure::OutputFilterTau = keptFactors->outputTau;
  ADMeasure::SampleCorrection = keptFactors->sampleCorrection;
}

void ForgetCalibFactors() { keptFactors.reset(); }

}  // namespace Protocol
