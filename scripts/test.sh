#!/usr/bin/env bash
# Installs what is missing, checks that every include points down
# (scripts/check-layers.sh), builds and runs the whole test suite through
# CTest: once as built, once with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check-layers.sh
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# Both builds together need about 1 GB; say so plainly instead of failing
# halfway through a link.
free_mb="$(df -Pm . | awk 'NR==2 {print $4}')"
echo "== ${free_mb} MB free for the builds =="
if [ "${free_mb:-0}" -lt 1500 ]; then
  echo "test.sh: warning: less than 1.5 GB free; the builds may run out of space" >&2
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLORA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DPELLORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

status=0
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ -f scripts/fuzz.sh ]; then
  echo "== Fuzzing (short, fixed time) =="
  bash scripts/fuzz.sh || status=1
fi
echo "== Tests with AddressSanitizer and UndefinedBehaviorSanitizer =="
(cd build-asan && ctest --output-on-failure -j"$jobs") || status=1
echo "== Tests =="
(cd build && ctest --output-on-failure -j"$jobs") || status=1
exit $status
