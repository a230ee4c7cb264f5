// libFuzzer target: any bytes as a PK range file. The first byte answers the
// version question (odd: Yes); the rest is the file. After reading, every
// limit of the results record is missing (not checked) or finite with the
// lower limit at most the upper one.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dialogs/Alert.h"
#include "foundation/TermIO.h"
#include "potentiostat/K5Protocol.h"
#include "potentiostat/PKTypes.h"
#include "selftest/Protocol.h"

namespace {

using namespace Protocol;

char scratch[] = "/tmp/mereth-fuzz-pkrange-XXXXXX";

// Aborting makes libFuzzer keep the input as a crash; the text printed first tells which rule
// broke.
void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  abort();
}

void Limits(const MeasuredValue& v) {
  // Missing limits are skipped before any comparison, so their stored numbers may be anything.
  if (Protocol::LimitsMissing(v)) return;
  // The order check alone would let an infinite pair through, as -inf <= +inf holds.
  Check(std::isfinite(v.Lower) && std::isfinite(v.Upper), "a finite limit");
  Check(v.Lower <= v.Upper, "lower <= upper");
}
void Limits(const TransferValues& v) {
  Limits(v.Gain);
  Limits(v.Offset);
  Limits(v.Noise);
}
void Limits(const OffsetDacValues& v) {
  Limits(v.Dac);
  Limits(v.Offset);
  Limits(v.Noise);
}
void Limits(const ExponentialValues& v) {
  Limits(v.Tau);
  Limits(v.Amp);
  Limits(v.Base);
}
void Limits(const FrequencyResponseValues& v) {
  Limits(v.Fo);
  Limits(v.Q);
}
// Arrays of arrays come back here once per dimension until an element matches a record overload.
// Overloads for further record types must stand above this template to be found.
template <typename T, std::size_t N>
void Limits(const T (&values)[N]) {
  for (const T& v : values) Limits(v);
}

void CheckRecord() {
  // A limit field added to the results record goes unchecked until it is listed here.
  const K5Protocol::ResultsRecord& r = K5Protocol::Results;
  Limits(r.MuxTransfer);
  Limits(r.TenVRef);
  Limits(r.InitDacFactor);
  Limits(r.InitDacOffset);
  Limits(r.InitSubtrDacFactor);
  Limits(r.StimScale);
  Limits(r.StimFilter);
  Limits(r.StimFilterTau);
  Limits(r.StimFilterFreq);
  Limits(r.InternalGround);
  Limits(r.WorkingElectrodeOffsetDac);
  Limits(r.CurrentOutputAmplifier);
  Limits(r.CurrentOutFactor);
  Limits(r.CurrentOffsetDac);
  Limits(r.CurrentFilter);
  Limits(r.CurrentFilterTau);
  Limits(r.CurrentFilterFreq);
  Limits(r.VoltageFilter);
  Limits(r.VoltageFilterTau);
  Limits(r.VoltageFilterFreq);
  Limits(r.VoltageOutputAmplifier);
  Limits(r.OffsetVoltageAmplifierDac);
  Limits(r.CoAmpOffsetPerUnit);
  Limits(r.ControlAmpOffsetDac);
  Limits(r.ControlAmplifierTau);
  Limits(r.ControlAmplifierFreq);
  Limits(r.ClampGain);
  Limits(r.IRCompFixOffset);
  Limits(r.IRCompGain);
  Limits(r.SubtrDacFactor);
  Limits(r.SubtrDacOffset);
  Limits(r.CMR1);
  Limits(r.CMR2);
  Limits(r.MeasuredVoltOffDac);
  Limits(r.OCPOffsetDac);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TermIO::InitModule();
  const int fd = mkstemp(scratch);
  if (fd < 0) return 1;
  close(fd);
  atexit([] { unlink(scratch); });
  PKTypes::InitModule();
  PKTypes::State.Version = 'B';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Opening with "wb" empties the file, so a shorter input keeps no tail of the previous one.
  // Inputs of 0 or 1 bytes give an empty file, which is still read.
  FILE* file = std::fopen(scratch, "wb");
  if (file == nullptr) abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  // Drops an answer the previous input left unused; otherwise it could be taken before this one. A
  // first byte of 3 queues 1; 4, or no input, queues 2.
  Alert::ClearAnswers();
  Alert::PushAnswer(size > 0 && (data[0] & 1) != 0 ? 1 : 2);
  // The results are global, so they are reset before each read: limits from an earlier input would
  // otherwise make a failure depend on run order.
  Protocol::InitModule();
  K5Protocol::InitModule();
  // The cleared record's limits are 0..0: finite, and lower <= upper.
  K5Protocol::Read(scratch);
  CheckRecord();
  return 0;
}
