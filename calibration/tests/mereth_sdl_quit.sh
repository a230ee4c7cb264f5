#!/usr/bin/env bash
# mereth in a real SDL2 window on an Xvfb screen, driven by the pointer: a
# calibration on the analog rack, its questions answered by clicks, and a
# quit while it measures (on the real clock, for minutes), by SIGTERM, by
# Ctrl+Q in the window and by the window's close box (a window manager's
# close request), the last two of which the program reads only between two
# of its steps unless it looks while it measures. The program ends with 0
# within a few seconds of each, and so it does by each of the three at a
# file chooser's question whether to replace a file (Save Protocol onto
# the Selftest.txt there). On the way the window shows what
# the headless program shows, pixel for pixel, and a beep (a click beside
# an alert) writes nothing, whether or not there is a sound card.
# usage: mereth_sdl_quit.sh MERETH PNG_EQUAL CLOSE_WINDOWS SELFTEST_DATA_DIR
set -euo pipefail
mereth="$1" png_equal="$2" close_windows="$3" data="$4"
source "$(dirname "$0")/../../platform/tests/screenshot_tools.sh"
if ! command -v xdotool >/dev/null; then
  echo "skipped: xdotool is missing (package xdotool)"
  exit 77
fi
# The quit's bound in seconds of real time.
bound=5
printf 'analog = true\n' >"$out/analog.rack"
export MERETH_SIM_RACK="$out/analog.rack"

fresh() {
  rm -rf "$out/state" "$out/home"
  mkdir -p "$out/home"
  export MERETH_SIM_STATE="$out/state" MERETH_HOME="$out/home"
  sed 's/^Version .*/Version 9.8/' "$data/Selftest_cc_true.TLV" >"$out/home/Selftest_9x8.TLV"
}

# The screens to wait for, as the headless program shows them: the main
# dialog before and after the missing records' alert, the calibration's
# question, the request to shield the probe, and the calibration under way
# (the main dialog active or not yet).
fresh
cat >"$out/script" <<STEPS
wait 2
snapshot $out/main.png
click 295 78
wait 300
snapshot $out/records.png
item 3
wait 300
snapshot $out/initialized.png
move 260 10
down
move 275 30
wait 1
up
wait 300
snapshot $out/proceed.png
item 1
wait 300
snapshot $out/shield.png
item 4
wait 1
snapshot $out/measuring.png
wait 10
snapshot $out/measuring_active.png
STEPS
MERETH_UI_SCRIPT="$out/script" "$mereth" >"$out/headless.log" 2>&1 || { cat "$out/headless.log"; exit 1; }

# The chooser as the headless program shows it, and its replace question,
# then both cancelled, as a script that leaves no request waiting.
fresh
touch "$out/home/Selftest.txt"
cat >"$out/script" <<STEPS
wait 2
click 295 78
wait 300
item 3
wait 300
move 260 10
down
move 275 158
wait 1
up
wait 300
snapshot $out/chooser.png
key return
wait 300
snapshot $out/replace.png
item 1
wait 300
item 2
wait 300
STEPS
MERETH_UI_SCRIPT="$out/script" "$mereth" >"$out/headless.log" 2>&1 || { cat "$out/headless.log"; exit 1; }
# Compared in part: the chooser's folder and list (the free space below
# them changes as the disk fills), the question.
chooser_area=440x260+100+30
replace_area=368x118+136+136
for shot in chooser replace; do
  area="${shot}_area"
  "$convert" "$out/$shot.png" -crop "${!area}" +repage "$out/$shot.area.png"
done

# The quit at each moment by each of the three: while the calibration
# measures, and at the replace question of Save Protocol's chooser, all on
# one X server. xvfb-run runs the command through sh, which passes on no
# exported function: fresh goes in as part of the command's text.
export out data
on_xvfb bash -c "$(declare -f fresh)"'
  set -euo pipefail
  mereth="$1" png_equal="$2" convert="$3" out="$4" bound="$5" close_windows="$6"
  chooser_area="$7" replace_area="$8"
  # shows AREA REF...: waits (up to a minute) until the screen shows one of
  # them in AREA (the whole screen without one).
  shows() {
    local area="$1"
    shift
    for _ in $(seq 1 240); do
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "the program ended before the window showed $*; it said:"
        cat "$out/sdl.log"
        exit 1
      fi
      xwd -root -silent -out "$out/screen.xwd"
      if [[ -n "$area" ]]; then
        "$convert" "xwd:$out/screen.xwd" -crop "$area" +repage "$out/screen.png"
      else
        "$convert" "xwd:$out/screen.xwd" "$out/screen.png"
      fi
      for ref in "$@"; do
        "$png_equal" "$out/screen.png" "$ref" >/dev/null 2>&1 && return 0
      done
      sleep 0.25
    done
    echo "the window never showed $*; the program said:"
    cat "$out/sdl.log"
    kill -KILL "$pid"
    exit 1
  }
  lines() { wc -l <"$out/sdl.log"; }
  # Calibrate, its questions answered, until it measures.
  measuring() {
    xdotool mousemove 260 10 mousedown 1 sleep 0.2 mousemove 270 20 sleep 0.2 mousemove 275 30 sleep 0.2 mouseup 1
    shows "" "$out/proceed.png"
    # Three beeps: clicks beside the alert.
    before=$(lines)
    for _ in 1 2 3; do xdotool mousemove 600 400 click 1; done
    xdotool mousemove 454 217 click 1
    shows "" "$out/shield.png"
    if (($(lines) != before)); then
      echo "the beeps wrote to stderr:"; cat "$out/sdl.log"; kill -KILL "$pid"; exit 1
    fi
    xdotool mousemove 435 217 click 1
    shows "" "$out/measuring.png" "$out/measuring_active.png"
    # Past the amplifier'"'"'s preparation (seconds of settling on the real
    # clock), into the measuring.
    sleep 4
  }
  # Save Protocol, its chooser'"'"'s Save onto the Selftest.txt there.
  replace_question() {
    xdotool mousemove 260 10 mousedown 1 sleep 0.2 mousemove 270 20 sleep 0.2 mousemove 275 158 sleep 0.2 mouseup 1
    shows "$chooser_area" "$out/chooser.area.png"
    xdotool key Return
    shows "$replace_area" "$out/replace.area.png"
  }
  for moment in measuring replace_question; do
    for how in sigterm ctrl_q close_box; do
      fresh
      touch "$out/home/Selftest.txt"
      "$mereth" >"$out/sdl.log" 2>&1 &
      pid=$!
      shows "" "$out/main.png"
      xdotool mousemove 295 78 click 1
      shows "" "$out/records.png"
      xdotool mousemove 320 217 click 1
      shows "" "$out/initialized.png"
      "$moment"
      start=${EPOCHREALTIME/[.,]/}
      case "$how" in
        sigterm) kill -TERM "$pid" ;;
        ctrl_q) xdotool key ctrl+q ;;
        close_box) "$close_windows" 1 || { echo "close_box: no window took the close request"; kill -KILL "$pid"; exit 1; } ;;
      esac
      while kill -0 "$pid" 2>/dev/null; do
        if ((${EPOCHREALTIME/[.,]/} - start > bound * 1000000)); then
          echo "$how: mereth still ran $bound s after the quit, $moment"
          kill -KILL "$pid"; exit 1
        fi
        sleep 0.05
      done
      status=0
      wait "$pid" || status=$?
      echo "$how, $moment: ended $(((${EPOCHREALTIME/[.,]/} - start) / 1000)) ms after the quit with $status"
      ((status == 0)) || exit "$status"
    done
  done
' run "$mereth" "$png_equal" "$convert" "$out" "$bound" "$close_windows" "$chooser_area" "$replace_area"
