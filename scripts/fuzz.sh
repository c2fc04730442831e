#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each for
# the given number of seconds (default 20) over a copy of its seed corpus.
# The seed is fixed (ZM_FUZZ_SEED, default 1) so a run can be repeated exactly;
# give another seed to explore further.
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECONDS_EACH=${1:-20}
SEED=${ZM_FUZZ_SEED:-1}
FUZZ_DIR=${ZM_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON >/dev/null
cmake --build "$FUZZ_DIR" -j "$JOBS" --target zm_fuzzers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# At most $JOBS targets at a time: each takes a core and up to a few hundred
# megabytes under the sanitizers, more than a small machine has for all of
# them at once.
declare -A name_of
running=0
status=0
reap() {
  local pid=""
  local rc=0
  wait -n -p pid || rc=$?
  running=$((running - 1))
  local name=${name_of[$pid]}
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $name ok"
  else
    echo "fuzz: $name FAILED"
    tail -n 60 "$work/$name.log"
    ls "$work/$name/run" || true
    status=1
  fi
}

while IFS='|' read -r fuzzer corpus timeout; do
  [ -n "$fuzzer" ] || continue
  while [ "$running" -ge "$JOBS" ]; do reap; done
  bin=$(find "$FUZZ_DIR" -type f -name "$fuzzer" -perm -u+x | head -n 1)
  mkdir -p "$work/$fuzzer/corpus" "$work/$fuzzer/run" "$work/$fuzzer/tmp"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/$fuzzer/corpus/"
  echo "fuzz: $fuzzer for ${SECONDS_EACH}s"
  # The target's temporary files go to a folder of its own below $work, so
  # they go with it even when the target crashes. The time-out per input
  # only catches a hang: it is generous, since a busy machine gives each
  # target a fraction of a core; a target whose libraries need more under
  # load names its own.
  (cd "$work/$fuzzer/run" && TMPDIR="$work/$fuzzer/tmp" ASAN_OPTIONS=detect_leaks=1 exec "$bin" \
     -max_total_time="$SECONDS_EACH" -seed="$SEED" -timeout="${timeout:-60}" \
     -rss_limit_mb=2048 -print_final_stats=0 "$work/$fuzzer/corpus" >"$work/$fuzzer.log" 2>&1) &
  name_of[$!]=$fuzzer
  running=$((running + 1))
done < "$FUZZ_DIR/fuzzers.txt"

while [ "$running" -gt 0 ]; do reap; done
exit $status
