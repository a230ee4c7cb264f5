#!/usr/bin/env bash
# mereth on bad files of the simulated rack, headless: each is refused with
# its line and why on stderr (the echo of a line of junk cut short; a port
# record that would write over a file, or that cannot be made), the
# program ends with status 2 before it opens a window or touches the
# simulated hardware's state; an empty file is the default rack.
# usage: mereth_rack_refused.sh MERETH
set -euo pipefail
mereth="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export MERETH_SIM_RACK="$out/rack.txt" MERETH_SIM_STATE="$out/state" MERETH_HOME="$out/home"
export MERETH_UI_SCRIPT="$out/script"
printf 'wait 2\nkey q cmd\n' >"$out/script"

# refused FILE_TEXT EXPECTED_STDERR_TEXT
refused() {
  printf '%s' "$1" >"$out/rack.txt"
  refused_as_it_is "$2"
}

# refused_as_it_is EXPECTED_STDERR_TEXT: the rack file as it is now.
refused_as_it_is() {
  local status=0
  "$mereth" >"$out/log" 2>&1 || status=$?
  if [[ $status -ne 2 ]]; then
    echo "rack file refused with status $status, not 2:"; head -c 2000 "$out/log"; exit 1
  fi
  if ! grep -qF -- "$1" "$out/log"; then
    echo "no '$1' in:"; head -c 2000 "$out/log"; exit 1
  fi
  if [[ -e "$out/state" || -e "$out/home" ]]; then
    echo "the refused rack ran: $1"; exit 1
  fi
}

refused $'racks = 1\nboard.0.letter = T\n' 'MERETH_SIM_RACK: "'"$out"'/rack.txt" is refused: line 2: board.0.letter = T: unknown key'
refused $'boards_per_rack = four\n' 'line 1: boards_per_rack = four: bad number'
refused $'# cell\nboards.0.analog.cell.series_ohms = nan\n' 'line 2: boards.0.analog.cell.series_ohms = nan: bad number'
refused $'boards_per_rack = 8\n' 'line 1: boards_per_rack = 8: out of range (1 to 4)'
refused $'racks = 2\nracks = 2\n' 'line 2: racks = 2: given twice, first on line 1'
# A port record goes only to a file it makes.
printf 'an operator'"'"'s notes\n' >"$out/ports.txt"
refused "port_record = $out/ports.txt" \
  "line 1: port_record = $out/ports.txt: there is a file of that name already, and a record is written only to a new file"
[[ "$(cat "$out/ports.txt")" == "an operator's notes" ]] || { echo "the port record wrote over a file"; exit 1; }
refused $'port_record = /nonexistent/ports.txt\n' 'line 1: port_record = /nonexistent/ports.txt: cannot be made: No such file or directory'
{ printf 'analog = true\n\033junk\000'; head -c 10000000 /dev/zero | tr '\0' 'j'; } >"$out/rack.txt"
refused_as_it_is 'line 2: \x1Bjunk\x00jjjjjjjjjjjjjj'
if (( $(wc -c <"$out/log") > 2000 )); then
  echo "a line of junk echoed whole"; exit 1
fi

: >"$out/rack.txt"
"$mereth" >"$out/log" 2>&1 || { echo "the empty rack file is refused"; cat "$out/log"; exit 1; }
ls "$out/state/"*.eeprom >/dev/null || { echo "the empty rack file did not run the default rack"; exit 1; }
echo "bad rack files refused, the empty one runs the default rack"
