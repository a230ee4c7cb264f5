#!/usr/bin/env bash
# mereth headless on a state folder whose chip files it cannot take: each
# is named at start, with its reason, in the alert (stderr) and in the
# notebook the operator saves, and is left as it is; the program runs on.
# A file the program may not read is tried as another user where the
# tests run as root and setpriv can give up root's rights.
# usage: mereth_state_refused.sh MERETH
set -euo pipefail
mereth="$(realpath "$1")"
out="$(mktemp -d)"
trap 'chmod -R u+rwX "$out"; rm -rf "$out"' EXIT
export MERETH_HARDWARE=simulated MERETH_UI_SCRIPT="$out/script"
unset MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_UI_HEADLESS
# OK to the start's alert, Notebook > Save, quit.
printf 'wait 2\nawait\nwait 1\nitem 1\nawait\nwait 1\nmove 185 10\ndown\nmove 200 30\nup\nawait\nwait 1\nkey q cmd\n' \
  >"$out/script"

# refused NAME FILE SETUP EXPECTED [AS...]: FILE (in the state folder) made
# by SETUP (run there), then mereth (run by AS... when given).
refused() {
  local name="$1" file="$2" setup="$3" expected="$4"
  shift 4
  local case="$out/$name"
  mkdir -p "$case/home" "$case/state"
  (cd "$case/state" && eval "$setup")
  local before
  before="$(cd "$case/state" && ls -ld --time-style=+ "$file" | cut -d' ' -f1,5; [[ -f "$file" && -r "$file" ]] && md5sum <"$file" || true)"
  if ! (cd "$case" && MERETH_HOME="$case/home" MERETH_SIM_STATE="$case/state" "$@" "$mereth" >"$case/log" 2>&1); then
    echo "$name: mereth failed"; tr -d '\000' <"$case/log" | tail -20; exit 1
  fi
  local said="The simulated $expected"
  grep -qF -- "$said" "$case/log" || { echo "$name: not in the alert: $said"; tr -d '\000' <"$case/log"; exit 1; }
  grep -qF -- '-> OK' "$case/log" || { echo "$name: no alert"; tr -d '\000' <"$case/log"; exit 1; }
  local notebook
  notebook="$(ls "$case/home"/Notebook_*.txt 2>/dev/null | head -n 1)"
  [[ -n "$notebook" ]] || { echo "$name: no notebook saved"; exit 1; }
  tr -d '\000' <"$notebook" | grep -qF -- "$said" || { echo "$name: not in the notebook: $said"; cat "$notebook"; exit 1; }
  local after
  after="$(cd "$case/state" && ls -ld --time-style=+ "$file" | cut -d' ' -f1,5; [[ -f "$file" && -r "$file" ]] && md5sum <"$file" || true)"
  [[ "$before" == "$after" ]] || { echo "$name: $file changed: $before -> $after"; exit 1; }
}

board="chip's state file \"$out"
unit="QRN 5+5 unit's state file \"$out"
refused board_empty board0-0.eeprom ': >board0-0.eeprom' \
  "$board/board_empty/state/board0-0.eeprom\" is refused (holds 0 bytes, not 131072) and left as it is."
refused board_short board0-0.eeprom 'head -c 100 /dev/urandom >board0-0.eeprom' \
  "$board/board_short/state/board0-0.eeprom\" is refused (holds 100 bytes, not 131072) and left as it is."
refused board_long board0-0.eeprom 'head -c 10000000 /dev/zero >board0-0.eeprom' \
  "$board/board_long/state/board0-0.eeprom\" is refused (holds 10000000 bytes, not 131072) and left as it is."
refused board_folder board0-0.eeprom 'mkdir board0-0.eeprom' \
  "$board/board_folder/state/board0-0.eeprom\" is refused (cannot be read: Is a directory) and left as it is."
refused unit_short qrn55-0.eeprom 'head -c 1000 /dev/zero >qrn55-0.eeprom' \
  "$unit/unit_short/state/qrn55-0.eeprom\" is refused (holds 1000 bytes, not 16384; the unit stays off)"
refused unit_junk qrn55-0.eeprom '{ printf "\\x07"; head -c 16383 /dev/urandom; } >qrn55-0.eeprom' \
  "$unit/unit_junk/state/qrn55-0.eeprom\" is refused (holds no unit record: its unit serial number's length byte is"
refused unit_zeros qrn55-0.eeprom 'head -c 16384 /dev/zero >qrn55-0.eeprom' \
  "$unit/unit_zeros/state/qrn55-0.eeprom\" is refused (holds no unit record: its unit serial number's length byte is 0, not an even 26 to 32; the unit stays off) and left as it is."

# Root reads every file: the run that may not read one gives root's rights
# up, where it can.
unreadable='head -c 131072 /dev/zero >board0-0.eeprom; chmod 0 board0-0.eeprom'
permission="$board/board_unreadable/state/board0-0.eeprom\" is refused (cannot be read: Permission denied) and left as it is."
if [[ $(id -u) -ne 0 ]]; then
  refused board_unreadable board0-0.eeprom "$unreadable" "$permission"
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chmod 755 "$out"
  mkdir -p "$out/board_unreadable"
  refused board_unreadable board0-0.eeprom "$unreadable; chmod 777 . ../home .." "$permission" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$out/board_unreadable"
else
  echo "root's rights cannot be given up here: the unreadable file is not tried"
fi
echo "each state file the chips cannot take is named in the alert and the notebook and left as it is"
