#!/usr/bin/env bash
# Every setting the README's table lists is checked at start: a value the
# program cannot act on ends it with status 2 and one line on stderr that
# names the setting, shows the value (bytes that do not print escaped, a
# long one cut) and says why, before it makes a folder or opens a screen.
# Each setting of the table has a row here, but MERETH_UI_HEADLESS, which
# takes any value. The values an operator may legitimately give, all at
# once, start the program.
# usage: mereth_settings_refused.sh MERETH README
set -euo pipefail
mereth="$1" readme="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_HARDWARE MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY MERETH_TLV6_VENDOR_ID \
      MERETH_TLV6_PORT MERETH_UI_HEADLESS
export MERETH_HOME="$out/home" MERETH_SIM_STATE="$out/state" MERETH_UI_SCRIPT="$out/quit.steps"
printf 'wait 2\nquit\n' >"$out/quit.steps"
printf 'wait 2\nclick 295\nquit\n' >"$out/bad.steps"
printf 'racks = 9\n' >"$out/bad.rack"
: >"$out/afile"
mkdir "$out/afolder"
long="$(printf 'x%.0s' {1..300})"

# setting|value|the stderr line after "mereth: "
rows=(
  "MERETH_HOME|$out/afile|MERETH_HOME: \"$out/afile\" is not a folder"
  "MERETH_HOME|$out/afile/home|MERETH_HOME: \"$out/afile/home\" cannot be made: Not a directory"
  "MERETH_HARDWARE|simulator|MERETH_HARDWARE: \"simulator\" is neither \"real\" nor \"simulated\""
  "MERETH_SIM_RACK|$out/bad.rack|MERETH_SIM_RACK: \"$out/bad.rack\" is refused: line 1: racks = 9: out of range (1 to 2)"
  "MERETH_SIM_RACK|$out/none.rack|MERETH_SIM_RACK: \"$out/none.rack\" is refused: cannot be read: No such file or directory"
  "MERETH_SIM_STATE|$out/afile|MERETH_SIM_STATE: \"$out/afile\" is not a folder"
  "MERETH_SIM_STATE|$out/afile/state|MERETH_SIM_STATE: \"$out/afile/state\" cannot be made: Not a directory"
  "MERETH_QRN55_VOLUMES|$out/afile|MERETH_QRN55_VOLUMES: \"$out/afile\" is not a folder"
  "MERETH_QRN55_VOLUMES|$out/afile/volumes|MERETH_QRN55_VOLUMES: \"$out/afile/volumes\" cannot be reached: Not a directory"
  "MERETH_ZRV_LIBRARY|$out/libZRV.so|MERETH_ZRV_LIBRARY: \"$out/libZRV.so\" names no file"
  "MERETH_ZRV_LIBRARY|$out/afolder|MERETH_ZRV_LIBRARY: \"$out/afolder\" is a folder, not a library file"
  "MERETH_TLV6_VENDOR_ID|zz|MERETH_TLV6_VENDOR_ID: \"zz\" is no USB vendor id (0 to 65535, decimal or 0x hex)"
  "MERETH_TLV6_VENDOR_ID|0x10000|MERETH_TLV6_VENDOR_ID: \"0x10000\" is no USB vendor id (0 to 65535, decimal or 0x hex)"
  "MERETH_TLV6_VENDOR_ID|-1|MERETH_TLV6_VENDOR_ID: \"-1\" is no USB vendor id (0 to 65535, decimal or 0x hex)"
  "MERETH_TLV6_VENDOR_ID| 5824|MERETH_TLV6_VENDOR_ID: \" 5824\" is no USB vendor id (0 to 65535, decimal or 0x hex)"
  "MERETH_TLV6_PORT|bogus|MERETH_TLV6_PORT: \"bogus\" is neither \"hidraw\" nor \"sim\""
  "MERETH_TLV6_PORT|$(printf '\033[2J\\')$long|MERETH_TLV6_PORT: \"\\x1B[2J\\\\${long:0:111}...\" is neither \"hidraw\" nor \"sim\""
  "MERETH_UI_SCRIPT|$out/none.steps|MERETH_UI_SCRIPT: \"$out/none.steps\" cannot be read: No such file or directory"
  "MERETH_UI_SCRIPT|$out/afolder|MERETH_UI_SCRIPT: \"$out/afolder\" cannot be read: Is a directory"
  "MERETH_UI_SCRIPT|$out/bad.steps|MERETH_UI_SCRIPT: \"$out/bad.steps\" is refused: line 2 is no step"
)

checked=()
for row in "${rows[@]}"; do
  IFS='|' read -r setting value expected <<<"$row"
  checked+=("$setting")
  status=0
  env "$setting=$value" "$mereth" >"$out/stdout" 2>"$out/stderr" || status=$?
  shown="$(head -c 400 "$out/stderr" | cat -v)"
  [[ $status -eq 2 ]] || { echo "$setting=$value: status $status, not 2"; echo "$shown"; exit 1; }
  [[ "$(cat "$out/stderr")" == "mereth: $expected" ]] ||
    { echo "$setting=$value: stderr is not one line"; echo "  expected: mereth: $expected"; echo "  got:      $shown"; exit 1; }
  [[ ! -e "$out/home" && ! -e "$out/state" ]] || { echo "$setting=$value: the program started"; exit 1; }
done

# Each setting of the README's table has its rows.
listed="$(awk '/^## Settings/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
          grep -oE '^\| `MERETH_[A-Z0-9_]+`' | grep -oE 'MERETH_[A-Z0-9_]+' | sort -u)"
[[ -n "$listed" ]] || { echo "no settings table in $readme"; exit 1; }
for setting in $listed; do
  [[ $setting == MERETH_UI_HEADLESS ]] && continue
  [[ " ${checked[*]} " == *" $setting "* ]] || { echo "no bad value of $setting is tried"; exit 1; }
done

# What is legitimately given: folders not made yet (the volumes' folder
# too, where units are mounted later), an id in hex, the simulated TLV 6,
# headless asked for by an empty value.
MERETH_HOME="$out/new/home" MERETH_SIM_STATE="$out/new/state" MERETH_QRN55_VOLUMES="$out/new/volumes" \
MERETH_TLV6_VENDOR_ID=0x16C0 MERETH_TLV6_PORT=sim MERETH_UI_HEADLESS= MERETH_HARDWARE=simulated \
  "$mereth" >"$out/log" 2>&1 || { echo "legitimate settings refused"; cat "$out/log"; exit 1; }
[[ -f "$out/new/home/Selftest_9x8.TLV" ]] || { echo "the program did not start in its new folder"; cat "$out/log"; exit 1; }
echo "each setting's bad value refused in one line, the legitimate ones taken"
