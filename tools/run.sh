#!/usr/bin/env bash
# Sets up the machine, builds, and starts the converter on the current desktop.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${KIV_BUILD_DIR:-$here/build}"
"$here/tools/setup.sh" >&2
exec "$build_dir/bin/kiv-video-converter" "$@"
