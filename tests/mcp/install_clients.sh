#!/usr/bin/env bash
# Installs the npm packages pinned in <package folder> into <build folder>,
# then runs the package's own set-up script when one is named (relative to
# the build folder), once: a later run with the same package files does nothing. Fails loudly
# when npm cannot reach the registry, so the tests that need the packages
# never pass without them.
set -euo pipefail
src=$1
dest=$2
setup=${3:-}
mkdir -p "$dest"
stamp="$dest/.installed"
want=$(cat "$src/package.json" "$src/package-lock.json" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$dest/node_modules" ]; then
  echo "npm packages of $(basename "$src") already installed in $dest"
  exit 0
fi
command -v npm >/dev/null || { echo "npm is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
rm -f "$stamp"
cp "$src/package.json" "$src/package-lock.json" "$dest/"
# No install scripts of the dependency tree; a package that needs its own
# (Claude Code links its native program into place) is named explicitly.
if ! npm ci --prefix "$dest" --ignore-scripts --no-audit --no-fund; then
  echo "npm could not install the packages of $src from the registry" >&2
  exit 1
fi
if [ -n "$setup" ]; then
  (cd "$(dirname "$dest/$setup")" && node "$(basename "$setup")")
fi
echo "$want" >"$stamp"
