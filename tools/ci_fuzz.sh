#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, ui/fuzz/) with clang, AddressSanitizer
# and UBSan in a build folder of its own, and runs each from a scratch copy of
# its seed corpus for a while (KIV_FUZZ_SECONDS, 30 by default). A crash, a leak, a
# failed check or undefined behaviour fails it; the input is kept beside the
# scratch corpus and its path printed.
#   bash tools/ci_fuzz.sh            (build folder: build-fuzz, or KIV_FUZZ_BUILD_DIR)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${KIV_FUZZ_SECONDS:-30}"
# Each target beside its seed corpus.
declare -A seeds=(
  [fuzz_value_store]=fuzz/corpus_value_store
  [fuzz_ini_file]=fuzz/corpus_ini_file
  [fuzz_progress_reader]=fuzz/corpus_progress_reader
  [fuzz_http_url]=fuzz/corpus_http_url
  [fuzz_http_response]=fuzz/corpus_http_response
  [fuzz_skin_layout]=ui/fuzz/corpus_layout
  [fuzz_skin_image]=ui/fuzz/corpus_image
)
targets=(fuzz_value_store fuzz_ini_file fuzz_progress_reader fuzz_http_url fuzz_http_response
         fuzz_skin_layout fuzz_skin_image)

# shellcheck disable=SC2086  # KIV_CMAKE_ARGS is a list of arguments
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKIV_FUZZ=ON -DKIV_SANITIZE=address,undefined -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF \
  ${KIV_CMAKE_ARGS:-}
cmake --build "$build_dir" -j2 --target "${targets[@]}"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp:print_suppressions=0"
scratch="$(mktemp -d)"
status=0
for t in "${targets[@]}"; do
  corpus="$scratch/${t#fuzz_}"
  cp -r "$here/${seeds[$t]}" "$corpus"
  echo "--- $t: ${seconds}s from ${seeds[$t]}"
  # -timeout: a reply that stalls is reported, not waited for (docs/fuzzing.md).
  if "$build_dir/bin/$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
       -artifact_prefix="$scratch/$t-" "$corpus" >"$scratch/$t.log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$scratch/$t.log" || true
  else
    status=1
    tail -n 60 "$scratch/$t.log"
    echo "FAILED: $t (input kept at $scratch/$t-*)"
  fi
done
[ "$status" -ne 0 ] || rm -rf "$scratch"
exit "$status"
