#!/usr/bin/env bash
# Makes docs/screenshot.png, the picture of the window that the README and the metainfo show.
# Starts the real reader, installed into a throw-away prefix, on a virtual X display (Xvfb) with a
# throw-away data root: three saved feeds and a weather answer, all local files from
# scripts/screenshot/. Nothing reaches the network and nothing touches your own data root.
#
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]     (both relative to the top folder)
#
# Installs what it needs beyond scripts/install-deps.sh (xvfb, x11-utils) when missing.
# TARNEL_SHOT_SCALE (default 2) renders the window at that many device pixels per pixel.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
output=${2:-docs/screenshot.png}
scale=${TARNEL_SHOT_SCALE:-2}

scripts/install-deps.sh
extra=()
for p in xvfb x11-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${extra[@]}"
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" \
  --target tarnel-rss tarnel-feed tarnel_desktop_files tarnel-grabwindow

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# The data root: saved feeds are files whose first line is the feed's address; the weather
# service is a local folder holding the answer for the ZIP code in Bar.ini. The feeds lie in the
# folder the reader starts in, so the address bar shows just their names, the same on every run.
root=$work/root
mkdir -p "$root/RSS" "$root/weather"
cp scripts/screenshot/harbour-news.xml scripts/screenshot/kitchen-garden.xml \
  scripts/screenshot/night-sky.xml "$work/"
crlf() { printf '%s\r\n' "$@"; }
crlf harbour-news.xml >"$root/RSS/Harbour News"
crlf kitchen-garden.xml >"$root/RSS/Kitchen Garden"
crlf night-sky.xml >"$root/RSS/Night Sky"
crlf 10001 >"$root/Bar.ini"
cp scripts/screenshot/weather.xml "$root/weather/forecastrss?p=10001"
crlf '[weather]' "service=$root/weather" >"$root/tarnel-rss.conf"

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY

(cd "$work" && HOME=$work XDG_RUNTIME_DIR=$work QT_SCALE_FACTOR=$scale \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" \
  exec "$work/prefix/bin/tarnel-rss" --root "$root" >"$work/reader.log" 2>&1) &
pids+=($!)

# The reader's top-level window, once it is on screen.
window=""
for _ in $(seq 300); do
  # The largest window of class tarnel-rss: Qt also keeps a 1x1 helper window of its own.
  window=$(xwininfo -root -children 2>/dev/null | awk '/\("tarnel-rss"/ {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, g, /[x+]/); area = g[1] * g[2] }
      if (area > best) { best = area; id = $1 }
    } END { print id }')
  if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then break; fi
  window=""
  sleep 0.1
done
[ -n "$window" ] || { echo "the reader's window did not appear" >&2; cat "$work/reader.log" >&2; exit 1; }
# The feed loads and the item view draws after the window shows; give them time to settle.
sleep "${TARNEL_SHOT_SETTLE:-6}"

mkdir -p "$(dirname "$output")"
"$build/tools/grabwindow/tarnel-grabwindow" "$window" "$output"
echo "saved $output"
