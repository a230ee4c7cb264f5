# Sourced by the screenshot tests of the SDL2 window: skips the test (exit
# 77) when Xvfb, xwd or ImageMagick's convert is missing, gives on_xvfb, and
# makes the temporary folder $out, removed when the test ends.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb_tools.sh"
if ! command -v xwd >/dev/null; then
  echo "skipped: xwd is missing (package x11-apps)"
  exit 77
fi
convert=/usr/bin/convert
if [[ ! -x "$convert" ]]; then
  echo "skipped: ImageMagick's convert is missing (package imagemagick)"
  exit 77
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
