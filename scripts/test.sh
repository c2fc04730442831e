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
BUS_PID=""
BUS_DIR=""
TEST_TMP=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
  [ -n "$PULSE_DIR" ] && rm -rf "$PULSE_DIR" || true
  [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null || true
  [ -n "$BUS_DIR" ] && rm -rf "$BUS_DIR" || true
  [ -n "$TEST_TMP" ] && rm -rf "$TEST_TMP" || true
}
trap cleanup EXIT

# A session bus of the run's own, stopped by PID at the end: the tests and
# the programs they start neither reach the user's bus nor have the D-Bus
# library autolaunch one that outlives the run. It activates no services.
if command -v dbus-daemon >/dev/null 2>&1; then
  BUS_DIR=$(mktemp -d)
  cat >"$BUS_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$BUS_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$BUS_DIR/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
  BUS_PID=$!
  for _ in $(seq 50); do
    [ -S "$BUS_DIR/bus" ] && break
    sleep 0.1
  done
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$BUS_DIR/bus"
fi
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
# The tests' temporary files go to a folder of the run's own, removed at the
# end: a test binary that crashes or times out, or a child process a test
# kills on purpose, leaves nothing in the user's temporary folder. A short
# name keeps the paths the tests build (and the sockets below them) short.
TEST_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zXXXXX")
# A run that found no test has tested nothing: that is a failure.
TMPDIR="$TEST_TMP" ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 600
