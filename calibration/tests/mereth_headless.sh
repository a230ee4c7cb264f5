#!/usr/bin/env bash
# mereth headless, each run driven by a script of steps: the about box from
# menu 1, the main dialog, its type popup and the version box after
# Initialize on the default rack (their screens the golden ones), the
# ways to end the program, and the exit status of a script that falls
# apart. A run ended by its quit action never reaches
# the snapshot queued after it.
# usage: mereth_headless.sh MERETH PNG_EQUAL GOLDEN_DIR
set -euo pipefail
mereth="$1" png_equal="$2" golden="$3"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export MERETH_UI_SCRIPT="$out/script"
# The simulated hardware keeps its state here and the program its files,
# not in the home folder.
export MERETH_SIM_STATE="$out/state"
export MERETH_HOME="$out/home"

# run NAME: plays $out/script, expects exit 0 and no $out/late.png.
run() {
  if ! "$mereth" >"$out/$1.log" 2>&1; then
    echo "$1: mereth failed"; cat "$out/$1.log"; exit 1
  fi
  if [[ -e "$out/late.png" ]]; then
    echo "$1: mereth went on after its quit"; exit 1
  fi
}
late="wait 100
snapshot $out/late.png"

# Menu 1's title, its About item; the about box closed by a key; then
# File > Quit with the mouse.
cat >"$out/script" <<STEPS
wait 2
move 30 10
down
move 40 30
up
wait 1
snapshot $out/about.png
key a
wait 1
move 88 10
down
move 95 139
up
$late
STEPS
run about
if [[ "${MERETH_UPDATE_GOLDEN:-}" == 1 ]]; then
  cp "$out/about.png" "$golden/about_box.png"
fi
"$png_equal" "$out/about.png" "$golden/about_box.png"

# The main dialog as it starts, its type popup held open (released
# outside, so the type stays), then Initialize on the default rack: a new
# board without records, where "Cancel" goes on without them; then the
# Calibrate menu's version item and its box.
cat >"$out/script" <<STEPS
wait 2
snapshot $out/main.png
move 75 78
down
wait 1
snapshot $out/popup.png
move 600 400
up
wait 1
click 295 78
wait 2
click 320 217
wait 2
move 260 10
down
move 275 318
wait 1
up
wait 2
snapshot $out/version.png
item 1
wait 1
key q cmd
$late
STEPS
run main
grep -q 'Reading CFast table from EEPROM failed: is empty' "$out/main.log"
grep -q -- '-> Cancel' "$out/main.log"
for shot in main:main_dialog popup:type_popup version:version_box; do
  if [[ "${MERETH_UPDATE_GOLDEN:-}" == 1 ]]; then
    cp "$out/${shot%%:*}.png" "$golden/${shot##*:}.png"
  fi
  "$png_equal" "$out/${shot%%:*}.png" "$golden/${shot##*:}.png"
done

printf 'wait 2\nkey q cmd\n%s\n' "$late" >"$out/script"
run command_q

printf 'wait 2\nquit\n%s\n' "$late" >"$out/script"
run quit_request

printf 'wait 2\nopen %s/document.txt\nwait 1\nkey q cmd\n%s\n' "$out" "$late" >"$out/script"
run document

# A script of named steps whose answers and the program's requests fall
# apart (an answer missing, one left over), or whose steps run out while a
# request waits, ends with exit status 3: the place is told where it
# happened and the first again as the last line. One whose steps keep
# together, or that quits at a request, ends with 0 and no such line.
# Initialize on the default rack asks once: the new board has no records
# (Cancel, item 3).
while IFS='|' read -r name steps status told; do
  printf 'wait 2\n%b\n' "$steps" >"$out/script"
  code=0
  "$mereth" >"$out/$name.log" 2>&1 || code=$?
  [[ $code == "$status" ]] || { echo "$name: exit status $code, not $status"; cat "$out/$name.log"; exit 1; }
  if [[ -z $told ]]; then
    ! grep -aq '^mereth: script: ' "$out/$name.log" || { echo "$name: told"; cat "$out/$name.log"; exit 1; }
    continue
  fi
  grep -aqxF "mereth: script: $told" "$out/$name.log" || { echo "$name: not told: $told"; cat "$out/$name.log"; exit 1; }
  [[ "$(tail -n 1 "$out/$name.log")" == "mereth: exit status 3: the script and the program fell apart: $told" ]] ||
    { echo "$name: its last line does not say why"; cat "$out/$name.log"; exit 1; }
done <<'CASES'
answered|await main Initialize\nclick 295 78\nawait request Initialize\nitem 3\nawait main Quit\nkey q cmd|0|
missing|await main Initialize\nclick 295 78\nawait main Quit\nkey q cmd|3|"Initialize" lacks an answer: a request still waited when "Quit" came
spare|await main Initialize\nclick 295 78\nawait request Initialize\nitem 3\nawait request Initialize\nkey escape\nawait main Quit\nkey q cmd|3|an answer of "Initialize" is left over: no request waited for it
ran_out|await main Initialize\nclick 295 78\nawait request Initialize|3|"Initialize" lacks an answer: the steps ran out while a request waited
ran_out_unnamed|click 295 78\nawait|3|the steps ran out while a request waited
quit_at_request|await main Initialize\nclick 295 78\nawait request Initialize\nquit|0|
CASES

# Without a script and without a display the program ends at once.
unset MERETH_UI_SCRIPT
MERETH_UI_HEADLESS=1 "$mereth" >/dev/null 2>&1

# SIGTERM ends it like the quit request. The signal goes only once the
# script has begun, so the handler is in place however slowly a loaded
# machine starts the program.
export MERETH_UI_SCRIPT="$out/script"
printf 'snapshot %s/ready.png\nwait 1000000000\nkey a\n' "$out" >"$out/script"
"$mereth" >"$out/sigterm.log" 2>&1 &
pid=$!
for ((tries = 0; tries < 1200; ++tries)); do
  [[ -e "$out/ready.png" ]] && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
