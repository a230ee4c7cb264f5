#!/usr/bin/env bash
# The program's main job as an operator does it, on the program itself:
# headless, its own folders, a script of the operator's steps, each given
# once the program waits for it. Initialize, Calibrate (All), Full Test
# (All), Save Protocol, Print Protocol File to a PDF, save the notebook,
# Quit; then the program started again finds the records of today. The
# simulated bench does what the requests ask.
#   default   the default rack; then the same rack with its bench off (the
#             calibration aborted, nothing stored, no temporary file), its
#             calibration aborted by "q" in the notebook, and
#             a drill per request kind on the calibrated board: a cable
#             left off, the model circuit left at the wrong position, the
#             probe input never shielded; and a limit of the range file
#             that is no number
#   one_board the default rack's whole job and restart alone
#   selector  three boards behind a selector of four probes
#   four_selector  a tetral rack: four boards behind a selector of two
#             probes, no connection tests
#   two_racks [FIRST LAST]  the largest system: the QRN 5+5 pair, two
#             tetral racks of four boards, each rack behind a selector of
#             sixteen probes; only boards FIRST to LAST sound where given
#   two_racks_of_three  the QRN 5+5 pair with two racks of three boards,
#             each board's unit identified before its External Test
#   four_qrn2400  a tetral rack of four TLV 4 boards on a QRN 2400
#   pk518     the PK 518 on the README's rack: its PK 510 beside a board
#             answering as the rack's board 1, initialised, calibrated,
#             tested, its protocol saved, initialised again
#   failing_board  a board behind a selector of two probes with faults:
#             its calibration fails at the HF range, its full test fails
#             the amplifier, the connections and the second probe
#   boards RACKS BOARDS [PROBES [FIRST LAST]]  that many racks of that
#             many boards, each rack behind a selector of that many probes
#             where given, only boards FIRST to LAST sound where given
#   rack NAME LETTERS [RACKS [PROBES]]  boards of the letters given, a
#             comma between two (Y,Y or E,U), on the interface NAME (qrn55,
#             qrn2400, zrv28, zrv24), in that many racks, behind selectors
#             of that many probes where given, on seed 73: each board's
#             status agrees with its saved file, a Y board's file holds
#             both V-ref settings' trims (none "not found"), each within 8
#             codes of the simulator's balance, every board is dated at the
#             restart
#   letters NAME  a board of each letter the interface NAME (qrn55,
#             qrn2400, zrv28, zrv24) serves, alone on it, on two seeds
#             that fitted none of the shipped range file's limits: each
#             calibrated and tested, every verdict OK; on a PCI interface
#             then a drill per fault on its first letter's calibrated
#             board: the output gain 10 % low, a drooping sample-and-hold
#             (TLV 4 and TLV 4 Plus), a cable left off; on the ZRV-24 also
#             on the old current clamp's A and P boards: the output gain
#             10 % low, the old clamp's step 10 % high and (P) the x64
#             multiplexer gain 10 % low
#   component_faults NAME  the board of the interface NAME (qrn55,
#             qrn2400, zrv28, zrv24) alone, calibrated and tested with
#             every verdict OK; then with one component of its analog board
#             25 % below and 25 % above its value, a row each, calibrated
#             and tested: the amplifier's verdict each row expects; where
#             that is OK, also at the least factor whose fault the limits
#             fail
#   midnight CALENDAR  the default rack's whole job begun just before
#             midnight on the computer's calendar (CALENDAR: the library
#             that moves the calendar clock, calendar_start), every date
#             the program writes one of the run's; started again on the
#             new day, it saves its notebook anew
#   join_and_split  two QRN 5+5 units that come apart joined, split and
#             joined again, the program started anew after each
#   trims alone|rack  the reference-gain trim's verdicts on Y boards of the
#             QRN 5+5, alone or the second and fourth of four: a balance
#             moved after the calibration or back, one beyond the trim's
#             reach at the calibration and the test, a quiet board whose
#             trim does not reach its monitor, the abort key in the search
#             of the other V-ref setting
#   external_cc LETTER  the board of that letter alone on the QRN 5+5 with
#             its external current-clamp stimulus input dead: the
#             connections NOT ok, the failure in its protocol file and
#             counted there; on the H board also its auto-zero dead
# usage: whole_job.sh MERETH default|one_board|selector|four_selector|two_racks [FIRST LAST]|two_racks_of_three|four_qrn2400|failing_board|pk518|boards RACKS BOARDS [PROBES [FIRST LAST]]|rack NAME LETTERS [RACKS [PROBES]]|letters NAME|component_faults NAME|midnight CALENDAR|join_and_split|trims alone|rack|external_cc LETTER
set -euo pipefail
mereth="$1" which="$2"
command -v pdftotext >/dev/null || { echo "pdftotext is missing (poppler-utils)"; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY MERETH_UI_HEADLESS XDG_DATA_HOME XDG_STATE_HOME
export MERETH_HARDWARE=simulated MERETH_UI_SCRIPT="$out/script"
# The day the test began: what the program writes is dated by the
# computer's calendar, on that day or, across midnight, on the day it is
# checked.
began="$(LC_ALL=C date +%d-%b-%Y)"

# ---- The operator's steps ----------------------------------------------------

# Every step names the operator's step it belongs to, so that the program
# says where the script's answers and its requests fell apart (a spare
# answer would go to the main loop unseen, a missing one leave a command
# clicking beside the request) and run fails naming that step. `step` is
# the one whose requests the answers after it answer.
step=""
# The rack is board 1 alone, whose chip tells no count of boards (an A, B
# or P first on the ZRV-24): each Initialize ends with an alert that names
# the boards of the rack not used, which its next step in the main loop
# answers first.
alone=false
# main_loop STEP LINE...: the operator's step STEP begun in the main loop
# with the script's lines given, once the program waits there.
main_loop() {
  if [[ $step == Initialize && $alone == true ]]; then
    printf 'await request Initialize\nwait 1\nkey return\n' >>"$out/script"
  fi
  step="$1"
  printf 'await main %s\nwait 1\n' "$step" >>"$out/script"
  printf '%s\n' "${@:2}" >>"$out/script"
}

# Initialize in the main dialog, the amplifier first chosen by its place
# in the popup when one is given: 30 TLV 3, 46 TLV 4, 62 TLV 4 Plus.
begin() {
  step=Initialize
  printf 'wait 2\n' >"$out/script"
  if [[ -n "${1:-}" ]]; then printf 'move 75 78\ndown\nmove 75 %d\nup\nwait 1\n' "$1" >>"$out/script"; fi
  printf 'click 295 78\n' >>"$out/script"
}
# Each argument a step, given once the program waits for the operator: an
# answer to a request of the current step, but for the main dialog's own
# quit and Initialize, which the main loop takes.
answer() {
  local given
  for given in "$@"; do
    case "$given" in
      "key q cmd") main_loop Quit "$given" ;;
      "click 295 78") main_loop Initialize "$given" ;;
      *) printf 'await request %s\nwait 1\n%s\n' "$step" "$given" >>"$out/script" ;;
    esac
  done
}
# An item of the Calibrate menu by its place: 30 Calibrate, 46 Full Test,
# 158 Save Protocol, 174 Print Protocol File, 206 Join Units, 222 Split
# Units, 318 Version Information.
calibrate_menu() {
  local -A names=([30]=Calibrate [46]="Full Test" [158]="Save Protocol" [174]="Print Protocol File"
                  [206]="Join Units" [222]="Split Units" [318]="Version Information")
  [[ -n "${names[$1]:-}" ]] || { echo "calibrate_menu: no item at $1"; exit 2; }
  main_loop "${names[$1]}" "move 260 10" down "move 275 $1" up
}
# Notebook > Save: the notebook into the program's folder.
save_notebook() { main_loop "Save Notebook" "move 185 10" down "move 200 30" up; }
# The same in a later run of the day on that folder: the notebook an earlier
# run saved under the day's name is replaced when the operator says so
# (item 3, "Replace"). The program names its notebook by the day it
# started on, so a later run begun past midnight would find no notebook of
# its day and leave the answer over: run puts the last one saved under
# the names of today and tomorrow first, where none is.
save_notebook_again() {
  save_notebook
  answer "item 3"
  notebook_of_the_day=true
}
notebook_of_the_day=false
# The notebook saved last in MERETH_HOME under the names of today and of
# tomorrow where no notebook stands under that name yet.
keep_a_notebook_of_the_day() {
  local last day name
  last="$(last_notebook)"
  for day in today tomorrow; do
    name="$MERETH_HOME/Notebook_$(LC_ALL=C date -d "$day" +%d-%b-%Y).txt"
    [[ -e "$name" ]] || cp -p "$last" "$name"
  done
}
# Notebook > Show Notebook: the run's lines as they come.
show_notebook() { main_loop "Show Notebook" "move 185 10" down "move 200 270" up; }
# Return n times: the default answer of the next n requests.
returns() { for ((n = 0; n < $1; ++n)); do answer "key return"; done; }

# ---- Runs and checks -----------------------------------------------------------

# run NAME HOME [RACK]: the script in the folders of HOME, the rack file's
# text; exit status 0 expected.
run() {
  local name="$1" home="$2" rack="${3:-}"
  export MERETH_HOME="$out/$home/home" MERETH_SIM_STATE="$out/$home/state"
  if [[ -n "$rack" ]]; then
    printf '%s' "$rack" >"$out/$name.rack"
    export MERETH_SIM_RACK="$out/$name.rack"
  else
    unset MERETH_SIM_RACK
  fi
  log="$out/$name.log"
  if [[ $notebook_of_the_day == true ]]; then
    keep_a_notebook_of_the_day
    notebook_of_the_day=false
  fi
  if ! "$mereth" >"$log" 2>&1; then
    echo "$name: mereth failed"; tr -d '\000' <"$log" | tail -40; exit 1
  fi
  # Each step's answers were taken by its own requests, none left over.
  local apart
  apart="$(tr -d '\000' <"$log" | grep -m1 '^mereth: script: ' || true)"
  [[ -z "$apart" ]] || fail "$name: ${apart#mereth: script: }"
}
fail() { echo "$1"; tr -d '\000' <"$log" | tail -40; exit 1; }
shown() { grep -qF -- "$1" "$log" || fail "not shown: $1"; }
not_shown() { ! grep -qF -- "$1" "$log" || fail "shown: $1"; }
# The notebook the run saved last: its name, its text.
last_notebook() { ls -t "$MERETH_HOME"/Notebook_*.txt | head -n 1; }
notebook() { tr -d '\000' <"$(last_notebook)"; }
notebook_saved() { compgen -G "$MERETH_HOME/Notebook_*.txt" >/dev/null || fail "no notebook saved"; }
# The verdicts of a status alert as the log shows it (its lines apart).
verdicts() { grep -A3 -F -- "$1" "$log" | tail -n 3 | tr -s ' ' | tr '\n' '|'; }
# verdict STATUS LABEL: what the status alert titled STATUS says of LABEL
# ("Amplifier", "Probe", "Connections"), empty when it does not name it.
verdict() {
  tr -d '\000' <"$log" | grep -m1 -A4 -F -- "$1" | grep -m1 -E -- "^    $2:" | sed -E "s/^    $2: *//" || true
}
# tally FILE: a protocol file's failed values and its blocks of values not
# checked, by the part of the full test that measured them, and its values
# not measured, as
#   BOARD CONNECTIONS PROBE SUMMARY UNCHECKED_BOARD UNCHECKED_CONNECTIONS
#   UNCHECKED_PROBE INPUT UNMEASURED UNMEASURED_SUMMARY TEST_AGAIN
# the board's own tests, its connections (the cables' blocks and the
# connection test's end), its probe (from the input test on); SUMMARY the
# count its last line gives ("No error conditions found.", with or
# without " among the values measured", 0; -1 none);
# INPUT 1 when the probe's input test failed. A failed value's name
# stands in capitals and its line ends in FAILED; on a line without names
# each FAILED is one (a single number, two on a line of two such as the
# reference-gain trim's, or a check). A Q reads the same failed or not: a
# Q that is no number (NAN, INF) fails whatever its limits and counts
# beside a failed Fo, and a line whose Q alone failed counts its FAILED.
# (A Q that is a number beside a failed Fo is beyond what the file tells:
# the program writes no limits there.) UNMEASURED counts the fields that
# read "not measured" and the lines of records that did not load (the
# records' own, "Records    not loaded", and a trim "not found" for its
# range's records), UNMEASURED_SUMMARY the counts of the summary's "Not
# measured: " lines, one a reason (0 without one), TEST_AGAIN that of the
# reason that asks to test again: the computer fell behind real time, and
# RECORDS that of the reason that leaves the board not wholly checked: its
# records did not load.
tally() {
  tr -d '\000' <"$1" | awk '
    BEGIN { part = "board"; summary = -1; unmeasured_summary = 0; test_again = 0; records = 0 }
    /^[^ ]/ { block = $0 }
    /^(Connection test:|Dac-[0-9]|Dac1\/2 |VMon to |IMon[12] to |TestDac-S&H|ExtCCStim)/ { part = "connections" }
    /^DacTest-/ { part = "board" }
    /^TLV[13]: Input10M/ { part = "probe" }
    /^No error conditions found( among the values measured)?\.$/ { summary = 0 }
    /^Failed parameters: [0-9]+$/ { summary = $3 }
    /^limits missing: / { ++unchecked[part] }
    /^Not measured: [0-9]+ / { unmeasured_summary += $3 }
    /^Not measured: [0-9]+ \(the computer fell behind real time; test again\)$/ { test_again = $3 }
    /^Not measured: [0-9]+ \(the board.s records did not load\)$/ { records = $3 }
    /^Records +not loaded$/ { ++unmeasured }
    { unmeasured += gsub(/ not measured| not found \(its stimulus range.s records did not load\)/, "&") }
    /FAILED/ {
      n = 0
      for (i = 1; i <= NF; ++i) {
        if ($i ~ /^(GAIN|OFFSET|NOISE|FO|TAU|AMP|BASE|MIN|MAX|Y[123])$/ || ($i == "Q" && $(i + 1) ~ /^(NAN|INF)$/)) ++n
      }
      failed[part] += n > 0 ? n : gsub(/FAILED/, "&")
      if (block ~ /^TLV[13]: Input10M/) input = 1
    }
    END {
      printf "%d %d %d %d %d %d %d %d %d %d %d %d\n", failed["board"], failed["connections"], failed["probe"], summary,
             unchecked["board"], unchecked["connections"], unchecked["probe"], input, unmeasured, unmeasured_summary,
             test_again, records
    }'
}
# verdict_of FAILED UNCHECKED [TEST_AGAIN] [RECORDS]: the status alert's
# verdict of a part with that many failed values, blocks of values not
# checked, values the computer could not take in time and values its
# records not loading left unmeasured; a value the board's wiring leaves
# unmeasured changes no verdict.
verdict_of() {
  if (($1 > 0)); then
    echo "NOT ok"
  elif (($2 > 0)); then
    echo "NOT checked (limits missing)"
  elif ((${4:-0} > 0)); then
    echo "NOT checked (records not loaded)"
  elif ((${3:-0} > 0)); then
    echo "not measured: the computer fell behind real time; test again"
  else
    echo OK
  fi
}
# protocols_agree STATUS FIRST [FURTHER...]: the protocol files of one
# board, the file of its first (or only) position first, say what its
# status alert says, value for value. Each file's summary counts the
# values it shows failed. The amplifier's verdict counts the first file's
# board and probe values (the probe tests there count for the amplifier),
# the connections' verdict its connections; the probe's verdict the
# further positions' files, whose board parts are empty, and a failed
# input test at the first position. A verdict is "NOT ok" with a failed
# value of its part, else "NOT checked (limits missing)" with a block of
# them not checked, else (the amplifier's and the probe's) "NOT checked
# (records not loaded)" with values their position's records not loading
# left unmeasured, else (the amplifier's) "not measured: ..." with a value
# the computer could not take in time, else "OK". Each file's summary
# counts the values it shows not measured. A tetral rack's status names no
# connections and its files have none.
protocols_agree() {
  local status="$1" first="$2" file amplifier probe connections counts
  local board cables probes summary unchecked_board unchecked_cables unchecked_probes input
  local unmeasured unmeasured_summary test_again records further_failed=0 further_unchecked=0 further_records=0
  amplifier="$(verdict "$status" Amplifier)"
  probe="$(verdict "$status" Probe)"
  connections="$(verdict "$status" Connections)"
  [[ -n "$amplifier" && -n "$probe" ]] || fail "no status alert: $status"
  for file in "${@:2}"; do
    [[ -f "$file" ]] || fail "no protocol file: $file"
    counts="$(tally "$file")"
    read -r board cables probes summary unchecked_board unchecked_cables unchecked_probes input \
      unmeasured unmeasured_summary test_again records <<<"$counts"
    ((summary >= 0)) || fail "$file has no summary"
    ((summary == board + cables + probes)) ||
      fail "$file: its summary counts $summary failed values, its lines $((board + cables + probes))"
    ((unmeasured_summary == unmeasured)) ||
      fail "$file: its summary counts $unmeasured_summary values not measured, its lines $unmeasured"
    if [[ "$file" == "$first" ]]; then
      local first_counts="$counts"
      [[ "$(verdict_of $((board + probes)) $((unchecked_board + unchecked_probes)) "$test_again" "$records")" == \
        "$amplifier" ]] ||
        fail "$file ($counts) against $status Amplifier: $amplifier"
      if [[ -n "$connections" ]]; then
        [[ "$(verdict_of "$cables" "$unchecked_cables")" == "$connections" ]] ||
          fail "$file ($counts) against $status Connections: $connections"
      else
        ((cables + unchecked_cables == 0)) || fail "$file ($counts): connections beside a status without them"
      fi
    else
      ((board + cables + unchecked_board + unchecked_cables == 0)) ||
        fail "$file ($counts): a further position's board part is not empty"
      further_failed=$((further_failed + probes))
      further_unchecked=$((further_unchecked + unchecked_probes))
      further_records=$((further_records + records))
    fi
  done
  read -r board cables probes summary unchecked_board unchecked_cables unchecked_probes input \
    unmeasured unmeasured_summary test_again records <<<"$first_counts"
  if [[ "$probe" == "NOT ok" ]]; then
    ((further_failed > 0 || input == 1)) ||
      fail "$status Probe: NOT ok, but no further position failed and the input test passed"
  else
    [[ "$(verdict_of "$further_failed" "$further_unchecked" 0 "$further_records")" == "$probe" ]] ||
      fail "further positions: $further_failed failed, $further_unchecked not checked, $further_records without records; $status Probe: $probe"
  fi
}
no_records_stored() {
  if compgen -G "$MERETH_HOME/SCALE*" >/dev/null || compgen -G "$MERETH_HOME/CFAST*" >/dev/null; then
    fail "records stored"
  fi
}
no_temporary_files() {
  if compgen -G "$MERETH_HOME/*_temp" >/dev/null; then fail "temporary files left: $(ls "$MERETH_HOME"/*_temp)"; fi
}
# dated_today PREFIX [TEXT]: the notebook the run saved last (or TEXT)
# has PREFIX and the day the test began or today's date.
dated_today() {
  local text="${2-$(notebook)}" now
  now="$(LC_ALL=C date +%d-%b-%Y)"
  [[ "$text" == *"$1$began"* || "$text" == *"$1$now"* ]] || fail "not dated today ($began or $now): $1"
}
# The PDF's text holds the protocol file's lines.
pdf_holds() {
  local text
  text="$(pdftotext -layout "$1" - | tr -s " ")"
  for line in "${@:2}"; do grep -qF -- "$line" <<<"$text" || fail "$1 lacks: $line"; done
}

# ---- The default rack ------------------------------------------------------------

# One board calibrated, fully tested and its protocol saved as
# Selftest.txt in the program's folder, each request answered by default.
calibrate_test_and_save() {
  calibrate_menu 30
  returns 4                                    # Yes, shield, 10 MOhm, "Calibration successful."
  calibrate_menu 46
  returns 9                                    # Yes, shield, External Test, cables out, 0.5 GOhm,
                                               # 10 MOhm, shield, status, re-initialised
  calibrate_menu 158
  answer "key return"                          # Selftest.txt in the program's folder
}

whole_job_of_one_board() {
  begin
  answer "item 3"                              # a new board: Cancel its empty records
  calibrate_test_and_save
  calibrate_menu 174
  answer "click 150 95" "key return"           # its first file, Selftest.txt
  answer "item 1" "item 1" "type Selftest.pdf" "item 1"  # page setup, print, PDF file
  save_notebook
  answer "key q cmd"
  run job calibrated
  shown "Calibration successful."
  [[ "$(verdicts "Status of TLV4_USB:")" == " Amplifier: OK| Probe: OK| Connections: OK|" ]] ||
    fail "verdicts: $(verdicts "Status of TLV4_USB:")"
  protocols_agree "Status of TLV4_USB:" "$MERETH_HOME/Selftest.txt"
  pdf_holds "$MERETH_HOME/Selftest.pdf" "TLV4_USB Serial # 123456 - R" "MuxTransfer" "No error conditions found."
  notebook | grep -qF "Scale record saved." || fail "the scale record was not stored"
  no_temporary_files

  # Started again, the board's records come from its chip.
  begin
  save_notebook_again
  answer "key q cmd"
  run restart calibrated
  not_shown "failed"
  shown "already exists. Do you want to replace it?"
  ! notebook | grep -qF "Calibration successful." || fail "the first run's notebook was not replaced"
  dated_today "Calibration date of TLV4_USB: "
}

bench_off() {
  begin
  answer "item 3"
  calibrate_menu 30
  returns 3                                    # Yes, shield, 10 MOhm
  answer "item 2"                              # Abort at "The switch does not seem ..."
  answer "item 3"                              # the re-initialised board's empty records
  answer "key return"                          # "Calibration aborted."
  answer "key q cmd"
  run bench_off bench_off "bench.follows_requests = false"
  shown "The switch does not seem to be in the 10 MOhm position."
  shown "Calibration aborted."
  not_shown "Calibration successful."
  no_records_stored
  no_temporary_files
  # Nothing is on the chip either.
  begin
  answer "item 3"
  answer "key q cmd"
  run bench_off_restart bench_off "bench.follows_requests = false"
  shown "Reading CFast table from EEPROM failed: is empty"
}

# The operator shows the notebook and types "q" in it while the calibration
# works, as the README's first session says: the calibration stops at its
# next step, stores nothing and says it was aborted; calibrated again, the
# board is calibrated to the end.
abort_key() {
  local aborted_run
  begin
  answer "item 3"                              # a new board: Cancel its empty records
  show_notebook
  calibrate_menu 30
  returns 2                                    # Yes, shield
  printf 'wait 30\nkey q\n' >>"$out/script"    # while the calibration measures
  answer "key return"                          # "Calibration failed - Aborted"
  answer "item 3"                              # the re-initialised board's empty records
  answer "key return"                          # "Calibration aborted."
  calibrate_menu 30
  returns 4                                    # Yes, shield, 10 MOhm, "Calibration successful."
  answer "key q cmd"
  run abort_key abort_key
  aborted_run="$(tr -d '\000' <"$log" | sed -n '1,/^Calibration aborted\.$/p')"
  [[ "$aborted_run" == *"Calibration failed - Aborted"*"Calibration aborted." ]] ||
    fail "the calibration did not say it was aborted"
  [[ "$aborted_run" != *"10 MOhm position"* && "$aborted_run" != *"Some errors"* ]] ||
    fail "the aborted calibration went on, or failed"
  shown "Calibration successful."
  # Only the second calibration replaced the chip's two blocks.
  (($(compgen -G "$MERETH_HOME/EEPROM_*.bak" | wc -l) == 2)) || fail "blocks replaced: $(ls "$MERETH_HOME")"
  no_temporary_files
}

# Each drill on a copy of the calibrated board's folders (drill_from names
# others), its range file edited by the sed script given.
drill() {
  rm -rf "$out/drill"
  cp -r "$out/${drill_from:-calibrated}" "$out/drill"
  if [[ -n "${3:-}" ]]; then sed -i -e "$3" "$out"/drill/home/Selftest_*.TLV; fi
  run "drill_$1" drill "$2"
}

drills() {
  # A cable left off: the connection test fails, the operator goes on.
  begin
  calibrate_menu 46
  returns 3                                    # Yes, shield, External Test
  answer "item 3"                              # "Connection test failed:" Continue
  returns 5                                    # cables out, 0.5 GOhm, 10 MOhm, shield, status
  answer "key return" "item 2" "item 2"        # the protocol files' folder; Replace the calibrated
                                               # board's Selftest.txt; no printing
  answer "key return"                          # re-initialised
  answer "key q cmd"
  drill cable "bench.cable_left_off = filter2"
  shown "Connection test failed:"
  [[ "$(verdicts "Status of TLV4_USB:")" == *" Connections: NOT ok|" ]] || fail "verdicts: $(verdicts "Status of TLV4_USB:")"
  protocols_agree "Status of TLV4_USB:" "$MERETH_HOME/Selftest.txt"

  # A limit of the range file that is no number: the values under it are
  # not checked, which the status alert says in the amplifier's verdict.
  begin
  calibrate_menu 46
  returns 8                                    # Yes, shield, External Test, cables out, 0.5 GOhm,
                                               # 10 MOhm, shield, status
  answer "key return" "item 2" "item 2"        # the protocol files' folder; Replace the calibrated
                                               # board's Selftest.txt; no printing
  answer "key return"                          # re-initialised
  answer "key q cmd"
  drill limits "" '/^MuxTransfer$/{n;s|Gain [^ ]* / [^ ]*|Gain nan / nan|}'
  [[ "$(verdicts "Status of TLV4_USB:")" == " Amplifier: NOT checked (limits missing)| Probe: OK| Connections: OK|" ]] ||
    fail "verdicts: $(verdicts "Status of TLV4_USB:")"
  protocols_agree "Status of TLV4_USB:" "$MERETH_HOME/Selftest.txt"

  # The model circuit left where it was: the calibration's offsets cannot
  # be measured, the operator aborts.
  begin
  calibrate_menu 30
  returns 3                                    # Yes, shield, 10 MOhm
  answer "item 2" "key return"                 # Abort; "Calibration aborted."
  answer "key q cmd"
  drill switch "bench.circuit_left_undone = 10_mohm"
  shown "The switch does not seem to be in the 10 MOhm position."
  shown "Calibration aborted."

  # The probe input never shielded: the probe tests cannot go on, the
  # operator aborts the board.
  begin
  calibrate_menu 46
  returns 6                                    # Yes, shield, External Test, cables out, 0.5 GOhm, 10 MOhm
  answer "key return" "item 2"                 # shield; Abort at "Something seems ..."
  answer "key return"                          # re-initialised
  save_notebook_again
  answer "key q cmd"
  drill shield "bench.circuit_left_undone = shield"
  shown "Something seems to be connected to the probe input"
  not_shown "Status of"
  notebook | grep -qF "   ... Aborted." || fail "the board was not aborted"
}

# ---- A failing board -----------------------------------------------------------------

# A board behind a selector of two probes whose first probe's HF switch
# has fifty times its derivative, whose output amplifier's x 40 gain is
# a tenth low and whose second probe sits 50 mV off in the medium range,
# on a bench whose FILTER-2 cable is never plugged: its calibration of the
# active probe fails at the HF range with both deviations, its full test
# fails the amplifier, the connections and the second probe, and the
# protocol files count what failed.
failing_board_rack="selectors.0.probes = 2
selectors.0.eeprom_text = 123456F01x02
boards.0.probes.0.hf.derivative_seconds.0 = 5
boards.0.faults.output_gain.5 = 0.9
boards.0.probes.1.probe_offset_volts.1 = 0.05
bench.cable_left_off = filter2
"

failing_board() {
  local status="Status of TLV4_USB:" first second
  begin
  answer "item 2" "item 3"                     # no scale file of the first probe: Cancel, Cancel
  calibrate_menu 30
  answer "item 3"                              # Active Only
  returns 2                                    # shield; "Calibration failed - PeakDev ..."
  answer "item 2" "item 3"                     # the re-initialised board's scale file: Cancel, Cancel
  returns 1                                    # "Some errors occurred during the calibration!"
  calibrate_menu 46
  answer "item 4"                              # All
  returns 2                                    # shield, External Test
  answer "item 3"                              # "Connection test failed:" Continue
  returns 7                                    # cables out, 0.5 GOhm, 10 MOhm, shield, the second
                                               # probe's 10 MOhm and shield, status
  answer "key return" "item 2"                 # the protocol files' folder; no printing
  answer "item 2" "item 3"                     # the re-initialised board's scale file: Cancel, Cancel
  returns 1                                    # re-initialised
  answer "key q cmd"
  run failing_board failing_board "$failing_board_rack"
  # Each deviation in seven characters, nothing before them.
  tr -d '\000' <"$log" | grep -qE '^Calibration failed - PeakDev \([^()]{7}\) > MaxDev \( 20\.00m\)$' ||
    fail "no HF failure of seven characters each: $(tr -d '\000' <"$log" | grep -a 'PeakDev' || true)"
  shown "Some errors occurred during the calibration!"
  no_records_stored
  no_temporary_files
  [[ "$(verdicts "$status")" == " Amplifier: NOT ok| Probe: NOT ok| Connections: NOT ok|" ]] ||
    fail "verdicts: $(verdicts "$status")"
  first="$MERETH_HOME/Selftest_1.txt" second="$MERETH_HOME/Selftest_2.txt"
  # HF Comp and Output Amp of the board, IMon2 to Adc-2 of its cables; the
  # second probe's CMR, medium offset, 1 pF and 10 pF offsets.
  # (A drift a busy machine left unmeasured leaves these counts as they are.)
  [[ "$(tally "$first" | cut -d' ' -f1-8)" == "2 1 0 3 0 0 0 0" ]] || fail "$first: $(tally "$first")"
  [[ "$(tally "$second" | cut -d' ' -f1-8)" == "0 0 4 4 0 0 0 0" ]] || fail "$second: $(tally "$second")"
  protocols_agree "$status" "$first" "$second"
  wrong_protocols_refused "$status" "$first" "$second"
}

# wrong_protocols_refused STATUS FIRST SECOND: protocols_agree refuses the
# failing board's files where they no longer say what its status says.
wrong_protocols_refused() {
  local status="$1" edit
  # Each: a file (1 or 2) and the sed script that makes it wrong.
  local -a edits=(
    # a failed value unmarked: the summary counts one more
    '1|/^Output Amp$/,/^$/{s/ GAIN / Gain /;s/  FAILED$//}'
    # the summary one short
    '1|s/^Failed parameters: 3$/Failed parameters: 2/'
    # the cables' failure gone with its count: the connections "NOT ok" alone
    '1|/^IMon2 to Adc-2$/,/^$/{s/ GAIN / Gain /;s/  FAILED$//};s/^Failed parameters: 3$/Failed parameters: 2/'
    # the second probe passing: the probe "NOT ok" with nothing failed
    '2|s/ OFFSET / Offset /;s/  FAILED$//;s/^Failed parameters: 4$/No error conditions found./'
    # a value not measured that no line shows
    '1|s/^Failed parameters: 3$/&\nNot measured: 1 (the computer fell behind real time; test again)/'
  )
  for edit in "${edits[@]}"; do
    cp "$2" "$out/wrong_1.txt"
    cp "$3" "$out/wrong_2.txt"
    sed -i -e "${edit#*|}" "$out/wrong_${edit%%|*}.txt"
    if (protocols_agree "$status" "$out/wrong_1.txt" "$out/wrong_2.txt") >/dev/null; then
      fail "protocols_agree took the files edited by: ${edit#*|}"
    fi
  done
}

# The simulator's balances of the reference-gain trim, without and with
# V-ref x2, where the rack file gives none.
trim_balances=(2611 2493)

# trims_of FILE: the two trims of the protocol file's "RefGainTrimDac" line,
# without and with V-ref x2, each its number with ":FAILED" behind where
# the line marks it failed, or "not" where it reads "not found".
trims_of() {
  tr -d '\000' <"$1" | awk '
    /^RefGainTrimDac/ {
      k = 0
      for (i = 2; i <= NF; ++i) {
        if ($i == "FAILED") trim[k] = trim[k] ":FAILED"
        else if ($i == "not" && $(i + 1) == "found") trim[++k] = "not"
        else if ($i ~ /^-?[0-9.]+E[-+][0-9]+$/) trim[++k] = $i
      }
      print trim[1], trim[2]
      exit
    }'
}
# trim_is FILE K EXPECTED: the file's K-th trim (1 without, 2 with V-ref
# x2) is EXPECTED, "CODES:ok" or "CODES:FAILED": within 8 codes of CODES
# (-1, no null: exactly), and failed or not as said.
trim_is() {
  local trims
  read -r -a trims < <(trims_of "$1")
  local trim="${trims[$2 - 1]:-}" verdict=ok
  [[ "$trim" != *:FAILED ]] || verdict=FAILED
  [[ "$verdict" == "${3#*:}" ]] &&
    awk -v v="${trim%%:*}" -v e="${3%%:*}" 'BEGIN { exit !(v ~ /E/ && (e == -1 ? v == -1 : (v - e) ^ 2 <= 64)) }'
}

# trims_found LETTER FILE...: the protocol files of a board of that letter
# calibrated in the run, whose records hold both V-ref settings: a trim
# its full test could not find ("not found", said where the board is not
# at fault) is a fault of the program there; a Y board's file gives both
# settings' trims as numbers, each judged, each passed and within 8 codes
# of the simulator's balance.
trims_found() {
  local letter="$1" file line
  for file in "${@:2}"; do
    line="$(tr -d '\000' <"$file" | grep -m1 -F "not found" || true)"
    [[ -z "$line" ]] || fail "$file: $line"
    [[ $letter != Y ]] || { trim_is "$file" 1 "${trim_balances[0]}:ok" && trim_is "$file" 2 "${trim_balances[1]}:ok"; } ||
      fail "$file: no trims of the balances ${trim_balances[*]}: $(tr -d '\000' <"$file" | grep -m1 '^RefGainTrimDac' || true)"
  done
}
# trims_found_refuses FILE: trims_found refuses the Y board's file where its
# second trim reads "not found", for each reason the program gives.
trims_found_refuses() {
  local reason
  for reason in "its stimulus range's records did not load" "the test was cut short"; do
    sed -E "s/^(RefGainTrimDac +[^ ]+ +)[^ ]+/\1not found ($reason)/" "$1" >"$out/unfound.txt"
    grep -qF "not found ($reason)" "$out/unfound.txt" || fail "$1: no trims to edit"
    if (trims_found Y "$out/unfound.txt") >/dev/null; then fail "trims_found took a trim not found: $reason"; fi
  done
}

# ---- Several boards ------------------------------------------------------------------

# at PROBE: a position's mark behind its board's in the names of its files,
# "_<probe>" behind a selector (the caller's probes > 0), else none.
at() { if ((probes > 0)); then echo "_$1"; fi; }
# all_ok STATUS: the status alert says OK of every group it names, and
# names connections unless its rack is tetral.
all_ok() {
  local label
  for label in Amplifier Probe $([[ $tetral == true ]] || echo Connections); do
    [[ "$(verdict "$1" "$label")" == OK ]] || fail "$1 $label: $(verdict "$1" "$label")"
  done
}
# dated_positions TITLE: the restarted program's notebook dates every
# board's records at each position today.
dated_positions() {
  local board probe text mark=""
  text="$(notebook)"
  for ((board = 1; board <= all; ++board)); do
    for ((probe = 1; probe <= positions; ++probe)); do
      ((probes == 0)) || mark="_$probe"
      dated_today "   $1_${board}${mark}: " "$text"
    done
  done
}

# record_files BOARD: the record files of every position of the board (1
# from the first) into `files`, each there: SCALE- and CFAST-123456.TLV of
# the first board, .TL<n> of board n, each position after the first with
# "_<probe>" behind; SCALE.TLV ... of an A, B or P, whose chip holds no
# serial number. Without a subshell: the largest system has 256.
record_files() {
  local probe name ending=TLV serial=-123456
  (($1 == 1)) || ending="TL$1"
  [[ $(letter_of "$1") != [ABP] ]] || serial=""
  files=()
  for ((probe = 1; probe <= positions; ++probe)); do
    for name in SCALE CFAST; do
      name="$MERETH_HOME/$name$serial.$ending"
      ((probe == 1)) || name+="_$probe"
      [[ -f "$name" ]] || fail "missing: $name"
      files+=("$name")
    done
  done
}
# checksums ARRAY: every board's record files' checksums by file name.
checksums() {
  local -n sums="$1"
  local board sum name every=()
  for ((board = 1; board <= all; ++board)); do
    record_files "$board"
    every+=("${files[@]}")
  done
  while read -r sum name; do sums["$name"]="$sum"; done < <(md5sum "${every[@]}")
}
sound() { ((sound_first <= $1 && $1 <= sound_last)); }

# The several boards' runs are of the QRN 5+5's own boards, on its default
# seed, unless the run of a rack (rack, below) gives the interface, the
# letter of each board and the seed.
rack_interface=qrn55 rack_letters=() rack_seed=""

# letter_of BOARD: the letter given to the board (1 from the first, the
# first rack's boards first), empty where none is given.
letter_of() { echo "${rack_letters[$1 - 1]:-}"; }
# board_key BOARD: its index among the rack file's boards (rack r's board b
# is boards.(4 r + b)), the racks of `boards` boards each.
board_key() { echo $((($1 - 1) / boards * 4 + ($1 - 1) % boards)); }
# named BOARD PROBE: the mark of a position in the names of its protocol
# files, "-<board>" on a rack of several boards, "_<probe>" behind a
# selector.
named() {
  if [[ $several == true ]]; then printf -- '-%d' "$1"; fi
  at "$2"
}

# whole_job_of_boards RACKS BOARDS PROBES [FIRST LAST]: RACKS racks (the
# QRN 5+5 pair for two) of BOARDS boards each, each rack's boards behind
# one selector of PROBES probes (0: no selector), every position
# calibrated, tested, stored and dated today after a restart. A rack of
# four boards is tetral: its boards have no External Test and their
# status no connections. A board with the reference-gain trim (Y) asks for
# its trim's cable at each position, in the calibration (and once more to
# shield the probe after them all) and in the full test (and to shield the
# probe after it). On the ZRV-24, a rack whose first board is an A, B or P
# is that board alone: its chip tells no count of boards, which the
# notebook and Initialize's alert say. Boards wired as several are named so
# ("TLV3/1, 1. amplifier") however many there are.
#
# With FIRST LAST only boards FIRST to LAST (counted over both racks from
# 1) are sound: the C-fast 1 amplifier of every other board is dead, so
# that its calibration fails at once at every position, keeps the records
# it had and leaves the time to the sound boards, whose full test passes
# where the others' agrees with their protocol files. The job then starts
# from a dry run ("TlvTest.Off") that stores every position's default
# records, as a rack calibrated before would have them: each sound
# position's records are stored anew, each broken one's stay (files of
# their own: behind a selector only), and the program started again finds
# every position's records dated today. Runs of the same system with other
# sound boards take the other positions.
whole_job_of_boards() {
  local racks="$1" boards="$2" probes="$3" all several=false positions tetral=false rack protocols status r board
  local requests
  local sound_first="${4:-1}" sound_last="${5:-$(($1 * $2))}" broken=0 files=() trims=0 trimmed=""
  local first test_returns before_connections served column title
  local -A before=() after=()
  interface_facts "$rack_interface"
  all=$((racks * boards))
  ((all == 1)) || several=true
  alone=false
  [[ $rack_interface != zrv24 || $(letter_of 1) != [ABP] ]] || { all=1; alone=true; }
  positions=$((probes > 0 ? probes : 1))
  # Four boards counted on a rack make it tetral.
  if ((boards == 4 && all > 1)); then tetral=true; fi
  rack="interface = $rack_interface
racks = $racks
boards_per_rack = $boards
"
  [[ -z $rack_seed ]] || rack+="seed = $rack_seed
"
  for ((board = 1; board <= ${#rack_letters[@]}; ++board)); do
    rack+="boards.$(board_key "$board").letter = $(letter_of "$board")
"
    if ((board <= all)) && [[ $(letter_of "$board") == Y ]]; then trims=$((trims + positions)); fi
  done
  if ((probes > 0)); then
    for ((r = 0; r < racks; ++r)); do
      rack+="selectors.$r.rack = $r
selectors.$r.boards = $boards
selectors.$r.probes = $probes
selectors.$r.eeprom_text = 12345$((6 + r))F$(printf '%02dx%02d' "$boards" "$probes")
"
    done
  fi
  for ((board = 1; board <= all; ++board)); do
    sound "$board" || rack+="boards.$(board_key "$board").faults.c_fast1_dead = true
"
    sound "$board" || broken=$((broken + 1))
  done
  ((broken == 0 || probes > 0)) || { echo "broken boards need a selector"; exit 2; }
  begin
  if ((probes > 0)); then
    answer "item 2" "item 3"                   # no scale file of the first probe: Cancel, Cancel
  else
    answer "${first[@]}"                       # the first board's records: none yet
  fi
  if ((broken > 0)); then
    calibrate_menu 30
    returns 2                                  # All, shield
    answer "item 2" "key return"               # "Dry run: ..." Yes; "Calibration successful."
    answer "key q cmd"
    mkdir -p "$out/boards/home"
    : >"$out/boards/home/TlvTest.Off"
    run boards_dry boards "$rack"
    rm "$out/boards/home/TlvTest.Off"
    shown "Calibration successful."
    checksums before
    begin
  fi
  calibrate_menu 30
  # All (Yes for one position), shield, each broken position's
  # "Calibration failed", a 10 MOhm a sound position, each trimmed
  # position's cable and the shield after them, the last alert
  returns $((broken * positions + 2 + (all - broken) * positions + trims + (trims > 0) + 1))
  calibrate_menu 46
  returns 1                                    # All (Yes)
  for ((board = 1; board <= all; ++board)); do
    # shield, (External Test, [Dac-0 to Adc-0,] cables out,) [0.5 GOhm,]
    # 10 MOhm, shield, the further probes' 10 MOhm and shield, each
    # position's trim cable and shield, status, re-initialised; on two
    # racks of fewer than four boards the unit is identified after the
    # shield ("Continue"); a broken board's status asks for its
    # protocol files, which go to the program's folder, unprinted
    requests=$((test_returns - 1 + 2 * (positions - 1)))
    [[ $tetral == false ]] || requests=$((requests - before_connections + 1))
    [[ $(letter_of "$board") != Y ]] || requests=$((requests + 2 * positions))
    if ((racks == 2 && boards < 4)); then
      answer "key return" "key escape"
      returns $((requests - 2))
    else
      returns $((requests - 1))
    fi
    sound "$board" || answer "key return" "item 2"
    returns 1
  done
  calibrate_menu 158
  [[ $several == false && $probes == 0 ]] || answer "key return"  # All
  answer "key return"                          # the program's folder
  if [[ $several == true ]]; then
    calibrate_menu 174
    answer "click 150 95" "key return"         # its first file, the first board's first
    answer "item 1"                            # page setup
    for ((probe = 1; probe <= positions; ++probe)); do
      answer "item 1" "type Selftest-1$(at $probe).pdf" "item 1"  # each position's file printed
    done
  fi
  save_notebook
  answer "key q cmd"
  run boards boards "$rack"
  not_shown "NOT responding"
  not_shown "Incorrect Version"
  if ((all < racks * boards)); then
    notebook | grep -qF "only board 1 of its rack is used; any boards 2 to 4 in it are not read, calibrated or tested." ||
      fail "the boards not used are not named"
    shown "only board 1 of its rack is used; any boards 2 to 4 in it are not read, calibrated or tested."
  fi
  if ((broken == 0)); then
    shown "Calibration successful."
    not_shown "Calibration failed"
  else
    shown "Some errors occurred during the calibration!"
    [[ "$(tr -d '\000' <"$log" | grep -c "^Calibration failed - CFast1 gain is too low\.$")" == $((broken * positions)) ]] ||
      fail "calibration failures: $(tr -d '\000' <"$log" | grep -c "^Calibration failed")"
    not_shown "Calibration failed - Error"
  fi
  [[ $tetral == false ]] || not_shown "Connections:"
  for ((board = 1; board <= all; ++board)); do
    status="Status of $title:"
    [[ $several == false ]] || status="Status of $title/$all, $board. amplifier:"
    if sound "$board"; then all_ok "$status"; fi
    protocols=()
    for ((probe = 1; probe <= positions; ++probe)); do
      protocols+=("$MERETH_HOME/Selftest$(named "$board" "$probe").txt")
    done
    # Behind a selector each position's records have files of their own.
    if ((probes > 0)); then record_files "$board"; fi
    protocols_agree "$status" "${protocols[@]}"
    if sound "$board"; then
      trims_found "$(letter_of "$board")" "${protocols[@]}"
      [[ $(letter_of "$board") != Y || -n $trimmed ]] || trimmed="${protocols[0]}"
    fi
  done
  [[ -z $trimmed ]] || trims_found_refuses "$trimmed"
  if ((broken > 0)); then
    # A sound position's records are its calibration's, a broken one's
    # those it had.
    local file
    checksums after
    for ((board = 1; board <= all; ++board)); do
      record_files "$board"
      for file in "${files[@]}"; do
        if sound "$board"; then
          [[ "${before[$file]}" != "${after[$file]}" ]] || fail "not stored anew: $file"
        else
          [[ "${before[$file]}" == "${after[$file]}" ]] || fail "stored for a failed calibration: $file"
        fi
      done
    done
  fi
  [[ "$(compgen -G "$MERETH_HOME/Selftest*.txt" | wc -l)" == $((all * positions)) ]] ||
    fail "protocol files: $(compgen -G "$MERETH_HOME/Selftest*.txt" | wc -l)"
  # A rack counted as one board names none in its protocols.
  if [[ $several == true ]]; then
    for ((probe = 1; probe <= positions; ++probe)); do
      pdf_holds "$MERETH_HOME/Selftest-1$(at $probe).pdf" "Input10M" \
        "$( ((all == 1)) || echo "1. board")$([[ $probes == 0 ]] || echo ", Selector = $probe")"
    done
  fi
  no_temporary_files

  # Started again, every position's records come back.
  begin
  save_notebook_again
  answer "key q cmd"
  run boards_restart boards "$rack"
  not_shown "to load"
  not_shown "failed"
  not_shown "NOT responding"
  not_shown "outdated"
  not_shown "is kept"
  if ((all == 1 && probes == 0)); then
    dated_today "Calibration date of $title: "
  else
    dated_positions "$title"
  fi
}

# rack NAME LETTERS [RACKS [PROBES]]: the whole job of boards of the
# letters given (LETTERS, a comma between two, every rack's boards in turn)
# on the interface NAME (qrn55, qrn2400, zrv28, zrv24), on one seed: in
# RACKS racks (1 where not given), behind a selector of PROBES probes
# each (none where not given).
whole_job_of_rack() {
  local name="$1" racks="${3:-1}" probes="${4:-0}"
  IFS=, read -r -a rack_letters <<<"$2"
  rack_interface="$name" rack_seed=73
  ((${#rack_letters[@]} % racks == 0)) || { echo "rack: ${#rack_letters[@]} letters on $racks racks"; exit 2; }
  whole_job_of_boards "$racks" $((${#rack_letters[@]} / racks)) "$probes"
}

# ---- The PK 518 -------------------------------------------------------------------

# The README's rack of the PK 518: its PK 510 beside a TLV 4 USB board that
# answers as the rack's board 1. Its requests name no board; the bench
# serves the one there is.
pk518_rack="boards_per_rack = 2
boards.0.present = false
boards.1.version = 123456R
potentiostat.pk510.present = true
"

# The PK 518 chosen in the main dialog, initialised, calibrated, tested and
# its protocol saved, then initialised again: its board's new records are
# read back, every verdict is OK.
pk518() {
  local status="Status of PK518/2:"
  begin 142
  answer "item 3"                              # a new board: Cancel its empty records
  calibrate_test_and_save
  answer "click 295 78"                        # Initialize again
  answer "key q cmd"
  run pk518 pk518 "$pk518_rack"
  shown "Calibration successful."
  not_shown "does not seem to be in the"
  not_shown "Connection test failed:"
  [[ "$(verdicts "$status")" == " Amplifier: OK| Probe: OK| Connections: OK|" ]] || fail "verdicts: $(verdicts "$status")"
  protocols_agree "$status" "$MERETH_HOME/Selftest.txt"
  # Only the new board's first start-up found its records missing.
  [[ "$(tr -d '\000' <"$log" | grep -c "Reading Scale from EEPROM failed")" == 1 ]] ||
    fail "records missing after the calibration"
  no_temporary_files
}

# ---- A tetral rack of four boards on a QRN 2400 ------------------------------------

four_qrn2400_rack="interface = qrn2400
boards_per_rack = 4
boards.0.letter = S
boards.1.letter = S
boards.2.letter = S
boards.3.letter = S
"

# Every board of the tetral rack passes the shipped range file. The
# operator keeps a file of the fourth board's name in the folder: Save
# Protocol asks before it replaces that one, and about none of the files
# the run wrote.
four_boards_on_a_qrn2400() {
  local all=4 positions=1 probes=0 tetral=true
  mkdir -p "$out/four_qrn2400/home"
  echo "the operator's own notes" >"$out/four_qrn2400/home/Selftest-4.txt"
  begin 46
  answer "item 3"                              # a new rack: Cancel its empty records
  calibrate_menu 30
  returns 7                                    # All, shield, 4 x 10 MOhm, "Calibration successful."
  calibrate_menu 46
  returns 1                                    # All
  for ((board = 1; board <= 4; ++board)); do
    returns 6                                  # shield, 0.5 GOhm, 10 MOhm, shield, status, re-initialised
  done
  calibrate_menu 158
  answer "key return" "key return"             # All; the program's folder
  answer "item 3"                              # "Replace" the operator's file
  answer "key q cmd"
  run four_qrn2400 four_qrn2400 "$four_qrn2400_rack"
  shown "Calibration successful."
  not_shown "Calibration failed"
  shown "Selftest-4.txt already exists. Do you want to replace it?"
  [[ "$(grep -c "Do you want to replace" "$log")" == 1 ]] || fail "asked to replace the run's own files"
  ! grep -qF "the operator's own notes" "$MERETH_HOME/Selftest-4.txt" || fail "Selftest-4.txt not replaced"
  for ((board = 1; board <= 4; ++board)); do
    all_ok "Status of TLV4/4, $board. amplifier:"
    protocols_agree "Status of TLV4/4, $board. amplifier:" "$MERETH_HOME/Selftest-$board.txt"
  done
  not_shown "Connections:"
  no_temporary_files

  begin 46
  save_notebook
  answer "key q cmd"
  run four_qrn2400_restart four_qrn2400 "$four_qrn2400_rack"
  not_shown "to load"
  not_shown "failed"
  dated_positions TLV4
}

# ---- The PCI interfaces --------------------------------------------------------------

# interface_facts NAME: what the interface NAME (qrn55, qrn2400, zrv28,
# zrv24) asks of a sound board alone on it: the steps that initialise its
# new board (first: Cancel its empty records), the full test's requests
# (test_returns: Yes, shield, External Test, [Dac-0 to Adc-0,] cables out,
# [0.5 GOhm,] 10 MOhm, shield, status, re-initialised) and those up to the
# connection test's end (before_connections; the TLV 4 kinds ask for the
# sample-and-hold's cable too; the TLV 3's probe test no 0.5 GOhm), the
# letters its boards may have (served), its column in the table of
# component faults (column) and its amplifier's name (title).
interface_facts() {
  case "$1" in
    qrn55) first=("item 3") test_returns=9 before_connections=3 served="H N R T Y" column=0 title=TLV4_USB ;;
    qrn2400) first=("item 3") test_returns=10 before_connections=4 served="E F I J O S U" column=1 title=TLV4 ;;
    zrv28) first=("item 3") test_returns=10 before_connections=4 served="G K L M Q" column=2 title=TLV4_Plus ;;
    # The TLV 3's small chip holds its version alone: no scale file to
    # load yet (Escape, Cancel); the calibration writes one.
    zrv24) first=("key escape" "item 3") test_returns=8 before_connections=3 served="A B C D P Z" column=3 title=TLV3 ;;
    *) echo "no interface $1"; exit 2 ;;
  esac
}

# The board's folders and its rack: those of the interface's name and its
# own letter, unless home (the folders' name), rack_lines (lines the rack
# file adds: the board's letter, the noise's seed) and letter (the letter
# its protocol's title names) are given.
#
# one_interface NAME TEST_RETURNS STEP...: a rack file that names the
# interface NAME alone; the program starts on its amplifier, whose board is
# initialised with the steps given, calibrated (calibration_returns
# requests, 4 where not given, each answered with its default), tested
# (each of the full test's TEST_RETURNS requests answered with its default)
# and its protocol saved: every verdict OK. Its amplifier reads each AD
# line where the interface's cable puts it, its version where the board's
# own chip holds it.
one_interface() {
  local name="$1" test_returns="$2"
  begin
  answer "${@:3}"
  calibrate_menu 30
  returns "${calibration_returns:-4}"          # Yes, shield, 10 MOhm, "Calibration successful."
  calibrate_menu 46
  returns "$test_returns"
  calibrate_menu 158
  answer "key return"                          # Selftest.txt in the program's folder
  answer "key q cmd"
  run "${home:-$name}" "${home:-$name}" "interface = $name
${rack_lines:-}"
  not_shown "Incorrect Version"
  not_shown "Cannot read from"
  shown "Calibration successful."
  interface_status="$(tr -d '\000' <"$log" | grep -m1 -o "^Status of [^:]*:")"
  [[ "$(verdicts "$interface_status")" == " Amplifier: OK| Probe: OK| Connections: OK|" ]] ||
    fail "verdicts of ${home:-$name}: $(verdicts "$interface_status")"
  grep -qx "No error conditions found." "$MERETH_HOME/Selftest.txt" || fail "${home:-$name}: values failed"
  [[ -z "${letter:-}" ]] || sed -n 2p "$MERETH_HOME/Selftest.txt" | grep -q -- " - $letter\$" ||
    fail "${home:-$name}: the protocol names another letter than $letter"
  protocols_agree "$interface_status" "$MERETH_HOME/Selftest.txt"
  trims_found "${letter:-}" "$MERETH_HOME/Selftest.txt"
  no_temporary_files
  # The drills on these folders save their own.
  rm "$MERETH_HOME/Selftest.txt"
}

# interface_drill NAME BEFORE FAULT AMPLIFIER: the calibrated board of the
# interface NAME tested again with the fault's rack line; BEFORE Returns
# up to the connection test, which fails ("Continue"), then the requests
# after it, the status (AMPLIFIER its amplifier's verdict, the connections
# NOT ok) and its protocol file in the program's folder, unprinted; the
# interface's test_returns (interface_facts) count them all.
interface_drill() {
  local name="$1" before="$2" fault="$3" amplifier="$4"
  begin
  calibrate_menu 46
  returns "$before"
  answer "item 3"                              # "Connection test failed:" Continue
  returns $((test_returns - before - 1))       # cables out, [0.5 GOhm,] 10 MOhm, shield, status
  answer "key return" "item 2"                 # the protocol files' folder; no printing
  answer "key return"                          # re-initialised
  answer "key q cmd"
  drill_from="${home:-$name}" drill "${home:-$name}_${fault%% *}" "interface = $name
${rack_lines:-}$fault
"
  shown "Connection test failed:"
  [[ "$(verdict "$interface_status" Amplifier)" == "$amplifier" ]] ||
    fail "$name with $fault: Amplifier: $(verdict "$interface_status" Amplifier)"
  [[ "$(verdict "$interface_status" Connections)" == "NOT ok" ]] ||
    fail "$name with $fault: Connections: $(verdict "$interface_status" Connections)"
  protocols_agree "$interface_status" "$MERETH_HOME/Selftest.txt"
}

# The faults each interface's board must show: the output amplifier's gain
# 10 % low (which its connections to the ADCs show too), a cable left off
# and, where there is one, a drooping sample-and-hold. BEFORE: the
# requests up to the connection test's end (the TLV 4 kinds ask for the
# sample-and-hold's cable too).
interface_drills() {
  local name="$1" before="$2"
  interface_drill "$name" "$before" "boards.0.faults.output_gain.0 = 0.9" "NOT ok"
  interface_drill "$name" "$before" "bench.cable_left_off = filter2" OK
  if [[ "$name" != zrv24 ]]; then
    interface_drill "$name" "$before" "boards.0.connection_faults.sample_hold_droop = 100" OK
  fi
}

# ---- One component off, on each interface ---------------------------------------------

# Each row a component of the analog board: its rack keys (boards.0.
# before each, the value at x 1 after the equals sign), whether the
# calibration measures anything through it (no: a faulty board's
# calibration stores the records of a sound one, so the sound board's
# calibrated copy is tested with it), and a cell for each of the QRN 5+5,
# QRN 2400, ZRV-28 and ZRV-24: the amplifier's verdict at x 0.75 and x 1.25
# (N "NOT ok", O "OK"), then, after a colon, where the 25 % passes, the
# first factor on the ladder x 0.6, 0.5, 0.4, 0.3, 0.25 below and x 1.5, 2,
# 3, 5, 10, 20, 50 above that the shipped limits fail, "NOT ok" with a
# failed value: how far the component strays unseen. A 25 % fault moves no
# value by the margin of its limits (5 %) where the value sees the
# component little:
#   the output filter is read with a chirp at 66.4 kHz behind filter 1's
#   settings 0, 1 and 3 (its 500 kHz and 150 kHz poles) and at 16.8 kHz
#   behind setting 2 (the 50 kHz one); at 66.4 kHz the DAC's image at
#   133.6 kHz passes the pole and folds back onto the line with the phase
#   the interface's sampling instant gives it, which sets how far the line
#   follows the pole: the 500 kHz pole 25 % low moves its line by 0.2 % on
#   the QRN 5+5, 1.4 % on the ZRV-24 and 4 % on the QRN 2400 and ZRV-28;
#   on the QRN 5+5 the line falls as the pole rises too, and fails only
#   where the pole is as good as gone (x 50); without the pole the ZRV-24's
#   line reads 1.176, the QRN 2400's 50 kHz line stays below 0.96 and the
#   QRN 5+5's 150 kHz lines between 1.11 and 1.19, each inside its limits,
#   so that no factor above fails those three; the 50 kHz pole 25 % low
#   moves its line by 2 to 5 %, the 150 kHz one 25 % off by 3 % on the QRN
#   2400 and 25 % high by 3 % on the QRN 5+5;
#   the fourth pole belongs to no filter-1 setting, so that no test sees it
#   and its row has no further factor;
#   the test path's 1 us lag 25 % off moves the QRN 5+5's filter-1 corner,
#   its 50 kHz HF gain and its output-filter lines by 4.3 % at most;
#   the wide stimulus filter's corner is read at its -3 dB point, which the
#   stimulus channel's buffer holds at 42 to 45 kHz: the filter 25 % wider
#   moves it by one or two of the chirp's 781 Hz bins, where its limits
#   fail the third.
component_fault_rows='hf_derivative_1    yes analog.hf.derivative_seconds.0=0.090112  NN NN NN NN
hf_derivative_2    yes analog.hf.derivative_seconds.1=1.35168   NN NN NN NN
rs_lag             no  analog.rs_lag_seconds.0=1e-6 analog.rs_lag_seconds.1=5e-6 analog.rs_lag_seconds.2=1e-5 analog.rs_lag_seconds.3=2e-6  NN NN NN NN
output_filter_0    yes analog.output_filter_hz.0=5e5            OO:0.25,50 OO:0.6,2 OO:0.6,2 OO:0.4
output_filter_1    yes analog.output_filter_hz.1=5e4            OO:0.6,1.5 OO:0.6 OO:0.6,2 OO:0.6,3
output_filter_2    yes analog.output_filter_hz.2=1.5e5          NO OO:0.6,1.5 NN NN
output_filter_3    no  analog.output_filter_hz.3=4e4            OO OO OO OO
filter1_corner_0   yes faults.filter1_corner.0=1                NN NN NN NN
test_lag           yes analog.test_lag_seconds=1e-6             OO:0.6,1.5 NN NN NN
stim_filter_wide   yes analog.stimulus_filter_hz.0=1.015e5      NO:1.5 NN NO:1.5 NO:2
stim_filter_narrow no  analog.stimulus_filter_hz.1=9850         NN NN NN NN'

# component_fault NAME TEST_RETURNS LABEL CALIBRATE KEYS FACTOR VERDICT
# FIRST...: the interface NAME's board with the row's components (KEYS, a
# word each) at FACTOR x their values, calibrated (its new board's records
# answered with the steps FIRST) where CALIBRATE is yes, else the sound
# board's calibrated copy; then its full test (TEST_RETURNS requests, each
# answered with its default where it passes), the amplifier's verdict
# VERDICT ("N" or "O") and its connections OK. A board that fails saves its
# protocol file, whose summary counts failed values.
component_fault() {
  local name="$1" test_returns="$2" label="$3" calibrate="$4" keys="$5" factor="$6" expected="$7" key amplifier
  local rack="interface = $name"$'\n'"${rack_lines:-}"
  for key in $keys; do
    rack+="boards.0.${key%%=*} = $(awk -v v="${key#*=}" -v k="$factor" 'BEGIN { printf "%.6g", v * k }')"$'\n'
  done
  begin
  if [[ $calibrate == yes ]]; then
    answer "${@:8}"
    calibrate_menu 30
    returns 4                                  # Yes, shield, 10 MOhm, "Calibration successful."
  fi
  calibrate_menu 46
  if [[ $expected == N ]]; then
    returns $((test_returns - 2))              # up to the status
    answer "key return" "key return" "item 2"  # status; the protocol files' folder; no printing
    answer "key return"                        # re-initialised
  else
    returns "$test_returns"
  fi
  answer "key q cmd"
  if [[ $calibrate == yes ]]; then
    rm -rf "$out/fault"
    run "${name}_${label}_$factor" fault "$rack"
    shown "Calibration successful."
  else
    drill_from="${home:-$name}" drill "${home:-$name}_${label}_$factor" "$rack"
  fi
  amplifier="$(verdict "$interface_status" Amplifier)"
  [[ "$amplifier" == "$([[ $expected == N ]] && echo "NOT ok" || echo OK)" ]] ||
    fail "$name, $label x $factor: Amplifier: $amplifier"
  [[ "$(verdict "$interface_status" Connections)" == OK ]] ||
    fail "$name, $label x $factor: Connections: $(verdict "$interface_status" Connections)"
  if [[ $expected == N ]]; then
    grep -qE "^Failed parameters: [1-9]" "$MERETH_HOME/Selftest.txt" || fail "$name, $label x $factor: no value failed"
  fi
}

# component_faults NAME: the sound board of the interface NAME calibrated
# and tested (every verdict OK), then every row at both factors and at the
# further factors of its cell.
component_faults() {
  local name="$1" first test_returns before_connections served column title fields cell keys factor factors
  interface_facts "$name"
  one_interface "$name" "$test_returns" "${first[@]}"
  while read -r -a fields; do
    # The label, whether to calibrate, the keys, the four cells.
    cell="${fields[${#fields[@]} - 4 + column]}"
    keys="${fields[*]:2:${#fields[@]} - 6}"
    [[ "$cell" =~ ^[NO]{2}(:[0-9.]+(,[0-9.]+)*)?$ ]] || { echo "component_faults: ${fields[0]}: no cell: $cell"; exit 2; }
    IFS=, read -r -a factors <<<"${cell:3}"
    component_fault "$name" "$test_returns" "${fields[0]}" "${fields[1]}" "$keys" 0.75 "${cell:0:1}" "${first[@]}"
    component_fault "$name" "$test_returns" "${fields[0]}" "${fields[1]}" "$keys" 1.25 "${cell:1:1}" "${first[@]}"
    for factor in "${factors[@]}"; do
      component_fault "$name" "$test_returns" "${fields[0]}" "${fields[1]}" "$keys" "$factor" N "${first[@]}"
    done
  done <<<"$component_fault_rows"
}

# ---- Every letter of each interface ------------------------------------------------

# The noise's seeds of the letters' runs: no limit of the shipped range file
# was fitted around runs of them.
letter_seeds=(1009 2003)

# letters NAME: a board of each letter the interface NAME serves, alone on
# it, on each seed: calibrated and tested, every verdict OK, its protocol
# naming its letter (one_interface); on the ZRV-24, whose TLV 3 keeps its
# records in files, each calibration writes the board's scale file. A
# board with a reference-gain trim (Y) adds the trim's two requests (its
# cable in, then out) to each run. The first letter's board of a PCI
# interface (QRN 2400, ZRV-28, ZRV-24) on the first seed then shows the
# interface's drills (interface_drills). On the ZRV-24 that is the old
# current clamp's A, which with P (the x64 multiplexer gain) then fails
# its full test with each fault of the old boards: the output amplifier's
# gain 10 % low (its connections too), the old clamp's step 10 % high and
# P's x64 gain 10 % low.
letters() {
  local name="$1" first test_returns before_connections served column title seed letter trim home rack_lines
  local calibration_returns
  interface_facts "$name"
  for seed in "${letter_seeds[@]}"; do
    for letter in $served; do
      on_board "$letter"
      trim=0
      [[ $letter != Y ]] || trim=2
      calibration_returns=$((4 + trim))
      one_interface "$name" $((test_returns + trim)) "${first[@]}"
      [[ $name != zrv24 ]] || compgen -G "$MERETH_HOME/SCALE*.TLV" >/dev/null || fail "$home: no scale file written"
    done
  done
  [[ $name != qrn55 ]] || return 0
  seed="${letter_seeds[0]}"
  on_board "${served%% *}"
  interface_drills "$name" "$before_connections"
  [[ $name == zrv24 ]] || return 0
  component_fault zrv24 "$test_returns" old_clamp_step no "current_clamp_faults.old_step_gain=1" 1.1 N
  on_board P
  interface_drill zrv24 "$before_connections" "boards.0.faults.output_gain.0 = 0.9" "NOT ok"
  component_fault zrv24 "$test_returns" old_clamp_step no "current_clamp_faults.old_step_gain=1" 1.1 N
  component_fault zrv24 "$test_returns" x64_gain no "faults.mux_x64_gain=1" 0.9 N
}

# on_board LETTER: the runs after it are of a board of that letter alone on
# the interface name, its noise of seed, in folders of its own.
on_board() {
  letter="$1" home="${name}_$1_$seed" rack_lines="boards.0.letter = $1"$'\n'"seed = $seed"$'\n'
  alone=false
  [[ $name != zrv24 || $1 != [ABP] ]] || alone=true
}

# ---- The reference-gain trim's verdicts ---------------------------------------------

# Each row: a label, the rack keys of the faulty boards at their
# calibration and at the full test after it (KEY=VALUE behind their
# boards.<n>., a comma between two; "-" none), the connections' verdict of
# a board alone, and the trims its protocol file then gives, without and
# with V-ref x2 (trim_is). The test writes the trim of the board as it is
# now: a balance moved since the calibration, and one moved back. A
# balance beyond the trim's reach (above 4095, below 0) has no null, and
# its calibration fails; nor has a quiet board whose trim does not reach
# its current monitor, which reads the same before and after the step
# wherever the trim stands (quiet alone, its cables' noise fails their
# lines).
trim_rows='moved_3500 - analog.ref_trim_balance.1=3500 OK 2611:ok 3500:FAILED
moved_4200 - analog.ref_trim_balance.1=4200 OK 2611:ok -1:FAILED
back_sound analog.ref_trim_balance.1=3500 - OK 2611:ok 2493:ok
beyond_4200 analog.ref_trim_balance.1=4200 analog.ref_trim_balance.1=4200 OK 2611:ok -1:FAILED
beyond_-200 analog.ref_trim_balance.1=-200 analog.ref_trim_balance.1=-200 OK 2611:ok -1:FAILED
beyond_-20000 analog.ref_trim_balance.1=-20000 analog.ref_trim_balance.1=-20000 OK 2611:ok -1:FAILED
still - analog.ref_trim_span=0,analog.noise_amperes.0=0,analog.noise_amperes.1=0,analog.noise_amperes.2=0,analog.hum_amperes=0,analog.mux_noise_volts=0 NOT_ok -1:FAILED -1:FAILED'

# The seconds after the answer to a board's trim request at which the
# abort key falls in its full test's search of the other V-ref setting,
# alone and on the second and fourth of four (1.2 to 2.6 s, 1.4 to 3.0 s
# and 1.8 to 3.0 s of the program's clock).
trim_quit_seconds=2.2

# trim_rack KEYS: the rack file of the trims' runs, the faulty boards with
# the keys of a row.
trim_rack() {
  local board key
  printf 'interface = qrn55\nseed = 73\nboards_per_rack = %d\n' "$all"
  for ((board = 0; board < all; ++board)); do printf 'boards.%d.letter = Y\n' "$board"; done
  [[ $1 != - ]] || return 0
  for board in "${faulty[@]}"; do
    for key in ${1//,/ }; do printf 'boards.%d.%s = %s\n' $((board - 1)) "${key%%=*}" "${key#*=}"; done
  done
}
# trim_status BOARD: the title of its status alert; trim_file BOARD: its
# protocol file; is_faulty BOARD: one of the faulty boards.
trim_status() { if ((all == 1)); then echo "Status of $title:"; else echo "Status of $title/$all, $1. amplifier:"; fi; }
trim_file() { echo "$MERETH_HOME/Selftest$( ((all == 1)) || echo "-$1").txt"; }
is_faulty() { [[ " ${faulty[*]} " == *" $1 "* ]]; }

# trim_calibrated KEYS FAILS: the boards calibrated from new with the
# faulty ones' KEYS, in folders whose name goes to `calibrated` (a run of
# their own the first time). With FAILS (yes) the calibration says of each
# faulty board that its trim failed.
trim_calibrated() {
  calibrated="trims_cal_$(tr -c 'A-Za-z0-9\n' _ <<<"$1")"
  [[ ! -d "$out/$calibrated" ]] || return 0
  begin
  answer "${first[@]}"                         # new boards: Cancel their empty records
  calibrate_menu 30
  returns $((4 + 2 * all))                     # Yes, shield, each board's 10 MOhm and trim cable, shield,
                                               # the last alert
  answer "key q cmd"
  run "$calibrated" "$calibrated" "$(trim_rack "$1")"
  if [[ $2 == yes ]]; then
    shown "Some errors occurred during the calibration!"
    (($(tr -d '\000' <"$log" | grep -c "Calibrating RefGainTrimDac failed!") == ${#faulty[@]})) ||
      fail "$1: not each faulty board's trim failed"
  else
    shown "Calibration successful."
  fi
}

# trim_row LABEL CALIBRATION TEST CONNECTIONS TRIM1 TRIM2: a row of
# trim_rows: the boards calibrated, then fully tested, their protocols
# saved; the faulty boards' files give the trims of the row and their
# status says so, the sound ones' are OK with the simulator's balances;
# each file agrees with its status.
trim_row() {
  local label="$1" calibration="$2" test="$3" connections="${4/_/ }" board status file amplifier=OK
  [[ "$5 $6" != *FAILED* ]] || amplifier="NOT ok"
  trim_calibrated "$calibration" "$([[ $calibration != - && $6 == -1:* ]] && echo yes || echo no)"
  begin
  calibrate_menu 46
  if ((all == 1)); then
    returns 3                                  # Yes, shield, External Test
    [[ $connections == OK ]] || answer "item 3"  # "Connection test failed:" Continue
    returns 7                                  # cables out, 0.5 GOhm, 10 MOhm, shield, trim cable, shield,
                                               # status
    [[ $amplifier == OK ]] || answer "key return" "item 2"  # its protocol file, unprinted
    returns 1                                  # re-initialised
  else
    returns 1                                  # All
    for ((board = 1; board <= all; ++board)); do
      returns 7                                # shield, 0.5 GOhm, 10 MOhm, shield, trim cable, shield, status
      ! is_faulty "$board" || [[ $amplifier == OK ]] || answer "key return" "item 2"
      returns 1                                # re-initialised
    done
  fi
  calibrate_menu 158
  ((all == 1)) || answer "key return"          # All
  answer "key return"                          # the program's folder
  answer "key q cmd"
  drill_from="$calibrated" drill "trims_$label" "$(trim_rack "$test")"
  for ((board = 1; board <= all; ++board)); do
    status="$(trim_status "$board")" file="$(trim_file "$board")"
    if is_faulty "$board"; then
      { trim_is "$file" 1 "$5" && trim_is "$file" 2 "$6"; } ||
        fail "$label: $file: not $5 $6: $(tr -d '\000' <"$file" | grep -m1 '^RefGainTrimDac' || true)"
      [[ "$(verdict "$status" Amplifier)" == "$amplifier" ]] ||
        fail "$label: $status Amplifier: $(verdict "$status" Amplifier)"
      ((all > 1)) || [[ "$(verdict "$status" Connections)" == "$connections" ]] ||
        fail "$label: $status Connections: $(verdict "$status" Connections)"
    else
      all_ok "$status"
      trims_found Y "$file"
    fi
    protocols_agree "$status" "$file"
  done
}

# trim_quit BOARD: the abort key during the full test's search of the
# other V-ref setting on the board, its run aborted and its protocol
# saved: the trim of the setting in place is found, the other reads "not
# found (the test was cut short)", judged neither way.
trim_quit() {
  local board="$1" file
  trim_calibrated - no
  begin
  show_notebook
  calibrate_menu 46
  if ((all == 1)); then
    returns 8                                  # Yes, shield, External Test, cables out, 0.5 GOhm, 10 MOhm,
                                               # shield, trim cable
  else
    returns $((1 + 8 * (board - 1) + 5))       # All, each board before it, then its shield, 0.5 GOhm,
                                               # 10 MOhm, shield, trim cable
  fi
  printf 'wait %s\nkey q\n' "$trim_quit_seconds" >>"$out/script"
  returns 1                                    # re-initialised
  calibrate_menu 158
  ((all == 1)) || answer "key return"          # All
  answer "key return"                          # the program's folder
  answer "key q cmd"
  drill_from="$calibrated" drill "trims_quit_$board" "$(trim_rack -)"
  file="$(trim_file "$board")"
  shown "Aborted."
  { trim_is "$file" 1 "${trim_balances[0]}:ok" && [[ "$(trims_of "$file")" == *" not" ]] &&
    tr -d '\000' <"$file" | grep -qE '^RefGainTrimDac .* not found \(the test was cut short\)$'; } ||
    fail "the abort on board $board: $(tr -d '\000' <"$file" | grep -m1 '^RefGainTrimDac' || true)"
}

# trims PLACE: the reference-gain trim's rows (trim_rows) on Y boards of
# the QRN 5+5 (seed 73), alone (PLACE alone) or four in a tetral rack
# (PLACE rack), whose second and fourth boards are faulty beside two sound
# ones; then the abort key in each faulty board's search of the other
# V-ref setting.
trims() {
  local first test_returns before_connections served column title all faulty tetral=false calibrated row board
  interface_facts qrn55
  case "$1" in
    alone) all=1 faulty=(1) ;;
    rack) all=4 faulty=(2 4) tetral=true ;;
    *) echo "trims: alone or rack, not $1"; exit 2 ;;
  esac
  while read -r -a row; do trim_row "${row[@]}"; done <<<"$trim_rows"
  for board in "${faulty[@]}"; do trim_quit "$board"; done
}

# ---- The external current-clamp stimulus --------------------------------------------

# external_cc LETTER: the board of that letter alone on the QRN 5+5,
# calibrated and tested (every verdict OK), then tested with its external
# current-clamp stimulus input dead: its connection test fails, the
# status says the connections are NOT ok, and the protocol file holds the
# failed ExtCCStim and counts it. On the H board then its auto-zero dead,
# whose line fails both Fo and Q, each counted.
external_cc() {
  local name=qrn55 first test_returns before_connections served column title seed=73 letter home rack_lines
  local calibration_returns=4
  interface_facts "$name"
  on_board "$1"
  if [[ $1 == Y ]]; then
    calibration_returns=6
    test_returns=$((test_returns + 2))
  fi
  one_interface "$name" "$test_returns" "${first[@]}"
  interface_drill "$name" "$before_connections" "boards.0.current_clamp_faults.external_cc_dead = true" OK
  tr -d '\000' <"$MERETH_HOME/Selftest.txt" | grep -A1 -x "ExtCCStim" | grep -q "FAILED" ||
    fail "$1: no failed ExtCCStim in its protocol file"
  [[ $1 == H ]] || return 0
  begin
  calibrate_menu 46
  returns $((test_returns - 2))                # up to the status
  answer "key return" "key return" "item 2"    # status; its protocol file, unprinted
  answer "key return"                          # re-initialised
  answer "key q cmd"
  drill_from="$home" drill "${home}_auto_zero" "interface = $name
${rack_lines}boards.0.faults.auto_zero_dead = true
"
  tr -d '\000' <"$MERETH_HOME/Selftest.txt" | grep -A1 -x "Auto Zero" | grep -qE "FO +NAN +Q +NAN +FAILED" ||
    fail "no Auto Zero failing Fo and Q: $(tr -d '\000' <"$MERETH_HOME/Selftest.txt" | grep -A1 -x 'Auto Zero')"
  [[ "$(verdict "$interface_status" Amplifier)" == "NOT ok" ]] || fail "auto zero: $(verdicts "$interface_status")"
  protocols_agree "$interface_status" "$MERETH_HOME/Selftest.txt"
}

# ---- Across midnight -----------------------------------------------------------------

# The dates of the text on standard input, a line each: "T <seconds since
# 1970>" for one with its time of day ("2031/12/31 23:59:58.123",
# "31-Dec-2031 23:59:58", a backup's "2031-12-31_23-59-58-123"), "D
# <yyyy-mm-dd>" for a day alone ("31-Dec-2031"). The day the program was
# made, in its version, is none of the run's.
dates_in() {
  local stamp day
  sed -E 's/Mereth v[^,]*, [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}//g' |
    grep -oE '[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8}|[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}|[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}( [0-9:]{8})?' |
    while read -r stamp; do
      case "$stamp" in
        */*) echo "T $(date -d "${stamp//\//-}" +%s)" ;;
        *_*) day="${stamp%%_*}" stamp="${stamp#*_}"; echo "T $(date -d "$day ${stamp//-/:}" +%s)" ;;
        *" "*) day="${stamp%% *}"; echo "T $(date -d "${day//-/ } ${stamp#* }" +%s)" ;;
        *) echo "D $(date -d "${stamp//-/ }" +%F)" ;;
      esac
    done
}

# dated_within FIRST LAST WHAT: the text on standard input has dates, and
# each lies between the seconds FIRST and LAST (since 1970) of the
# computer's calendar, a day alone on one of their days.
dated_within() {
  local first="$1" last="$2" what="$3" kind value count=0 from to
  from="$(date -d "@$first" +%F)" to="$(date -d "@$last" +%F)"
  while read -r kind value; do
    count=$((count + 1))
    if [[ $kind == T ]]; then
      ((value >= first && value <= last)) ||
        fail "$what: $(date -d "@$value" '+%F %T') lies outside $(date -d "@$first" '+%F %T') to $(date -d "@$last" '+%F %T')"
    elif [[ "$value" < "$from" || "$value" > "$to" ]]; then
      fail "$what: $value lies outside $from to $to"
    fi
  done < <(dates_in)
  ((count > 0)) || fail "$what: no date"
}

# The default rack's whole job in protocol mode, begun four seconds before
# midnight on the computer's calendar, then the program started again
# where the job left the calendar: every date the program writes (the
# protocol file, the backups' names, the notebook and the day's protocol
# file, their names, the records' calibration date) is one of the
# calendar's while the run wrote it, whatever time the simulated
# hardware's clock ran on to.
across_midnight() {
  local calendar="$1" program="$mereth" start first last home
  home="$out/midnight/home"
  mkdir -p "$home"
  : >"$home/TlvProtocol.On"
  # The program alone, not the checks' own date, reads the calendar moved.
  mereth="$out/mereth-at"
  cat >"$mereth" <<EOF
#!/bin/sh
export LD_PRELOAD="$calendar" CALENDAR_START="\$(cat "$out/calendar")"
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}verify_asan_link_order=0"
exec "$program" "\$@"
EOF
  chmod +x "$mereth"
  first="$(date -d 'today 23:59:56' +%s)"
  echo "$first" >"$out/calendar"

  begin
  answer "item 3"                              # a new board: Cancel its empty records
  calibrate_menu 30
  returns 4                                    # Yes, shield, 10 MOhm, "Calibration successful."
  calibrate_menu 46
  returns 9                                    # as the default rack's whole job
  calibrate_menu 158
  answer "key return"                          # Selftest.txt in the program's folder
  save_notebook
  answer "key q cmd"
  start="$(date +%s)"
  run midnight midnight
  last=$((first + $(date +%s) - start + 2))
  shown "Calibration successful."
  ls "$home" | grep '\.bak$' | dated_within "$first" "$last" "the backups' names"
  ls "$home" | grep -E '^(Notebook|Protocol)_' | dated_within "$first" "$last" "the notebook's and the day's protocol file's names"
  dated_within "$first" "$last" "Selftest.txt" <"$home/Selftest.txt"
  cat "$home"/Notebook_*.txt "$home"/Protocol_*.txt | dated_within "$first" "$last" "the notebooks"

  # Started again, the records read back carry the job's date; the
  # notebook saved anew on the new day.
  echo "$last" >"$out/calendar"
  begin
  save_notebook_again
  answer "key q cmd"
  start="$(date +%s)"
  run midnight_restart midnight
  grep -hF "Calibration date of TLV4_USB: " "$home"/Protocol_*.txt | tail -n 1 |
    dated_within "$first" "$last" "the records' calibration date"
  ls -t "$home" | grep -m1 '^Protocol_' |
    dated_within "$last" "$((last + $(date +%s) - start + 2))" "the day's protocol file of the restart"
  mereth="$program"
}

# Two QRN 5+5 units as they come, each a device of its own, behind two
# racks of one board: Join Units, Split Units and Join Units again, the
# program started anew after each, the bench's technician at the units'
# power switches as each request asks. Each start finds what the one before
# left: two devices after the split (Initialize asks which of them),
# one device of both racks after a join, its master's serial number ending
# in the master's type digit.
units_rack=$'racks = 2\nqrn55.joined = false\n'
# Initialize on two devices: Abort the question which one, Cancel the
# start-up's failure; then Join Units: both on and the slave off, the
# slave on, the power cycle.
join_two_devices() {
  begin
  answer "item 2" "item 3"
  calibrate_menu 206
  returns 3
  answer "key q cmd"
  run "$1" units "$units_rack"
  shown "Multiple QRN 5+5 Devices found."
  shown "Now, power both units off, then both on again."
  not_shown "Error:"
}
# initialize_joined_device NAME [STEPS]: Initialize on the joined device,
# Cancel the new boards' empty records, Version Information; then the
# function STEPS, where given.
initialize_joined_device() {
  local name="$1"
  shift
  begin
  answer "item 3"
  calibrate_menu 318
  answer "key return"
  "$@"
  answer "key q cmd"
  run "$name" units "$units_rack"
  shown "TLV4_USB/2, Version R, QRN 5+5"
  shown "Device Number: 123450010800011"
  not_shown "Multiple QRN 5+5 Devices found."
}
split_units() {
  calibrate_menu 222
  returns 2                                    # all on; all off
}
join_and_split() {
  join_two_devices units_as_they_come
  initialize_joined_device units_joined split_units
  shown "Now, power all units off."
  not_shown "Error:"
  join_two_devices units_split
  initialize_joined_device units_joined_again
}

case "$which" in
  default)
    whole_job_of_one_board
    bench_off
    abort_key
    drills
    ;;
  one_board) whole_job_of_one_board ;;
  selector) whole_job_of_boards 1 3 4 ;;
  four_selector) whole_job_of_boards 1 4 2 ;;
  two_racks) whole_job_of_boards 2 4 16 "${@:3}" ;;
  two_racks_of_three) whole_job_of_boards 2 3 0 ;;
  four_qrn2400) four_boards_on_a_qrn2400 ;;
  failing_board) failing_board ;;
  boards) whole_job_of_boards "$3" "$4" "${5:-0}" "${@:6}" ;;
  rack) whole_job_of_rack "$3" "$4" "${5:-1}" "${6:-0}" ;;
  letters) letters "$3" ;;
  component_faults) component_faults "$3" ;;
  midnight) across_midnight "$3" ;;
  join_and_split) join_and_split ;;
  pk518) pk518 ;;
  trims) trims "$3" ;;
  external_cc) external_cc "$3" ;;
  *) echo "usage: whole_job.sh MERETH default|one_board|selector|four_selector|two_racks [FIRST LAST]|two_racks_of_three|four_qrn2400|failing_board|pk518|boards RACKS BOARDS [PROBES [FIRST LAST]]|rack NAME LETTERS [RACKS [PROBES]]|letters NAME|component_faults NAME|midnight CALENDAR|join_and_split|trims alone|rack|external_cc LETTER"; exit 2 ;;
esac
echo "the whole job on the $which rack: done"
