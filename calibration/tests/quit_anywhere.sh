#!/usr/bin/env bash
# A quit or the notebook's abort key at each request and during each step
# of Initialize, Calibrate or the Full Test: the program headless on its
# virtual clock, a run of its own for each moment, a few side by side. The
# quit is the request that Ctrl+Q, File > Quit, the window's close box and
# SIGTERM all give; the abort key is "q" typed while a run works, also at
# one of its requests, whose Abort it then is (the Cancel of the External
# Test's dialog, the program's own). Each run
#   - takes a quit within a second of its clock of the quit's time, also
#     while it writes records to a board's EEPROM;
#   - ends within seconds after it: the program after a quit, of real time
#     and of its own clock (waits and sweeps of minutes are not left to
#     run out), and the run after the abort key;
#   - shows no request and no alert after it but those that say the run
#     was aborted: nothing that it cut short reads as a fault of a probe, a
#     cable or the board, and no Repeat brings the run back;
#   - begins no store after it (judged against the moment it took the
#     quit, within that second of its time): a position's records whose
#     store was under way are all written, no other record;
#   - says it was aborted, wherever it came, also at a request before
#     anything was measured: the run's last alert ("Calibration aborted.",
#     "Testing the TLV4_USB ... Aborted.", "... Aborted: the program
#     quits."), which the log shows as stderr does, and after the abort key
#     the notebook's last lines, which say the same; the notebook names no
#     failure and no step begun after the key.
# A calibration and a full test start on a calibrated board, Initialize on
# a new one. The racks: the default one; a board behind a selector of two
# probes (its records in files); a board with the doubled reference and
# the reference-gain trim (letter Y), whose calibration stores the trim
# after the records; two boards, whose records are stored one board after
# the other.
# Without a part, every part the rack has moments of.
# usage: quit_anywhere.sh MERETH default|selector|letter_y|two_boards [initialize|calibrate|full_test]
set -euo pipefail
usage="usage: quit_anywhere.sh MERETH default|selector|letter_y|two_boards [initialize|calibrate|full_test]"
mereth="$1" rack="$2"
if (($# > 2)); then parts=("$3"); else parts=(initialize calibrate full_test); fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY MERETH_UI_HEADLESS XDG_DATA_HOME XDG_STATE_HOME
export MERETH_HARDWARE=simulated
# Seconds of real time from the quit or the key to the end, and of the
# program's clock from the quit to the end.
bound=5
# Seconds of the program's clock from a quit to the end where a position's
# records were being written to the board's EEPROM: they are written whole
# first, at the chips' pace.
store_bound=20
# Seconds of the program's clock from a quit's time to the moment the
# program took it.
answer_bound=1
# Runs side by side.
jobs=3

# The rack's file, the answers that leave a new board's records missing
# at Initialize, and the requests of its calibration.
case "$rack" in
  default) missing=("item 3"); calibration_requests=4 ;;
  selector)
    printf 'racks = 1\nboards_per_rack = 1\nselectors.0.rack = 0\nselectors.0.boards = 1\nselectors.0.probes = 2\nselectors.0.eeprom_text = 123456F01x02\n' \
      >"$out/rack"
    missing=("item 2" "item 3")
    calibration_requests=5 ;;
  letter_y) printf 'boards.0.letter = Y\n' >"$out/rack"; missing=("item 3"); calibration_requests=6 ;;
  two_boards) printf 'racks = 1\nboards_per_rack = 2\n' >"$out/rack"; missing=("item 3"); calibration_requests=5 ;;
  *) echo "$usage"; exit 2 ;;
esac
if [[ "$rack" == default ]]; then unset MERETH_SIM_RACK; else export MERETH_SIM_RACK="$out/rack"; fi

# ---- The operator's steps ------------------------------------------------------

initialize() { printf 'wait 2\nclick 295 78\n'; }
# An answer (the default one: Return) once the request is shown.
answer() { printf 'await\nwait 1\n%s\n' "${1:-key return}"; }
# The first N requests of the part answered: Initialize's of a new board
# with Cancel (its scale file not chosen, its records missing), the others'
# with their default.
answers() {
  local n given=()
  if [[ "$part" == initialize ]]; then given=("${missing[@]}"); fi
  for ((n = 0; n < $1; ++n)); do answer "${given[n]:-key return}"; done
}
# An item of the Calibrate menu by its place: 30 Calibrate, 46 Full Test.
calibrate_menu() { printf 'await\nwait 1\nmove 260 10\ndown\nmove 275 %d\nup\n' "$1"; }
save_notebook() { printf 'await\nwait 1\nmove 185 10\ndown\nmove 200 30\nup\n'; }

# The steps up to the part's first request.
begin() {
  initialize
  case "$part" in
    calibrate) calibrate_menu 30 ;;
    full_test) calibrate_menu 46 ;;
  esac
}

# ---- The moments ---------------------------------------------------------------
# A moment is "ANSWERED quit|abort" (the quit, or the abort key, at the
# request after that many answered ones) or "ANSWERED SECONDS quit|abort"
# (that long after the last answer), then the run's last alert after it:
# "aborted" (the calibration's "Calibration aborted.", the full test's
# "Testing the ... Aborted.", after a quit "... Aborted: the program
# quits."), "complete" where it comes at the status of a board whose test
# was complete (the run ends there, but the test was not aborted:
# "Testing the ... Complete: the run ends here.", after a quit "...
# Complete: the program quits."; the notebook's last line says the same)
# or "-" (no alert after a quit that comes after the run's outcome); then
# "store" where the quit comes while a position's records are written to
# the EEPROM (the program then ends within store_bound seconds of its
# clock), and after a "|" an alert it shows after it. The seconds are the
# virtual clock's; the comments name the step the moment falls in.

initialize_default=(
  "0 0.5 quit -"             # the interface opened
  "0 3 quit -"               # the board's records read
  "0 6 quit -"
  "0 quit -"                 # the missing records
)
initialize_selector=(
  "0 0.5 quit -"
  "0 2 quit -"
  "0 3.3 quit -"
  "0 quit -"                 # the missing scale file to be found
  "1 0.5 quit -"             # the records read on
  "1 quit -"                 # the missing records
)
calibrate_default=(
  "0 quit aborted"           # the question
  "0 abort aborted"
  "1 quit aborted"           # the shield request
  "1 abort aborted"
  "2 2 quit aborted"         # the shield checked
  "2 10 quit aborted"        # the initial set-up
  "2 25 quit aborted"        # C-fast, C-slow, series conductance
  "2 45 quit aborted"        # the filters' offsets
  "2 60 quit aborted"        # stimulus scaling, offsets
  "2 120 quit aborted"       # the high-frequency compensation
  "2 250 quit aborted"       # ... its simplex
  "2 300 quit aborted"       # the C-fast table
  "2 25 abort aborted"
  "2 120 abort aborted|Calibration failed - Aborted"
  "2 300 abort aborted"
  "2 quit aborted"           # the 10 MOhm request of the Vp offsets
  "2 abort aborted"
  "3 1.5 quit aborted"       # the Vp offsets
  "3 1.5 abort aborted"
  "3 5 quit aborted store"   # the scale record stored
  "3 5 abort aborted"
  "3 10 quit aborted"        # the C-fast table stored
  "3 16 quit aborted"        # the re-initialisation
  "3 quit -"                 # "Calibration successful."
)
calibrate_selector=(
  "0 quit aborted"           # all or the active probe
  "0 abort aborted"
  "2 120 quit aborted"       # the first probe's steps
  "2 120 abort aborted"
  "2 316 quit aborted"       # its C-fast table
  "2 325 quit aborted"       # the second probe prepared
  "2 450 quit aborted"       # its steps
  "2 630 quit aborted"       # its C-fast table
  "2 450 abort aborted"
  "2 quit aborted"           # the first probe's 10 MOhm request
  "2 abort aborted"
  "3 2 quit aborted"         # its Vp offsets
  "3 2 abort aborted"
  "3 quit aborted"           # the second probe's 10 MOhm request
  "3 abort aborted"
  "4 6 quit aborted"         # the stores, the re-initialisation
  "4 6 abort aborted"
  "4 quit -"                 # "Calibration successful."
)
calibrate_letter_y=(
  "2 350 quit aborted"       # the doubled reference's steps
  "2 350 abort aborted"
  "3 4 quit aborted"         # its Vp offsets
  "3 4 abort aborted"
  "2 abort aborted"          # the 10 MOhm request
  "3 quit aborted"           # the reference-gain trim's request
  "3 abort aborted"
  "4 1 quit aborted"         # its search
  "4 1 abort aborted"
  "4 2.5 quit aborted"       # the other setting's search
  "4 5 quit aborted store"   # the store of both settings' trims
  "4 5 abort aborted"
)
calibrate_two_boards=(
  "1 abort aborted"          # the shield request
  "2 abort aborted"          # the first board's 10 MOhm request
  "3 abort aborted"          # the second board's
  "4 6 quit aborted store"   # the first board's records stored
  "4 6 abort aborted"
  "4 14 quit aborted store"  # the second board's
  "4 14 abort aborted"
)
full_test_default=(
  "0 quit aborted"           # the question
  "0 abort aborted"
  "1 quit aborted"           # the shield request
  "1 abort aborted"
  "2 0.3 quit aborted"       # the shield checked
  "2 0.3 abort aborted"
  "2 quit aborted"           # the External Test dialog
  "2 abort aborted"
  "3 1 quit aborted"         # the connection tests
  "3 3 quit aborted"
  "3 1 abort aborted"
  "3 3 abort aborted"
  "3 quit aborted"           # the cables removed
  "3 abort aborted"
  "4 5 quit aborted"         # the multiplexer
  "4 30 quit aborted"        # the current monitor, filter 2
  "4 70 quit aborted"        # the integrator, the stimulus path
  "4 130 quit aborted"       # C-fast and C-slow
  "4 30 abort aborted"
  "4 130 abort aborted"
  "4 quit aborted"           # the 0.5 GOhm position
  "4 abort aborted"
  "5 5 quit aborted"         # the current clamp's tracking
  "5 5 abort aborted"
  "5 quit aborted"           # the 10 MOhm position
  "5 abort aborted"
  "6 1 quit aborted"         # its check
  "6 2.9 quit aborted"       # the probe's input gain
  "6 3.1 quit aborted"
  "6 2.9 abort aborted"
  "6 quit aborted"           # the shield request
  "6 abort aborted"
  "7 2 quit aborted"         # the probe's offsets, test capacitors
  "7 10 quit aborted"        # its noise
  "7 10 abort aborted"
  "7 quit complete"          # the status alert
  "7 abort complete"
  "8 3 quit complete"        # the re-initialisation
  "8 quit -"                 # "Amplifier re-initialized!"
)
full_test_selector=(
  "0 quit aborted"           # all or the active probe
  "0 abort aborted"
  "2 abort aborted"          # the External Test dialog
  "3 2 abort aborted"        # the connection tests
  "4 70 quit aborted"        # the board's tests
  "6 2.9 quit aborted"       # the first probe's input gain
  "6 2.9 abort aborted"
  "7 10 quit aborted"        # its probe tests
  "7 quit aborted"           # the second probe's 10 MOhm request
  "7 abort aborted"
  "8 0.5 quit aborted"       # its input gain
  "8 0.5 abort aborted"
  "9 8 quit aborted"         # its probe tests
  "9 8 abort aborted"
  "9 quit complete"          # the status alert
)
full_test_letter_y=(
  "2 abort aborted"          # the External Test dialog
  "7 10 quit aborted"        # the probe's noise
  "7 quit aborted"           # the reference-gain trim's request
  "7 abort aborted"
  "8 0.3 quit aborted"       # its search
  "8 0.3 abort aborted"
)
full_test_two_boards=(
  "0 abort aborted"          # all or the active amplifier
  "2 abort aborted"          # the first board's External Test dialog
  "8 1 quit aborted"         # the re-initialisation after its status
  "8 1 abort aborted"
  "8 quit aborted"           # its "Amplifier re-initialized!"
  "8 abort aborted"
  "9 0.5 quit aborted"       # the second board prepared
  "10 abort aborted"         # its External Test dialog
)

# ---- One moment ------------------------------------------------------------------

# The first line of the alert that ends a full test cut short by the quit
# or the key ("aborted"), or one whose test was complete ("complete"), as a
# pattern: the test's first notebook line, "Testing the TLV4_USB ...",
# joined with its last.
full_test_end() {
  local word
  case "$1 $2" in
    "quit aborted") word='Aborted: the program quits\.' ;;
    "abort aborted") word='Aborted\.' ;;
    "quit complete") word='Complete: the program quits\.' ;;
    "abort complete") word='Complete: the run ends here\.' ;;
  esac
  echo "Testing the .+ \.\.\. $word"
}

# The alerts a run may show after the quit or the key, as patterns: none
# that names a fault or asks for anything.
allowed_after() {
  printf '%s\n' "Calibration failed - Aborted" "Calibration aborted\." \
    "$(full_test_end "$1" aborted)" "$(full_test_end "$1" complete)"
}

# The first line of each alert, dialog or file chooser the log shows: its
# buttons' line ends it; a dialog's answer and a chooser's choice follow on
# lines of their own.
shown_titles() {
  tr -d '\000' <"$1" | awk '
    BEGIN { start = 1 }
    /^mereth: / { next }
    start && / -> / { next }
    start && $0 != "" { title = $0; start = 0 }
    /^  \[/ { print title; start = 1 }'
}

# The records written after the quit that no store under way at the quit
# wrote: a position's store writes its scale records, then its C-fast
# table, each file named by the position after the record's kind; a store
# of the position before the quit that got to its C-fast table is over. A
# Y board's trims are a store of their own after it, of its two scale
# records: on a chip one that began before the quit (its last record then
# no C-fast table) goes on with its extended record, and a standard one
# after the quit begins a store. "After the quit" is after the snapshot
# the program wrote as it took the quit (or the key), which it does within
# answer_bound of the quit's time: a store that begins later than that
# began after the operator's request.
late_stores() {
  local home="$1" began="$2" quit="$3" file name position last
  while IFS= read -r file; do
    name="$(basename "$file")"
    case "$name" in
      EEPROM_*.bak) position="${name#EEPROM_*_}"; position="${position%_*-*-*_*.bak}" ;;
      SCALE-* | CFAST-*) position="${name#*-}" ;;
      *) continue ;;
    esac
    last="$(find "$home" -maxdepth 1 -newer "$began" ! -newer "$quit" \
              \( -name "EEPROM_*_${position}_*.bak" -o -name "SCALE-$position" -o -name "CFAST-$position" \) \
              -printf '%T@ %f\n' | sort -n | tail -n 1)"
    if [[ -z "$last" || "$last" == *CFast* || "$last" == *CFAST* || "$name" == EEPROM_Scale_* ]]; then
      echo "$name"
    fi
  done < <(find "$home" -maxdepth 1 -newer "$quit" -type f)
}

# The saved notebook after the abort key: the run's word on it ends the
# notebook as it ends the run's last alert ("Calibration aborted." and what
# the calibration kept, a sentence a line, each broken where the window is
# too narrow for it; the full test's "   ... Aborted." where the alert
# says "Testing the TLV4_USB ... Aborted.", with "complete" that the run
# ends after the complete test), no failure, and no step begun after the
# key was taken.
notebook_after_abort() {
  local notebook="$1" last="$2" alert="$3" final outcome taken kept
  final="$(grep -v '^[[:space:]]*$' "$notebook" | tail -n 1)"
  outcome="$(grep -n -x 'Calibration aborted\.' "$notebook" | tail -n 1 | cut -d: -f1)"
  taken="$(grep -n 'Abort taken' "$notebook" | tail -n 1 | cut -d: -f1)"
  if [[ -n "$outcome" && "${taken:-0}" -lt "$outcome" ]]; then
    kept="$(tail -n +$((outcome + 1)) "$notebook" | grep -v '^[[:space:]]*$' | tr '\n' ' ')"
    local none="No new records stored: every position keeps its records of before\. "
    local untrimmed="New records stored without their reference-gain trims: [^.]*\. "
    local some="(New records stored whole: [^.]*\. ($untrimmed)?|$untrimmed)(Every other position keeps its records of before\. )?"
    [[ "$kept" =~ ^($none|$some)$ ]] || echo "what the calibration kept does not end it: \"$kept\""
  elif [[ "$alert" == "Testing the "* ]]; then
    [[ "$final" == "   ... ${alert#* ... }" ]] || echo "its last line does not say what the alert says: \"$final\""
  else
    echo "its last line does not say the run was aborted: \"$final\""
  fi
  if [[ "$last" == complete ]]; then
    [[ "$final" == "   ... Complete: the run ends here." ]] ||
      echo "its last line does not say the run ends after the complete test: \"$final\""
  fi
  grep -E 'failed!|FAILED' "$notebook" | sed 's/^/a failure: /' || true
  sed -n '/Abort taken/,$p' "$notebook" |
    grep -E 'Calibrating \.\.\.|Calibrating VpOffset\.\.\.|Generating CFast Table \.\.\.|Calibrating RefGainTrimDac\.\.\.|Testing the ' |
    sed 's/^/begun after the key: /' || true
}

# moment PART NUMBER "CASE": plays it on a copy of the base folders (the
# calibrated board's, or for Initialize the new board's); prints what it
# saw, and a failure with the log's end.
moment() {
  local part="$1" number="$2" plan="$3" answered seconds how last mark expected dir log status=0 ended took
  local limit="$bound"
  read -r answered seconds how last mark <<<"${plan%%|*}"
  expected="${plan#*|}"
  [[ "$expected" != "$plan" ]] || expected=""
  if [[ "$seconds" == quit || "$seconds" == abort ]]; then mark="$last"; last="$how"; how="$seconds"; seconds=""; fi
  [[ "$mark" != store ]] || limit="$store_bound"
  dir="$out/$part.$number"
  mkdir -p "$dir/home" "$dir/state"
  [[ "$part" == initialize ]] || cp -r "$out/base/home" "$out/base/state" "$dir/"
  log="$dir/log"
  {
    begin
    answers "$answered"
    if [[ -z "$seconds" ]]; then printf 'await\nwait 1\n'; else printf 'wait %s\n' "$seconds"; fi
    if [[ "$how" == quit ]]; then
      printf 'snapshot %s\nquit\n' "$dir/quit.png"
    else
      # The run's alerts after the key answered, the notebook saved.
      printf 'snapshot %s\nkey q\n' "$dir/quit.png"
      answers 3
      printf 'await\nsnapshot %s\n' "$dir/ended.png"
      save_notebook
      printf 'await\nquit\n'
    fi
  } >"$dir/script"
  touch "$dir/began"
  sleep 0.01
  MERETH_UI_SCRIPT="$dir/script" MERETH_HOME="$dir/home" MERETH_SIM_STATE="$dir/state" \
    timeout 120 "$mereth" >"$log" 2>&1 || status=$?
  ended=$EPOCHREALTIME
  local what="$part $number ($plan)"
  fail() { echo "$what: $1"; tr -d '\000' <"$log" | tail -n 20; return 1; }
  ((status == 0)) || { fail "mereth ended with $status"; return 1; }
  # The program's own clock runs minutes of waiting in moments of real time.
  local clock taken
  clock="$(tr -d '\000' <"$log" | sed -n "s/^mereth: ended \([0-9.]*\) s after the script's quit$/\1/p" | tail -n 1)"
  [[ -n "$clock" ]] || { fail "the log does not say when it ended"; return 1; }
  if [[ "$how" == quit ]]; then
    taken="$(tr -d '\000' <"$log" | sed -n "s/^mereth: took the script's quit \([0-9.]*\) s after its time$/\1/p" | tail -n 1)"
    awk -v t="$taken" -v b="$answer_bound" 'BEGIN { exit !(t != "" && t <= b) }' ||
      { fail "took the quit ${taken:-?} s of its clock after its time"; return 1; }
  fi
  [[ -e "$dir/quit.png" ]] || { fail "the script never reached its moment"; return 1; }
  if [[ "$how" == abort ]]; then
    [[ -e "$dir/ended.png" ]] || { fail "the run never ended"; return 1; }
    ended="$(stat -c %.6Y "$dir/ended.png")"
  fi
  took="$(awk -v a="$(stat -c %.6Y "$dir/quit.png")" -v b="${ended/,/.}" 'BEGIN { printf "%.2f", b - a }')"
  awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t <= b) }' || { fail "ended $took s after it"; return 1; }
  awk -v t="$clock" -v b="$limit" 'BEGIN { exit !(t <= b) }' ||
    { fail "ended $clock s of the program's clock after the quit"; return 1; }
  # The titles shown after it: from the request the quit answered, else
  # after the answered ones.
  local titles after skip="$answered" title final
  titles="$(shown_titles "$log")"
  if [[ -z "$seconds" ]]; then
    [[ -n "$(sed -n "$((skip + 1))p" <<<"$titles")" ]] || { fail "no request when the quit came"; return 1; }
    skip=$((skip + 1))
  fi
  after="$(tail -n +$((skip + 1)) <<<"$titles")"
  while IFS= read -r title; do
    [[ -z "$title" ]] && continue
    grep -qxE -f <(allowed_after "$how") <<<"$title" || { fail "shown after it: \"$title\""; return 1; }
  done <<<"$after"
  if [[ -n "$expected" ]] && ! grep -qxF -- "$expected" <<<"$after"; then
    fail "not shown after it: \"$expected\""; return 1
  fi
  final="$(tail -n 1 <<<"$after")"
  local ends="Calibration aborted\."
  case "$last" in
    aborted | complete)
      [[ "$part" != full_test ]] || ends="$(full_test_end "$how" "$last")"
      grep -qxE -- "$ends" <<<"$final" || { fail "its last alert: \"$final\""; return 1; } ;;
    -) if [[ -n "$after" ]]; then fail "an alert after it: \"$final\""; return 1; fi ;;
  esac
  if [[ "$how" == abort ]]; then
    local notebook wrong
    notebook="$(compgen -G "$dir/home/Notebook_*.txt" | head -n 1 || true)"
    [[ -n "$notebook" ]] || { fail "no notebook saved"; return 1; }
    tr -d '\000' <"$notebook" >"$dir/notebook"
    wrong="$(notebook_after_abort "$dir/notebook" "$last" "$final")"
    [[ -z "$wrong" ]] || { fail "the notebook: $wrong"; tail -n 15 "$dir/notebook"; return 1; }
  fi
  local late
  late="$(late_stores "$dir/home" "$dir/began" "$dir/quit.png")"
  [[ -z "$late" ]] || { fail "stored after it: $late"; return 1; }
  echo "$what: ended after $took s ($clock s of its clock after the quit)"
  rm -rf "$dir"
}

# ---- The base and the runs -------------------------------------------------------

runs=()
for part in "${parts[@]}"; do
  declare -n moments="${part}_${rack}"
  for number in "${!moments[@]}"; do runs+=("$part $number ${moments[number]}"); done
  unset -n moments
done
((${#runs[@]} > 0)) || { echo "$usage"; exit 2; }
if [[ "${runs[*]}" == *calibrate* || "${runs[*]}" == *full_test* ]]; then
  # A calibrated board: Initialize (a new board: Cancel), Calibrate.
  mkdir -p "$out/base/home" "$out/base/state"
  { initialize; part=initialize answers "${#missing[@]}"
    calibrate_menu 30; answers "$calibration_requests"; printf 'await\nquit\n'
  } >"$out/base/script"
  MERETH_UI_SCRIPT="$out/base/script" MERETH_HOME="$out/base/home" MERETH_SIM_STATE="$out/base/state" \
    "$mereth" >"$out/base/log" 2>&1 || true
  grep -qF "Calibration successful." "$out/base/log" ||
    { echo "the calibrated board's calibration failed"; tail -n 20 "$out/base/log"; exit 1; }
fi
failed=0
running=0
for run in "${!runs[@]}"; do
  read -r part number plan <<<"${runs[run]}"
  moment "$part" "$number" "$plan" >"$out/result.$run" 2>&1 &
  if ((++running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
for run in "${!runs[@]}"; do cat "$out/result.$run"; done
((failed == 0)) || { echo "quit_anywhere $rack: failed"; exit 1; }
echo "quit_anywhere $rack: ${#runs[@]} moments, done"
