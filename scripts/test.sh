#!/usr/bin/env bash
# Installs what is missing, builds everything, fuzzes the readers for a
# bounded time, then runs every test (CTest prints the closing summary).
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
zm_build

# Tests that need OpenGL or a real window run on this X server.
XVFB_PID=""
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    break
  fi
done
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/${DISPLAY#:}" ] && break
  sleep 0.1
done
export LIBGL_ALWAYS_SOFTWARE=1

if [ "${ZM_SKIP_FUZZ:-0}" != "1" ]; then
  bash "$ROOT/scripts/fuzz.sh" "${ZM_FUZZ_SECONDS:-20}"
fi

cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600
