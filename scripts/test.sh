#!/usr/bin/env bash
# Installs what is missing, builds Zeltrav with its tests and runs the whole
# suite; window and GPU tests run on a virtual X display (Xvfb).
#
# ZELTRAV_SANITIZE=1 builds into its own folder (build-sanitize) with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the same suite.
# Without it the fuzz targets also build (build-fuzz) and run for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if [ "${ZELTRAV_SANITIZE:-0}" = "1" ]; then
  export ZELTRAV_BUILD_DIR="${ZELTRAV_BUILD_DIR:-build-sanitize}"
  export ZELTRAV_BUILD_TYPE="${ZELTRAV_BUILD_TYPE:-RelWithDebInfo}"
  # The leak checker's tracking of dynamically loaded libraries' thread-local
  # blocks misreads glibc 2.36's and can crash the checker at exit (seen with
  # the graphics driver loaded); those blocks are not scanned then, which only
  # concerns the driver's own memory.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0}"
  ./scripts/build.sh -DZELTRAV_SANITIZE=ON -DZELTRAV_BUILD_BENCHMARKS=OFF
else
  ./scripts/build.sh -DZELTRAV_SANITIZE=OFF
fi
BUILD_DIR="${ZELTRAV_BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 600
if [ "${ZELTRAV_SANITIZE:-0}" != "1" ]; then
  ./scripts/fuzz.sh
fi
