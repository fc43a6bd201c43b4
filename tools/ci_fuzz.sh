#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, ui/fuzz/) with clang, AddressSanitizer
# and UBSan in the sanitizer suite's build folder (tools/asan_build.sh; after
# tools/ci_asan.sh there is little left to compile), and runs each from a scratch copy of
# its seed corpus for a while (KIV_FUZZ_SECONDS, 30 by default). A crash, a leak, a
# failed check or undefined behaviour fails it; the input is kept beside the
# scratch corpus and its path printed. As many targets run at once as there
# are cores.
#   bash tools/ci_fuzz.sh            (build folder: build-asan, or KIV_FUZZ_BUILD_DIR)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_FUZZ_BUILD_DIR:-${KIV_ASAN_BUILD_DIR:-$here/build-asan}}"
seconds="${KIV_FUZZ_SECONDS:-30}"
# Each target beside its seed corpus.
declare -A seeds=(
  [fuzz_value_store]=fuzz/corpus_value_store
  [fuzz_ini_file]=fuzz/corpus_ini_file
  [fuzz_progress_reader]=fuzz/corpus_progress_reader
  [fuzz_http_url]=fuzz/corpus_http_url
  [fuzz_http_response]=fuzz/corpus_http_response
  [fuzz_services_request]=fuzz/corpus_services_request
  [fuzz_skin_layout]=ui/fuzz/corpus_layout
  [fuzz_skin_image]=ui/fuzz/corpus_image
)
targets=(fuzz_value_store fuzz_ini_file fuzz_progress_reader fuzz_http_url fuzz_http_response
         fuzz_services_request fuzz_skin_layout fuzz_skin_image)

# shellcheck source=tools/asan_build.sh
source "$here/tools/asan_build.sh"
configure_asan_build "$build_dir"
cmake --build "$build_dir" -j2 --target "${targets[@]}"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
scratch="$(mktemp -d)"
# run_target NAME: one target from a scratch copy of its seeds, its log kept.
run_target() {
  local t="$1" corpus="$scratch/${1#fuzz_}"
  cp -r "$here/${seeds[$t]}" "$corpus"
  # -timeout: a reply that stalls is reported, not waited for (docs/fuzzing.md).
  "$build_dir/bin/$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$scratch/$t-" "$corpus" >"$scratch/$t.log" 2>&1
}
# A fuzzer keeps one core busy: as many run at once as there are cores, each
# for its full time, so the step takes a fraction of the sum.
jobs_at_once="$(nproc)"
status=0
for ((first = 0; first < ${#targets[@]}; first += jobs_at_once)); do
  batch=("${targets[@]:first:jobs_at_once}")
  declare -A pid_of=()
  for t in "${batch[@]}"; do
    echo "--- $t: ${seconds}s from ${seeds[$t]}"
    run_target "$t" &
    pid_of[$t]=$!
  done
  for t in "${batch[@]}"; do
    if wait "${pid_of[$t]}"; then
      grep -E '^Done [0-9]+ runs' "$scratch/$t.log" | sed "s/^/$t: /" || true
    else
      status=1
      tail -n 60 "$scratch/$t.log"
      echo "FAILED: $t (input kept at $scratch/$t-*)"
    fi
  done
  unset pid_of
done
[ "$status" -ne 0 ] || rm -rf "$scratch"
exit "$status"
