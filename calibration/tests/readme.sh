#!/usr/bin/env bash
# What the README tells a new user holds in the program as it is:
#   settings  the settings table names exactly the MERETH_ variables the
#             program's code reads
#   whole_job the whole-job script does the whole job on the default rack
#             as written, and the three-board rack file is taken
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
  MERETH_UI_SCRIPT="$out/whole-job.steps" "$mereth" >"$log" 2>&1 || { tail -40 "$log"; echo "the whole-job script failed"; exit 1; }
  for shown in "^Calibration successful\.$" "^ +Amplifier: +OK$" "^ +Probe: +OK$" "^ +Connections: +OK$"; do
    grep -qE -- "$shown" "$log" || { tail -40 "$log"; echo "not shown: $shown"; exit 1; }
  done
  for file in Selftest.txt Selftest.pdf; do
    [[ -s "$MERETH_HOME/$file" ]] || { echo "missing: $file"; exit 1; }
  done
  compgen -G "$MERETH_HOME/Notebook_*.txt" >/dev/null || { echo "the notebook was not saved"; exit 1; }

  block three-boards.rack >"$out/three-boards.rack"
  [[ -s "$out/three-boards.rack" ]] || { echo "no rack file in the README"; exit 1; }
  printf 'wait 2\nquit\n' >"$out/quit.steps"
  MERETH_SIM_RACK="$out/three-boards.rack" MERETH_UI_SCRIPT="$out/quit.steps" "$mereth" >"$log" 2>&1 ||
    { cat "$log"; echo "the README's rack file was refused"; exit 1; }
}

case "$which" in
  settings) settings ;;
  whole_job) whole_job "$3" ;;
  *) echo "usage: readme.sh ROOT settings | readme.sh ROOT whole_job MERETH"; exit 2 ;;
esac
