#!/usr/bin/env bash
# Builds and runs every test suite of an existing build (build/ unless BUILD_DIR says otherwise).
# Without a display the suites run under a virtual X server, so the desktop-window tests run too.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  echo "No build in $BUILD_DIR: run tools/build.sh first (with BUILD_DIR=$BUILD_DIR)." >&2
  exit 2
fi
# The suites themselves (tools/build.sh builds only the program and its files). With an empty
# compiler cache, ccache hashes the suites' precompiled header (some 100 MB) once for the build,
# not once a test file, which saves a fifth of each file's CPU time (CMakeLists.txt).
cmake --build "$BUILD_DIR" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
RUN=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  RUN=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
jobs=$(nproc)
status=0
# The suites that compute: one part of a suite (a process running a share of its tests) per core.
"${RUN[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" --timeout 600 -E '^e2e\.' || status=$?
# The journeys: each drives the program on an X server of its own and spends most of its time
# waiting for the program's screen to settle, the way a user waits for it (a demo walks its
# pointer at the pace the user is meant to follow), so two share a core: with three, the sanitizer
# build's runs on a two-core machine made the journeys' waits run out. Each waits for what it
# needs, with time to spare for a loaded machine.
"${RUN[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$((2 * jobs))" --timeout 1200 -R '^e2e\.' || status=$?
# A journey that passed only at its second try left what it saw the first time.
for f in "$BUILD_DIR"/journeys/*.retried.txt; do
  [ -e "$f" ] && { echo; cat "$f"; }
done
exit "$status"
