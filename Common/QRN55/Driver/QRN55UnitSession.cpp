/*
 * Moves sample frames between one unit's FIFOs and its two rings in the session buffer.
 * SetupOffsets has to come first, because it stores the unit pointer that the later calls use;
 * SetupAcquisition then shapes the rings before a run. A run is either one Pulse, or
 * ContinuousArm, ContinuousStart, repeated ContinuousPoll and ContinuousStop. In a poll,
 * StatusStep turns the unit's frame count into two allowances, which OutputStep and InputStep
 * spend through TransferPieces. The running totals of frames sent and received tie the steps
 * together, so they move only after a transfer has succeeded.
 */
#include "Common/QRN55/Driver/QRN55UnitSession.h"

#include <algorithm>
#include <cstdint>

#include "Common/QRN55/Driver/QRN55Assert.h"

namespace {

constexpr int kStatusOutputUnderflow = 0x01;
constexpr int kStatusInputOverflow = 0x02;

// The remainder is dropped, not rounded up: 7 frames give 4, and 3 give 0, which ends the output
// step until more frames or more room arrive.
int RoundDownTo4(int frames) { return frames > 0 ? frames / 4 * 4 : 0; }

// b - a for counts of the unit, which may say anything: never below 0,
// never above `limit`.
int BoundedDifference(std::uint64_t a, std::uint64_t b, int limit) {
  // Tested before subtracting because the counts are unsigned: with a = 10 and b = 7 the
  // difference would wrap to a huge number and come out as limit instead of 0.
  if (b <= a) return 0;
  // The minimum is taken in 64 bits, so the cast to int sees at most limit. Casting first could
  // cut a huge difference down to a small, plausible one.
  return static_cast<int>(std::min<std::uint64_t>(b - a, static_cast<std::uint64_t>(limit)));
}

// B: the samples of each ring area.
int RingSamples(const QRN55Unit& unit, int buffer_samples) {
  int input_samples;
  int output_samples;
  unit.GetFIFODepth(input_samples, output_samples);
  // Both rings get the same size, and AreaBytes and SetupOffsets both take it from here so that
  // the reserved bytes match the layout. A request of 1000 samples with FIFO depths of 4096 and
  // 2048 gives 4096 for each ring.
  return std::max({buffer_samples, input_samples, output_samples});
}

}  // namespace

std::int64_t QRN55UnitSession::AreaBytes(const QRN55Unit& unit, int buffer_samples) {
  QRN55_ASSERT(buffer_samples >= 0);
  return 4 * static_cast<std::int64_t>(RingSamples(unit, buffer_samples)) +
         2 * QRN55UnitBuffer::kInputPaddingSamples + kCommandAreaSize +
         QRN55UnitBuffer::kOutputTailBytes;
}

void QRN55UnitSession::SetupOffsets(QRN55Unit& unit, int& current_offset, int descriptor_offset,
                                    int buffer_samples) {
  QRN55_ASSERT(current_offset >= 0);
  QRN55_ASSERT(descriptor_offset >= 0);
  QRN55_ASSERT(buffer_samples >= 0);
  const std::int64_t area = AreaBytes(unit, buffer_samples);
  // Checked in 64 bits before the int arithmetic below, which relies on every offset of the area
  // fitting.
  QRN55_ASSERT(current_offset + area <= INT32_MAX);
  _unit = &unit;
  const int samples = RingSamples(unit, buffer_samples);
  // The input ring and its padding come first, then the command area, with the output ring
  // directly behind it. That adjacency lets Pulse send the settings and the output samples as one
  // contiguous block. For 4096 samples at offset 0, the input ring takes 8192 bytes before its
  // padding.
  const int command_offset =
      current_offset + 2 * samples + 2 * QRN55UnitBuffer::kInputPaddingSamples;
  _buffer.SetupOffsets(descriptor_offset, current_offset, samples,
                       QRN55UnitBuffer::kInputPaddingSamples, command_offset, kCommandAreaSize,
                       command_offset + kCommandAreaSize, samples);
  current_offset += static_cast<int>(area);
}

void QRN55UnitSession::SetupPointers(std::uint8_t* buffer) { _buffer.SetupPointers(buffer); }

QRN55Status QRN55UnitSession::SetupAcquisition(int sequence_count,
                                               std::span<const int> input_slot_1,
                                               std::span<const int> input_slot_2,
                                               std::span<const int> output_slot_1,
                                               std::span<const int> output_slot_2, int interval,
                                               int trigger_mode) {
  QRN55UnitStatus& status = _unit->GetUnitStatus();
  const QRN55Status result =
      status.SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1,
                              output_slot_2, interval, trigger_mode);
  // A refused set-up returns before the rings, the counts and the run flag are touched.
  if (result != QRN55_STATUS_SUCCESS) return result;
  // Rings need a frame of at least one sample.
  if (status.acquisition_input_frame_samples == 0 && status.acquisition_output_frame_samples == 0) {
    return QRN55_STATUS_INVALID_SEQUENCE;
  }
  _buffer.SetupAcquisition(status.acquisition_input_frame_samples,
                           status.acquisition_output_frame_samples);
  _set_up_for_run = true;
  _sequence_count = 0;
  _output_frames_sent = 0;
  _input_frames_received = 0;
  _output_frames_allowed = 0;
  _input_frames_available = 0;
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55UnitSession::Pulse(int write_frames, int read_frames) {
  // Cleared before anything can fail, so even a pulse that is refused or fails uses up the set-up.
  _set_up_for_run = false;
  QRN55_ASSERT(write_frames >= 0 && write_frames <= _buffer.DataOutputGetFramesCapacity());
  QRN55_ASSERT(read_frames >= 0 && read_frames <= _buffer.DataInputGetFramesCapacity());
  QRN55UnitStatus& status = _unit->GetUnitStatus();
  // The unit hands over its last samples only after the delay; they are
  // read too and need room in the ring.
  if (read_frames > 0) {
    // With room for 1000 frames and a delay of 39, asking for 961 just fits, while 962 is refused
    // before anything is sent. A pulse that reads nothing skips the delay.
    read_frames += status.sequence_counter_delay;
    if (read_frames > _buffer.DataInputGetFramesCapacity()) return QRN55_STATUS_PULSE_READ_COUNT;
  }
  const QRN55Status result = _unit->GetUnitCommand().Pulse(
      status, write_frames, _buffer.GetOutputCommand(), read_frames, _buffer.DataInputGetBuffer());
  // The ring's fill moves only after a good read, and it includes the delay frames.
  if (result == QRN55_STATUS_SUCCESS && read_frames > 0) _buffer.DataInputWrite(read_frames);
  return result;
}

QRN55Status QRN55UnitSession::ContinuousArm() {
  QRN55UnitStatus& status = _unit->GetUnitStatus();
  _sequence_count = 0;
  _output_frames_sent = 0;
  _input_frames_received = 0;
  // No frame count has been read yet, so the first fill is bounded by the FIFO size alone. A FIFO
  // of 8192 frames allows 8191, which OutputStep rounds down to 8188.
  _output_frames_allowed = std::max(status.output_fifo_frames - 1, 0);
  _input_frames_available = 0;
  _clipping = 0;
  return _unit->GetUnitCommand().ContinuousInitialize(status);
}

QRN55Status QRN55UnitSession::ContinuousStart() {
  // Output goes in before the start command so that the unit has samples for its first frames. It
  // spends the allowance set by ContinuousArm, and if the fill fails the unit is not started.
  const QRN55Status result = OutputStep();
  if (result != QRN55_STATUS_SUCCESS) return result;
  return _unit->GetUnitCommand().ContinuousStart(_unit->GetUnitStatus());
}

QRN55Status QRN55UnitSession::ContinuousStop() {
  _set_up_for_run = false;
  return _unit->GetUnitCommand().ContinuousStop(_unit->GetUnitStatus());
}

QRN55Status QRN55UnitSession::ContinuousPoll(int clipping_mask, int& clipping) {
  // The status step runs first because the other two work from the allowances it computes. The
  // first failure skips the remaining steps.
  QRN55Status result = StatusStep(clipping_mask, clipping);
  if (result == QRN55_STATUS_SUCCESS) result = OutputStep();
  if (result == QRN55_STATUS_SUCCESS) result = InputStep();
  if (result != QRN55_STATUS_SUCCESS) _buffer.SetStatus(result);
  return result;
}

QRN55Status QRN55UnitSession::StatusStep(int clipping_mask, int& clipping) {
  QRN55UnitStatus& status = _unit->GetUnitStatus();
  std::uint64_t sequence_count;
  int status_bits;
  int clipping_bits;
  const QRN55Status result =
      _unit->GetUnitCommand().ContinuousStatus(status, sequence_count, status_bits, clipping_bits);
  if (result != QRN55_STATUS_SUCCESS) return result;
  _sequence_count = sequence_count;
  // Bits accumulate over polls. With 0x1 gathered and 0x4 new, the caller gets 0x5; a mask of 0x4
  // then carries only 0x4 into the next report, and a mask of 0 carries nothing. A failed status
  // read leaves both the gathered bits and the caller's value as they were.
  _clipping |= clipping_bits;
  clipping = _clipping;
  _clipping &= clipping_mask;

  if (status_bits & kStatusInputOverflow) {
    _buffer.SetInputOverflowDetected();
    _buffer.SetStatus(QRN55_STATUS_FIFO_OVERFLOW);
  }
  if (status_bits & kStatusOutputUnderflow) _buffer.SetOutputUnderflowDetected();

  // Only a direction that has slots is counted: a run without inputs never
  // overflows, one without outputs never underflows.
  if (_buffer.DataInputGetFramesCapacity() > 0 && !_buffer.IsInputOverflowDetected()) {
    const int fifo_frames = status.input_fifo_frames;
    // Frames the unit has counted but the session has not yet received. With 400 counted, 100
    // received and a delay of 39, 300 wait and 261 may be read now.
    int waiting = BoundedDifference(_input_frames_received, _sequence_count, fifo_frames);
    // The difference is capped at the FIFO size, so equality covers both a full FIFO and one that
    // has run past full.
    if (waiting >= fifo_frames) {
      _buffer.SetInputOverflowDetected();
      _buffer.SetStatus(QRN55_STATUS_FIFO_OVERFLOW);
    }
    // The last frames counted are still on their way to the FIFO.
    _input_frames_available = std::max(waiting - status.sequence_counter_delay, 0);
  }
  if (_buffer.DataOutputGetFramesCapacity() > 0) {
    // Dry once the unit has run every frame it was sent; before its first
    // frame (a poll between arm and start) nothing has run dry.
    if (_sequence_count > 0 && _output_frames_sent <= _sequence_count) {
      _buffer.SetOutputUnderflowDetected();
    }
    // Room is the FIFO size less the frames sent but not yet run. With 8192 frames of FIFO, 8000
    // sent and 5000 run, 3000 are still queued and 5192 may be sent.
    _output_frames_allowed =
        _buffer.IsOutputUnderflowDetected()
            ? 0
            : std::max(status.output_fifo_frames - BoundedDifference(_sequence_count,
                                                                     _output_frames_sent,
                                                                     status.output_fifo_frames),
                       0);
  }
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55UnitSession::OutputStep() {
  if (_buffer.DataOutputGetFramesCapacity() == 0) return QRN55_STATUS_SUCCESS;
  bool wrap;
  do {
    std::int16_t* data;
    int frames = _buffer.DataOutputGetFramesAvailable(data, wrap);
    // This test comes before the underflow test, so a dry unit with an empty ring does not get the
    // underflow status.
    if (frames == 0) break;
    // Output waits, but the unit ran dry before it came.
    if (_buffer.IsOutputUnderflowDetected()) {
      _buffer.SetStatus(QRN55_STATUS_FIFO_UNDERFLOW);
      break;
    }
    // The unit's FIFO takes whole groups of 4 frames only; the frames after
    // the last group wait in the ring for the caller's next write.
    frames = RoundDownTo4(std::min(frames, _output_frames_allowed));
    if (frames == 0) break;
    const QRN55Status result = ContinuousOutputWrite(data, frames);
    if (result != QRN55_STATUS_SUCCESS) return result;
    _output_frames_sent += static_cast<std::uint64_t>(frames);
    // Ring frames are released only after the unit has taken them; releasing them earlier would
    // let new output overwrite samples still being sent.
    _buffer.DataOutputRead(frames);
    // Keeps the allowance right for a second pass, which happens when the ring's data wraps and
    // room remains.
    _output_frames_allowed -= frames;
  } while (wrap && _output_frames_allowed > 0);
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55UnitSession::InputStep() {
  if (_buffer.DataInputGetFramesCapacity() == 0) return QRN55_STATUS_SUCCESS;
  bool wrap;
  do {
    std::int16_t* data;
    const int frames = _buffer.DataInputGetAvailable(_input_frames_available, data, wrap);
    if (frames == 0) break;
    const QRN55Status result = ContinuousInputRead(data, frames);
    if (result != QRN55_STATUS_SUCCESS) return result;
    // The next status step subtracts this total from the unit's count, so frames left in the FIFO
    // for lack of ring room are counted as waiting again.
    _input_frames_received += static_cast<std::uint64_t>(frames);
    _buffer.DataInputWrite(frames);
    _input_frames_available -= frames;
  } while (wrap && _input_frames_available > 0);
  return QRN55_STATUS_SUCCESS;
}

int QRN55UnitSession::MaximumPiece(int frame_bytes) {
  QRN55_ASSERT(frame_bytes > 0);
  // For 6-byte frames, 4 frames are 24 bytes and 16384 leaves a remainder of 16, so the longest
  // piece is 16368 bytes, or 682 groups.
  return kMaximumTransfer - kMaximumTransfer % (4 * frame_bytes);
}

// Moves the frames between the caller's data and the unit's FIFO in pieces
// of at most the largest transfer, each announced by its exact byte count.
template <typename Move>
QRN55Status QRN55UnitSession::TransferPieces(std::int16_t* data, int frames, int frame_bytes,
                                             Move move) {
  QRN55UnitStatus& status = _unit->GetUnitStatus();
  QRN55UnitCommand& command = _unit->GetUnitCommand();
  const int piece_limit = MaximumPiece(frame_bytes);
  // 3000 frames of 6 bytes are 18000 bytes, sent as pieces of 16368 and 1632. They travel as
  // transfers of 16384 and 4096 bytes.
  for (int left = frames * frame_bytes; left > 0;) {
    const int piece = std::min(left, piece_limit);
    // Each piece is announced just before it moves, since the block transfer itself is rounded up
    // and does not show how many bytes are samples.
    QRN55Status result = command.SetDataTransferSize(status, piece, 0);
    if (result != QRN55_STATUS_SUCCESS) return result;
    const int transfer = static_cast<int>(QRN55UnitCommand::RoundToTransfer(piece));
    result = move(command, status, piece, transfer, data);
    if (result != QRN55_STATUS_SUCCESS) return result;
    // data counts 16-bit samples while piece counts bytes, hence the halving. It advances by the
    // piece, not by the rounded transfer, so the next piece follows on without a gap.
    data += piece / 2;
    left -= piece;
  }
  return QRN55_STATUS_SUCCESS;
}

QRN55Status QRN55UnitSession::ContinuousOutputWrite(std::int16_t* data, int frames) {
  return TransferPieces(data, frames, _buffer.GetOutputFrameBytes(),
                        [this](QRN55UnitCommand& command, QRN55UnitStatus& status, int piece,
                               int transfer, std::int16_t* from) {
                          // The span has to cover the whole rounded transfer, which can reach past
                          // the piece's last sample.
                          return command.FIFOWrite(status, piece, transfer,
                                                   _buffer.OutputTransfer(from, transfer));
                        });
}

QRN55Status QRN55UnitSession::ContinuousInputRead(std::int16_t* data, int frames) {
  return TransferPieces(data, frames, _buffer.GetInputFrameBytes(),
                        [this](QRN55UnitCommand& command, QRN55UnitStatus& status, int piece,
                               int transfer, std::int16_t* to) {
                          // The read fills the whole rounded transfer, so up to 4095 bytes after
                          // the piece's samples are written too; the next piece or later input
                          // goes over them.
                          return command.FIFORead(status, piece, transfer,
                                                  _buffer.InputTransfer(to, transfer));
                        });
}
