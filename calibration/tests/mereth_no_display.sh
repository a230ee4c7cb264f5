#!/usr/bin/env bash
# mereth started as scripts/run.sh starts it where nobody sees a window:
# no display server named, or SDL's driver that draws into memory (which
# SDL falls back on, or SDL_VIDEODRIVER asks for). Neither setting of its
# own asks for headless, yet it runs headless: with no steps to play it
# starts on the default rack and ends with 0 instead of waiting on a
# window for input that never comes.
# usage: mereth_no_display.sh MERETH
set -euo pipefail
mereth="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
unset MERETH_UI_HEADLESS MERETH_UI_SCRIPT MERETH_SIM_RACK MERETH_QRN55_VOLUMES MERETH_ZRV_LIBRARY SDL_VIDEODRIVER

# Each row: a name, then the session's display settings. Where SDL starts
# to find its driver, it keeps allocations until the process ends.
sdl="ASAN_OPTIONS=detect_leaks=0"
sessions=(
  "no-display    -u DISPLAY -u WAYLAND_DISPLAY"
  "offscreen     $sdl DISPLAY=:99 SDL_VIDEODRIVER=offscreen"
  "dummy         $sdl DISPLAY=:99 SDL_VIDEODRIVER=dummy"
  "wayland-dummy -u DISPLAY $sdl WAYLAND_DISPLAY=wayland-99 SDL_VIDEODRIVER=dummy"
)
for row in "${sessions[@]}"; do
  read -r name settings <<<"$row"
  home="$out/$name"
  status=0
  # The bound only keeps a program that waits on a window from holding
  # the test up; a headless start takes seconds.
  # shellcheck disable=SC2086
  env $settings MERETH_HOME="$home/home" MERETH_SIM_STATE="$home/state" \
    timeout 300 "$mereth" >"$out/$name.log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    echo "$name: mereth ended with $status (124: it waited on a window nobody sees)"; cat "$out/$name.log"; exit 1
  fi
  [[ -f "$home/home/Selftest_9x8.TLV" ]] || { echo "$name: the program did not start"; cat "$out/$name.log"; exit 1; }
  ls "$home/state/"*.eeprom >/dev/null || { echo "$name: the simulated rack was not attached"; exit 1; }
done
echo "without a display mereth runs headless and ends"
