// Writing and verifying one C-fast block (10,240 bytes, 40 pages) on the
// amplifier's page EEPROM of a simulated rack behind the stand-in ZRV-28.
// The chip itself needs at least 40 page programs of 5 ms: 0.2 s. Each
// page also costs a write-enable, a program and a write-disable pattern
// with their waits (8 ms), and one read-back pattern of 8,324 samples.
// Columns (bench/SimulatedTime.h):
//   hw_s        simulated time on the lines per block, waits included
//   cpu_share   CPU time per simulated time (the simulated board's and
//               chip's work included; goal: at most 0.01)
//   chip_min_s  the chip's own minimum (0.2 s)
// and the CPU time per block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/VrnlBoards.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3Error.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Set.h"
#include "amplifier/T3Types.h"
#include "amplifier/VrnlEEPROM.h"
#include "bench/SimulatedTime.h"
#include "bench/StandInBoard.h"
#include "sim/amplifier/AmplifierRackWiring.h"

namespace {

constexpr int kCFastBlockSize = 10240;
constexpr int kCFastFirstPage = 20;
constexpr double kChipMinimumSeconds = 40 * 0.005;

void BM_WriteAndVerifyCFastBlock(benchmark::State& state) {
  if (!OpenStandInBoard()) {
    state.SkipWithError("no simulated board");
    return;
  }
  AmplifierRackConfig config;
  config.interface = RackInterface::kZRV28;
  AmplifierRackWiring rack(config);
  ZRVSim_SetWiring(&rack);
  T3Base::InitModule();
  T3Error::InitModule();
  T3Panel::InitModule();
  T3Set::InitModule();
  T3Base::ADBoard = ZRVBase::BoardZRV28;
  T3Types::State.EEPROMKind = 2;
  T3Set::SendToHardware = true;
  VrnlEEPROM::InitModule();
  T3Set::T3BoardLatch(0);
  T3Set::EEPROMDataPath(true);
  T3Set::EEPROMSelect(false);
  VrnlBoards::Wait(0.05);
  const VrnlEEPROM::Chip chip{T3Set::EEPROMSelect, 0, T3Types::State.EEPROMReadChannel,
                              T3Types::State.CommandPortChannel};

  // Every block differs from the one before, so that every page is written.
  std::vector<std::uint8_t> block(kCFastBlockSize);
  std::uint8_t round = 0;
  const auto nextBlock = [&] {
    ++round;
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + round);
  };
  nextBlock();
  std::string message;
  RunOnTheLines(
      state, [&] { return VrnlEEPROM::WritePagesToEEPROM(kCFastFirstPage, block, kCFastBlockSize, chip, message); },
      "the block could not be written", nextBlock);
  state.counters["chip_min_s"] = kChipMinimumSeconds;
  ZRVSim_SetWiring(nullptr);
  CloseStandInBoard();
}
BENCHMARK(BM_WriteAndVerifyCFastBlock)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
