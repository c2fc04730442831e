#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 20) over a copy of its seed corpus.
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECONDS_EACH=${1:-20}
FUZZ_DIR=${ZM_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON >/dev/null
cmake --build "$FUZZ_DIR" -j "$JOBS" --target zm_fuzzers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
while IFS='|' read -r fuzzer corpus; do
  [ -n "$fuzzer" ] || continue
  bin=$(find "$FUZZ_DIR" -type f -name "$fuzzer" -perm -u+x | head -n 1)
  mkdir -p "$work/$fuzzer"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/$fuzzer/"
  echo "fuzz: $fuzzer for ${SECONDS_EACH}s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work/$fuzzer" >"$work/$fuzzer.log" 2>&1); then
    echo "fuzz: $fuzzer FAILED"; tail -n 40 "$work/$fuzzer.log"; status=1
  else
    echo "fuzz: $fuzzer ok ($(grep -c '^#' "$work/$fuzzer.log" || true) status lines)"
  fi
done < "$FUZZ_DIR/fuzzers.txt"
exit $status
