/*
 * Runs the program's main window: popups for amplifier type, interface and board, an Initialize
 * button, and a notebook that takes the messages. CallMereth reads the hardware settings, attaches
 * the simulated devices, initialises the modules, installs menus, notebook and dialog in that
 * order, and then stays in the event loop until Quit ends it. The popups pass their choice to the
 * amplifier and interface layers at once, while InitializeTlv starts up the hardware they name.
 * Shutdown is registered as the exit procedure, and Stopping lets long hardware operations notice
 * a quit while the loop is not running.
 */
#include "calibration/Tlv3Mereth.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/QRN55Tools.h"
#include "acquisition/ZRV.h"
#include "amplifier/T3AD.h"
#include "amplifier/T3Base.h"
#include "amplifier/T3EEPROM.h"
#include "amplifier/T3Panel.h"
#include "amplifier/T3Types.h"
#include "calibration/ProtocolNotebook.h"
#include "calibration/HardwareChoice.h"
#include "calibration/ShippedFiles.h"
#include "calibration/SimulatedHardware.h"
#include "calibration/T3AutoCal.h"
#include "calibration/T3CalHF.h"
#include "calibration/T3MakeAuto.h"
#include "calibration/T3CalibMenu.h"
#include "calibration/T3TestUt.h"
#include "calibration/Tlv3Base.h"
#include "calibration/Tlv3Files.h"
#include "calibration/Tlv3Init.h"
#include "calibration/Tlv3Menus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModalAnswer.h"
#include "foundation/Decode.h"
#include "foundation/RealTime.h"
#include "foundation/Strings.h"
#include "foundation/TellTaleFile.h"
#include "foundation/TermIO.h"
#include "platform/Events.h"
#include "platform/Session.h"
#include "potentiostat/K5Panel.h"
#include "potentiostat/K5Set_518.h"
#include "selftest/T3TestProbe.h"
#include "selftest/T3CCTest.h"
#include "selftest/T3TestGraphics.h"
#include "selftest/T3Tester.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "shell/Mouse.h"
#include "shell/ModWindow.h"
#include "shell/UserQueue.h"
#include "terminal/ANSIBase.h"
#include "terminal/EditMenus.h"
#include "terminal/TermWindow.h"
#include "usb_amplifier/Tlv6Firmware.h"

namespace Tlv3Mereth {

// Protocol mode, set once in CallMereth from the presence of a file. It adds the stamp and
// identification to the notebook and makes each Initialize save the protocol.
bool DoDebug = false;

namespace {

using ModDialogUt::DialogRecord;
using Strings::Text;

constexpr char kTitle[] = "Mereth";
constexpr int kItems = 4;
constexpr int kTypeItem = 1;
constexpr int kBoardItem = 2;
constexpr int kSlotItem = 3;
constexpr int kInitializeItem = 4;
constexpr int kBoardEntries = 8;

// Popup values of the amplifier type.
constexpr std::uint8_t kTlv3 = 0;
// These values are row indices of kTypes. Row 4 is the separator, which has no constant, so kQRN55
// follows as 5; a row inserted into the table shifts them.
constexpr std::uint8_t kTlv4 = 1;
constexpr std::uint8_t kTlv4Plus = 2;
constexpr std::uint8_t kTlv4USB = 3;
constexpr std::uint8_t kQRN55 = 5;
constexpr std::uint8_t kTlv6 = 6;
constexpr std::uint8_t kPK518 = 7;

// Equal to the order in which CreateMenuLists adds the two interface entries.
constexpr std::uint8_t kUsePCI = 0;
constexpr std::uint8_t kUseUSB = 1;

// One popup line with the amplifier kind and interface it selects. Kind and board need not be
// unique: "TLV 4 USB" and "PK 518" share both and differ only by T3Base::MapActiveBoard.
struct TypeRow {
  std::string_view entry;
  T3Types::AmplifierKind kind;
  ZRVBase::BoardType board;
};
// The separator chooses what "TLV 3" does.
constexpr std::array<TypeRow, 8> kTypes{{
    {"TLV 3", T3Types::KindTlv3, ZRVBase::BoardZRV24},
    {"TLV 4", T3Types::KindTlv4, ZRVBase::BoardQRN2400},
    {"TLV 4 Plus", T3Types::KindTlv4Plus, ZRVBase::BoardZRV28},
    {"TLV 4 USB", T3Types::KindTlv4USB, ZRVBase::BoardQRN55},
    {"-", T3Types::KindTlv3, ZRVBase::BoardZRV24},
    {"QRN 5+5", T3Types::KindTlv1, ZRVBase::BoardQRN55},
    {"TLV 6", T3Types::KindTlv2, ZRVBase::BoardNone},
    {"PK 518", T3Types::KindTlv4USB, ZRVBase::BoardQRN55},
}};

// One longer than the item count, because item numbers start at 1.
std::array<ModDialogUt::DialogItem*, kItems + 1> ItemVector{};
ModWindow::WindowParameters NotebookWDescr;
int HelpMenu = 0;
T3Tester::TesterModeSave testerSave;
// The notes and simulated devices the notebook told last.
std::vector<std::string> toldDevices;

DialogRecord* Dialog() { return &Tlv3Base::Dialog; }

// Gives a reference into the dialog's own record, so assigning to it changes the popup's value. It
// treats the value as a single byte and is used for the three list items only; their values count
// from 0.
std::uint8_t& Value(int item) { return *static_cast<std::uint8_t*>(ModDialogUt::ItemOf(Dialog(), item)->Value); }

void EnableItem(int item, bool on) { ModDialogUt::ItemOf(Dialog(), item)->Enabled = on; }

std::span<const char> SoftwareVersion() { return Tlv3Base::SoftwareVersion; }

// Besides resetting the modules, this hands procedures of the calibration code to the self-test,
// the Calibrate menu and the EEPROM module, which reach them through these pointers. The hooks
// have to be in place before the operator can start a test or a calibration.
void InitAllModules() {
  HelpMenu = 0;
  toldDevices.clear();
  ModDialogLoop::InitAllModules();
  Tlv3Init::InitAllModules();
  K5Panel::InitAllModules();
  T3Tester::SetSoftwareVersionSource(SoftwareVersion);
  T3Tester::CalibrationModuleInits inits;
  inits.testUt = T3TestUt::InitModule;
  inits.autoCal = T3AutoCal::InitModule;
  inits.makeAuto = T3MakeAuto::InitModule;
  inits.calHF = T3CalHF::InitModule;
  T3Tester::SetCalibrationModuleInits(inits);
  T3CCTest::SetProbeOffsetProc(T3AutoCal::SimpleProbeOffset);
  T3TestProbe::SetScaleFileProcs({Tlv3Files::LoadScaleFile, T3CalibMenu::StoreTrims});
  T3CalibMenu::InitTesterModules();
  T3CalibMenu::SetCalibrationSteps(
      {T3AutoCal::CalibAll_NoVrefX2, T3AutoCal::Calib_VrefX2, T3AutoCal::VpOffsets, T3MakeAuto::MakeCFastTable});
  // The Calibrate menu and the EEPROM module ask the simulation through these two hooks which
  // records are not kept.
  T3CalibMenu::SetUnkeptRecordsProc(SimulatedHardware::UnkeptRecords);
  T3EEPROM::SetUnkeptProc(SimulatedHardware::UnkeptRecordsOf);
  Tlv6Firmware::InitAllModules();
  ProtocolNotebook::InitModule();
}

// The notebook in Courier 10 at its place below the main dialog, scaled
// and kept on the main screen.
void SetDefaults(ModWindow::WindowParameters& parameters) {
  parameters.fontNumber = static_cast<std::int16_t>(Graphics::Courier);
  parameters.fontSize = 10;
  TermWindow::ClipWindow(parameters, 15, 82, 100, 507, 80, 280);
  ModWindow::ClipToMainScreen(parameters);
}

void SaveNotebookAs() { TermWindow::SaveNotebookAs(); }

struct ItemKey {
  int item;
  char key;
};
// Command keys by EditMenus item number; InstallMenus applies them once the edit menu has been
// created.
constexpr std::array<ItemKey, 6> kEditKeys{{{EditMenus::kSelectAll, 'A'},
                                            {EditMenus::kFind, 'F'},
                                            {EditMenus::kFindSame, 'G'},
                                            {EditMenus::kFindSelect, 'H'},
                                            {EditMenus::kReplace, 'R'},
                                            {EditMenus::kReplaceSame, 'T'}}};

void InstallMenus() {
  ModMenus::CreateMenu(ModMenus::FileMenu, "File");
  // The numbers used below are positions in this list with the separator counted: Save 1, Save As
  // 2, Page Setup 4, Page Margins 5, Print 6. The quit item is added after these six, so it does
  // not shift them.
  for (const std::string_view item : {"Save", "Save As...", "-", "Page Setup...", "Page Margins...", "Print..."}) {
    ModMenus::AppendItem(ModMenus::FileMenu, item);
  }
  ModMenus::AddQuitMenu(Quit, Quit);
  ModMenus::SetCommandKey(ModMenus::FileMenu, 1, 'S');
  ModMenus::SetCommandKey(ModMenus::FileMenu, 6, 'P');
  ModMenus::AppendMenu(ModMenus::FileMenu);
  ModMenus::SetItemProc(ModMenus::FileMenu, 1, TermWindow::SaveNotebook);
  ModMenus::SetItemProc(ModMenus::FileMenu, 2, SaveNotebookAs);
  ModMenus::SetItemProc(ModMenus::FileMenu, 4, EditMenus::DoPageSetup);
  ModMenus::SetItemProc(ModMenus::FileMenu, 5, EditMenus::DoPageMargins);
  ModMenus::SetItemProc(ModMenus::FileMenu, 6, TermWindow::Print);
  // Has to come before the loop, which sets keys in EditMenus::Menu.
  TermWindow::CreateMenu();
  for (const ItemKey& k : kEditKeys) ModMenus::SetCommandKey(EditMenus::Menu, k.item, k.key);
}

// The notebook, shown at start only in protocol mode; its "Show Notebook"
// brings it to the front.
void InstallNotebook() {
  // Takes DoDebug, so CallMereth must have looked for the protocol file before this runs.
  TermWindow::Install(NotebookWDescr, DoDebug);
  TermWindow::InstallMenu(true, true);
  ModMenus::SetItemProc(TermWindow::Menu, TermWindow::iOpen, TermWindow::ToFront);
  TermWindow::ClearNotebook();
}

// The exit procedure, in the order that releases the users before what
// they use.
void Shutdown() {
  // Still 0 when the program ends before CallMereth has created the help menu.
  if (HelpMenu != 0) ModMenus::DeleteMenu(HelpMenu);
  Tlv6Firmware::Shutdown();
  T3CalibMenu::ShutdownTesterModules();
  Tlv3Menus::Shutdown();
  Tlv3Init::Shutdown();
  ModDialog::Shutdown(Dialog());
  ModDialogLoop::ShutAllModules();
  // The simulated devices go only after the modules that talk to them have shut down.
  SimulatedHardware::Detach();
  // Removed at the very end, so the shutdowns above still run with the stop procedure installed.
  ZRV::SetStopProc(nullptr);
}


void FillDialog() {
  DialogRecord* d = Dialog();
  ModDialogUt::FillTextField(d, kTypeItem, ModDialogUt::kList, "SetTlvType", false, "", 10, 24, 100, 16);
  ModDialogUt::FillTextField(d, kSlotItem, ModDialogUt::kList, "SetPCISlot", false, "", 120, 24, 100, 16);
  ModDialogUt::FillTextField(d, kInitializeItem, ModDialogUt::kButton, "Initialize", false, "Initialize", 230, 25,
                             100, 18);
  ModDialogUt::FillTextField(d, kBoardItem, ModDialogUt::kList, "SetT3Board", false, "", 339, 24, 100, 16);
}

void CreateMenuLists() {
  DialogRecord* d = Dialog();
  ModDialogUt::CreateMenuList(d, kBoardItem, "Amplifier");
  // Entries are labelled from 1 while the popup's value counts from 0: value 0 is "1. amplifier".
  for (int n = 1; n <= kBoardEntries; ++n) {
    char entry[24] = {};
    Decode::Integer(n, entry, 0);
    Strings::Concat(entry, ". amplifier");
    ModDialogUt::AddListItem(d, kBoardItem, entry);
  }
  ModDialogUt::CreateMenuList(d, kTypeItem, "Type");
  // Adds every row, the separator included, so that the popup's value is directly the index into
  // kTypes.
  for (const TypeRow& row : kTypes) ModDialogUt::AddListItem(d, kTypeItem, row.entry);
  ModDialogUt::CreateMenuList(d, kSlotItem, "Interface");
  ModDialogUt::AddListItem(d, kSlotItem, "Use PCI");
  ModDialogUt::AddListItem(d, kSlotItem, "Use USB");
}

// The loop's filter, on every pass: a dialog brought to the front shows
// the notebook's last line; the TLV 6's link and operations move on
// without blocking the loop.
void FilterEvent(ANSITerm::TerminalRecord*, DialogRecord* dialog, int& code, char&, int&, bool) {
  if (dialog != nullptr && (code == ANSIBase::KeyActivate || code == ANSIBase::KeyWindow)) TermWindow::MoveToEnd();
  Tlv6Firmware::PeriodicTask();
}

// Shared by the interface popup and SetTlvType, so that the interface layer follows the popup also
// when the program, not the operator, changed it.
void SetPCISlotNumber() { ZRV::SetBoardNumber(Value(kSlotItem) == kUseUSB ? 3 : 0); }

// Where the hardware allows only one connection, the popup is set to it and disabled; otherwise
// its value is kept and the operator may choose.
void UpdatePCISlot() {
  // Tested first, because the TLV 6 is listed with BoardNone, which would land in the default case
  // and open the choice.
  if (T3Base::IsTlv6()) {
    Value(kSlotItem) = kUseUSB;
    EnableItem(kSlotItem, false);
    return;
  }
  switch (ZRV::GetBoardType()) {
    case ZRVBase::BoardQRN2400:
      Value(kSlotItem) = kUsePCI;
      EnableItem(kSlotItem, false);
      break;
    case ZRVBase::BoardQRN55:
      Value(kSlotItem) = kUseUSB;
      EnableItem(kSlotItem, false);
      break;
    default:
      EnableItem(kSlotItem, true);
  }
}

void SetPCISlot() {
  if (ModDialog::GetSelectionMode() == 3) SetPCISlotNumber();
}

void SetTlvType() {
  if (ModDialog::GetSelectionMode() == 1) return;
  // Kept for the comparison below, as SetTlvType of T3AD replaces the kind.
  const T3Types::AmplifierKind before = T3Base::AmplKind;
  // The hardware in use is shut down while the old type is still set; after the change the
  // shutdown would work with the new type's settings.
  Tlv3Init::Shutdown();
  T3Base::MapActiveBoard = false;
  // A value beyond the table falls back to TLV 3, so the index stays in range.
  const std::uint8_t value = Value(kTypeItem) < kTypes.size() ? Value(kTypeItem) : kTlv3;
  const TypeRow& row = kTypes[value];
  T3AD::SetTlvType(row.kind, row.board);
  if (value == kTlv6) {
    // Placeholders until the unit itself has told its letter and serial number; they also keep the
    // previous amplifier's serial from being shown as the TLV 6's.
    T3Base::BoardVersion = 'C';
    std::fill(std::begin(T3Base::SerialNumber), std::end(T3Base::SerialNumber), 0);
  }
  // Cleared above for every type and set again for this one, since it alone tells "PK 518" from
  // "TLV 4 USB" in UpdateTlvType.
  if (value == kPK518) T3Base::MapActiveBoard = true;
  // These two kinds leave the interface open, so a change to one of them starts at PCI. From TLV 4
  // USB to TLV 4 Plus the popup goes from USB back to PCI; choosing TLV 4 Plus again keeps what
  // the operator set.
  if (row.kind != before && (row.kind == T3Types::KindTlv3 || row.kind == T3Types::KindTlv4Plus)) {
    Value(kSlotItem) = kUsePCI;
  }
  // Must precede SetPCISlotNumber: it may overwrite the popup's value, and the number is taken
  // from that value. For the QRN 5+5 it forces USB, which gives board number 3.
  UpdatePCISlot();
  SetPCISlotNumber();
  ModDialog::UpdateItem(Dialog(), kSlotItem);
  T3CalibMenu::UpdateVersionMenu();
}

// The reverse of SetTlvType: finds the popup's value from the amplifier core's state. KindTlv1
// counts as "QRN 5+5" only on that interface, and a state that matches no case shows as "TLV 3".
void UpdateTlvType() {
  std::uint8_t value = kTlv3;
  if (T3Base::AmplKind == T3Types::KindTlv4USB) {
    value = T3Base::MapActiveBoard ? kPK518 : kTlv4USB;
  } else if (T3Base::AmplKind == T3Types::KindTlv4Plus) {
    value = kTlv4Plus;
  } else if (T3Base::AmplKind == T3Types::KindTlv4) {
    value = kTlv4;
  } else if (T3Base::AmplKind == T3Types::KindTlv1 && T3AD::GetBoardType() == ZRVBase::BoardQRN55) {
    value = kQRN55;
  } else if (T3Base::IsTlv6()) {
    value = kTlv6;
  }
  Value(kTypeItem) = value;
}

void SetT3Board() {
  if (ModDialog::GetSelectionMode() == 1) return;
  const std::uint8_t requested = Value(kBoardItem);
  T3Panel::SetT3Board(requested);
  // Read back instead of assumed, since the switch may not take place. The popup then returns to
  // the board really active; with 2 requested and 0 active the line reads "requested = 3, still
  // active 1", as boards are shown from 1.
  const std::uint8_t active = T3Types::State.Board;
  if (active != requested) {
    char line[96] = "Error setting amplifier: requested = ";
    Decode::Integer(requested + 1, line, 0);
    Strings::Concat(line, ", still active ");
    Decode::Integer(active + 1, line, 0);
    TermIO::WriteLine(line);
  }
  Value(kBoardItem) = active;
}

void FillProcs() {
  DialogRecord* d = Dialog();
  ModDialogUt::FillProcField(d, kTypeItem, nullptr, SetTlvType, UpdateTlvType);
  ModDialogUt::FillProcField(d, kBoardItem, nullptr, SetT3Board, ModDialogUt::NoProc);
  ModDialogUt::FillProcField(d, kSlotItem, nullptr, SetPCISlot, UpdatePCISlot);
  ModDialogUt::FillProcField(d, kInitializeItem, nullptr, InitializeTlv, ModDialogUt::NoProc);
  // No board can be chosen until InitializeTlv has found some.
  EnableItem(kBoardItem, false);
}

// The title line of the protocol's identification; a count of boards or a
// letter of 0 is none.
void WriteTitle(int boards, char version) {
  char line[80] = {};
  Strings::Assign(line, T3Base::Title);
  if (boards != 0) {
    Strings::Concat(line, "/");
    Decode::Integer(boards, line, 0);
  }
  if (version != 0) {
    Strings::Concat(line, ", version ");
    // Makes a terminated string of the single letter. It is appended escaped because it comes from
    // the hardware and need not be printable.
    const char letter[2] = {version, 0};
    Strings::ConcatEscaped(line, letter);
  }
  TermIO::WriteLine(line);
}

// The serial number part and the interface's name; an empty part is none.
void WriteSerialsAndInterface(std::span<const char> serials) {
  char text[80] = {};
  if (Strings::Length(serials) > 0) {
    Strings::Assign(text, serials);
    Strings::Concat(text, ", ");
  }
  Tlv3Menus::AppendInterfaceName(text);
  TermIO::WriteLine(text);
}

void WriteIdentification() {
  // The board count is passed only for a TLV3N; the 0 otherwise makes WriteTitle leave it out.
  WriteTitle(T3Base::IsTlv3N ? T3Base::T3Boards : 0, static_cast<char>(T3Base::BoardVersion));
  // Stands in the line when no serial number is known. It must be cleared before ConcatSerials,
  // which appends to what is there.
  char serials[80] = "xxxxxx";
  if (Strings::Length(T3Base::SerialNumber) > 0) {
    Strings::Clear(serials);
    Tlv3Menus::ConcatSerials(serials);
  }
  WriteSerialsAndInterface(serials);
  TermIO::WriteSet16(T3Base::HardwareVersion, 12);
  TermIO::WriteLn();
}

// The TLV 6 tells its serial number and letter only when asked, which an
// upload or a serial-number change does: until then the type's placeholders
// (letter C, no serial number) stand where the unit's would, and the count
// of boards and the hardware version are another amplifier's, none of them
// the unit's.
void WriteTlv6Identification() {
  const Tlv6CommandProtocol::SerialReply unit = Tlv6Firmware::UnitIdentity();
  WriteTitle(0, unit.letter);
  WriteSerialsAndInterface(unit.serial);
}

// The operator is told at start and on each Initialize which devices of the
// chosen type are simulated, in the main dialog's title, and in the
// notebook when they are not the ones it told last: an Initialize of the
// same type would repeat the lines the start wrote just before.
void TellSimulatedDevices() {
  // Limited to the last row so that the index cannot leave the table.
  const TypeRow& row = kTypes[std::min<std::size_t>(Value(kTypeItem), kTypes.size() - 1)];
  // The amplifier boards by the name of their type's own entry ("PK 518"
  // runs a TLV 4 USB board); the interface's entry drives no amplifier.
  std::string_view amplifier;
  if (row.kind != T3Types::KindTlv1) {
    // The search cannot fail, because row itself is in the table; for "PK 518" it stops at the
    // earlier "TLV 4 USB" row.
    amplifier = std::find_if(kTypes.begin(), kTypes.end(), [&](const TypeRow& r) { return r.kind == row.kind; })->entry;
  }
  const std::string devices = SimulatedHardware::Devices(row.board, amplifier);
  std::vector<std::string> lines = SimulatedHardware::Notes();
  if (!devices.empty()) lines.push_back(devices);
  // Compares the whole list, notes and devices together, so a change in any line writes all of
  // them again. An empty list writes nothing but is still remembered.
  if (lines != toldDevices) {
    for (const std::string& line : lines) TermIO::WriteLine(Text(line));
    toldDevices = std::move(lines);
  }
  // Set on every call, even when the notebook had nothing new; without simulated devices the plain
  // title comes back.
  const std::string title = devices.empty() ? std::string(kTitle) : std::string(kTitle) + " - " + devices;
  ModDialog::SetTitle(Dialog(), Text(title));
}

// The amplifier the program starts on: the one of the simulated rack's
// interface (TLV 3 on the ZRV-24, TLV 4 on the QRN 2400, TLV 4 Plus on the
// ZRV-28), else the TLV 4 USB on the QRN 5+5.
const TypeRow& StartType() {
  const ZRVBase::BoardType board = SimulatedHardware::RackBoard();
  // Takes the first row with that board, so the order of kTypes matters: the QRN 5+5 appears in
  // three rows and gives "TLV 4 USB". The board must be one of the table's, as the result is used
  // without a check for none found.
  return *std::find_if(kTypes.begin(), kTypes.end(), [&](const TypeRow& r) { return r.board == board; });
}

void SaveProtocol(std::span<const char> stamp) {
  char name[32] = "Protocol_";
  // Room for the first 11 characters of the stamp and the terminator. The whole name has at most 9
  // + 11 + 4 = 24 characters and fits its 32.
  char day[12] = {};
  Strings::Substring(day, stamp, 0, 11);
  Strings::Concat(name, day);
  Strings::Concat(name, ".txt");
  ProtocolNotebook::Save(name);
}

}  // namespace

// Returns false when a hardware setting is refused or the dialog cannot be set up, true after the
// event loop has ended.
bool CallMereth() {
  Mouse::SetWaitCursor();
  ModDialogUt::ClearRecord(Dialog());
  HardwareChoice::Hardware hardware = HardwareChoice::Hardware::kFound;
  std::string refused;
  // Both settings are read before anything is attached or initialised, so a refused one ends the
  // program with no hardware touched by this procedure.
  if (!HardwareChoice::Read(hardware, refused)) {
    MacEnv::AlertAndExit(Text(refused), MacEnv::kExitRefusedSetting);
    return false;
  }
  SimRackFile::Config rack;
  if (!SimulatedHardware::ChosenConfig(rack, refused)) {
    MacEnv::AlertAndExit(Text(refused), MacEnv::kExitRefusedSetting);
    return false;
  }
  // Comes before the modules are initialised and before StartType, which asks the simulated rack
  // for its interface.
  SimulatedHardware::Attach(rack, hardware);
  InitAllModules();
  T3AD::SetTlvType(StartType().kind, StartType().board);
  T3Tester::SetStart(testerSave);
  SetDefaults(NotebookWDescr);
  InstallMenus();
  // Registered before the notebook and dialog are set up, so an early return below still leaves
  // the exit procedure to release what exists.
  UserQueue::InstallAfterProc(Shutdown);
  // A quit cut short still leaves the boards in voltage clamp.
  Session::SetRestoreHardware(Tlv3Init::Shutdown);
  ZRV::SetStopProc(Stopping);
  ModalAnswer::SetAbortKeyProc(T3TestGraphics::AbortKeyAtRequest);
  // Read before InstallNotebook, which uses it to decide whether the notebook is shown at start.
  DoDebug = TellTaleFile::Exists("TlvProtocol.On");
  TermIO::NoteDroppedLines = DoDebug;
  InstallNotebook();
  ShippedFiles::CopyMissing(ShippedFiles::Folder());
  // The two procedures passed here decide between the TLV 6 and the other types when they are
  // called, so the menu need not be installed again after a change of type.
  T3CalibMenu::Install(false, ModDialogUt::NoProc, WriteFirmware, UpgradeBoardVersion);
  HelpMenu = ModMenus::CreateHelpMenuWithAboutAsOnlyItem();
  if (!ModDialogUt::InitializeRecord(Dialog(), ItemVector, false, false, MacEnv::Version, kTitle,
                                     Graphics::Helvetica, 12, kItems, 16, 95, 462, 33, 0)) {
    return false;
  }
  // Calls FillDialog and CreateMenuLists to fill the record prepared above.
  if (!ModDialog::Initialize(Dialog(), 1, FillDialog, CreateMenuLists, false, false, true, true, false, "")) {
    return false;
  }
  // Needs the items to exist, as it attaches procedures to them and disables the board popup.
  FillProcs();
  UpdatePCISlot();
  TermWindow::Update();
  MacEnv::HideLogo();
  ModDialog::Update(Dialog());
  // Comes after the dialog has been updated, because it reads the type popup and replaces the
  // window's title.
  TellSimulatedDevices();
  SimulatedHardware::ReportStateProblems();
  Mouse::SetArrowCursor();
  // Stays here until Quit has the loop terminated.
  ModDialogLoop::Execute(Dialog()->Terminal, Dialog(), FilterEvent, Dialog()->Stop);
  return true;
}

void InitializeTlv() {
  // Filled only in protocol mode, which is also the only mode that uses it, for the heading and
  // the file name.
  char stamp[40] = {};
  if (DoDebug) {
    RealTime::ToAltDate(RealTime::GetCalendarTime(), stamp, true, false);
    TermIO::WriteLn();
    TermIO::WriteLn();
    TermIO::WriteString(MacEnv::Version);
    TermIO::WriteString("  ->  ");
    TermIO::WriteLine(stamp);
  }
  TellSimulatedDevices();
  bool failed = false;
  bool quit = false;
  const std::uint8_t type = Value(kTypeItem);
  DialogRecord* d = Dialog();
  // Three ways to start: the TLV 6 over its own link, the QRN 5+5 as an interface without an
  // amplifier, and the amplifiers with boards to be searched and checked.
  if (type == kTlv6) {
    failed = !Tlv6Firmware::ConnectToTlv6(DoDebug);
  } else if (type == kQRN55) {
    Tlv3Init::InitializeInterface(T3Types::KindTlv1, ZRVBase::BoardQRN55, true, false, "", failed, quit);
    // The interface alone has no amplifier boards to choose from.
    EnableItem(kBoardItem, false);
  } else {
    // Only "PK 518" sets this flag; its own initialisation runs before the general one.
    if (T3Base::MapActiveBoard) K5Set_518::Init_PK510_and_PK518();
    Tlv3Init::InitializeAndCheckForLife(T3Base::AmplKind, false, true, true, false, failed, quit);
    if (!failed) Tlv3Init::TellMeasuredVersions();
    EnableItem(kBoardItem, !failed);
    // List entries count from 1 here. With two boards found, entries 1 and 2 are enabled and 3 to
    // 8 disabled.
    for (int n = 1; n <= kBoardEntries; ++n) ModDialogUt::EnableItemInList(d, kBoardItem, n, n <= T3Types::State.T3Boards);
  }
  // Checked only after a successful start, and not for the TLV 6. The update may itself set failed
  // and quit, which is why both are evaluated after it.
  if (type != kTlv6 && !failed && QRN55Tools::FirmwareNeedsUpdating()) {
    Tlv3Init::UpdateQRN55Firmware("QRN5+5", failed, quit);
  }
  // A quit that cut the initialisation short left the board unread: what
  // the identification would show of it are the defaults, not the board.
  const bool unread = failed && ZRV::Stopping();
  // Only asks the event loop to end, so the rest of this procedure still runs and the protocol is
  // saved.
  if (quit) Quit();
  ModDialog::UpdateItem(d, kBoardItem);
  ModDialog::UpdateItem(d, kTypeItem);
  T3CalibMenu::UpdateVersionMenu();
  if (DoDebug) {
    if (!unread && type == kTlv6) {
      WriteTlv6Identification();
    } else if (!unread) {
      WriteIdentification();
    }
    // Saves even when the identification was left out, so the messages of a cut-short start are
    // kept.
    SaveProtocol(stamp);
  }
  Mouse::SetArrowCursor();
}

// During an upload the request is dropped, not postponed: the loop goes on and the operator has to
// quit again afterwards.
void Quit() {
  if (QRN55Tools::FPGA_Upload_Running()) {
    TermIO::WriteAlertLine("Cannot quit while uploading to the QRN 5+5");
  } else {
    ModDialogLoop::Terminate();
  }
}

// The interface layer calls this during long operations, when the event loop gets no turn. It
// therefore takes in arrived input itself and looks there for a quit or the abort key.
bool Stopping() {
  // Once the program is terminated no more input is taken in, as the answer can no longer change.
  if (!MacEnv::Terminated && Events::FeedArrivedInput()) {
    MacEnv::TakeArrivedQuit();
    T3TestGraphics::TakeArrivedAbortKey();
  }
  // Evaluated after the input above, since a quit found there must count in this same call.
  const bool stopping = MacEnv::Terminated || Session::QuitSignalled();
  // A quit that waits for a store is no quit that hangs.
  if (stopping && T3CalibMenu::QuitWaitsForStore()) Session::NoteEnding();
  return stopping;
}

void WriteFirmware() {
  if (T3Base::IsTlv6()) {
    Tlv6Firmware::Upload(true, DoDebug);
  } else if (T3CalibMenu::EnableQRN55Functions()) {
    // Reached only when the QRN 5+5 functions are enabled; for any other interface the command
    // does nothing.
    T3CalibMenu::QRN55_WriteFirmware();
  }
}

void UpgradeBoardVersion() {
  if (T3Base::IsTlv6()) {
    Tlv6Firmware::SetSerialNumber(true, DoDebug);
  } else {
    // The namespace must be given: without it the call would find this procedure itself and
    // recurse.
    T3CalibMenu::UpgradeBoardVersion();
  }
}

}  // namespace Tlv3Mereth
