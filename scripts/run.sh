#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zelmor with the given arguments.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
# A fresh build folder is set up without the tests and benchmarks; one that
# exists (from an earlier run or from the test command) keeps its settings,
# so the two commands never undo each other's configuration.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${ZM_BUILD_TYPE:-RelWithDebInfo} \
    -DZM_BUILD_TESTS=OFF -DZM_BUILD_BENCH=OFF >/dev/null
fi
# Only the programs: a tree built by the test command has nothing to do here.
cmake --build "$BUILD_DIR" -j "$JOBS" --target zelmor zelmor-mcp zelmor-model-reader | sed -E '/^ninja: no work to do\.$/d; /^\[[0-9]+\/[0-9]+\] Re-checking globbed directories\.\.\.$/d'
# Without a session bus of the desktop's, the D-Bus library would start one
# for the program (through X11 autolaunch) that outlives it: the program
# gets a bus of its own instead, which ends with it.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ] \
  && command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- "$BUILD_DIR/app/zelmor" "$@"
fi
exec "$BUILD_DIR/app/zelmor" "$@"
