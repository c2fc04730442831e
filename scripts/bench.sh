#!/usr/bin/env bash
# Installs what is missing, builds, and runs every benchmark (figures only;
# nothing fails on time). Extra arguments go to each benchmark binary.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
BUILD_DIR=${ZM_BUILD_DIR:-$ROOT/build-release}
ZM_BUILD_TYPE=Release zm_build
for bin in $(find "$BUILD_DIR/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort); do
  echo "== $(basename "$bin")"
  "$bin" "$@"
done
