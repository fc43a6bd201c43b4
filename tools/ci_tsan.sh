#!/usr/bin/env bash
# The tests whose code runs on more than one thread (window messages, covers,
# conversion jobs and processes, the main window, the login steps, the
# services' event loop and workers), built
# with ThreadSanitizer in a build folder of its own. Only third-party code is suppressed
# (tests/support/tsan.supp); any other report fails the test.
#   bash tools/ci_tsan.sh            (build folder: build-tsan, or KIV_TSAN_BUILD_DIR)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_TSAN_BUILD_DIR:-$here/build-tsan}"
targets=(app_tests base_tests convert_items_test recode_job_test recode_controller_test
         recode_process_test recode_ui_test mainwnd_test account_login_steps_test
         services_front_test services_pending_test)

export QT_QPA_PLATFORM=offscreen

# shellcheck disable=SC2086  # KIV_CMAKE_ARGS is a list of arguments
# -O1: what the checker needs to see every access, in less build time than -O2.
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" \
  -DKIV_SANITIZE=thread -DKIV_TEST_HOOKS=ON -DKIV_BUILD_BENCH=OFF ${KIV_CMAKE_ARGS:-}
# The build runs instrumented tools (the skin painter, the language packer,
# test discovery); what they do inside Qt's own threads is not under test,
# so the checker stays silent while building.
TSAN_OPTIONS="report_bugs=0" cmake --build "$build_dir" -j2 --target "${targets[@]}"

export TSAN_OPTIONS="suppressions=$here/tests/support/tsan.supp:second_deadlock_stack=1"
# Only the targets above were built: CTest lists every other test binary as
# <name>_NOT_BUILT, which is left out, and the packaging test (a plain test
# of the whole build, not a thread test) is left out too, and so is the monkey
# (it drives the whole program, which this build does not make), and so are the
# scale runs of the engine's tests, which run a binary this build does not make.
# The main window's update test is left out too: it starts the reference
# service with QProcess, and a fork made inside Qt (whose own calls the
# suppressions ignore) leaves the checker believing that the test process is
# a forked child, so it dies at the next new thread. The update worker hands
# its reports over through the same report target as the jobs, which the
# tests here cover.
bash "$here/tools/seed_test_costs.sh" "$build_dir"
ctest --test-dir "$build_dir" --output-on-failure -j2 \
  -E '_NOT_BUILT$|^packaging_tests$|^monkey$|^ui_scale_tests_at_|^MainWindowUpdate\.' "$@"
