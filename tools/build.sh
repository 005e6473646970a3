#!/usr/bin/env bash
# Sets up the machine and builds the program into build/ (or the folder in BUILD_DIR), without
# the test suites (tools/test.sh builds those).
# Pass --sanitize for an AddressSanitizer/UndefinedBehaviorSanitizer build
# (KQ5_DEBUG_FLAGS overrides its "-O1 -g").
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
SANITIZE=OFF
BUILD_TYPE=RelWithDebInfo
# The sanitizer build is the one made from scratch (CI): its suites are compiled in batches.
UNITY_TESTS=OFF
for a in "$@"; do
  case "$a" in
    --sanitize) SANITIZE=ON; BUILD_TYPE=Debug; UNITY_TESTS=ON ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done

# CC=clang CXX=clang++ (with a BUILD_DIR of its own) builds with clang.
SETUP=()
case "${CXX:-}" in *clang*) SETUP=(--clang) ;; esac
bash tools/setup.sh "${SETUP[@]}"

# The optimised build carries line tables and function names (-g1): backtraces, breakpoints and
# stepping by line work, and it compiles in three quarters of the time of full debug information,
# whose descriptions of every type and variable a user who only runs the program never reads.
# KQ5_RELEASE_FLAGS="-O2 -g -DNDEBUG" gives the full information; either way the code is the same.
RELEASE_FLAGS=${KQ5_RELEASE_FLAGS:--O2 -g1 -DNDEBUG}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DKQ5_SANITIZE="$SANITIZE" \
  -DKQ5_UNITY_TESTS="$UNITY_TESTS" \
  -DCMAKE_CXX_FLAGS_DEBUG="${KQ5_DEBUG_FLAGS:--O1 -g}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$RELEASE_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$RELEASE_FLAGS"
# The program and the files it ships, which the batch run of the examples needs; the test suites
# are built by tools/test.sh, so that a user who only wants to run the program does not wait for
# them.
cmake --build "$BUILD_DIR" -j "$(nproc)" --target kq5 kq5_data_files
