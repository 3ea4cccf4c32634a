#!/usr/bin/env bash
# Builds each parser's fuzz target with clang's libFuzzer, AddressSanitizer
# and UBSan, and runs it for a short, fixed time over its committed seed
# corpus. Exits non-zero when a fuzzer finds a crash.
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

# fuzz_target NAME EXTRA-FLAGS -- SOURCES...: builds fuzz/fuzz_NAME.cpp with
# SOURCES and runs it over fuzz/corpus/NAME (new inputs go to a scratch
# corpus; the committed seeds stay as they are).
fuzz_target() {
  local name="$1"; shift
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  "$cxx" -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "${flags[@]}" "fuzz/fuzz_$name.cpp" "$@" -o "$out/fuzz_$name"
  local work="$out/corpus-$name"
  mkdir -p "$work" "fuzz/corpus/$name"
  echo "== Fuzzing $name for ${seconds}s =="
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$out/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$out/$name-" "$work" "fuzz/corpus/$name" \
    >"$out/fuzz-$name.log" 2>&1 || { tail -n 60 "$out/fuzz-$name.log"; echo "fuzz.sh: the $name fuzzer found a crash" >&2; return 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$out/fuzz-$name.log" || true
}

status=0
fuzz_target menuresource -- controls/menuresource.cpp || status=1
fuzz_target formdecode -- online/service/formdecode.cpp || status=1
fuzz_target sections $(pkg-config --cflags Qt6Core) -fPIC -- wizard/sections.cpp $(pkg-config --libs Qt6Core) || status=1
fuzz_target keywords $(pkg-config --cflags Qt6Core) -fPIC -- editor/keywordscan.cpp $(pkg-config --libs Qt6Core) || status=1
exit $status
