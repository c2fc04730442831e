#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zelmor with the given arguments.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
zm_build -DZM_BUILD_TESTS=OFF -DZM_BUILD_BENCH=OFF
exec "$BUILD_DIR/app/zelmor" "$@"
