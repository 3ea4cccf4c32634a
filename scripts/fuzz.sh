#!/usr/bin/env bash
# Builds the fuzz target of the "MENU" resource reader with clang's libFuzzer,
# AddressSanitizer and UBSan, and runs it for a short, fixed time over the
# committed seed corpus. Exits non-zero when the fuzzer finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
out=build-fuzz
mkdir -p "$out"
cxx="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ is missing (scripts/deps.sh installs it)" >&2
  exit 1
fi
"$cxx" -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  fuzz/fuzz_menuresource.cpp controls/menuresource.cpp -o "$out/fuzz_menuresource"

# New inputs go to a scratch corpus; the committed seeds stay as they are.
work="$out/corpus-menuresource"
mkdir -p "$work"
echo "== Fuzzing the MENU resource reader for ${seconds}s =="
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$out/fuzz_menuresource" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$out/" "$work" fuzz/corpus/menuresource \
  >"$out/fuzz.log" 2>&1 || { tail -n 60 "$out/fuzz.log"; echo "fuzz.sh: the fuzzer found a crash" >&2; exit 1; }
grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz.log" || true
