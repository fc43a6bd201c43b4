#!/usr/bin/env bash
# Sets up the machine, builds, and runs the whole test suite headless.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_BUILD_DIR:-$here/build}"
# The suite drives the program through its test hooks, which only a build
# configured for testing carries.
export KIV_CMAKE_ARGS="${KIV_CMAKE_ARGS:-} -DKIV_TEST_HOOKS=ON"
# KIV_WERROR=ON (CI) makes warnings in our own code fail the build.
if [ -n "${KIV_WERROR:-}" ]; then
  KIV_CMAKE_ARGS="$KIV_CMAKE_ARGS -DKIV_WERROR=$KIV_WERROR"
fi
"$here/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
# Tests that need a real X server start their own Xvfb through xvfb-run.
bash "$here/tools/seed_test_costs.sh" "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" "$@"
