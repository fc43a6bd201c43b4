#!/usr/bin/env bash
# Draws the project's libraries and what each links (docs/img/libraries.svg)
# from the build itself: CMake's graph of the configured build folder, with
# the tests, benchmarks, tools and outside libraries left out. Needs graphviz.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_BUILD_DIR:-$here/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "_test$;_tests$;^bench_;^fuzz_;^kiv_net_test_servers$;^kiv_value_store_writer$;^kiv_crash_child$;^kiv_test_support$;^gtest;^mainwnd_screenshot$;^kiv_skin_painter$;^kiv_skin_preview$;^kiv_skin_zip$;^kiv_lang_packer$;_test_support$;^kiv_recode_child$;^skin_gallery$;^kiv_test_pch$;^monkey$;^installed_product_check$")
set(GRAPHVIZ_GRAPH_NAME "libraries")
OPTIONS
cp "$work/CMakeGraphVizOptions.cmake" "$build_dir/CMakeGraphVizOptions.cmake"
(cd "$build_dir" && cmake --graphviz="$work/libraries.dot" . >/dev/null)
rm -f "$build_dir/CMakeGraphVizOptions.cmake"
mkdir -p "$here/docs/img"
dot -Grankdir=BT -Tsvg "$work/libraries.dot" -o "$here/docs/img/libraries.svg"
echo "wrote docs/img/libraries.svg"
