#!/usr/bin/env bash
# Runs the monkey on a display of its own (Xvfb with openbox) and a private
# session bus, so nothing it does reaches the user's desktop.
#   run_monkey.sh MONKEY PROGRAM SERVICES [monkey arguments...]
# KIV_MONKEY_SECONDS (default 30) and KIV_MONKEY_SEED reach the monkey.
set -euo pipefail
monkey="$1" program="$2" services="$3"
shift 3
export KIV_MONKEY_SECONDS="${KIV_MONKEY_SECONDS:-30}"
# The web engine frees some of its own objects with a sized delete of
# another size, which the address checker cannot suppress by library.
if [ -n "${ASAN_OPTIONS+x}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0"
fi
exec bash "$(dirname "${BASH_SOURCE[0]}")/../support/with_desktop.sh" \
  "$monkey" --program "$program" --services "$services" "$@"
