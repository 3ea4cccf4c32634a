#!/usr/bin/env bash
# Median start-up time to the first painted main window and idle memory,
# beside a bare Qt window with one text edit. Usage: bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bench/bench_startup
[ -x "$bin" ] || { echo "build first: cmake --build build --target bench_startup"; exit 1; }
if [ "${1:-}" = "--measure" ]; then
  runs="$2"; shift 2
  for _ in $(seq "$runs"); do
    BENCH_T0=$(date +%s%N) "$bin" "$@"
  done > "$HOME/runs.txt"
  t=$(awk '{print $2}' "$HOME/runs.txt" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  m=$(awk '{print $4}' "$HOME/runs.txt" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$t ms  $m KiB"
  exit 0
fi
runs="${1:-15}"
export HOME="$(mktemp -d)"
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
echo "median of $runs runs: time to first paint, resident memory when idle"
echo "  Pellora main window: $(run bash "$0" --measure "$runs")"
echo "  bare Qt window:      $(run bash "$0" --measure "$runs" --bare)"
rm -rf "$HOME"
