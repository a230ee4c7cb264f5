#!/usr/bin/env bash
# However it is asked to (its script running out, the quit request,
# SIGTERM, Ctrl+Q), mereth ends within a few seconds of the request: while
# a loop that asks the operator again waits for an answer, at a file
# chooser's question whether to replace a file, during a measurement and
# during a store to the EEPROM; with 0, but with 3 where its script ran
# out while a request waited, which it says; a second SIGTERM ends it at
# once, by the signal. A script that runs out during a TLV 6 firmware
# upload ends the program with 0 once the upload has ended. Afterwards the
# log holds the alert it was asked at at most twice, no temporary file is
# left, and the next start reads the boards' records as they were or as
# stored, whole.
# usage: mereth_quit.sh MERETH SELFTEST_DATA_DIR
set -euo pipefail
mereth="$1" data="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# The quit's bound in seconds of real time, from the request to the end.
bound=5
export MERETH_UI_SCRIPT="$out/script"

# The racks: every line reads 0 V (the head stage seems loaded, no switch
# position of the model circuit is ever found), or the analog model.
printf 'analog = false\n' >"$out/digital.rack"
printf 'analog = true\n' >"$out/analog.rack"

# Initialize without records ("Cancel"), then item Y of the Calibrate menu.
menu() {
  printf 'wait 2\nclick 295 78\nwait 2\nitem 3\nwait 2\nmove 260 10\ndown\nmove 275 %s\nwait 1\nup\n' "$1"
}
calibrate="$(menu 30)"
full_test="$(menu 46)"
# Each answer comes once the program waits for it: keys that are due arrive
# while it works, as typed-ahead keys do in the window.
answer() { printf 'await\nwait 1\n%s\n' "$@"; }
# The marker is taken at the request: once the program waits for it.
marker="await
wait 1
snapshot $out/request.png"
# The request by each of the ways: the script ends, the quit event, SIGTERM
# and Ctrl+Q (the program waits for a step that never comes).
runs_out="$marker"
quit_step="$marker
quit"
sigterm="$marker
wait 1000000000
key a"
cmd_q="$marker
key q cmd
wait 1000000000
key a"
# The quit event where the script does not run out after it.
quit_event="$marker
quit
wait 1000000000
key a"

# fresh RACK [FILE...]: a new state and program folder, with the range file
# and the tell-tale files named.
fresh() {
  rm -rf "$out/state" "$out/home"
  mkdir -p "$out/home"
  export MERETH_SIM_RACK="$out/$1.rack" MERETH_SIM_STATE="$out/state" MERETH_HOME="$out/home"
  # The range file under the program's version's name.
  sed 's/^Version .*/Version 9.8/' "$data/Selftest_cc_true.TLV" >"$out/home/Selftest_9x8.TLV"
  shift
  for file in "$@"; do touch "$out/home/$file"; done
}

microseconds() { echo "${EPOCHREALTIME/[.,]/}"; }

# taken PID: returns as soon as the process has taken SIGTERM off its
# pending set (or is gone). A second signal sent while the first is still
# pending merges with it: on a loaded machine two kills in a row often
# reach the program as one. The status is read with builtins only, so that
# the next kill follows within a millisecond or two.
taken() {
  local key value pending
  while true; do
    pending=""
    while IFS=$'\t' read -r key value; do
      [[ "$key" == "ShdPnd:" ]] && { pending="$value"; break; }
    done <"/proc/$1/status" 2>/dev/null || return 0
    [[ -n "$pending" ]] && (((16#$pending & (1 << 14)) != 0)) || return 0
  done
}

# quits NAME HOW ALERT [SAID]: plays $out/script, the request sent when
# the script's marker is taken (HOW: runs_out, quit_step, quit_event,
# cmd_q, sigterm, or sigterm_twice, which ends the program by the signal
# at once); checks the
# end, the log (which holds the line SAID, where given) and the files.
quits() {
  local name="$1" how="$2" alert="$3" said="${4:-}" pid start status=0 expected=0
  second_late=0
  rm -f "$out/request.png"
  "$mereth" >"$out/$name.log" 2>&1 &
  pid=$!
  for ((tries = 0; tries < 1200; ++tries)); do
    [[ -e "$out/request.png" ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -e "$out/request.png" ]]; then
    echo "$name: the script never reached its request"; kill -KILL "$pid" 2>/dev/null || true
    tail -n 30 "$out/$name.log"; exit 1
  fi
  start=$(microseconds)
  case "$how" in
    # Running out at a request lost the request's answer.
    runs_out) expected=3 ;;
    sigterm) kill -TERM "$pid" ;;
    sigterm_twice)
      expected=$((128 + 15))
      kill -TERM "$pid"; taken "$pid"
      kill -TERM "$pid" 2>/dev/null || second_late=1 ;;
  esac
  while kill -0 "$pid" 2>/dev/null; do
    if (($(microseconds) - start > bound * 1000000)); then
      echo "$name: still running $bound s after the request"; kill -KILL "$pid"
      tail -n 30 "$out/$name.log"; exit 1
    fi
    sleep 0.05
  done
  wait "$pid" || status=$?
  echo "$name: ended $((($(microseconds) - start) / 1000)) ms after the request"
  if ((second_late && status == 0)); then
    echo "$name: ended before the second signal came; once more"; return
  fi
  if ((status != expected)); then
    echo "$name: ended with $status"; tail -n 30 "$out/$name.log"; exit 1
  fi
  local shown
  shown=$(grep -c -- "$alert" "$out/$name.log" || true)
  if ((shown == 0 || shown > 2)); then
    echo "$name: \"$alert\" shown $shown times"; tail -n 30 "$out/$name.log"; exit 1
  fi
  if [[ "$how" == runs_out ]] && ! tr -d '\000' <"$out/$name.log" | grep -qxF -- \
       "mereth: script: the steps ran out while a request waited"; then
    echo "$name: the log does not say the steps ran out at a request"; tail -n 30 "$out/$name.log"; exit 1
  fi
  if [[ -n "$said" ]] && ! tr -d '\000' <"$out/$name.log" | grep -qxF -- "$said"; then
    echo "$name: the log does not say \"$said\""; tail -n 30 "$out/$name.log"; exit 1
  fi
  if find "$out/home" -name '*_temp*' | grep -q .; then
    echo "$name: temporary files left:"; find "$out/home" -name '*_temp*'; exit 1
  fi
  records_whole "$name"
}

# aborted NAME [ALERT]: the run ended without its status, the alert with
# its Abort.
aborted() {
  if grep -qF 'Status of' "$out/$1.log"; then
    echo "$1: the run went on to its status"; tail -n 30 "$out/$1.log"; exit 1
  fi
  if [[ -n "${2:-}" ]] && ! grep -A1 -F -- "$2" "$out/$1.log" | grep -qF -- '-> Abort'; then
    echo "$1: \"$2\" was not answered with Abort"; tail -n 30 "$out/$1.log"; exit 1
  fi
}

# records_whole NAME: the next start reads every record of the boards,
# whether the run stored it or not; only missing ones may be reported.
records_whole() {
  printf 'wait 2\nclick 295 78\nawait\nquit\n' >"$out/script"
  "$mereth" >"$out/$1.next.log" 2>&1
  if grep -i -e 'failed' -e 'error' "$out/$1.next.log" | grep -v 'is empty\|No SCALE file loaded\|No CFAST file loaded'; then
    echo "$1: the records are no longer whole"; exit 1
  fi
}

# The head stage's leak check asks again after each "Retry".
fresh digital
printf '%s\n%s\n%s\n' "$calibrate" "$(answer 'item 1' 'item 4')" "$runs_out" >"$out/script"
quits head_stage runs_out 'something connected to the head stage'

# The full test asks for the 0.5 GOhm position again after each "Continue".
fresh digital
full_test_to_switch="$full_test
$(answer 'item 1' 'item 4' 'key return' 'item 3' 'item 1')"
printf '%s\n%s\n' "$full_test_to_switch" "$quit_step" >"$out/script"
quits model_circuit quit_step '0.5 GOhm position'

# Ctrl+Q in that alert, and in the "External Test" dialog of the program's
# dialog loop, is the same request: the full test is aborted.
fresh digital
printf '%s\n%s\n' "$full_test_to_switch" "$(answer "$cmd_q")" >"$out/script"
quits model_circuit_cmd_q cmd_q '0.5 GOhm position'
aborted model_circuit_cmd_q '0.5 GOhm position'
fresh digital
printf '%s\n%s\n%s\n' "$full_test" "$(answer 'item 1' 'item 4')" "$(answer "$cmd_q")" >"$out/script"
quits external_test_cmd_q cmd_q 'RV4 Model Circuit shortly'
aborted external_test_cmd_q

# At a file chooser's question whether to replace a file of the name, the
# quit ends the chooser with its question (the chooser does not take the
# question's end for a Cancel and ask again): Save Protocol onto the
# Selftest.txt there, Print Protocol File to the Selftest.pdf there (the
# protocol file chosen, the page set-up and the print dialogs answered,
# the name typed).
save_protocol="$(menu 158)
$(answer 'item 1')"
print_protocol="$(menu 174)
$(answer 'click 150 95' 'key return' 'item 1' 'item 1' 'type Selftest.pdf' 'item 1')"
for chooser in save_protocol print_protocol; do
  for how in quit_event cmd_q sigterm; do
    fresh digital Selftest.txt Selftest.pdf
    printf '%s\n%s\n' "${!chooser}" "${!how}" >"$out/script"
    quits "${chooser}_replace_$how" "$how" 'already exists. Do you want to replace it?'
  done
done

# The re-initialisation after the full test and after a calibration asks
# again after each "Repeat" while the records are missing.
fresh digital
printf '%s\n%s\n%s\n' "$full_test_to_switch" "$(answer 'item 2' 'item 2')" "$runs_out" >"$out/script"
quits reinit_full_test runs_out 'Reading CFast table from EEPROM failed'
fresh digital
printf '%s\n%s\n%s\n' "$calibrate" "$(answer 'item 1' 'item 4' 'item 3')" "$(answer "$sigterm")" >"$out/script"
quits reinit_calibration sigterm 'Reading CFast table from EEPROM failed'

# A calibration on the analog rack, measuring.
fresh analog
printf '%s\n%s\n%s\n' "$calibrate" "$(answer 'item 1' 'item 4')" "wait 20
$sigterm" >"$out/script"
quits measurement sigterm 'Calibrate the TLV4_USB'

# A SIGTERM while the full test measures, after the cables are out: the
# test is aborted, and the log says so as the notebook does. The range
# file is the one the program ships, whose limits the simulated cables
# pass.
fresh analog
rm "$out/home/Selftest_9x8.TLV"
printf '%s\n%s\n%s\n' "$full_test" "$(answer 'item 1' 'item 4' 'key return' 'key return')" "wait 30
snapshot $out/request.png
wait 1000000000
key a" >"$out/script"
quits full_test_measuring sigterm 'Please, remove now all BNC-cables.' \
  'Testing the TLV4_USB ... Aborted: the program quits.'

# A second SIGTERM does not wait for the orderly end. The orderly end takes
# milliseconds: where it came first, nothing was shown and the run is made
# again.
for ((attempt = 1; attempt <= 5; ++attempt)); do
  fresh analog
  printf '%s\n%s\n%s\n' "$calibrate" "$(answer 'item 1' 'item 4')" "wait 20
$sigterm" >"$out/script"
  quits measurement_sigterm_twice sigterm_twice 'Calibrate the TLV4_USB'
  ((second_late)) || break
done
((!second_late)) || { echo "measurement_sigterm_twice: the second signal never came in time"; exit 1; }

# A dry run stores the default records when told to; the quit comes as it
# stores them.
fresh analog TlvTest.Off
printf '%s\n%s\n%s\n' "$calibrate" "$(answer 'item 1' 'item 4' 'item 2')" "$quit_step" >"$out/script"
quits store quit_step 'Store the default records anyway'

# A TLV 6 firmware file of 40 blocks: the header (identifier, format 203,
# version 1, header size 282, data size 1280, date, zeros, the sum of every
# byte as its checksum, two zeros) and the image.
tlv6_firmware() {
  local sum
  {
    printf 'TLV6-Firmware\x00\x00\x00\x00\x00'
    printf '\xcb\x00\x01\x00\x1a\x01\x00\x00\x00\x05\x00\x00'
    printf '01-Jan-2024\x00'
    head -c 234 /dev/zero
  } >"$out/header"
  head -c 1280 /dev/zero | tr '\0' 'Z' >"$out/image"
  sum=$(cat "$out/header" "$out/image" | od -An -v -tu1 | awk '{ for (i = 1; i <= NF; ++i) s += $i } END { print s }')
  {
    cat "$out/header"
    printf "$(printf '\\x%02x' $((sum & 255)) $((sum >> 8 & 255)) $((sum >> 16 & 255)) $((sum >> 24 & 255)) 0 0)"
    cat "$out/image"
  } >"$1"
}

# The TLV 6 in the type popup, Initialize, Calibrate > Upgrade Firmware,
# the file (after the range file in the chooser), Start; the script runs
# out during the upload, which outlasts the quit: no answer was lost.
fresh digital
tlv6_firmware "$out/home/Tlv6Firmware.TLV"
printf 'wait 2\nmove 75 78\ndown\nmove 60 126\nup\nwait 1\nclick 295 78\nawait\nmove 260 10\ndown\nmove 275 251\nup\nawait\nclick 140 110\nitem 1\nawait\nkey return\nwait 5\nsnapshot %s\n' \
  "$out/request.png" >"$out/script"
quits tlv6_upload runs_out_during_upload 'Uploading firmware was successful.'
