# Shared by the scripts: where things are, and the configure-and-build step.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${ZM_BUILD_DIR:-$ROOT/build}
JOBS=${ZM_JOBS:-$(nproc)}

zm_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${ZM_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}
