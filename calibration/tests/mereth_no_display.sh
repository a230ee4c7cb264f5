#!/usr/bin/env bash
# mereth started as scripts/run.sh starts it where nobody sees a window:
# no display server named, or SDL's driver that draws into memory (which
# SDL falls back on, or SDL_VIDEODRIVER asks for). Neither setting of its
# own asks for headless, yet it runs headless: with no steps to play it
# says so on stderr, with what to set, starts on the default rack and ends
# with 0 instead of waiting on a window for input that never comes.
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
# The notice comes before the program starts its work: a run without it
# this long after its start waits on a window.
notice_bound=10
# A headless start with no steps takes a second or two; the bound only
# keeps a hang from holding the test up.
end_bound=60
notice="mereth: runs headless with no steps and quits: no display ("
for row in "${sessions[@]}"; do
  read -r name settings <<<"$row"
  home="$out/$name"
  # shellcheck disable=SC2086
  env $settings MERETH_HOME="$home/home" MERETH_SIM_STATE="$home/state" "$mereth" >"$out/$name.log" 2>&1 &
  pid=$!
  start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    if ! grep -qF -- "$notice" "$out/$name.log" && ((SECONDS - start >= notice_bound)); then
      kill -KILL "$pid"
      echo "$name: no notice on stderr $notice_bound s after the start: mereth opened a window nobody sees and waits on it"
      cat "$out/$name.log"; exit 1
    fi
    if ((SECONDS - start >= end_bound)); then
      kill -KILL "$pid"; echo "$name: mereth, headless with no steps, still ran $end_bound s after its start"
      cat "$out/$name.log"; exit 1
    fi
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  if [[ $status -ne 0 ]]; then
    echo "$name: mereth ended with $status"; cat "$out/$name.log"; exit 1
  fi
  grep -F -- "$notice" "$out/$name.log" | grep -qF "MERETH_UI_SCRIPT" ||
    { echo "$name: stderr does not say it ran headless and what to set"; cat "$out/$name.log"; exit 1; }
  [[ -f "$home/home/Selftest_9x8.TLV" ]] || { echo "$name: the program did not start"; cat "$out/$name.log"; exit 1; }
  ls "$home/state/"*.eeprom >/dev/null || { echo "$name: the simulated rack was not attached"; exit 1; }
done
echo "without a display mereth runs headless and ends"
