// The service work on the TLV 6 USB amplifier: opening its command link
// with a retry alert, uploading new firmware block by block with CRC checks,
// reading its serial number and version letter and writing a new serial
// number.
//
// Both long operations are state machines. One PeriodicTask call collects
// the replies that have arrived, watches the time-out of the awaited reply,
// sends keep-alive commands and advances the running operation by at most
// one step, whose command goes out in the same call when the link's send
// spacing allows; it never waits. The main dialog's event filter calls it on
// every event, and each operation's progress dialog on every pass.
//
// State: one set, owned by this module, main thread only. One operation at
// a time: while one's dialog is open, waiting for Start or running, Upload
// and SetSerialNumber refuse in an alert that names it. An operation runs
// from its dialog's Start (SendingPhase leaves 0) until success, a reported
// failure, cancel, the power-up wait giving up, the amplifier's removal or
// Shutdown. Every failure is told to the operator in an alert and, where the
// text says so, as a console alert line; the service password never reaches
// the console. Only the operator's abort of an operation under way shuts the
// link and says the operation was aborted. Once an upload's last block is
// acknowledged and the restart sent, the unit holds the whole new firmware
// and an abort would undo nothing: the progress dialog says so, Abort then
// says so too and lets the upload wait on for the unit's answer, and the
// upload's last alert says what the unit holds.
//
// When the program quits while an operation runs (MacEnv::Terminated), the
// operation goes on to its end before Upload or SetSerialNumber returns: a
// TLV 6 left in the middle of an upload is inoperational. The notebook,
// brought to the front, says so at once ("Quitting: new firmware is being
// uploaded to the TLV 6;" ...), and so does the progress dialog, which stays
// in front of it until the operation has ended (LoopDialog::OutlastQuit).
//
// The serial number and version letter read from the amplifier go into the
// amplifier identity (T3Base.SerialNumber, T3Base.BoardVersion); the letter
// is the unit's own and leaves the amplifier chosen the TLV 6
// (T3Base::IsTlv6). Choosing the TLV 6 puts placeholders there (letter C,
// no serial number) that no unit said: UnitIdentity keeps apart what the
// unit on the link did say.
#pragma once

#include "usb_amplifier/Tlv6CommandProtocol.h"

namespace Tlv6Firmware {

void InitAllModules();
// Opens the link (0.01 s send delay); TRUE when open, FALSE when the
// operator cancels the retry alert.
bool ConnectToTlv6(bool debug);
void PeriodicTask();
// An operation runs, or a reply is awaited.
bool Upload_Running();
// A reply is awaited; then also the console alert line
// " ## Is waiting for command "<word>" ## ".
bool IsWaiting();
// Queues a command on the link; with awaitReply its reply is awaited (10 s)
// and keep-alive commands go out meanwhile.
void SendCommand(const Tlv6CommandProtocol::Block& command, bool awaitReply);
// The firmware upload with its progress dialog "Upload new firmware to
// TLV6": connects when needed, lets the operator choose a ".TLV" file,
// then runs until done, failed or aborted. With autoRepeats a failed block
// transfer starts again from the first reset, up to ten times.
void Upload(bool autoRepeats, bool debug);
// The serial-number change with its progress dialog "Set serial number of
// TLV6". With invalidOnly a valid number is not overwritten, and the
// operator enters only the number (the letter becomes C).
void SetSerialNumber(bool invalidOnly, bool debug);
void Shutdown();
// What the amplifier on the open link said of itself: the serial number and
// letter of its last "get_serialno" reply. A serial number that could not
// be taken (it names files) is empty here too, a letter not from C to Z is
// 0. Both are empty until the amplifier has answered since its link
// opened, from a "set_serialno" sent until it is asked again, and once the
// link has closed.
Tlv6CommandProtocol::SerialReply UnitIdentity();
// Wraps a raw "*.bin" image into a firmware file (nothing while a reply is
// awaited).
void MakeFirmwareFile();
// Lets the operator choose and check a firmware file; TRUE when valid.
bool CheckFirmwareFile();

}  // namespace Tlv6Firmware
