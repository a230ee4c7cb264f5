// The technician at the simulated racks' bench. They read every request
// the program shows the operator and, the moment it is shown, do what it
// asks, as a careful technician would, before anybody answers it:
//   "External Test"     plug every cable the dialog lists for the board its
//                       title names (": 2. Amplifier"; without a number the
//                       first): "Dac-n to Ext. Stim. Input CC" or "to Test
//                       Input" (the board's test input), "... VC" or "to
//                       Stim Input" (its stimulus input), "Adc-m to
//                       V-Monitor", "to FILTER-1", "to FILTER-2" (DACs 4 to
//                       7 and ADCs 8 to 15 are the second rack's 0 to 3 and
//                       0 to 7);
//   "Connect: Dac-n to Adc-m"   the cable of the sample-and-hold;
//                       a cable plugged into an AD line takes the place of
//                       the one there;
//   "remove now all BNC-cables" pull every cable of every rack, the
//                       reference-gain trim's cable too;
//   "... set the switch to the 10 MOhm position", "... 0.5 GOhm ...":
//                       the model circuit on the board's probe, its switch
//                       there (at every probe of its selector);
//   "remove anything from the probe and shield the probe input" (also as
//                       "Something seems to be connected ..."): the probe
//                       freed and shielded, the trim's cable pulled; "ALL
//                       probes": every board's; "something connected to the
//                       head stage. Remove it": every board's too;
//   "The special BNC cable from DA-n to the red probe input" (the
//                       reference-gain trim): that cable from DAC n (4 to 7
//                       the second rack's 0 to 3) to the board's reference
//                       input, where n is a DAC of its rack, and the model
//                       circuit at 10 MOhm;
// and at the QRN 5+5 units' power switches, the first unit taken for the
// master of a pair, the second for its slave:
//   "Power ON the unit which will be the master unit" (joining): the
//                       master on, the slave off;
//   "power ON the slave unit", "power all ON": every unit on;
//   "power both units off, then both on again", "power the QRN 5+5 off,
//                       then on again", "Power now the unit off and on
//                       again": every unit off, then on;
//   "power all units off" (splitting): every unit off. They stay off till
//                       another request switches them on, or the program
//                       starts anew with its bench.
// A request names its board as "(2. amplifier" (the program counts from
// 1, the first rack's boards first); one that names none is about the
// board of the request before, and at the start about the first board the
// racks hold: the PK 518's amplifier answers as its rack's board 1, beside
// the PK 510 where board 0 would be, and none of its requests names it.
//
// The drills of BenchConfig leave one thing undone: a cable that stays
// off, or a switch position never set (for the shield: the probe input
// never freed nor shielded), so that the step that needs it fails.
#pragma once

#include <string_view>
#include <vector>

#include "sim/amplifier/AmplifierRackConfig.h"

class AmplifierRackWiring;
class QRN55SimUnit;

class BenchTechnician {
 public:
  // The racks and the units must outlive the technician.
  BenchTechnician(AmplifierRackWiring& racks, const BenchConfig& config,
                  std::vector<QRN55SimUnit*> units = {});

  // What the program shows: an alert's message, or a dialog's title and
  // its lines, lines apart by a carriage return.
  void Read(std::string_view shown);

  // The drills may change between any two requests.
  BenchConfig& Config() { return _config; }

 private:
  struct Place {
    int rack = 0;
    int board = 0;
  };
  // The rack and board of the program's board number (from 0).
  Place PlaceOf(int board) const;
  // The first board present, the first rack's first where none is.
  Place FirstBoardPresent() const;
  void PlugListedCables(std::string_view dialog);
  void PlugSampleHold(std::string_view request);
  void PullEveryCable();
  void SwitchModelCircuit(BenchCircuit position);
  void FreeAndShield(bool everyBoard);
  void CableTheReferenceTrim(std::string_view request);
  // Switches the master (the first unit) and the other units.
  void SwitchUnits(bool master, bool others);
  void PowerCycleUnits();

  AmplifierRackWiring& _racks;
  BenchConfig _config;
  std::vector<QRN55SimUnit*> _units;
  // The board of the last request that named one; at the start the first
  // board the racks hold.
  Place _place;
};
