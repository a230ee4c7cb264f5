#!/usr/bin/env bash
# What the README tells a new user holds in the program as it is:
#   settings  the settings table names exactly the MERETH_ variables the
#             program's code reads, and the quit key as the menus name it
#   whole_job the whole-job command runs the whole-job script as written
#             and it does the whole job on the default rack; with one of
#             Calibrate's Returns left out it ends with exit status 3,
#             naming the step; the three-board rack file is taken, the PK
#             518's serves the PK 518 at every Initialize, and every
#             excerpt of the headless log the README quotes is what the
#             program writes
# usage: readme.sh ROOT settings | readme.sh ROOT whole_job MERETH
set -euo pipefail
root="$1" which="$2"
readme="$root/README.md"

# The text of the fenced block that follows the line naming FILE.
block() {
  awk -v name="$1" '
    index($0, name) && !seen { seen = 1; next }
    seen && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}

# shows LOG TEXT: the log holds the lines of TEXT in a row, as written.
shows() {
  local log="$1" text="$2"
  [[ -n "$text" ]] || { echo "the README quotes nothing here"; exit 1; }
  if ! python3 - "$log" "$text" <<'PY'
import sys
log = open(sys.argv[1], errors="replace").read()
sys.exit(0 if sys.argv[2] + "\n" in log else 1)
PY
  then
    echo "the README quotes what the program does not write:"; echo "$text"
    echo "--- the log:"; cat "$log"; exit 1
  fi
}

settings() {
  local table code
  table="$(awk '/^## Settings/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
           grep -oE '^\| `MERETH_[A-Z0-9_]+`' | grep -oE 'MERETH_[A-Z0-9_]+' | sort -u)"
  code="$(cd "$root" && grep -rhoE '"MERETH_[A-Z0-9_]+"' --include='*.cpp' --include='*.h' \
            --exclude-dir=tests --exclude-dir=fuzz --exclude-dir=bench --exclude-dir=build . |
          tr -d '"' | sort -u)"
  if [[ "$table" != "$code" ]]; then
    echo "the README's settings table and the code differ (< table, > code):"
    diff <(echo "$table") <(echo "$code") || true
    exit 1
  fi
  # The window's menus name the command key by the key Linux programs use.
  grep -qF 'kCommandPrefix = "Ctrl+"' "$root/platform/MenuDraw.cpp" ||
    { echo "the menus no longer name the command key Ctrl+"; exit 1; }
  if grep -nE 'Cmd-|Command-' "$readme"; then echo "the README names a key the menus call Ctrl+"; exit 1; fi
  grep -qF 'Ctrl+Q' "$readme" || { echo "the README does not name the quit key"; exit 1; }
}

whole_job() {
  local mereth="$1" log
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
  unset MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY MERETH_UI_HEADLESS MERETH_HARDWARE
  export MERETH_HOME="$out/home" MERETH_SIM_STATE="$out/state"
  block whole-job.steps >"$out/whole-job.steps"
  [[ -s "$out/whole-job.steps" ]] || { echo "no whole-job script in the README"; exit 1; }
  log="$out/whole-job.log"
  # The README's command as written, in the test's folders.
  block "run it with:" | sed -e "s|/tmp/mereth-home|$MERETH_HOME|g" -e "s|/tmp/mereth-state|$MERETH_SIM_STATE|g" \
      -e "s|build/release/calibration/mereth|$mereth|" >"$out/command.sh"
  grep -qF "$mereth" "$out/command.sh" || { echo "no whole-job command in the README"; exit 1; }
  (cd "$out" && bash "$out/command.sh") >"$log" 2>&1 || { tail -40 "$log"; echo "the whole-job command failed"; exit 1; }
  for shown in "^Calibration successful\.$" "^ +Amplifier: +OK$" "^ +Probe: +OK$" "^ +Connections: +OK$"; do
    grep -qE -- "$shown" "$log" || { tail -40 "$log"; echo "not shown: $shown"; exit 1; }
  done
  for file in Selftest.txt Selftest.pdf; do
    [[ -s "$MERETH_HOME/$file" ]] || { echo "missing: $file"; exit 1; }
  done
  compgen -G "$MERETH_HOME/Notebook_*.txt" >/dev/null || { echo "the notebook was not saved"; exit 1; }
  shows "$log" "$(block "The question before a calibration:")"
  shows "$log" "  [2 Abort] [[4 Continue]] -> Continue"
  # The same script with Calibrate's last Return left out: the run fails,
  # naming the step, where the request still waits.
  awk '/^await main / { calibrate = $0 == "await main Calibrate"; returns = 0 }
       calibrate && $0 == "key return" && ++returns == 4 { next }
       { print }' "$out/whole-job.steps" >"$out/missing.steps"
  [[ "$(grep -c . "$out/missing.steps")" == $(($(grep -c . "$out/whole-job.steps") - 1)) ]] ||
    { echo "no Return of Calibrate left out"; exit 1; }
  local status=0
  MERETH_UI_SCRIPT="$out/missing.steps" MERETH_HOME="$out/missing/home" MERETH_SIM_STATE="$out/missing/state" \
      "$mereth" >"$log" 2>&1 || status=$?
  [[ $status == 3 ]] || { tail -40 "$log"; echo "one Return missing: exit status $status, not 3"; exit 1; }
  grep -qxF 'mereth: script: "Calibrate" lacks an answer: a request still waited when "Full Test" came' "$log" ||
    { tail -40 "$log"; echo "one Return missing: the step is not named where the run fell apart"; exit 1; }
  [[ "$(tail -n 1 "$log")" == "$(block "its last line,")" ]] ||
    { tail -40 "$log"; echo "one Return missing: the last line is not the README's"; exit 1; }
  # The notebook saved twice under its name, by the file chooser (File >
  # Save As...) and by Notebook > Save: each asks the second time.
  printf 'wait 2\n' >"$out/save.steps"
  for _ in 1 2; do printf 'move 88 10\ndown\nmove 100 46\nup\nawait\nkey return\nawait\n' >>"$out/save.steps"; done
  # Cancel at the question, then at the chooser that opens again.
  printf 'item 1\nawait\nitem 2\n' >>"$out/save.steps"
  MERETH_UI_SCRIPT="$out/save.steps" "$mereth" >"$log" 2>&1 || { cat "$log"; echo "the notebook's save as failed"; exit 1; }
  shows "$log" "  [[1 Cancel]] [2 Replace]"
  printf 'wait 2\n' >"$out/save.steps"
  for _ in 1 2; do printf 'move 185 10\ndown\nmove 200 30\nup\nawait\n' >>"$out/save.steps"; done
  printf 'item 2\n' >>"$out/save.steps"
  MERETH_UI_SCRIPT="$out/save.steps" "$mereth" >"$log" 2>&1 || { cat "$log"; echo "the notebook's save failed"; exit 1; }
  shows "$log" "  [[2 Cancel]] [3 Replace] -> Cancel"
  # Two racks of one board: the unit identification before the External
  # Test, answered as the README says.
  printf 'racks = 2\nanalog = false\n' >"$out/two.rack"
  rm -rf "$MERETH_HOME" "$MERETH_SIM_STATE"
  cat >"$out/identify.steps" <<STEPS
wait 2
click 295 78
await
item 3
await
move 260 10
down
move 275 46
up
await
key return
await
key return
await
item 2
await
key return
await
quit
STEPS
  MERETH_SIM_RACK="$out/two.rack" MERETH_UI_SCRIPT="$out/identify.steps" "$mereth" >"$log" 2>&1 ||
    { cat "$log"; echo "the full test on two racks failed"; exit 1; }
  shows "$log" "$(block 'External Test:' | sed -n '/^Identify Amplifier Unit$/,$p')"
  grep -qF -- " -> 2 Continue" "$log" || { cat "$log"; echo "item 2 did not continue"; exit 1; }
  grep -qF -- "External Test: 1. Amplifier" "$log" || { cat "$log"; echo "no External Test after the identification"; exit 1; }

  block three-boards.rack >"$out/three-boards.rack"
  [[ -s "$out/three-boards.rack" ]] || { echo "no rack file in the README"; exit 1; }
  printf 'wait 2\nquit\n' >"$out/quit.steps"
  MERETH_SIM_RACK="$out/three-boards.rack" MERETH_UI_SCRIPT="$out/quit.steps" "$mereth" >"$log" 2>&1 ||
    { cat "$log"; echo "the README's rack file was refused"; exit 1; }

  # The PK 518's rack file serves the PK 518: chosen in the main dialog,
  # Initialize, Repeat at the new board's missing records, Cancel, and
  # Initialize again read the board each time.
  block pk518.rack >"$out/pk518.rack"
  [[ -s "$out/pk518.rack" ]] || { echo "no PK 518 rack file in the README"; exit 1; }
  rm -rf "$MERETH_HOME" "$MERETH_SIM_STATE"
  printf 'wait 2\nmove 75 78\ndown\nmove 75 142\nup\nwait 1\nclick 295 78\nawait\nitem 4\nawait\nitem 3\n' \
      >"$out/pk518.steps"
  printf 'await\nwait 1\nclick 295 78\nawait\nitem 3\n' >>"$out/pk518.steps"
  MERETH_SIM_RACK="$out/pk518.rack" MERETH_UI_SCRIPT="$out/pk518.steps" "$mereth" >"$log" 2>&1 ||
    { cat "$log"; echo "the PK 518 on the README's rack file failed"; exit 1; }
  if [[ "$(grep -c "^Board 1: Reading Scale from EEPROM failed" "$log")" != 3 ]] ||
     grep -qE "NOT responding|Cannot read" "$log"; then
    cat "$log"; echo "the README's PK 518 rack does not serve the PK 518"; exit 1
  fi
}

case "$which" in
  settings) settings ;;
  whole_job) whole_job "$3" ;;
  *) echo "usage: readme.sh ROOT settings | readme.sh ROOT whole_job MERETH"; exit 2 ;;
esac
