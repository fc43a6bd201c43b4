#!/usr/bin/env bash
# The whole suite built with AddressSanitizer and UBSan in a build folder of
# its own (shared with the fuzz targets: tools/asan_build.sh), every test
# run under them. Any leak outside the third-party code
# named in tests/support/lsan.supp, and any undefined behaviour, fails it.
#   bash tools/ci_asan.sh            (build folder: build-asan, or KIV_ASAN_BUILD_DIR)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_ASAN_BUILD_DIR:-$here/build-asan}"

# The build runs instrumented programs too (the skin painter, test
# discovery), so the options hold for the build as well as for the tests.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# The monkey's run in CI (docs/monkey.md).
export KIV_MONKEY_SECONDS="${KIV_MONKEY_SECONDS:-120}"

# shellcheck source=tools/asan_build.sh
source "$here/tools/asan_build.sh"
configure_asan_build "$build_dir"
cmake --build "$build_dir" -j2
bash "$here/tools/seed_test_costs.sh" "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j2 "$@"
