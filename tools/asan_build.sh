#!/usr/bin/env bash
# Sourced by tools/ci_asan.sh and tools/ci_fuzz.sh: the one build folder that
# both the suite under AddressSanitizer and UBSan and the fuzz targets use,
# so CI compiles the instrumented sources once. clang, because libFuzzer is
# clang's; its UBSan checks are gcc's and more. -O1 keeps every report exact
# enough to read and compiles in a fraction of -O2's time under the checkers.
#   configure_asan_build BUILD_DIR
configure_asan_build() {
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  # shellcheck disable=SC2086  # KIV_CMAKE_ARGS is a list of arguments
  cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
    -DKIV_SANITIZE=address,undefined -DKIV_FUZZ=ON -DKIV_TEST_HOOKS=ON -DKIV_BUILD_BENCH=OFF \
    ${KIV_CMAKE_ARGS:-}
}
