/*
 * Builds time-stamped lines in local buffers and writes them through the one shared handle
 * LogHandle. The label functions put a short text together with Labelled and hand it to
 * WriteToLog, which sets the date in front. WriteToLog returns before any formatting while the
 * handle is not open, so callers need no test of their own.
 */
#include "foundation/LogUtil.h"

#include "foundation/Decode.h"
#include "foundation/IOFiles.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"

namespace LogUtil {

IOBytes::FileHandle LogHandle;

namespace {

constexpr char kLogName[128] = "QV_Log.txt";
constexpr int kWorkSize = 80;
constexpr int kDateSize = 32;

// label and ": " in a work text.
void Labelled(std::span<const char> label, std::span<char> text) {
  Strings::Assign(text, label);
  Strings::Concat(text, ": ");
}

}  // namespace

void InitModule() { LogHandle = IOBytes::FileHandle{}; }

bool OpenLog() {
  // Opening again starts a new log rather than leaking the old handle.
  CloseLog();
  IOBytes::Open(kLogName, nullptr,
                IOBytes::ModeRead | IOBytes::ModeWrite | IOBytes::ModeCreate | IOBytes::ModeShared,
                LogHandle);
  return true;
}

bool CloseLog() { return !LogHandle.open || IOBytes::Close(LogHandle); }

bool Shutdown() { return CloseLog(); }

void WriteToLog(std::span<const char> text) {
  if (!LogHandle.open) return;
  char line[256];
  // The date may use the first 32 characters; this form takes 24 and a NUL.
  RealTime::ToAltDate(RealTime::GetCalendarTime(), std::span<char>(line, kDateSize), true, true);
  Strings::Concat(line, " - ");
  Strings::Concat(line, text);
  std::int32_t count = Strings::Length(line);
  if (IOBytes::WriteLine(LogHandle, count, line)) IOFiles::FlushFile(kLogName);
}

void WriteToLogString(std::span<const char> label, std::span<const char> text) {
  char line[kWorkSize];
  Labelled(label, line);
  // Label and text together are cut to 79 characters here, before the limit of WriteToLog applies.
  Strings::Concat(line, text);
  WriteToLog(line);
}

void WriteToLogInt(std::span<const char> label, std::int32_t value) {
  char line[kWorkSize];
  Labelled(label, line);
  Decode::Integer(value, line, 8);
  WriteToLog(line);
}

void WriteToLogFixed(std::span<const char> label, double value) {
  char line[kWorkSize];
  Labelled(label, line);
  Decode::Fixed(value, line, 20, 10);
  WriteToLog(line);
}

}  // namespace LogUtil
