#!/usr/bin/env bash
# Builds the Debian packages into build/packages/: a release build of its own
# (no test hooks, no tests), then CPack, then lintian when it is installed.
#   tools/package.sh            build and check
#   KIV_SIGNING_KEY=… tools/package.sh   ship the deployment signing key
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_PACKAGE_BUILD_DIR:-$here/build/release}"
out_dir="${KIV_PACKAGE_OUT_DIR:-$here/build/packages}"

args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_TEST_HOOKS=OFF -DKIV_BUILD_TESTS=OFF
      -DKIV_BUILD_BENCH=OFF -DKIV_FUZZ=OFF)
if [ -n "${KIV_SIGNING_KEY:-}" ]; then
  args+=("-DKIV_SIGNING_KEY=$KIV_SIGNING_KEY")
fi

# shellcheck disable=SC2086 # KIV_CMAKE_ARGS is a list of switches
cmake -S "$here" -B "$build_dir" -G Ninja "${args[@]}" ${KIV_CMAKE_ARGS:-}
cmake --build "$build_dir" -j"$(nproc)"

rm -rf "$out_dir"
mkdir -p "$out_dir"
cpack --config "$build_dir/CPackConfig.cmake" -B "$out_dir"
# CPack's working folder is no product.
rm -rf "$out_dir/_CPack_Packages"

if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$out_dir"/*.deb
fi
ls -l "$out_dir"/*.deb
