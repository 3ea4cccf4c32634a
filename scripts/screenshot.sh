#!/usr/bin/env bash
# Saves a picture of the main window at its design size: the built program
# runs under Xvfb with a fresh home folder, and the window is grabbed once it
# is up.  Usage: scripts/screenshot.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="${2:-$build/screenshots/main_window.png}"
if [ ! -x "$build/pellora" ]; then
  echo "no program at $build/pellora: build it first" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  home="$1"; program="$2"; out="$3"
  title="Pellora by Brenvik Design"
  HOME="$home" PELLORA_VOLUMES="$home" PELLORA_MESSAGES=stderr QT_QPA_PLATFORM=xcb "$program" &
  pid=$!
  for _ in $(seq 1 100); do
    xwininfo -name "$title" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1.5  # let the first paint settle
  import -window "$title" "$out"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' _ "$home" "$build/pellora" "$out"
echo "saved $out"
