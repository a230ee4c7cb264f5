/*
 * Plays the amplifier's side of the text protocol: a report sent through a handle is recorded,
 * split into a command word and argument, and answered by queueing reports that Drain hands out
 * once they are due. There is no thread or timer; Send and Drain read the clock and bring the mode
 * up to date, so an erase or restart ends when the device is next looked at. One silence deadline
 * serves power-up, erase and restart. The serial number and the firmware's state are saved as
 * commands change them and read back when a device is made.
 */
#include "sim/usb_amplifier/Tlv6Sim.h"

#include "foundation/platform/Clock.h"
#include "foundation/platform/UsbIdText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tlv6Sim {

namespace {

constexpr std::string_view kPassword = "quartzmeadowlinen";
constexpr std::size_t kDataOffset = 32;
constexpr std::size_t kDataBytes = 32;
constexpr int kUnsolicitedReplies = 60;
constexpr std::uint32_t kVersion = 0x0100;
// The serial number and the version letter.
constexpr std::size_t kMemoryBytes = 7;
// Where the firmware stands, one byte: it runs, its loader is open, or its
// image is erased (or partly written).
constexpr char kRunning = 'A';
constexpr char kInLoader = 'L';
constexpr char kErasedImage = 'E';

// Both directions, FaultName and ParseFault, search this table. A fault without an entry would be
// named none and could not be set by key.
constexpr std::array<std::pair<Fault, std::string_view>, 18> kFaultNames = {{
    {Fault::kNone, "none"},
    {Fault::kAbsent, "absent"},
    {Fault::kSendNeverCompletes, "send_never_completes"},
    {Fault::kSilent, "silent"},
    {Fault::kDroppedReply, "dropped_reply"},
    {Fault::kWrongCrcOnce, "wrong_crc_once"},
    {Fault::kWrongCrcAlways, "wrong_crc_always"},
    {Fault::kUnreadableCrc, "unreadable_crc"},
    {Fault::kSixDigitCrc, "six_digit_crc"},
    {Fault::kWordWithLetters, "word_with_letters"},
    {Fault::kShortReports, "short_reports"},
    {Fault::kEmptyReports, "empty_reports"},
    {Fault::kUnsolicitedReplies, "unsolicited_replies"},
    {Fault::kRemovalAtBlock, "removal_at_block"},
    {Fault::kStallAtBlock, "stall_at_block"},
    {Fault::kSilentAfterRestart, "silent_after_restart"},
    {Fault::kInvalidStoredSerial, "invalid_stored_serial"},
    {Fault::kResetUnanswered, "reset_unanswered"},
}};

// CRC-16/ARC bit by bit: reflected polynomial 0xA001, start 0, no final
// inversion.
std::uint16_t Crc16Arc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    // For the single byte 0x01 the first step gives 0xA001 and the seven after it lead to 0xC0C1.
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// The view points into the report, so it must not outlive it; a report without a zero byte gives
// all 64 characters.
std::string_view TextOf(const Block& report) {
  const auto end = std::find(report.begin(), report.end(), 0);
  return {reinterpret_cast<const char*>(report.data()), static_cast<std::size_t>(end - report.begin())};
}

Block BlockOf(std::string_view text) {
  Block block{};
  std::copy_n(text.begin(), std::min(text.size(), block.size()), block.begin());
  return block;
}

// Each parser below gives why it refuses the text, nullptr when it takes it
// (the ids' is Platform::ParseUsbId).
constexpr double kLongestSeconds = 3600.0;

const char* ParseSeconds(std::string_view text, double& seconds) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for a double is well formed, so 1e999 is told to be out of range and not a
  // bad number; text left over after the number, as in 2s, is bad.
  const bool tooLarge = error == std::errc::result_out_of_range;
  if (text.empty() || (error != std::errc{} && !tooLarge) || end != text.data() + text.size() ||
      std::isnan(value)) {
    return "bad number";
  }
  if (tooLarge || !(value >= 0.0 && value <= kLongestSeconds)) return "out of range (0 to 3600)";
  seconds = value;
  return nullptr;
}

const char* ParseCount(std::string_view text, int& count) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const bool tooLarge = error == std::errc::result_out_of_range;
  if (text.empty() || (error != std::errc{} && !tooLarge) || end != text.data() + text.size()) {
    return "bad number";
  }
  if (tooLarge || value < 0) return "out of range (0 or more)";
  count = value;
  return nullptr;
}

// Space, control characters and bytes from 0x7F up are refused, whether char is signed or not. The
// message is chosen by length, so it fits only the lengths 1 and 6 that SetKey uses.
const char* ParseText(std::string_view text, std::size_t length, std::string& field) {
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (text.size() != length || !printable) {
    return length == 1 ? "bad value (one printable character)" : "bad value (six printable characters)";
  }
  field = text;
  return nullptr;
}

const char* ParseFault(std::string_view text, Fault& fault) {
  for (const auto& [f, name] : kFaultNames) {
    if (name == text) {
      fault = f;
      return nullptr;
    }
  }
  return "bad value (a fault's name)";
}

// A device as a port hands it out; the device itself stays with the port.
class Handle final : public HidPort::Device {
 public:
  explicit Handle(std::shared_ptr<Tlv6Sim::Device> device) : device_(std::move(device)) {}
  std::uint32_t Version() override { return kVersion; }
  HidPort::SendResult Send(const HidPort::Report& report, double timeoutSeconds) override {
    return device_->Send(report, timeoutSeconds);
  }
  bool ReadInput(HidPort::Report& report) override { return device_->ReadInput(report); }
  HidPort::DrainResult Drain(HidPort::ReportSink sink, void* context) override {
    return device_->Drain(sink, context);
  }

 private:
  // Shared with the port, so a handle still open keeps the device alive after the port is gone.
  std::shared_ptr<Tlv6Sim::Device> device_;
};

}  // namespace

std::string_view FaultName(Fault fault) {
  for (const auto& [f, name] : kFaultNames) {
    if (f == fault) return name;
  }
  return "none";
}

bool SetKey(Config& config, std::string_view key, std::string_view value, std::string& why) {
  // All changes go into a copy that replaces config only at the end, so a refused value changes
  // nothing.
  Config next = config;
  std::string letter(1, next.letter);
  const char* refused = "unknown key";
  if (key == "tlv6.vendor_id") {
    refused = Platform::ParseUsbId(value, next.vendorId);
  } else if (key == "tlv6.product_id") {
    refused = Platform::ParseUsbId(value, next.productId);
  } else if (key == "tlv6.serial") {
    refused = ParseText(value, 6, next.serial);
  } else if (key == "tlv6.letter") {
    refused = ParseText(value, 1, letter);
    next.letter = letter[0];
  } else if (key == "tlv6.latency") {
    refused = ParseSeconds(value, next.latency);
  } else if (key == "tlv6.erase_time") {
    refused = ParseSeconds(value, next.eraseTime);
  } else if (key == "tlv6.restart_time") {
    refused = ParseSeconds(value, next.restartTime);
  } else if (key == "tlv6.power_up_time") {
    refused = ParseSeconds(value, next.powerUpTime);
  } else if (key == "tlv6.fault") {
    refused = ParseFault(value, next.fault);
  } else if (key == "tlv6.fault_block") {
    refused = ParseCount(value, next.faultBlock);
  }
  if (refused != nullptr) {
    why = refused;
    return false;
  }
  config = next;
  return true;
}

Device::Device(const Config& config)
    : config_(config),
      state_(config.stateFile, "TLV 6", "it starts from the rack file's serial number"),
      firmwareState_(config.firmwareStateFile, "TLV 6", "it starts running its firmware") {
  // Later sources win: the config's serial, padded with spaces or cut to six characters, then the
  // blank bytes of the fault, then what the state file holds.
  std::fill(serial_.begin(), serial_.end(), ' ');
  std::copy_n(config.serial.begin(), std::min(config.serial.size(), serial_.size()), serial_.begin());
  letter_ = config.letter;
  if (config.fault == Fault::kInvalidStoredSerial) {
    serial_.fill('\xFF');
    letter_ = '\xFF';
  }
  if (const auto stored = state_.Load(kMemoryBytes)) {
    std::copy_n(stored->begin(), serial_.size(), serial_.begin());
    letter_ = static_cast<char>((*stored)[serial_.size()]);
  }
  TakeFirmwareState();
  silentUntil_ = Platform::ElapsedSeconds() + config.powerUpTime;
}

void Device::KeepMemory() {
  std::vector<std::uint8_t> memory(serial_.begin(), serial_.end());
  memory.push_back(static_cast<std::uint8_t>(letter_));
  state_.Save(memory);
}

// Sets mode_ directly, since the file already holds this state. Only the mode comes back: image_
// starts empty, so blocks count from 0 again.
void Device::TakeFirmwareState() {
  const auto stored = firmwareState_.Load(1);
  if (!stored) return;
  switch (static_cast<char>((*stored)[0])) {
    case kRunning:
      return;
    case kInLoader:
      mode_ = Mode::kLoader;
      break;
    case kErasedImage:
      mode_ = Mode::kErased;
      break;
    default:
      firmwareState_.Refuse("holds none of A, L and E");
      return;
  }
  firmwareState_.Tell(
      "holds an upload cut short: the TLV 6 is inoperational until new firmware is uploaded to it (Calibrate > "
      "Upgrade Firmware)");
}

// What is kept is where the change leads, which the device reaches whether
// the program stays or not: a restart ends with its image running, an
// erase with the image erased.
void Device::EnterMode(Mode mode) {
  mode_ = mode;
  const bool running = mode == Mode::kApplication || mode == Mode::kRestarting;
  const char state = running ? kRunning : mode == Mode::kLoader ? kInLoader : kErasedImage;
  const std::uint8_t byte = static_cast<std::uint8_t>(state);
  firmwareState_.Save(std::span(&byte, 1));
}

void Device::Remove() { attached_ = false; }

std::vector<std::string> Device::ReceivedTexts() const {
  std::vector<std::string> texts;
  for (const Block& b : received_) texts.emplace_back(TextOf(b));
  return texts;
}

std::string Device::Serial() const { return {serial_.begin(), serial_.end()}; }

// Finishes an erase or restart whose time is up. Nothing is saved here because EnterMode stored
// the final state when the change began. A command arriving exactly at silentUntil_ already finds
// the new mode.
void Device::CatchUp(double now) {
  if (now < silentUntil_) return;
  if (mode_ == Mode::kErasing) mode_ = Mode::kErased;
  if (mode_ == Mode::kRestarting) {
    mode_ = Mode::kApplication;
    running_ = image_;
  }
}

bool Device::Silent(double now) const {
  if (config_.fault == Fault::kSilent) return true;
  if (config_.fault == Fault::kSilentAfterRestart && everRestarted_) return true;
  return now < silentUntil_;
}

// The image's size is the block counter: with faultBlock 2 the fault acts when 2 * 32 = 64 bytes
// are stored, so on the third block since the erase.
bool Device::AtFaultBlock(Fault fault) const {
  return config_.fault == fault &&
         image_.size() == static_cast<std::size_t>(config_.faultBlock) * kDataBytes;
}

HidPort::SendResult Device::Send(const Block& report, double timeoutSeconds) {
  if (!attached_) return HidPort::SendResult::kNoDevice;
  // Once set this is never cleared, and the check comes before the report is recorded, so a
  // stalled report does not show in Received.
  if (AtFaultBlock(Fault::kStallAtBlock) && TextOf(report) == "firmware_write") stalled_ = true;
  if (config_.fault == Fault::kSendNeverCompletes || stalled_) {
    Platform::SleepSeconds(timeoutSeconds);
    return HidPort::SendResult::kTimedOut;
  }
  const double now = Platform::ElapsedSeconds();
  received_.push_back(report);
  CatchUp(now);
  if (!Silent(now)) Handle(TextOf(report), report, now);
  return HidPort::SendResult::kSent;
}

void Device::Handle(std::string_view text, const Block& report, double now) {
  // Without a space find gives npos and the minimum keeps the whole text; set_pwd abc gives the
  // word set_pwd and the argument abc.
  const std::string_view word = text.substr(0, std::min(text.find(' '), text.size()));
  const std::string_view argument = word.size() < text.size() ? text.substr(word.size() + 1) : "";
  const bool service = word == "firmware_update" || word == "set_serialno";
  if (service && !passwordOk_) passwordFirst_ = false;
  // The two updates and the two erases must be consecutive, so another command in between starts
  // the count again.
  if (word != "firmware_update") updates_ = 0;
  if (word != "firmware_erase") erases_ = 0;

  if (word == "get_revision") {
    Reply("get_revision 1", now);
  } else if (word == "get_serialno") {
    std::string reply = "get_serialno " + Serial() + letter_;
    // The prefix has 13 characters, so 15 leaves the first two of the serial: get_serialno 80 for
    // 801234D.
    if (config_.fault == Fault::kShortReports) reply.resize(15);
    Reply(reply, now);
  } else if (word == "set_pwd") {
    passwordOk_ = argument == kPassword;
  } else if (text == "set_remote on" || text == "set_remote off") {
    remoteOn_ = text == "set_remote on";
    Reply(text, now);
  } else if (word == "set_serialno") {
    if (passwordOk_ && remoteOn_ && argument.size() == 7) {
      std::copy_n(argument.begin(), 6, serial_.begin());
      letter_ = argument[6];
      KeepMemory();
    }
    // A number accepted above is already stored when its reply is lost, so a repeated command or
    // get_serialno shows it.
    if (config_.fault == Fault::kDroppedReply && !serialReplyDropped_) {
      serialReplyDropped_ = true;
      return;
    }
    Reply("set_serialno " + Serial() + letter_, now);
  } else if (word == "firmware_update") {
    if (passwordOk_ && ++updates_ == 2) EnterMode(Mode::kLoader);
  } else if (word == "firmware_erase") {
    if ((mode_ == Mode::kLoader || mode_ == Mode::kErased) && ++erases_ == 2) {
      // Emptying the image also sets the block count used by AtFaultBlock back to 0, so the
      // position of a fault tied to a block can be reached again.
      image_.clear();
      erasedOnce_ = true;
      EnterMode(Mode::kErasing);
      silentUntil_ = now + config_.eraseTime;
    }
  } else if (word == "firmware_write") {
    if (mode_ == Mode::kErased) WriteBlock(report, now);
  } else if (word == "firmware_restart") {
    if (mode_ == Mode::kErased || mode_ == Mode::kLoader) {
      EnterMode(Mode::kRestarting);
      silentUntil_ = now + config_.restartTime;
      everRestarted_ = true;
      ++restarts_;
    }
  } else if (word == "firmware_reset") {
    if (config_.fault != Fault::kResetUnanswered || erasedOnce_) Reply(word, now);
  } else if (word == "firmware_echo") {
    Reply(word, now);
  }
}

void Device::WriteBlock(const Block& report, double now) {
  const std::span<const std::uint8_t> data(report.data() + kDataOffset, kDataBytes);
  // Has to be asked before the block is appended, as the image's size decides it. Passing the
  // configured fault makes this a test of the position alone, so it can be true with no fault set,
  // which the switch below ignores.
  const bool atFault = AtFaultBlock(config_.fault);
  // A later upload reaches the same block number again after an erase; faultSpent_ keeps the
  // faults that act once from acting then.
  const bool firstTime = atFault && !faultSpent_;
  if (atFault) faultSpent_ = true;
  if (atFault && config_.fault == Fault::kRemovalAtBlock) {
    attached_ = false;
    return;
  }
  image_.insert(image_.end(), data.begin(), data.end());
  const std::uint16_t crc = Crc16Arc(data);
  std::string number = std::to_string(crc);
  std::string word = "firmware_write";
  switch (atFault ? config_.fault : Fault::kNone) {
    case Fault::kDroppedReply:
      if (firstTime) return;
      break;
    case Fault::kWrongCrcOnce:
      if (firstTime) number = std::to_string(static_cast<std::uint16_t>(crc + 1));
      break;
    case Fault::kWrongCrcAlways:
      number = std::to_string(static_cast<std::uint16_t>(crc + 1));
      break;
    case Fault::kUnreadableCrc:
      number = "?????";
      break;
    case Fault::kSixDigitCrc:
      // A 16-bit number has at most five digits, so at least one zero is added: 49345 becomes
      // 049345.
      number.insert(0, 6 - number.size(), '0');
      break;
    case Fault::kWordWithLetters:
      word += "s";
      break;
    default:
      break;
  }
  Reply(word + " " + number, now);
}

void Device::Reply(std::string_view text, double now) { ReplyBlock(BlockOf(text), now); }

void Device::ReplyBlock(const Block& block, double now) {
  // The latency is the same for every reply, so while the clock does not go back the queue stays
  // in order of due time and Drain need look only at its front.
  const double due = now + config_.latency;
  if (config_.fault == Fault::kEmptyReports) pending_.push_back({due, Block{}});
  pending_.push_back({due, block});
  if (config_.fault == Fault::kUnsolicitedReplies && !repliedOnce_) {
    for (int i = 0; i < kUnsolicitedReplies; ++i) pending_.push_back({due, BlockOf("firmware_echo")});
  }
  repliedOnce_ = true;
}

// Gives the last report Drain handed out, again at each call, and takes nothing from the queue;
// before the first one the report is zeroed and the result is false.
bool Device::ReadInput(Block& report) {
  report = anyInput_ ? lastInput_ : Block{};
  return attached_ && anyInput_;
}

HidPort::DrainResult Device::Drain(HidPort::ReportSink sink, void* context) {
  if (!attached_) return HidPort::DrainResult::kRemoved;
  const double now = Platform::ElapsedSeconds();
  CatchUp(now);
  while (!pending_.empty() && pending_.front().due <= now) {
    lastInput_ = pending_.front().report;
    anyInput_ = true;
    pending_.pop_front();
    sink(lastInput_, context);
  }
  return HidPort::DrainResult::kAttached;
}

Device& Port::Add(const Config& config) {
  // Devices are held by pointer, so the references given out stay valid when the vector grows.
  devices_.push_back(std::make_shared<Device>(config));
  return *devices_.back();
}

std::unique_ptr<HidPort::Device> Port::Open(std::uint32_t vendorId, std::uint32_t productId, int n) {
  // The argument n counts from 1 among the attached devices with these ids, in the order they were
  // added; a number below 1 or past the last match gives nullptr. Devices that are removed or set
  // absent do not count, so a removal shifts the numbers of those after it.
  int matches = 0;
  for (const auto& d : devices_) {
    const Config& c = d->config();
    if (!d->Attached() || c.fault == Fault::kAbsent || c.vendorId != vendorId ||
        c.productId != productId) {
      continue;
    }
    if (++matches == n) return std::make_unique<Handle>(d);
  }
  return nullptr;
}

}  // namespace Tlv6Sim
