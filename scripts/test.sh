#!/usr/bin/env bash
# Installs what is missing, builds everything, fuzzes the readers for a
# bounded time, then runs every test (CTest prints the closing summary).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"

# The libraries link one way only: configure with the dependency graph and
# refuse any cycle before the long build.
# The tests and benchmarks are switched on here, whatever an earlier
# `run.sh` left in the build folder's cache.
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${ZM_BUILD_TYPE:-RelWithDebInfo} \
  -DZM_BUILD_TESTS=ON -DZM_BUILD_BENCH=ON --graphviz="$BUILD_DIR/graph/zelmor.dot" >/dev/null
python3 "$ROOT/scripts/check-library-cycles.py" "$BUILD_DIR/graph/zelmor.dot"
zm_build

# Tests that need OpenGL or a real window run on this X server.
XVFB_PID=""
PULSE_PID=""
PULSE_DIR=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
  [ -n "$PULSE_DIR" ] && rm -rf "$PULSE_DIR" || true
}
trap cleanup EXIT
# The server picks a free display itself and writes its number once it
# accepts connections: lock files in /tmp do not show servers of another
# mount namespace, while the sockets Xvfb tries to bind do.
XVFB_DISPLAY_FILE=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$XVFB_DISPLAY_FILE" >/dev/null 2>&1 &
XVFB_PID=$!
XVFB_DISPLAY=""
for _ in $(seq 200); do
  # A whole line: the number and its newline.
  if [ "$(wc -l <"$XVFB_DISPLAY_FILE")" -ge 1 ]; then
    XVFB_DISPLAY=$(head -n1 "$XVFB_DISPLAY_FILE" | grep -E '^[0-9]+$' || true)
    break
  fi
  if ! kill -0 "$XVFB_PID" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
rm -f "$XVFB_DISPLAY_FILE"
if [ -z "$XVFB_DISPLAY" ]; then
  echo "test.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$XVFB_DISPLAY"
export LIBGL_ALWAYS_SOFTWARE=1

# A sound server of our own with a null sink, so media tests have an audio
# device; its own runtime folder, stopped by PID.
if command -v pulseaudio >/dev/null 2>&1; then
  PULSE_DIR=$(mktemp -d)
  chmod 700 "$PULSE_DIR"
  PULSE_RUNTIME_PATH="$PULSE_DIR" XDG_RUNTIME_DIR="$PULSE_DIR" HOME="$PULSE_DIR" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-null-sink sink_name=zm_null" \
    -L "module-native-protocol-unix socket=$PULSE_DIR/native auth-anonymous=1" >/dev/null 2>&1 &
  PULSE_PID=$!
  export PULSE_SERVER="unix:$PULSE_DIR/native"
  for _ in $(seq 50); do
    [ -e "$PULSE_DIR/native" ] && break
    sleep 0.1
  done
fi

if [ "${ZM_SKIP_FUZZ:-0}" != "1" ]; then
  bash "$ROOT/scripts/fuzz.sh" "${ZM_FUZZ_SECONDS:-20}"
fi

# Every function of the libraries is called by the program or declared a test hook.
python3 "$ROOT/scripts/check-unreached.py" "$ROOT"

cd "$BUILD_DIR"
# A run that found no test has tested nothing: that is a failure.
ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 600
