# Sourced by the tests that run a program on an X server of their own:
# skips the test (exit 77) when xvfb-run is missing, and gives on_xvfb.
if ! command -v xvfb-run >/dev/null; then
  echo "skipped: xvfb-run is missing (package xvfb)"
  exit 77
fi

# on_xvfb CMD...: runs CMD with SDL2 on a 640x480 screen of 24 bits of an
# X server of its own, whose messages go to $out/xvfb.log and are shown if
# CMD fails. The server does not reset when its last client leaves: a
# reset drops every client still in its connection setup, so a program
# starting while a screenshot tool ended would, now and then, find no
# display.
on_xvfb() {
  local status=0
  SDL_VIDEODRIVER=x11 xvfb-run -a -e "$out/xvfb.log" -s "-screen 0 640x480x24 -noreset" "$@" || status=$?
  if ((status != 0)) && [[ -s "$out/xvfb.log" ]]; then
    echo "the X server said:"
    cat "$out/xvfb.log"
  fi
  return "$status"
}
