#!/usr/bin/env bash
# Median start-up time to the first drawing shown and idle memory of the real
# program, beside a bare Qt window with one text edit (its own small program).
# Both are started and timed by the same outside watcher, turn about, so
# whatever else the machine does weighs on both alike.
# Usage: bench/startup.sh [runs] [extra mounts]
# With extra mounts (needs root and unshare), Pellora also starts in a private
# mount namespace holding that many more bind mounts (real file systems, so
# each one is a volume) beside the same run without them.
# PELLORA=path times another build of the program against the same floor.
set -euo pipefail
cd "$(dirname "$0")/.."
watch="$PWD/build/bench/bench_startup"
floor="$PWD/build/bench/startup_floor"
app="${PELLORA:-$PWD/build/pellora}"
for f in "$watch" "$floor" "$app"; do
  [ -x "$f" ] || { echo "build first: cmake --build build --target pellora bench_startup startup_floor"
                   echo "(bench_startup is built only when libxcb-damage0-dev is installed)"; exit 1; }
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${PIN_CORES:-6,7}")

if [ "${1:-}" = "--measure" ]; then
  runs="$2" mounts="$3" out="$4"
  : > "$out/pellora.txt"; : > "$out/bare.txt"; : > "$out/mounts.txt"
  for _ in $(seq "$runs"); do
    "${pin[@]}" "$watch" "$app" >> "$out/pellora.txt"
    "${pin[@]}" "$watch" "$floor" >> "$out/bare.txt"
    if [ "$mounts" -gt 0 ]; then
      unshare -m --propagation private bash -c '
        mkdir -p "$2/src"
        for i in $(seq "$1"); do mkdir -p "$2/m$i"; mount --bind "$2/src" "$2/m$i"; done
        shift 2; exec "$@"' _ "$mounts" "$out/mnt" "${pin[@]}" "$watch" "$app" >> "$out/mounts.txt"
    fi
  done
  exit 0
fi

runs="${1:-15}"
mounts="${2:-0}"
if [ "$mounts" -gt 0 ] && ! unshare -m --propagation private true 2>/dev/null; then
  echo "extra mounts skipped: no private mount namespace here (needs root and unshare)"
  mounts=0
fi
work="$(mktemp -d)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -n "${DISPLAY:-}" ]; then
  bash "$0" --measure "$runs" "$mounts" "$work"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --measure "$runs" "$mounts" "$work"
fi
report() {
  local f="$1"
  echo "$(awk '{print $2}' "$f" | median) ms  $(awk '{print $4}' "$f" | median) KiB"
}
echo "median of $runs interleaved runs: time to the first drawing shown, resident memory when idle"
echo "  Pellora main window: $(report "$work/pellora.txt")"
echo "  bare Qt window:      $(report "$work/bare.txt")"
if [ "$mounts" -gt 0 ]; then
  echo "  Pellora, $mounts more mounts: $(report "$work/mounts.txt")"
fi
p=$(awk '{print $2}' "$work/pellora.txt" | median)
b=$(awk '{print $2}' "$work/bare.txt" | median)
awk -v p="$p" -v b="$b" 'BEGIN {printf "  ratio: %.2f (goal <= 1.1)\n", p / b}'
rm -rf "$work"
