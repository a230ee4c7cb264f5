#!/usr/bin/env bash
# The program as scripts/run.sh starts it: no settings but a display-less
# session, a fresh home. It must come up on the default simulated rack,
# keep that rack's state in the home's state folder, offer to go on
# without records on Initialize (a new board has none) and end with 0.
# (run.sh itself builds a release tree first, too slow for a test.)
# usage: run_smoke.sh RUN_SH MERETH
set -euo pipefail
run_sh="$1" mereth="$2"
bash -n "$run_sh"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_SIM_STATE MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY XDG_STATE_HOME \
      MERETH_HOME XDG_DATA_HOME
export HOME="$out/home" MERETH_UI_HEADLESS=1 MERETH_UI_SCRIPT="$out/script"
mkdir -p "$HOME"

# Initialize, "Cancel" to the missing records, then quit.
cat >"$out/script" <<STEPS
wait 2
click 295 78
wait 2
click 320 217
wait 2
key q cmd
STEPS
(cd "$out" && "$mereth" "$@") >"$out/log" 2>&1 || { echo "mereth failed"; cat "$out/log"; exit 1; }
grep -q 'is empty' "$out/log" || { echo "no offer to go on without records"; cat "$out/log"; exit 1; }
grep -q -- '-> Cancel' "$out/log"
ls "$HOME/.local/state/mereth/"*.eeprom >/dev/null || { echo "no state kept in the home"; exit 1; }
[[ -d "$HOME/.local/share/mereth" ]] || { echo "no program folder in the home"; exit 1; }

# The same start with every path setting relative to the folder it is
# started in: the program works in its own folder, and each still means
# the start folder's.
start="$out/start"
mkdir -p "$start/volumes"
cp "$out/script" "$start/script"
printf 'boards_per_rack = 2\nanalog = false\n' >"$start/two.rack"
(cd "$start" && MERETH_HOME=home MERETH_SIM_STATE=state MERETH_SIM_RACK=two.rack MERETH_QRN55_VOLUMES=volumes \
   MERETH_UI_SCRIPT=script "$mereth" "$@") >"$out/log" 2>&1 || { echo "mereth failed on relative paths"; cat "$out/log"; exit 1; }
! grep -q 'refused' "$out/log" || { echo "the relative rack file was refused"; cat "$out/log"; exit 1; }
grep -q 'is empty' "$out/log" || { echo "no offer to go on without records"; cat "$out/log"; exit 1; }
ls "$start/state/"*.eeprom >/dev/null || { echo "no state kept in the relative state folder"; exit 1; }
[[ -f "$start/home/Selftest_9x8.TLV" ]] || { echo "no range file in the relative program folder"; exit 1; }
echo "mereth came up, initialised the default rack and ended, also on paths relative to where it started"
