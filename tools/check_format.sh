#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes
# of it (.clang-format: layout and include order). Lists the files.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || { echo "clang-format is missing (tools/setup.sh installs it)" >&2; exit 2; }
# One clang-format per file, as many at once as there are cores.
unformatted="$(git ls-files -z '*.cpp' '*.h' |
  xargs -0 -n 16 -P "$(nproc)" sh -c '
    for file; do
      clang-format --dry-run -Werror "$file" >/dev/null 2>&1 ||
        echo "not formatted: $file (run: clang-format -i $file)"
    done' sh)"
[ -z "$unformatted" ] || { echo "$unformatted" | sort; exit 1; }
