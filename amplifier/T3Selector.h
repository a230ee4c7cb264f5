// The probe selector in front of the amplifier boards: its position, its
// own holding-potential DAC and its EEPROM, driven through the older
// amplifier port (VrnlBoards::SendToTlv2Port on the record's
// SelectorPortChannel). A position change also swaps the per-position
// records (T3Select).
//
// Selector words: bits 0-5 the digital output's present bits (kept), bit
// 6 the EEPROM word, bit 7 the DAC words, bits 8-11 the position - 1, a
// DAC nibble or (EEPROM word, bit 11) the EEPROM select line, bits 12-13
// the board's place in its rack (T3Panel::GetBoardToSet, low two bits) or
// the nibble number (3: load). Words go out only while
// T3Set::SendToHardware is on.
//
// The selector's EEPROM holds a text of exactly 12 characters: the
// selector's number (6), its version (1), the boards one selector serves
// (2 digits), "x", the probes (2 digits, at most 16).
//
// Debug output: while the switch file "TlvSelector.On" exists (read with
// the EEPROM), SetPosition writes " ProbeSelector: board = ..., position =
// ..." and the EEPROM reading its blocks and probes; with the T3Set echo
// on every selector word is written with its meaning ("selector_...").
//
// Ownership: the selector control sets these four when it moves the
// selector; T3Panel::InitModule clears them; the state dump
// (T3Set::WriteState) and the self-tests read them. Main thread only.
#pragma once

#include <cstdint>
#include <span>

namespace T3Selector {

extern std::int32_t SelectorPosition;  // position, counted from 0
extern std::int32_t SelectorBoard;     // board the selector serves, from 0
extern std::int32_t SelectorDacUnits;  // the selector's holding DAC, units
extern bool SelectorEEPROM;            // the selector's EEPROM is connected

// Clips a holding potential to -2.047 V .. 2.048 V.
void ClipSelectorHold(double& volts);
// Positions 1 to T3Base::MaxSelectors: T3Select::ActivateSelector, then
// SetPosition; others nothing (TRUE). FALSE, error 28, when the
// position's records could not be stored: the selector is not moved.
bool SetSelector(std::int32_t position);
// Sends the position word for the live record's Board (a word names the
// board by its place in its rack); records SelectorPosition (position - 1)
// and SelectorBoard.
void SetPosition(std::int32_t position);
// While there are selector positions: sends the position word of every
// board whose record holds a position (T3Select::GetStateAdr), on the
// record's SelectorPortChannel, and changes no record. The AD/DA layer's
// rest words (ZRV::ZeroDacs) drop the older ports' strobe, which a
// selector latches as position 1 of the board in field 0; the AD/DA layer
// calls this after them (T3Panel::InitModule sets it up), so that the
// selectors hold what the records say before anything is measured.
void SendPositions();
// Records SelectorEEPROM and sends the EEPROM word for the live board:
// the chip-select procedure of the selector EEPROM's reading, which clocks
// the chip on the live record's SelectorPortChannel and reads it back on
// the user input of that rack (16, or 19 in the second rack).
void SetSelectorEEPROM(bool high);
// While the live record has a selector position: the selector DAC gets
// the holding potential with the pipette offset DAC's share, in units of
// 2048 - 10240 x volts (SelectorDacUnits), three nibbles and a load word.
// A scale record without a pipette-offset law counts as no share.
void SetSelectorVHold(double volts);

// Reads the live board's selector EEPROM (unless GLP::Enforce, the first
// line of "TlvSelector.On" stands in for it): blocks := the boards one
// selector serves, probes := its probe count, the selector's number and
// version into T3Base::SelectorNumber and SelectorVersion. With the
// interface closed and no switch file: TRUE, blocks T3Base::T3Boards and
// probes T3Base::MaxSelectors. FALSE with the message: "Selector EEPROM
// Read Error"; "Empty Selector" (with "-" and the board number + 1 on a
// multi-board TLV 3) " EEPROM" for a chip that holds nothing (or is
// erased); "Faulty Selector EEPROM string (0)" a text not 12 long, "(1)" no
// "x" at character 10, "(2)" a board count that is
// not two decimal digits or 0, "(3)" a probe count that is not two
// decimal digits, "(4)" above 16.
// A reading that succeeds leaves message as the caller has it.
bool ReadSelectorEEPROM(std::int32_t& blocks, std::int32_t& probes, std::span<char> message);
// After a reading that failed on a text: TRUE, and description := where
// the text came from, the text and what is wrong with it (the selector
// chip of board 1 holds "123456F02x17" (17 probes, at most 16)), its
// unprintable characters as \xNN and a long one cut. After a read error:
// TRUE, the chip and why ("the selector chip of board 1 cannot be read
// (the acquisition failed: ...)"). FALSE and empty after a success, or a
// chip that holds nothing or is erased (all 0xFF), as where no selector is
// fitted.
bool ChipFault(std::span<char> description);

// Reads every selector's EEPROM, board by board from board 0: the first
// reading sets T3Base::MaxSelectors to its probe count, a later one (on
// each board whose place in its rack is a multiple of the boards one
// selector serves) may raise it; with selector positions the digital lines
// are limited (in 13, out 5), and each board goes to position 1. While no
// selector is known (MaxSelectors 0) a first reading that finds no text
// (ChipFault) means there is none: TRUE, the count stays 0, unless the
// first board of the second rack has one: the count is one for every
// board, so boards with and without a selector are refused with the first
// reading's message. A faulty text, or a chip that cannot be read (the
// interface failed: whether there is a selector is not known), refuses
// the selectors, known or not: FALSE, the message followed by ": " and
// the ChipFault.
// The live board is selected again at the end. The result is that of the
// last reading, its message in message.
bool ActivateSelector(std::span<char> message);

}  // namespace T3Selector
