#!/usr/bin/env bash
# Installs what is missing, builds, and runs every benchmark (figures only;
# nothing fails on time). Extra arguments go to each benchmark binary.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/install-deps.sh"
BUILD_DIR=${ZM_BUILD_DIR:-$ROOT/build-release}
ZM_BUILD_TYPE=Release zm_build
# The MCP benchmark's Node SDK server needs the pinned npm clients, installed
# the way the tests' fixture installs them (once per build folder).
bash "$ROOT/tests/mcp/install_clients.sh" "$ROOT/tests/mcp/clients" "$BUILD_DIR/mcp-clients"
# The benchmarks the build lists; the helper programs they start are not.
while IFS= read -r bin; do
  [ -n "$bin" ] || continue
  echo "== $(basename "$bin")"
  "$bin" "$@"
done <"$BUILD_DIR/benchmarks.txt"
