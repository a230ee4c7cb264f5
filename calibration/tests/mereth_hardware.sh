#!/usr/bin/env bash
# MERETH_HARDWARE: "real" forbids every simulator, so that Initialize on a
# machine without hardware fails as it would there and no simulated state
# is made; a value that is neither "real" nor "simulated" stops the start.
# usage: mereth_hardware.sh MERETH
set -euo pipefail
mereth="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_SIM_RACK MERETH_ZRV_LIBRARY MERETH_TLV6_PORT MERETH_TLV6_VENDOR_ID
export MERETH_SIM_STATE="$out/state" MERETH_HOME="$out/home" MERETH_QRN55_VOLUMES="$out/volumes"
mkdir -p "$out/volumes"

# Initialize, "Cancel" to the failure, the notebook saved (Command-S), quit.
cat >"$out/script" <<STEPS
wait 2
click 295 78
wait 2
click 320 217
wait 2
key s cmd
wait 1
key q cmd
STEPS
MERETH_HARDWARE=real MERETH_UI_SCRIPT="$out/script" "$mereth" >"$out/log" 2>&1 ||
  { echo "mereth failed"; cat "$out/log"; exit 1; }
grep -q 'No Device. Please, check power and connections.' "$out/log" ||
  { echo "no failure for the missing hardware"; cat "$out/log"; exit 1; }
notebook=("$out/home"/Notebook_*.txt)
[[ -f "${notebook[0]}" ]] || { echo "the notebook was not saved"; cat "$out/log"; exit 1; }
if grep -E 'initialized|Simulated' "${notebook[0]}"; then
  echo "the notebook speaks of simulated or initialised hardware"; exit 1
fi
[[ ! -e "$out/state" ]] || { echo "simulated hardware made its state"; exit 1; }

# A value nobody can act on: refused before anything starts.
if MERETH_HARDWARE=simulator MERETH_HOME="$out/refused" MERETH_UI_HEADLESS=1 "$mereth" >"$out/log" 2>&1; then
  echo "a bad MERETH_HARDWARE was taken"; exit 1
else
  status=$?
fi
[[ $status -eq 2 ]] || { echo "exit status $status, not 2"; exit 1; }
grep -q 'MERETH_HARDWARE: "simulator" is neither "real" nor "simulated"' "$out/log"
[[ ! -e "$out/refused" ]] || { echo "the program started"; exit 1; }
echo "real hardware alone is used, a bad choice refused"
