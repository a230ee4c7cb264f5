/*
 * Defines the globals that describe the amplifier and its selected board, with the tests and
 * copies made on them. InitModule has to run before they are used: the plain globals are defined
 * without values and begin as zero, time-outs included. SelectedBoardFacts and TakeBoardFacts
 * carry a board's identity out of and back into the globals, while BoardState is left to be
 * exchanged separately. GetName and IsTlv6 read the globals when called, so their answers change
 * with the selection.
 */
#include "amplifier/T3Base.h"

#include <algorithm>
#include <cstring>

#include "foundation/Strings.h"

namespace T3Base {

std::int32_t T3Boards;
bool MapActiveBoard;
std::int32_t MaxSelectors;
bool ComputedCFast;
bool IsTlv3N;
T3Types::AmplifierKind AmplKind;
ZRVBase::BoardType ADBoard;
T3Types::BoardVersionLetter BoardVersion;
char DeviceNumber[kTextSize];
char SerialNumber[kTextSize];
char SerialNumber1[kTextSize];
char SerialNumber2[kTextSize];
char SelectorNumber[kTextSize];
char ExtEEPROMVersion1[kTextSize];
char ExtEEPROMVersion2[kTextSize];
std::int32_t FirstRackBoards;
std::int32_t SecondRackBoards;
bool IsSecondRack;
bool AllowSecondRack;
bool RemapRack1;
bool RemapRack2;
bool TetralRack1;
bool TetralRack2;
bool MuxAdcMappedToAD7;
bool ScaleFromDisk;
bool ForceCFastHigh;
bool ForceVrefX2;
std::uint8_t ActiveBoard;
std::uint16_t ClippingSet;
std::int32_t BoardLatchSwitched;
std::int32_t ClippingSkipCount;
double TimeoutCFast;
double TimeoutOffset;
double TimeoutGLeak;
double TimeoutRsComp;
double StrobeInterval;
std::uint16_t HardwareVersion;
char SelectorVersion[kTextSize];
bool Initialized;
bool DacShiftEnabled;
bool EmulateTlv3N;
bool EmulateTetral;
std::int32_t MaxDigBitIn;
std::int32_t MaxDigBitOut;
bool TesterMode;
bool TimedRangeSwitch;
bool KESP7Active;
bool MaskChipSelectBit;
bool UseSelectProc;
char KnownVersions[kKnownVersionsSize];
char Title[kTextSize];

T3Types::BoardState BoardState;

bool IsOldBoard(T3Types::BoardVersionLetter letter) {
  return letter == 0 || std::strchr("ABCDPZ", letter) != nullptr;
}

bool IsMeasuredBoard(T3Types::BoardVersionLetter letter) {
  // The test for 0 is needed: strchr looking for a zero character finds the string's terminator
  // and would report a match. In IsOldBoard that match is the wanted answer.
  return letter != 0 && std::strchr("ABP", letter) != nullptr;
}

// The result indexes kTlv2Names in GetName, so a new number needs a new name there.
std::uint8_t Tlv2Kind(T3Types::BoardVersionLetter letter) {
  switch (letter) {
    case 'B':
      return 1;
    case 'C':
      return 2;
    case 'D':
      return 3;
    default:
      return 0;
  }
}

bool IsTlv6() { return AmplKind == T3Types::KindTlv2 && ADBoard == ZRVBase::BoardNone; }

void GetName(T3Types::AmplifierKind kind, std::span<char> name) {
  static constexpr const char* kTlv2Names[] = {"TLV2", "TLV2", "TLV6", "OXU2"};
  // Stands for TLV 3 and for kinds the switch does not list.
  const char* text = "TLV3";
  switch (kind) {
    case T3Types::KindTlv1:
      text = "TLV1";
      break;
    case T3Types::KindTlv2:
      // The AD/DA board is tested before the letter, so a unit without one is named TLV6 even with
      // letter D, which would otherwise give OXU2.
      text = ADBoard == ZRVBase::BoardNone ? "TLV6" : kTlv2Names[Tlv2Kind(BoardVersion)];
      break;
    case T3Types::KindTlv4:
      text = "TLV4";
      break;
    case T3Types::KindTlv4Plus:
      text = "TLV4_Plus";
      break;
    case T3Types::KindTlv4USB:
      text = MapActiveBoard ? "PK518/2" : "TLV4_USB";
      break;
    case T3Types::KindOMIR:
      text = "oMIR";
      break;
    default:
      break;
  }
  // The extra character takes the terminator along.
  Strings::Assign(name, std::span<const char>(text, std::strlen(text) + 1));
}

BoardFacts SelectedBoardFacts() {
  BoardFacts facts;
  facts.BoardVersion = BoardVersion;
  facts.HardwareVersion = HardwareVersion;
  // Copies all 16 characters, whatever the text's length; both arrays have kTextSize elements.
  std::copy_n(SerialNumber, kTextSize, facts.SerialNumber.begin());
  return facts;
}

void TakeBoardFacts(const BoardFacts& facts) {
  BoardVersion = facts.BoardVersion;
  HardwareVersion = facts.HardwareVersion;
  std::copy(facts.SerialNumber.begin(), facts.SerialNumber.end(), SerialNumber);
}

bool SameHardware(const BoardFacts& a, const BoardFacts& b) {
  // The serial number is left out, so two units of the same build compare equal.
  return a.BoardVersion == b.BoardVersion && a.HardwareVersion == b.HardwareVersion;
}

void InitBoardState() {
  Strings::Clear(SerialNumber);
  // Resets the whole record first; the fields below start at other values and would be lost if set
  // before this line.
  BoardState = T3Types::BoardState{};
  BoardState.TempF2Frequency = 30000.0;
  BoardState.BoardImonAdc1 = 6;
  BoardState.BoardImonAdc2 = 6;
  BoardState.BoardImonAdc3 = 6;
  BoardState.BoardVmonAdc = -2;
  BoardState.VCFilter1 = 2;
  BoardState.TempMux = 5;
  BoardState.TempFilter1 = 2;
  BoardState.TempGain = 1;
}

void InitModule() {
  T3Boards = 1;
  MapActiveBoard = false;
  MaxSelectors = 0;
  ComputedCFast = false;
  IsTlv3N = false;
  AmplKind = T3Types::KindTlv4USB;
  ADBoard = ZRVBase::BoardQRN55;
  BoardVersion = 'T';
  // SerialNumber is missing from the list because InitBoardState clears it. The arrays decay to
  // pointers here, so their size has to be given again.
  for (auto* text : {DeviceNumber, SerialNumber1, SerialNumber2, SelectorNumber,
                     ExtEEPROMVersion1, ExtEEPROMVersion2, SelectorVersion}) {
    Strings::Clear({text, kTextSize});
  }
  FirstRackBoards = 1;
  SecondRackBoards = 0;
  IsSecondRack = false;
  AllowSecondRack = false;
  RemapRack1 = true;
  RemapRack2 = false;
  TetralRack1 = false;
  TetralRack2 = false;
  MuxAdcMappedToAD7 = false;
  ScaleFromDisk = false;
  ForceCFastHigh = false;
  ForceVrefX2 = false;
  ActiveBoard = 0;
  ClippingSet = 0;
  BoardLatchSwitched = 0;
  ClippingSkipCount = 2;
  TimeoutCFast = 8.0;
  // In seconds, for a whole VpOffset run with both its searches. At 96 ms a sweep that is room for
  // some 83 sweeps at most.
  TimeoutOffset = 8.0;
  TimeoutGLeak = 8.0;
  TimeoutRsComp = 8.0;
  StrobeInterval = 5e-6;
  HardwareVersion = 0;
  Initialized = false;
  DacShiftEnabled = false;
  EmulateTlv3N = false;
  EmulateTetral = false;
  MaxDigBitIn = 15;
  MaxDigBitOut = 15;
  TesterMode = false;
  TimedRangeSwitch = true;
  KESP7Active = false;
  MaskChipSelectBit = false;
  UseSelectProc = true;
  // V, W and X are not in the list. Its 67 characters and the terminator fit the 128 of
  // KnownVersions.
  Strings::Assign(KnownVersions,
                  "A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, Y, Z");
  // Needs AmplKind and MapActiveBoard set above, and gives "TLV4_USB" here. Title is a copy, so
  // changing either later calls for another GetName.
  GetName(AmplKind, Title);
  InitBoardState();
}

}  // namespace T3Base
